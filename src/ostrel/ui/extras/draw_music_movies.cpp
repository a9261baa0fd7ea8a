// The music room, the movie list, movie play and the endings screen as draw items.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace {

using render::BlendMode;

constexpr float kDrawMusicMoviesCanvasW = 1920, kDrawMusicMoviesCanvasH = 1080;
// Enters the line step and the title drop below; the sizes given to draw_text stay unscaled and
// the English flag goes along with them.
constexpr float kDrawMusicMoviesEnglishTextScale = 0.9f;
// The credit panel breaks lines at this character, while the track list drops it to keep a title
// on one row.
constexpr char kLineBreak = '^';

// The extras tab column's rows of these screens.
constexpr uint64_t kMusicTab = 1, kMoviesTab = 3, kEndingsTab = 4;

// ---- music room
// The list band: rows and the background are clipped to it.
constexpr float kDrawMusicMoviesBandTop = 109, kDrawMusicMoviesBandBottom = 1014;
// Row i starts at 109 + 59 i minus the scroll: track 3 at scroll 100 has its top at 186. Rows are
// 64 high but 59 apart, so neighbours overlap by 5 pixels.
constexpr float kTrackTop = 109, kDrawMusicMoviesTrackStep = 59, kTrackHeight = 64, kTrackLineX = 408, kTrackTitleX = 438;
constexpr text::TextSizePair kTrackTitleSize{26.666f, 29.8667f};
constexpr float kTrackTitleDrop = 22, kTextLineFactor = 1.156f, kTextHeight = 29.866667f;
constexpr float kDimmedTitleAlpha = 0.5f;
// A title not heard yet shows this message; a title number past the messages, three
// full-width question marks.
constexpr uint64_t kUnheardTitleMessage = 244;
constexpr std::string_view kUnknownTitle = "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";
// The background follows the scroll only near the list's ends.
constexpr int32_t kParallaxTopEnd = 200, kParallaxBottomStart = 4465, kParallaxBottomShift = 3939;
constexpr float kSoundBgX = 392, kSoundBgY = 106;
// A scroll of 4720 is the full bar; 2360 gives the fraction 0.5.
constexpr float kScrollTravel = 4720, kDrawMusicMoviesSliderTravel = 610;

// Credits: centred on the panel, the first credit label is this message.
constexpr float kCreditsX = 1593, kCreditsTop = 244, kCreditsHalfStep = 32;
constexpr text::TextSizePair kCreditSize{24, 29.8667f};
constexpr float kCreditStepShrink = 5.2f, kTitleBlockGap = 58, kCreditBlockGap = 32;
constexpr float kEnglishFirstCreditGap = 4, kEnglishLaterCreditGap = 32;
// Credit line p is labelled by message 245 + p.
constexpr uint64_t kCreditLabelMessage = 245;

// Playback buttons: play, pause, stop, repeat, previous, next.
constexpr std::array<std::array<float, 2>, 6> kButtonPlaces{
    {{1432, 576}, {1512, 576}, {1592, 576}, {1672, 576}, {1512, 656}, {1592, 656}}};
// Play and pause are buttons 0 and 1, so a test for b <= kPauseButton covers both.
constexpr uint8_t kPauseButton = 1;
constexpr float kButtonW = 88, kButtonH = 80, kButtonStepX = 96;
// Rows of the button sheet: cells are 80 high with 8 texels between them, one row per look, and
// one column per button.
constexpr float kButtonActiveY = 184, kButtonFocusedY = 96, kButtonNormalY = 8;
constexpr float kFlashRate = 6;  // a press flash or knob glow lasts 1/6 s

// Time and volume digits.
constexpr text::TextSizePair kDigitSize{25, 24.8889f};
constexpr float kTimeX = 1548, kTimeY = 531.772f, kVolumeX = 1562, kVolumeY = 906.772f;

// Position and volume bars: the knob travels 364 pixels from x 1376.
constexpr float kBarX = 1392, kPositionBarY = 424, kVolumeBarY = 792;
// The knob's left edge for a fraction f is 1376 + 364 f, so one half puts it at 1558.
constexpr float kKnobX = 1376, kKnobTravel = 364, kPositionKnobY = 400, kVolumeKnobY = 768, kKnobSize = 72;
constexpr float kKnobNormalX = 8, kKnobFocusedX = 88, kKnobGlowX = 168, kKnobY = 8;

