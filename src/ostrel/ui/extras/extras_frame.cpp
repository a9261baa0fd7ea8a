// The extras screens per frame: the tab record, the CG view's states and caption, the
// music room's clock, and the movie-play screen.
#include "ui/core/screen_items.hpp"
#include "ui/extras/extras_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "assets/asset_store.hpp"
#include "assets/music_tables.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kExtrasFrameLog = "ostrel::ui";

// The tab column's kinds, row by row.
constexpr std::array<uint8_t, 6> kTabKinds{UiAction::OpenGallery, UiAction::OpenMusic,  UiAction::OpenFlowchart,
                                           UiAction::OpenMovies,  UiAction::OpenEndings, UiAction::Back};

// The CG view: opening and changing end 0.5 s after their threshold, closing likewise.
constexpr float kCgOpenThreshold = 0.13333334f, kCgCloseThreshold = 0.016666668f, kCgSettle = 0.5f;
constexpr float kCaptionFadeIn = 0.5f, kCaptionHold = 2.0f, kCaptionFadeOut = 0.5f;
constexpr float kReturnTimerEnd = 1.5f, kReturnRecordClear = 0.5f;
constexpr float kPageClockEnd = 1.0f, kPreviousPageGone = 0.5f;

// The music room: the last five tracks stop 1.5 s before their window's end; a single
// pass fades out over 1.5 s.
constexpr uint64_t kFirstEarlyStopTrack = 90;
constexpr float kEndFade = 1.5f;
// Beyond this many windows a long frame wraps by remainder, not window by window.
constexpr float kMaxStepWraps = 64.0f;

// The movie-play screen: the lead-in and lead-out, the movie-list row whose movie brings
// the title music back, when, and which.
constexpr uint8_t kLeadOut = 2;
constexpr float kLeadSeconds = 0.5f;
constexpr uint64_t kTitleMusicRow = 0;
constexpr float kTitleMusicFrame = 360.0f;
constexpr int32_t kExtrasFrameTitleMusic = 2;

bool is_extras_screen(const Screen& s) { return extras_row(s) >= 0; }

std::optional<uint64_t> tab_of_kind(uint8_t code) {
    const auto it = std::find(kTabKinds.begin(), kTabKinds.end(), code);
    if (it == kTabKinds.end()) return std::nullopt;
    return uint64_t(it - kTabKinds.begin());
}

// The loop window of a track in seconds; none without one.
std::optional<std::pair<float, float>> loop_window(const game::Game& game, uint64_t track) {
    const auto& windows = game::asset_store(game).title_tables.music_loop_windows;
    if (!windows || track >= windows->size() || !(*windows)[track]) return std::nullopt;
    const MusicLoopWindow& w = *(*windows)[track];
    return std::pair{float(w.start) / kMusicSampleRate, float(w.end) / kMusicSampleRate};
}

}  // namespace

int64_t extras_movie_number(uint64_t row, uint64_t language) {
    OSTREL_CHECK(row <= 2, "movie-list row {}", row);
    static constexpr int64_t kJapanese[3] = {4, 5, 6};
    static constexpr int64_t kByLanguage[3][3] = {{46, 102, 103}, {47, 104, 105}, {106, 104, 105}};
    if (language < 1 || language > 3) return kJapanese[row];
    return kByLanguage[language - 1][row];
}

void ExtrasScreen::step_extras_frame(Ui& ui, game::Game& game, render::Renderer&, float dt_ms) {
    const float seconds = dt_ms / 1000.0f;
    // Time on the screen: the update's clock of this frame; 0 on the game screen.
    ui.extras_clocks.now = ui.is_on_game_screen() ? 0.0f : ui.update_state.screen_time + seconds;
    step_extras_tab_record(ui, game);
    step_cg_view(ui, game, seconds);
    step_music_clock(ui, game, seconds);
    // The gallery's page change: the page left has faded out at half a second, the new
    // page's thumbnails have all faded in well before 1.
    gallery.page_clock = std::min(gallery.page_clock + seconds, kPageClockEnd);
    if (gallery.page_clock >= kPreviousPageGone) gallery_draw.previous.reset();
}

