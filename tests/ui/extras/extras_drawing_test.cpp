// The music room, the movie list, movie play and the endings screen, read as the draw
// items the screens' drawing appends: parts found by their texture's label, texts by the
// glyph quads the same text draws on its own.

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "linebreak/text_globals.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/ui_text.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/music_room/music_table.hpp"
#include "ui/input/routes.hpp"

namespace ostrel::ui {
namespace extras_drawing_test {
namespace {

using render::DrawItem;
using test::UiFixture;

std::string label_of(const DrawItem& item) {
    return item.texture && item.texture->texture ? std::string(item.texture->texture->desc.label) : std::string();
}

std::vector<const DrawItem*> labelled(const std::vector<DrawItem>& items, std::string_view label) {
    std::vector<const DrawItem*> out;
    for (const auto& item : items)
        if (label_of(item) == label) out.push_back(&item);
    return out;
}

// Whether `run` appears in `items` as consecutive items of the same textures, corners
// and colours: the items a text drew on its own, found inside a screen's list.
bool contains_run(const std::vector<DrawItem>& items, const std::vector<DrawItem>& run) {
    if (run.empty()) return false;
    const auto same = [](const DrawItem& a, const DrawItem& b) {
        if (a.texture != b.texture || a.color != b.color) return false;
        for (size_t c = 0; c < 4; ++c)
            for (size_t k = 0; k < 2; ++k)
                if (std::abs(a.corners[c][k] - b.corners[c][k]) > 1e-3f || a.uvs[c][k] != b.uvs[c][k]) return false;
        return true;
    };
    for (size_t i = 0; i + run.size() <= items.size(); ++i) {
        size_t k = 0;
        while (k < run.size() && same(items[i + k], run[k])) ++k;
        if (k == run.size()) return true;
    }
    return false;
}

constexpr std::string_view kThreeQuestionMarks = "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";

// The screens over a sample game (first title, or the second), with solid parts of
// their own sizes under the names these screens draw and the system's font for text.
struct ExtrasDrawing : ::testing::Test {
    explicit ExtrasDrawing(unsigned variant = 0) : f(variant) {
        const std::pair<const char*, std::array<uint32_t, 2>> parts[] = {
            {"config_innerbg", {64, 64}},    {"underline", {64, 16}},          {"gallerymenu_window", {64, 64}},
            {"gallerymenu_btn", {1024, 1024}}, {"music_title", {600, 80}},     {"music_soundbg", {1440, 5400}},
            {"music_bgline", {1400, 64}},    {"music_btnbg", {520, 900}},      {"music_controlbtn", {600, 272}},
            {"music_slider", {400, 24}},     {"music_soundbtn", {248, 88}},    {"scroll_bar", {16, 888}},
            {"scroll_slider", {80, 320}},    {"movie_title", {600, 80}},       {"movie_cur", {520, 472}},
            {"ending_title", {600, 80}},     {"ending_btn", {248, 128}},       {"ending_icon_Vaela", {288, 512}},
            {"ending_icon_Qirel_1", {290, 512}}, {"ending_icon_Qirel_2", {292, 512}}, {"ending_icon_non", {294, 512}},
            {"ending_badend", {1456, 600}},  {"ending_badendbtn", {200, 104}},
        };
        PartSet set;
        for (const auto& [name, size] : parts) {
            const std::vector<uint8_t> texels(size_t(size[0]) * size[1] * 4, 255);
            set.emplace_back(name,
                             renderer().create_texture(size[0], size[1], {render::PixelKind::Rgba8, texels}, name));
        }
        ui().part_table.merge(std::move(set));
        ui().screen_fade = 1.0f;
        ui().change_fade = 1.0f;
        ui().notice.state = Notice::kOff;
        ui().save_data.status_badge.state = StatusBadge::kHidden;
        game().assets->override_dir = fonts.path();
        testing::write_file(fonts.path() / "ja" / "font.ttf",
                            testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ui().ui_font_tried = false;
    }
    // The music room with every track heard and nothing playing.
    void open_music_room() {
        ui().screen = Screen::Music{};
        ui().extras_screen->music.available.assign(kMusicTracks, 1);
    }
    std::vector<DrawItem> draw() {
        std::vector<DrawItem> items;
        draw_screen(ui(), game(), renderer(), items);
        return items;
    }
    // The items `text` draws on its own in the UI font.
    std::vector<DrawItem> text_items(std::string_view text, text::TextSizePair size, float x, float y, float alpha) {
        std::vector<DrawItem> items;
        text::draw_text(*ui_font(ui(), game()), renderer(), items, text, size, 0.0f, x, y, {1, 1, 1, alpha}, false, 0,
                        game().english_text());
        return items;
    }
    // The baseline of track row `i`'s title with the list at scroll `s`.
    float track_baseline(uint64_t i, float s) const {
        return 109.0f + 59.0f * float(i) - s + 22.0f + text_scale() * 1.156f * 29.866667f;
    }

    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    UiFixture f;
    testing::TempDir fonts{"extras-drawing-fonts"};
};

struct ExtrasDrawingSecondTitle : ExtrasDrawing {
    ExtrasDrawingSecondTitle() : ExtrasDrawing(2) {}
};

// Every ending bit set: the first title shows every ending seen with its button and the
// all-endings button; the second title never shows one seen.
void set_every_ending_bit(game::Game& game) { game.ending_bits.assign(8, ~uint64_t(0)); }

TEST_F(ExtrasDrawing, EndingsShowSeenEndingsWithTheirButtons) {
    set_every_ending_bit(game());
    ui().screen = Screen::Endings{};
    const auto items = draw();
    for (const char* icon : {"ending_icon_Vaela", "ending_icon_Qirel_1", "ending_icon_Qirel_2"})
        EXPECT_EQ(labelled(items, icon).size(), 1u) << icon;
    EXPECT_TRUE(labelled(items, "ending_icon_non").empty());
    // Three main buttons and the all-endings one; 21 grid buttons.
    EXPECT_EQ(labelled(items, "ending_btn").size(), 4u);
    EXPECT_EQ(labelled(items, "ending_badendbtn").size(), 21u);
    const auto grid = labelled(items, "ending_badend");
    ASSERT_EQ(grid.size(), 21u);
    // Ending 11 is column 0 of the second grid row; seen, its source is the lower band.
    EXPECT_FLOAT_EQ(grid[8]->corners[0][0], 384.0f);
    EXPECT_FLOAT_EQ(grid[8]->corners[0][1], 776.0f);
    EXPECT_FLOAT_EQ(grid[8]->uvs[0][1] * 600.0f, 96.0f + 296.0f);
}

TEST_F(ExtrasDrawingSecondTitle, EndingsAreAllUnseenOnTheSecondTitle) {
    set_every_ending_bit(game());
    std::vector<DrawItem> items;
    ui().extras_screen->draw_endings_screen(ui(), game(), renderer(), items);
    const auto unseen = labelled(items, "ending_icon_non");
    ASSERT_EQ(unseen.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_FLOAT_EQ(unseen[n]->corners[0][0], 416.0f + 480.0f * float(n));
        EXPECT_FLOAT_EQ(unseen[n]->corners[0][1], 120.0f);
        EXPECT_FLOAT_EQ(unseen[n]->corners[1][0] - unseen[n]->corners[0][0], 294.0f);  // its own size
    }
    EXPECT_TRUE(labelled(items, "ending_btn").empty());
    EXPECT_TRUE(labelled(items, "ending_badendbtn").empty());
    const auto grid = labelled(items, "ending_badend");
    ASSERT_EQ(grid.size(), 21u);
    for (const DrawItem* g : grid) EXPECT_LT(g->uvs[0][1] * 600.0f, 296.0f);  // the unseen band
}

// A heard track shows its title without '^', an unheard one message 244, and a title
// number past the messages three full-width question marks.
TEST_F(ExtrasDrawing, TrackTitlesByHearingAndRange) {
    open_music_room();
    ui().extras_screen->music.available[1] = 0;
    ui().notice.system_messages = game().assets->system_message_list(game().assets->language);
    ui().notice.system_messages[255] = "Track^Zero";  // track 0's title
    auto items = draw();
    const float dim = 0.5f;
    // Track 0 is the selected one and the focus is on the list (none at all): lit.
    EXPECT_TRUE(contains_run(items, text_items("TrackZero", {26.666f, 29.8667f}, 438, track_baseline(0, 0), 1.0f)));
    EXPECT_TRUE(contains_run(items, text_items("M244", {26.666f, 29.8667f}, 438, track_baseline(1, 0), dim)));

    // Track 2's title (message 266) beyond the message list.
    ui().notice.system_messages.resize(260);
    items = draw();
    EXPECT_TRUE(
        contains_run(items, text_items(kThreeQuestionMarks, {26.666f, 29.8667f}, 438, track_baseline(2, 0), dim)));
    EXPECT_TRUE(contains_run(items, text_items("M244", {26.666f, 29.8667f}, 438, track_baseline(1, 0), dim)));
}

// The background follows the scroll near the list's top and bottom only; rows outside
// the band are skipped and the rest clipped to it.
TEST_F(ExtrasDrawing, BackgroundParallaxAndClip) {
    open_music_room();
    struct Step {
        float scroll;
        float background_y;
    };
    const Step steps[] = {{150, 106 - 150}, {300, 106 - 150}, {4000, 106 - 150}, {4500, 106 + 3939 - 4500},
                          {4400, 106 + 3939 - 4500}, {100, 106 - 100}};
    for (const Step& s : steps) {
        ui().extras_screen->extras_scroll_value(ui()) = s.scroll;
        const auto items = draw();
        const auto bg = labelled(items, "music_soundbg");
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_FLOAT_EQ(bg[0]->corners[0][1], s.background_y) << s.scroll;
        ASSERT_TRUE(bg[0]->clip);
        EXPECT_FLOAT_EQ((*bg[0]->clip)[0][1], 109.0f);
        EXPECT_FLOAT_EQ((*bg[0]->clip)[2][1], 1014.0f);
    }
    ui().extras_screen->extras_scroll_value(ui()) = 300;
    const auto items = draw();
    // Rows whose tops lie from 109 - 64 to 1014: rows 4 (its bottom on the band's top)
    // to 20.
    const auto lines = labelled(items, "music_bgline");
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_FLOAT_EQ(lines.front()->corners[0][1], 109.0f + 59.0f * 4 - 300.0f);
    EXPECT_FLOAT_EQ(lines.back()->corners[0][1], 109.0f + 59.0f * 20 - 300.0f);
    const auto slider = labelled(items, "scroll_slider");
    ASSERT_EQ(slider.size(), 1u);
    EXPECT_FLOAT_EQ(slider[0]->corners[0][1], 99.0f + 610.0f * 300.0f / 4720.0f);
}

// The clock as minutes and seconds, the volume in whole percent, and the position knob
// along the track's length (at the bar's start without one).
TEST_F(ExtrasDrawing, TimeVolumeAndKnobs) {
    open_music_room();
    ui().extras_screen->music.playing = 3;
    ui().extras_screen->music.timer = 65.4f;
    ui().music_volume = 0.5f;
    auto& lengths = game().assets->title_tables.music_lengths;
    struct Case {
        std::optional<uint32_t> length;  // of track 3; none: no table
        float knob_x;
    };
    const Case cases[] = {
        {0, 1376}, {std::nullopt, 1376}, {uint32_t(130.8 * 48000), 1376 + 182}, {48000, 1376 + 364}};
    for (const Case& c : cases) {
        lengths.reset();
        if (c.length) {
            lengths.emplace(95, 48000u * 100u);
            (*lengths)[3] = *c.length;
        }
        const auto items = draw();
        EXPECT_TRUE(contains_run(items, text_items(" 1:05", {25, 24.8889f}, 1548, 531.772f, 1.0f)));
        EXPECT_TRUE(contains_run(items, text_items(" 50", {25, 24.8889f}, 1562, 906.772f, 1.0f)));
        const auto knobs = labelled(items, "music_soundbtn");
        ASSERT_EQ(knobs.size(), 2u);
        EXPECT_NEAR(knobs[0]->corners[0][0], c.knob_x, 1e-2f) << c.length.value_or(-1);
        EXPECT_FLOAT_EQ(knobs[0]->corners[0][1], 400.0f);
        EXPECT_FLOAT_EQ(knobs[1]->corners[0][0], 1376.0f + 364.0f * 0.5f);
    }
    // Nothing playing: the clock reads 0.
    ui().extras_screen->music.playing.reset();
    EXPECT_TRUE(contains_run(draw(), text_items(" 0:00", {25, 24.8889f}, 1548, 531.772f, 1.0f)));
}

// The volume knob takes its lit cell only while the focused slider is dragged.
TEST_F(ExtrasDrawing, TheVolumeKnobLightsWhileTheFocusedSliderIsDragged) {
    open_music_room();
    ui().music_volume = 0.5f;
    const auto slider = ui().action_position(game(), UiAction::of(UiAction::MusicVolumeDrag));
    ASSERT_TRUE(slider);
    struct Case {
        bool focused, dragged;
        float cell_x;
    };
    for (const Case c : {Case{true, true, 88}, Case{true, false, 8}, Case{false, true, 8}, Case{false, false, 8}}) {
        ui().focus = c.focused ? SavedFocus::at(*slider) : SavedFocus{};
        ui().extras_screen->music.slider_drag = c.dragged;
        ui().extras_screen->music.knob_press_time.reset();
        const auto items = draw();
        const auto knobs = labelled(items, "music_soundbtn");
        ASSERT_EQ(knobs.size(), 2u);
        EXPECT_FLOAT_EQ(knobs[1]->uvs[0][0] * 248.0f, c.cell_x) << "focused " << c.focused << ", dragged " << c.dragged;
    }
}

// Play, pause and repeat light while they are in force; the focus lights another
// button, repeat too, but not play or pause while they are lit already.
TEST_F(ExtrasDrawing, PlaybackButtonStates) {
    open_music_room();
    struct Case {
        const char* what;
        bool playing, paused, loop;
        std::optional<uint8_t> focused;
        std::array<float, 6> source_y;
    };
    const Case cases[] = {
        {"idle", false, false, false, std::nullopt, {8, 8, 8, 8, 8, 8}},
        {"playing, repeat", true, false, true, std::nullopt, {184, 8, 8, 184, 8, 8}},
        {"paused, focus on pause", true, true, false, 1, {8, 184, 8, 8, 8, 8}},
        {"playing, focus on play", true, false, false, 0, {184, 8, 8, 8, 8, 8}},
        {"focus on next", false, false, false, 5, {8, 8, 8, 8, 8, 96}},
        {"repeat on, focus on repeat", true, false, true, 3, {184, 8, 8, 96, 8, 8}},
    };
    for (const Case& c : cases) {
        ui().extras_screen->music.playing = c.playing ? std::optional<uint64_t>(4) : std::nullopt;
        ui().extras_screen->music.paused = c.paused;
        ui().extras_screen->music.loop = c.loop;
        ui().focus = {};
        if (c.focused) {
            const auto at = ui().action_position(game(), UiAction::music_control(*c.focused));
            ASSERT_TRUE(at);
            ui().focus = {true, *at};
        }
        const auto items = draw();
        const auto buttons = labelled(items, "music_controlbtn");
        ASSERT_EQ(buttons.size(), 6u) << c.what;
        for (size_t b = 0; b < 6; ++b) {
            EXPECT_FLOAT_EQ(buttons[b]->uvs[0][1] * 272.0f, c.source_y[b]) << c.what << " button " << b;
            EXPECT_FLOAT_EQ(buttons[b]->uvs[0][0] * 600.0f, 8.0f + 96.0f * float(b)) << c.what;
        }
    }
}

// A press of stop, previous or next flashes its button for 1/6 s; the volume knob glows
// for 1/6 s after its press. Play, pause and repeat show their state instead of a flash.
TEST_F(ExtrasDrawing, PressFlashAndKnobGlowFadeOut) {
    open_music_room();
    ui().music_volume = 0.25f;
    struct Case {
        float now;
        MusicRoom::ButtonPress press;
        std::optional<float> flash, glow;
    };
    const Case cases[] = {
        {10.0f, {true, 5, 10.0f - 1.0f / 12.0f}, 0.75f, 0.9375f},
        {10.0f, {false, 0, 10.0f}, std::nullopt, 0.9375f},
        {10.2f, {true, 5, 10.0f - 1.0f / 12.0f}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ui().extras_clocks.now = c.now;
        ui().extras_screen->music.press = c.press;
        ui().extras_screen->music.knob_press_time = 10.0f - 1.0f / 24.0f;
        const auto items = draw();
        const auto buttons = labelled(items, "music_controlbtn");
        ASSERT_EQ(buttons.size(), c.flash ? 7u : 6u) << c.now;
        if (c.flash) {
            EXPECT_NEAR(buttons[6]->color[3], *c.flash, 1e-5f);
            EXPECT_FLOAT_EQ(buttons[6]->uvs[0][0] * 600.0f, 8.0f + 96.0f * 5);
            EXPECT_FLOAT_EQ(buttons[6]->uvs[0][1] * 272.0f, 96.0f);
        }
        const auto knobs = labelled(items, "music_soundbtn");
        ASSERT_EQ(knobs.size(), c.glow ? 3u : 2u) << c.now;
        if (c.glow) {
            EXPECT_NEAR(knobs[2]->color[3], *c.glow, 1e-5f);
            EXPECT_EQ(knobs[2]->blend, render::BlendMode::Add);
            EXPECT_FLOAT_EQ(knobs[2]->corners[0][0], 1376.0f + 364.0f * 0.25f);
            EXPECT_FLOAT_EQ(knobs[2]->uvs[0][0] * 248.0f, 168.0f);
        }
    }
}

// The knob's glow counts from the tap that takes the knob, not from the focus reaching
// the slider: focused alone it stays dark; tapped, it lights at full strength and fades
// out over 1/6 s.
TEST_F(ExtrasDrawing, TheVolumeKnobGlowsFromItsPress) {
    open_music_room();
    ui().music_volume = 0.5f;
    const auto slider = ui().action_position(game(), UiAction::of(UiAction::MusicVolumeDrag));
    ASSERT_TRUE(slider);
    const auto at = [&](float now) {
        ui().update_state.screen_time = now;
        ui().extras_screen->step_extras_frame(ui(), game(), renderer(), 0.0f);
        const auto items = draw();
        const auto knobs = labelled(items, "music_soundbtn");
        return knobs.size() == 3 ? std::optional<float>(knobs[2]->color[3]) : std::nullopt;
    };
    ui().focus = SavedFocus::at(*slider);
    EXPECT_EQ(at(10.0f), std::nullopt) << "the focus alone lights the knob";
    EXPECT_EQ(at(10.5f), std::nullopt);
    ui().input.pointer = {1376.0f + 364.0f * 0.5f + 36.0f, 768.0f + 36.0f};
    on_tap(ui(), game(), renderer());
    ASSERT_TRUE(ui().extras_screen->music.slider_drag) << "the tap missed the knob";
    struct Case {
        float now;
        std::optional<float> glow;
    };
    for (const Case c : {Case{10.5f, 1.0f}, Case{10.5f + 1.0f / 12.0f, 0.75f}, Case{10.7f, std::nullopt}}) {
        const auto glow = at(c.now);
        ASSERT_EQ(glow.has_value(), c.glow.has_value()) << c.now;
        if (glow) {
            EXPECT_NEAR(*glow, *c.glow, 1e-4f) << c.now;
        }
    }
}

// Movie play's cover: eased in over the screen below, full while the movie plays (with
// the movie's frame over it), eased out after it.
TEST_F(ExtrasDrawing, MoviePlayCoverOverTheScreenBelow) {
    ui().screen_stack = {Screen::Movies{}};
    ui().focus_stack = {SavedFocus{}};
    ui().screen = Screen::MoviePlay{};
    struct Case {
        uint8_t phase;
        float level;
        bool white;
        float cover;
        bool under;
    };
    const Case cases[] = {
        {0, 0.25f, false, 0.75f, true}, {0, 0.5f, false, 1.0f, false}, {1, 0.1f, true, 1.0f, false},
        {2, 0.25f, true, 0.25f, true},  {2, 0.0f, false, 1.0f, false},
    };
    for (const Case& c : cases) {
        ui().extras_screen->movie_play = MoviePlayRecord{};
        ui().extras_screen->movie_play->state = c.phase;
        ui().extras_screen->movie_play->timer = c.level;
        ui().extras_screen->movie_play->white = c.white;
        const auto items = draw();
        EXPECT_EQ(!labelled(items, "movie_title").empty(), c.under) << int(c.phase) << " " << c.level;
        ASSERT_FALSE(items.empty());
        const DrawItem& cover = items.back();
        EXPECT_EQ(cover.texture, renderer().white());
        const float tone = c.white ? 1.0f : 0.0f;
        EXPECT_EQ(cover.color, (render::Color{tone, tone, tone, c.cover})) << int(c.phase) << " " << c.level;
        // The screen below is back on the stack afterwards.
        EXPECT_TRUE(ui().screen.is<Screen::MoviePlay>());
        EXPECT_EQ(ui().screen_stack.size(), 1u);
    }
    ui().extras_screen->movie_play.reset();
    EXPECT_TRUE(draw().empty());
}

// The movie list draws one cell per listed movie, its band chosen by the row, the
// focused one from the lit column.
TEST_F(ExtrasDrawing, MovieListCells) {
    ui().screen = Screen::Movies{};
    game().extras_flags = 0x3;  // every row listed
    ui().focus = {true, 1};
    const auto items = draw();
    const auto cells = labelled(items, "movie_cur");
    ASSERT_EQ(cells.size(), 3u);
    const std::array<float, 3> band{312, 8, 160};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(cells[i]->uvs[0][1] * 472.0f, band[i]) << i;
        EXPECT_FLOAT_EQ(cells[i]->uvs[0][0] * 520.0f, i == 1 ? 264.0f : 8.0f) << i;
    }
}

// Without a font the music room stops after its frame: no rows, no layers above it.
TEST_F(ExtrasDrawing, NoFontSkipsTheRestOfTheMusicRoom) {
    open_music_room();
    std::filesystem::remove(fonts.path() / "ja" / "font.ttf");
    game().assets->override_dir = fonts.path();
    ui().ui_font_set.reset();
    ui().ui_font_tried = true;
    const auto items = draw();
    EXPECT_EQ(labelled(items, "music_title").size(), 1u);
    EXPECT_TRUE(labelled(items, "music_soundbg").empty());
    EXPECT_TRUE(labelled(items, "gallerymenu_window").empty());
}

}  // namespace
}  // namespace extras_drawing_test
}  // namespace ostrel::ui