// ---- movie list: each row's picture band, by its payload (the movie row)
constexpr std::array<float, 3> kMovieRowSourceY{312, 8, 160};
// The focused picture sits one cell and an 8 texel gap to the right of the normal one: 8 + 248 + 8
// = 264.
constexpr float kMovieCellW = 248, kMovieCellH = 144, kMovieFocusedX = 264, kMovieNormalX = 8;

// ---- movie play
constexpr uint8_t kMovieLeadIn = 0, kMoviePlaying = 1;

// ---- endings
constexpr std::array<std::string_view, 3> kMainEndingIcons{"ending_icon_Vaela", "ending_icon_Qirel_1",
                                                            "ending_icon_Qirel_2"};
constexpr std::string_view kUnseenIcon = "ending_icon_non";
// Main ending n has its icon at x 416 + 480 n and its button at 720 + 480 n, so n = 2 gives 1376
// and 1680.
constexpr float kIconX = 416, kIconY = 120, kMainStepX = 480, kMainButtonX = 720, kMainButtonY = 128;
constexpr float kEndingButtonSize = 112, kEndingButtonFocusedX = 128, kEndingButtonNormalX = 8;
constexpr float kAllEndingsX = 1702, kAllEndingsY = 894;
// Endings from number 3 on fill the grid, eight to a row.
constexpr uint64_t kMainEndings = 3, kGridColumns = 8;
constexpr float kGridX = 384, kGridY = 680, kGridStepX = 180, kGridStepY = 96, kGridW = 180, kGridH = 88;
// The seen cells begin 288 texels below the unseen ones, which is three grid rows of 96. A fourth
// grid row would make its unseen cells read from the seen band.
constexpr float kGridSeenSourceY = 296, kGridUnseenSourceY = 8;
constexpr float kGridButtonSize = 88, kGridButtonFocusedX = 104, kGridButtonNormalX = 8;

// The focused item's action; none without a focus or past the screen's items.
std::optional<UiAction> focused_action(Ui& ui, const game::Game& game) {
    // With a focus present this also fills extras_targets, which the music and endings screens
    // then count for their tabs; they call it before taking that count.
    if (!ui.focus.present) return std::nullopt;
    hit_targets(ui, game, ui.extras_screen->extras_targets);
    if (ui.focus.index >= ui.extras_screen->extras_targets.size()) return std::nullopt;
    return ui.extras_screen->extras_targets[ui.focus.index].action;
}

// The system message naming track `t`: its title once heard, else the "not heard" one.
uint64_t track_title_message(const Ui& ui, uint64_t t) {
    // The bounds test comes first, so a track beyond the availability list counts as not heard and
    // the track table is not indexed for it.
    const bool heard = t < ui.extras_screen->music.available.size() && ui.extras_screen->music.available[t] != 0;
    return heard ? uint64_t(music_tracks()[t].message) : kUnheardTitleMessage;
}

// The message's text, or three full-width question marks past the messages.
std::string_view title_text(Ui& ui, const game::Game& game, uint64_t message) {
    // The number, not the text, decides: a message that exists but is empty stays empty, while a
    // number equal to the message count already yields the question marks.
    const std::string_view text = system_message(ui, game, message);
    return message < ui.notice.system_messages.size() ? text : kUnknownTitle;
}

// Sets the clip rectangle of items[start..].
void clip_items(std::vector<render::DrawItem>& items, size_t start, float top, float bottom) {
    // The rectangle spans the full canvas width, so items are cut at the top and bottom alone.
    const render::Quad clip{{{0, top}, {kDrawMusicMoviesCanvasW, top}, {kDrawMusicMoviesCanvasW, bottom}, {0, bottom}}};
    for (size_t i = start; i < items.size(); ++i) items[i].clip = clip;
}