// The focused rectangle's kind, from the screen's items; none without a focus.
std::optional<uint8_t> ExtrasScreen::focused_kind(Ui& ui, const game::Game& game) {
    if (!ui.focus.present) return std::nullopt;
    hit_targets(ui, game, extras_targets);
    if (ui.focus.index >= extras_targets.size()) return std::nullopt;
    return extras_targets[ui.focus.index].action.code;
}

void ExtrasScreen::step_extras_tab_record(Ui& ui, game::Game& game) {
    std::optional<uint64_t>& record = extras_frame.tab;
    const auto show = [&](uint64_t tab) {
        if (record != tab) ui.extras_clocks.focus_changed = ui.extras_clocks.cursor_moved = ui.extras_clocks.now;
        record = tab;
    };
    if (is_extras_screen(ui.screen)) {
        if (!ui.extras_tab_mode) {
            record.reset();
        } else {
            const std::optional<uint8_t> kind = focused_kind(ui, game);
            const std::optional<uint64_t> focused = kind ? tab_of_kind(*kind) : std::nullopt;
            show(focused.value_or(uint64_t(extras_row(ui.screen))));
        }
    } else if (const auto* chart = ui.screen.get_if<Screen::Flowchart>(); chart != nullptr && chart->replay) {
        if (!(ui.leaving && record)) show(ui.extras_tab);
    } else if (std::none_of(ui.screen_stack.begin(), ui.screen_stack.end(), is_extras_screen)) {
        record.reset();
    }

    // A direction key after the screen asked for it gives the pad user a focus.
    if (std::exchange(ui.extras_tab_refocus, false) && ui.input.cursor_moved && is_extras_screen(ui.screen)) {
        if (ui.extras_tab_mode) {
            OSTREL_CHECK(ui.extras_tab < kTabKinds.size(), "extras tab {}", ui.extras_tab);
            ui.focus_target(game, UiAction::of(UiAction::Code(kTabKinds[ui.extras_tab])));
        } else if (!ui.endings_focus_action.is_none()) {
            ui.focus_target(game, ui.endings_focus_action);
        }
    }
}

void ExtrasScreen::step_cg_view(Ui& ui, game::Game& game, float seconds) {
    CgCaption& caption = extras_frame.caption;
    if (ui.screen.is<Screen::CgView>() && gallery.view_state != GalleryState::kShowing) {
        const bool closing = gallery.view_state == GalleryState::kClosing;
        const float threshold = closing ? kCgCloseThreshold : kCgOpenThreshold;
        const float before = gallery.view_timer;
        gallery.view_timer += seconds;
        if (before <= threshold && gallery.view_timer > threshold) {
            if (!closing) {
                // A caption already showing goes on; any other starts fading in.
                if (caption.state == CgCaption::kHolding) {
                    caption.value = 0;
                } else if (caption.state != CgCaption::kFadingIn) {
                    caption = {CgCaption::kFadingIn, 0, 0};
                }
            } else if (caption.state == CgCaption::kFadingIn || caption.state == CgCaption::kHolding) {
                caption = {CgCaption::kFadingOut, 0, 0};
            }
        }
        if (gallery.view_timer >= threshold + kCgSettle) {
            gallery.view_state = GalleryState::kShowing;
            if (closing) {
                const Screen::CgView shown = *ui.screen.get_if<Screen::CgView>();
                ui.pop_screen();
                // Back at the picture's place: its group's page, or the group list.
                if (gallery.page)
                    open_gallery_row(ui, game, true, shown.group, shown.image, gallery.page->scroll);
                else
                    open_gallery_row(ui, game, false, 0, shown.group, gallery.scroll);
                extras_frame.cg_return_timer = kReturnRecordClear;
            }
        }
    }

    const float caption_length[] = {0, kCaptionFadeIn, kCaptionHold, kCaptionFadeOut};
    if (caption.state != CgCaption::kOff) {
        caption.timer += seconds;
        if (caption.timer >= caption_length[caption.state]) {
            caption.state = caption.state == CgCaption::kFadingOut ? CgCaption::kOff : uint8_t(caption.state + 1);
            caption.timer = 0;
        }
    }

    float& timer = extras_frame.cg_return_timer;
    if (timer < kReturnTimerEnd) timer = std::min(timer + seconds, kReturnTimerEnd);
    if (timer >= kReturnRecordClear) extras_frame.cg_return.category = CgReturnRecord::kNone;
}