// Lines of a '^'-separated text centred on `x` from baseline `y`, `step` apart; returns
// the number of lines.
size_t draw_lines_centred_on(Ui& ui, text::FontSet& font, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items, std::string_view text, text::TextSizePair size,
                             float x, float y, float step, bool english) {
    // Counts the finished lines; it is raised in the loop header, so the return inside the body
    // adds the current line itself.
    size_t lines = 0;
    for (size_t start = 0;; ++lines) {
        // Without a further break, find returns npos and the minimum turns that into the end of
        // the text. An empty text is thus one empty line, and the result is at least 1, which lets
        // draw_credits subtract 1 from it.
        const size_t end = std::min(text.find(kLineBreak, start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // Each line is measured by itself, so lines of different length are all centred on x.
        const float width = text::text_width(font, line, size, 0.0f, ui.draw_cache.text_scratch);
        text::draw_text(font, renderer, items, line, size, 0.0f, x - width / 2, y + step * float(lines), {1, 1, 1, 1},
                        false, 0, english, ui.draw_cache.text_scratch);
        if (end == text.size()) return lines + 1;
        start = end + 1;
    }
}

// The playing track's title and credit blocks, down the panel right of the list.
void draw_credits(Ui& ui, game::Game& game, text::FontSet& font, render::Renderer& renderer,
                  std::vector<render::DrawItem>& items, uint64_t track) {
    const bool english = game::english_text(game);
    const float k = english ? kDrawMusicMoviesEnglishTextScale : 1.0f;
    const float S = float(font_metric_globals().message_font_height);
    // With a font height of 40 and a text scale of 1 the step is 29.87 - 5.2, about 24.7 pixels;
    // in English it is 26.88 - 5.2, about 21.7.
    const float step = k * text_scale() * S * kTextHeight / 40.0f - kCreditStepShrink;
    const auto& table = game::asset_store(game).title_tables.music_credits;
    // A negative entry means no credit on that line. Starting from -1 leaves the title alone on
    // the panel when the table is absent or too short for the track.
    std::array<int32_t, kMusicCreditLines> credits{-1, -1, -1, -1};
    if (table && track < table->size()) credits = (*table)[track];

    // English spreads its credit blocks wider: the block starts higher for them.
    int32_t m = 0;
    for (size_t p = 0; p < kMusicCreditLines; ++p)
        if (credits[p] >= 0) m += english && p > 0 ? 2 : 1;
    // The integer division rounds up: three credits give (3 + 1) / 2 = 2, so the title starts at
    // 244 - 64 = 180, and no credits leave it at 244.
    float y = kCreditsTop - kCreditsHalfStep * float((m + 1) / 2);

    // Uses the same lookup as the list, so a playing track that counts as not heard shows the same
    // message in both places.
    const std::string_view title = title_text(ui, game, track_title_message(ui, track));
    size_t lines = draw_lines_centred_on(ui, font, renderer, items, title, kCreditSize, kCreditsX, y, step, english);
    // Moves past the extra lines of a title that wrapped, then by the fixed gap; a one-line title
    // adds just the 58.
    y += float(lines - 1) * step + kTitleBlockGap;
    bool first = true;
    for (size_t p = 0; p < kMusicCreditLines; ++p) {
        if (credits[p] < 0) continue;
        // The label follows the line's position p, not the number of credits drawn, so a skipped
        // line does not shift the labels after it.
        ui.extras_screen->music_line.assign(system_message(ui, game, kCreditLabelMessage + p));
        ui.extras_screen->music_line.append(system_message(ui, game, uint64_t(credits[p])));  // empty past the messages
        lines = draw_lines_centred_on(ui, font, renderer, items, ui.extras_screen->music_line, kCreditSize, kCreditsX,
                                      y, step,
                                      english);
        y += float(lines - 1) * step + kCreditBlockGap;
        // English blocks end up 36 pixels apart after the first one drawn and 64 after later ones,
        // plus the steps of wrapped lines.
        if (english) y += first ? kEnglishFirstCreditGap : kEnglishLaterCreditGap;
        first = false;
    }
}

// A text of at most `N` characters formatted into a fixed buffer: no allocation.
template <size_t N, typename... Args>
std::string_view format_fixed(std::array<char, N>& buffer, fmt::format_string<Args...> pattern, Args&&... args) {
    // format_to_n reports the length the whole text would have had, so it is capped to the buffer.
    // Nothing terminates the text, and the view is good until the buffer is written again.
    const auto out = fmt::format_to_n(buffer.data(), buffer.size(), pattern, std::forward<Args>(args)...);
    return {buffer.data(), std::min(out.size, buffer.size())};
}

}  // namespace

// Returns false when there is no font; the frame's items have been appended by then, but no list,
// panel or tabs.
bool ExtrasScreen::draw_music_room(Ui& ui, game::Game& game, render::Renderer& renderer,
                                   std::vector<render::DrawItem>& items) {
    const float s = extras_scroll_value(ui);
    // The background moves with the scroll up to 200 and again past 4465, where scroll 4720 gives
    // 3939 - 4720 = -781. In between no branch runs and the member keeps the offset of an earlier
    // draw, so it must outlive the call.
    const int32_t whole = trunc_sat<int32_t>(s);
    if (whole <= kParallaxTopEnd)
        music_background_offset = float(-whole);
    else if (whole > kParallaxBottomStart)
        music_background_offset = float(kParallaxBottomShift - whole);

    // The returned index is kept for draw_extras_tabs, which closes the screen.
    const size_t start = draw_extras_frame(ui, game, renderer, items, "music_title");
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr) return false;
    const bool english = game::english_text(game);
    const std::optional<UiAction> focused = focused_action(ui, game);
    // Read after focused_action, which may just have refilled the targets.
    const size_t row_count = extras_targets.size();

    // Marks where the clipped part begins, so that the frame's items before it keep their own
    // clip.
    const size_t band_start = items.size();
    draw_part_at(ui, items, "music_soundbg", {}, kSoundBgX, music_background_offset + kSoundBgY);
    // The list's own track is lit while the focus is on the list (or nowhere).
    const bool list_focus = !focused || focused->code == UiAction::MusicTrack;
    // Distance from a row's top to its title's baseline: at text scale 1 about 22 + 34.5 = 56.5,
    // or about 53.1 in English.
    const float title_drop = kTrackTitleDrop + (english ? kDrawMusicMoviesEnglishTextScale : 1.0f) * text_scale() *
                                                   kTextLineFactor * kTextHeight;
    for (uint64_t i = 0; i < kMusicTracks; ++i) {
        const float y = kTrackTop + kDrawMusicMoviesTrackStep * float(i) - s;
        // Rows wholly outside the band are skipped, and those across an edge are kept for the clip
        // to cut. At scroll 0 tracks 0 to 15 pass, the last at y 994.
        if (y > kDrawMusicMoviesBandBottom || y + kTrackHeight < kDrawMusicMoviesBandTop) continue;
        draw_part_at(ui, items, "music_bgline", {}, kTrackLineX, y);
        const std::string_view title = title_text(ui, game, track_title_message(ui, i));
        // The member serves as a reusable buffer, so its storage carries over from row to row.
        // Dropping '^' byte by byte cannot split a UTF-8 character, as ASCII bytes do not occur
        // inside longer sequences.
        music_line.clear();
        for (const char c : title)
            if (c != kLineBreak) music_line.push_back(c);
        // With the focus on a button or slider, even the selected track is dimmed.
        const float alpha = list_focus && i == music.selected_track ? 1.0f : kDimmedTitleAlpha;
        text::draw_text(*font, renderer, items, music_line, kTrackTitleSize, 0.0f, kTrackTitleX, y + title_drop,
                        {1, 1, 1, alpha}, false, 0, english, ui.draw_cache.text_scratch);
    }
    // Must come before the scroll bar and the panel are appended, or they would be cut to the band
    // as well.
    clip_items(items, band_start, kDrawMusicMoviesBandTop, kDrawMusicMoviesBandBottom);
    draw_list_scroll_bar(ui, items, s / kScrollTravel, kDrawMusicMoviesSliderTravel);

    // The panel goes down first, as the credits, buttons and bars lie on it.
    draw_part_at(ui, items, "music_btnbg", {}, 1368, 104);
    if (music.playing) draw_credits(ui, game, *font, renderer, items, *music.playing);

    // In button order: play is active while a track runs unpaused, pause while paused, repeat
    // while looping. Stop, previous and next have no lasting state.
    const std::array<bool, 6> active{music.playing && !music.paused, music.paused, false, music.loop, false, false};
    // The focused button's index; beyond the row without a focus on it.
    const size_t focused_button =
        focused && focused->code == UiAction::MusicControl ? size_t(focused->byte) : kButtonPlaces.size();
    for (uint8_t b = 0; b < kButtonPlaces.size(); ++b) {
        // The focus shows over an active repeat (or any button but play and pause).
        const bool lit = focused_button == b && !(b <= kPauseButton && active[b]);
        // Focus wins over the active look. A focused repeat button that is on shows the focused
        // row, whereas a running play button keeps its active row.
        const float sy = lit ? kButtonFocusedY : active[b] ? kButtonActiveY : kButtonNormalY;
        // The sheet column follows the button's index: repeat, index 3, reads from x 8 + 288 =
        // 296.
        draw_part(ui, items, "music_controlbtn", kButtonPlaces[b][0], kButtonPlaces[b][1], kButtonW, kButtonH,
                  {true, 8 + kButtonStepX * b, sy, kButtonW, kButtonH});
    }
    const float now = ui.extras_clocks.now;
    // The index is checked before it picks a place from the table.
    if (const MusicRoom::ButtonPress& press = music.press; press.flag && press.button < kButtonPlaces.size()) {
        // 0.1 s after the press t is 0.6 and the flash has alpha 1 - 0.36 = 0.64; from t = 1 on
        // nothing is drawn.
        const float t = kFlashRate * (now - press.time);
        if (t < 1.0f)
            draw_part_faded(ui, items, "music_controlbtn", kButtonPlaces[press.button][0],
                            kButtonPlaces[press.button][1],
                            kButtonW, kButtonH, {true, 8 + kButtonStepX * press.button, kButtonFocusedY, kButtonW,
                                                 kButtonH},
                            1.0f - t * t, BlendMode::Alpha);
    }

    // The timer counts only with a track set, so an old value does not show after playback ends.
    const float position = music.playing ? music.timer : 0.0f;
    // Fractions are cut, not rounded: 125.7 seconds become 125 and read " 2:05".
    const int32_t seconds = trunc_sat<int32_t>(position);
    std::array<char, 16> buffer{};
    text::draw_text(*font, renderer, items, format_fixed(buffer, "{:>2}:{:02}", seconds / 60, seconds % 60),
                    kDigitSize, 0.0f, kTimeX, kTimeY, {1, 1, 1, 1}, false, 0, english, ui.draw_cache.text_scratch);
    // Reuses the buffer, which is fine because the time has already been drawn. The volume is a
    // fraction shown as a whole percentage, padded to three places so the digits stay aligned.
    text::draw_text(*font, renderer, items, format_fixed(buffer, "{:>3}", trunc_sat<int32_t>(ui.music_volume * 100.0f)),
                    kDigitSize, 0.0f, kVolumeX, kVolumeY, {1, 1, 1, 1}, false, 0, english, ui.draw_cache.text_scratch);

    // Stays 0 without a track, a length table or an entry for the track; the knob then rests at
    // the left end.
    float length = 0;
    const auto& lengths = game::asset_store(game).title_tables.music_lengths;
    if (music.playing && lengths && *music.playing < lengths->size())
        length = float((*lengths)[*music.playing]) / kMusicSampleRate;
    // The test for a positive length avoids dividing by zero, and the cap keeps the knob on the
    // bar once the timer passes the length. At 30 of 120 seconds the fraction is 0.25 and the knob
    // is at 1376 + 91 = 1467.
    const float played = length > 0.0f ? std::min(position / length, 1.0f) : 0.0f;
    draw_part_at(ui, items, "music_slider", {}, kBarX, kPositionBarY);
    // This knob has the normal look at all times; the focus and glow cells are used for the volume
    // knob.
    draw_part(ui, items, "music_soundbtn", kKnobX + kKnobTravel * played, kPositionKnobY, kKnobSize, kKnobSize,
              {true, kKnobNormalX, kKnobY, kKnobSize, kKnobSize});
    // Not clamped here, so the knob stays on its bar only while the volume is between 0 and 1.
    const float volume_x = kKnobX + kKnobTravel * ui.music_volume;
    // The knob lights while the focused slider is being dragged.
    const bool on_volume = focused && focused->code == UiAction::MusicVolumeDrag && music.slider_drag;
    draw_part_at(ui, items, "music_slider", {}, kBarX, kVolumeBarY);
    draw_part(ui, items, "music_soundbtn", volume_x, kVolumeKnobY, kKnobSize, kKnobSize,
              {true, on_volume ? kKnobFocusedX : kKnobNormalX, kKnobY, kKnobSize, kKnobSize});
    // The same fading curve as the button flash, but added to the picture below instead of blended
    // over it. A press time ahead of the clock gives a negative t and draws nothing.
    if (const auto pressed = music.knob_press_time) {
        const float t = kFlashRate * (now - *pressed);
        if (t >= 0.0f && t < 1.0f)
            draw_part_faded(ui, items, "music_soundbtn", volume_x, kVolumeKnobY, kKnobSize, kKnobSize,
                            {true, kKnobGlowX, kKnobY, kKnobSize, kKnobSize}, 1.0f - t * t, BlendMode::Add);
    }

    // Comes last and takes the frame's start index along with the target count and the focus.
    draw_extras_tabs(ui, game, renderer, items, 0, row_count, ui.focus.present, ui.focus.index, kMusicTab, start);
    return true;
}

void ExtrasScreen::draw_movies_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                      std::vector<render::DrawItem>& items) {
    const size_t start = draw_extras_frame(ui, game, renderer, items, "movie_title");
    // Filled here directly, not through focused_action, because the pictures are placed from the
    // targets even when nothing has the focus.
    hit_targets(ui, game, extras_targets);
    for (size_t i = 0; i < extras_targets.size(); ++i) {
        const HitTarget& t = extras_targets[i];
        // The list may hold targets with other actions, which have no picture here.
        if (t.action.code != UiAction::PlayMovie) continue;
        // The payload indexes the picture table next, so a row beyond its three entries must stop
        // here.
        OSTREL_CHECK(t.action.value64 < kMovieRowSourceY.size(), "movie row {}", t.action.value64);
        const float sx = ui.focus.present && ui.focus.index == i ? kMovieFocusedX : kMovieNormalX;
        // Place and size come from the hit target, so picture and active area coincide. The sheet
        // row comes from the payload, not from i: payload 0 reads from y 312, payload 1 from y 8.
        draw_part(ui, items, "movie_cur", t.x, t.y, t.width, t.height,
                  {true, sx, kMovieRowSourceY[t.action.value64], kMovieCellW, kMovieCellH});
    }
    draw_extras_tabs(ui, game, renderer, items, 0, extras_targets.size(), ui.focus.present, ui.focus.index, kMoviesTab,
                     start);
}