void ExtrasScreen::step_music_clock(Ui& ui, game::Game& game, float seconds) {
    std::optional<MusicEndFade>& fade = extras_frame.end_fade;
    // A fade belongs to the pass it ends: another track or a stop cancels it.
    if (fade && music.playing != fade->track) fade.reset();
    if (!music.playing || music.paused) return;
    const uint64_t track = *music.playing;
    OSTREL_CHECK(track < kMusicTracks, "music track {}", track);
    const auto window = loop_window(game, track);
    float& clock = music.timer;
    clock += seconds;
    if (window) {
        const auto [start, end] = *window;
        const float length = end - start;
        if (music.loop) {
            // A very long frame wraps by the remainder: window by window it could take
            // millions of steps.
            if ((clock - end) / length > kMaxStepWraps) clock = start + std::fmod(clock - start, length);
            while (clock > end) clock -= length;
        } else {
            const float stop = track < kFirstEarlyStopTrack ? end : end - kEndFade;
            if (!fade && clock > stop) {
                game::sound_system(game).stop_bgm(double(kEndFade));
                fade = MusicEndFade{kEndFade, track};
            }
        }
    }
    if (fade) {
        fade->seconds -= seconds;
        if (fade->seconds <= 0.0f) {
            fade.reset();
            music.paused = false;
            clock = 0;
            music.playing.reset();
            game::sound_system(game).stop_bgm(0.0);
            return;
        }
    }
    if (window) clock = std::min(clock, window->second);
}

void ExtrasScreen::step_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms) {
    if (!movie_play) return;
    MoviePlayRecord& play = *movie_play;
    const float seconds = dt_ms / 1000.0f;
    const float frames = dt_ms * 60.0f / 1000.0f;
    if (play.state == MoviePlayRecord::kWaiting) {
        // The paused game runs the screen's movie.
        game::set_movie_runs_when_paused(game, true);
        game::set_screen_ends_failed_movie(game, true);
        play.timer += seconds;
        if (play.timer < kLeadSeconds) return;
        game::set_intro_movie(game, true);
        // The screen shows its own movie only: one left playing (the title's) would be
        // taken for it.
        if (game::movie_player(game)) game::end_movie(game);
        const std::string name = movie::movie_file_name(extras_movie_number(play.row, game::asset_store(game).language))
                                     .value_or(std::string());
        game::play_movie(game, renderer, name);
        play.state = MoviePlayRecord::kPlaying;
    }
    if (play.state == MoviePlayRecord::kPlaying) {
        movie::MoviePlayer* player = game::movie_player(game);
        if (player && player->last_error) {
            LOG_WARN(kExtrasFrameLog, "movie-play screen: {}", *std::exchange(player->last_error, std::nullopt));
            game::end_movie(game);
        }
        if (const movie::MoviePlayer* shown = game::movie_player(game)) {
            const movie::MoviePlayer& m = *shown;
            if (m.frame_shown && m.alpha >= 1.0f) play.white = false;
            if (m.hold_counter == 0 && !m.finished) {
                const float before = play.second_timer;
                play.second_timer += frames;
                if (play.row == kTitleMusicRow && before < kTitleMusicFrame && play.second_timer >= kTitleMusicFrame)
                    game::play_bgm(game, kExtrasFrameTitleMusic, 0, 1.0f, 0.0);
            }
            return;
        }
        game::set_intro_movie(game, false);
        play.state = kLeadOut;
        play.timer = 0;
        return;
    }
    play.timer += seconds;
    if (play.timer < kLeadSeconds) return;
    game::set_movie_runs_when_paused(game, false);
    game::set_screen_ends_failed_movie(game, false);
    const int32_t resume = play.resume_music;
    movie_play.reset();
    if (resume >= 1) game::play_bgm(game, resume, 0, 1.0f, 0.0);
    if (ui.screen.is<Screen::MoviePlay>()) ui.pop_screen();
}

}  // namespace ostrel::ui