void ExtrasScreen::draw_movie_play_under(Ui& ui, game::Game& game, render::Renderer& renderer,
                                         std::vector<render::DrawItem>& items) {
    draw_screen_below(ui, game, renderer, items);
}

void ExtrasScreen::draw_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer,
                                   std::vector<render::DrawItem>& items) {
    // Without a play record there is no movie to show and nothing is appended, not even the screen
    // below.
    if (!movie_play) return;
    const MoviePlayRecord& play = *movie_play;
    // The cover and the movie's backing are plain white or plain black.
    const float c = play.white ? 1.0f : 0.0f;
    if (play.state == kMoviePlaying) {
        // The backing is opaque, so a frame with alpha below 1 fades towards this colour and the
        // screen below stays hidden.
        append_texture_quad(items, renderer.white(), 0, 0, kDrawMusicMoviesCanvasW, kDrawMusicMoviesCanvasH, {c, c, c, 1});
        const movie::MoviePlayer* player = game::movie_player(game);
        // Until the player has a frame to show, the plain colour stands alone.
        if (player && player->frame_shown)
            append_texture_quad(items, player->texture, 0, 0, kDrawMusicMoviesCanvasW, kDrawMusicMoviesCanvasH, {1, 1, 1, player->alpha});
        return;
    }
    // The cover eases in over the screen below before the movie, and out after it.
    const float e = std::clamp(2.0f * play.timer, 0.0f, 1.0f);
    // The timer reaches its end value at 0.5. At 0.25 e is 0.5, so the cover is at 0.75 on the way
    // in and at 0.25 on the way out: both start fast and settle slowly.
    const float cover = play.state == kMovieLeadIn ? (2.0f - e) * e : (1.0f - e) * (1.0f - e);
    // Once the cover is opaque the screen below could not be seen, so it is not drawn.
    if (cover < 1.0f) draw_movie_play_under(ui, game, renderer, items);
    append_texture_quad(items, renderer.white(), 0, 0, kDrawMusicMoviesCanvasW, kDrawMusicMoviesCanvasH, {c, c, c, cover});
}

void ExtrasScreen::draw_endings_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                       std::vector<render::DrawItem>& items) {
    const size_t start = draw_extras_frame(ui, game, renderer, items, "ending_title");
    const std::optional<UiAction> focused = focused_action(ui, game);
    // Taken after focused_action for the same reason as in the music room.
    const size_t row_count = extras_targets.size();
    // Compares the action's code as well as its number, since other actions may carry the same
    // value.
    const auto is_focused = [&](uint64_t n) {
        return focused && focused->code == UiAction::Ending && focused->value64 == n;
    };
    // The button appears once all endings are seen. Its number is kEndings, one past the last
    // ending, so it cannot be mistaken for one of them.
    if (all_endings_seen(game))
        draw_part(ui, items, "ending_btn", kAllEndingsX, kAllEndingsY, kEndingButtonSize, kEndingButtonSize,
                  {true, is_focused(kEndings) ? kEndingButtonFocusedX : kEndingButtonNormalX, 8, kEndingButtonSize,
                   kEndingButtonSize});
    for (uint64_t n = 0; n < kMainEndings; ++n) {
        const bool seen = ending_seen(game, n);
        // An unseen ending gets the shared placeholder icon and, below, no button.
        draw_part_at(ui, items, seen ? kMainEndingIcons[n] : kUnseenIcon, {}, kIconX + kMainStepX * float(n), kIconY);
        if (seen)
            draw_part(ui, items, "ending_btn", kMainButtonX + kMainStepX * float(n), kMainButtonY, kEndingButtonSize,
                      kEndingButtonSize,
                      {true, is_focused(n) ? kEndingButtonFocusedX : kEndingButtonNormalX, 8, kEndingButtonSize,
                       kEndingButtonSize});
    }
    for (uint64_t n = kMainEndings; n < kEndings; ++n) {
        const bool seen = ending_seen(game, n);
        // Column and row count from the first grid ending: number 12 would be cell 9, so column 1,
        // row 1, at x 564 and y 776.
        const float c = float((n - kMainEndings) % kGridColumns), r = float((n - kMainEndings) / kGridColumns);
        const float x = kGridX + kGridStepX * c, y = kGridY + kGridStepY * r;
        // The source moves with the cell, so each ending has its own picture in both the seen and
        // the unseen band.
        draw_part(ui, items, "ending_badend", x, y, kGridW, kGridH,
                  {true, 8 + kGridStepX * c, kGridStepY * r + (seen ? kGridSeenSourceY : kGridUnseenSourceY), kGridW,
                   kGridH});
        // Drawn after the cell and at the same corner, so the button covers the left 88 of its 180
        // pixels.
        if (seen)
            draw_part(ui, items, "ending_badendbtn", x, y, kGridButtonSize, kGridButtonSize,
                      {true, is_focused(n) ? kGridButtonFocusedX : kGridButtonNormalX, 8, kGridButtonSize,
                       kGridButtonSize});
    }
    draw_extras_tabs(ui, game, renderer, items, 0, row_count, ui.focus.present, ui.focus.index, kEndingsTab, start);
}

}  // namespace ostrel::ui
