/*
 * Exercises the configuration screen: how a page's controls are laid out and become touch
 * rectangles, what a control id does to the settings and the sound system, what opening resets,
 * and how direction keys move the focus and scroll. The tests prepare a fixture's game and Ui,
 * call the screen's methods and compare the state left behind. Two numberings run through them: a
 * control's position in the layout list, which the focus uses, and its id, which
 * apply_config_control decodes. The page has to be set first, because the same position or id can
 * mean something else on another page.
 */
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "sound/sound_system.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/config/config_values.hpp"
#include "ui/core/screen_items.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;
using Kind = ConfigControl::Kind;

// Offers the first `n` voice rows of the configuration list.
void offer_voice_rows(game::Game& game, uint32_t n) {
    // Gates from `n` on are written as 0 as well, so exactly the first `n` entries are offered
    // whatever the gates held before.
    for (uint32_t i = 0; i < ConfigListCursor::kEntries; ++i) game.set_var(config_list_gate(i), i < n ? 4 : 0);
}

// The configuration opened over `below` on `page`.
void open_config_over(UiFixture& f, Screen below, uint64_t page) {
    // The order matters: opening pushes the current screen onto the stack and uses the page to
    // pick the focus and the scroll, so both must be in place before the call.
    f.ui->screen = std::move(below);
    f.ui->config_screen->config_paging.page = page;
    f.ui->config_screen->open_config_screen(*f.ui, *f.env.game);
}

// ---- layout and touch rectangles

TEST(ConfigLayout, EachVoiceRowAddsFiveControlsAndALine) {
    // The sound page has 21 controls without voices, so 3 voice rows make 21 + 15 = 36 and 19 make
    // 116. A voice row is a single grid line, hence 7 + n. Hit targets must match the layout in
    // number, since the touch test below picks them by layout position.
    for (uint32_t n : {0u, 1u, 3u, 19u}) {
        UiFixture f;
        offer_voice_rows(*f.env.game, n);
        open_config_over(f, Screen::Title{}, 1);
        Ui& ui = *f.ui;
        ASSERT_EQ(ui.config_screen->voice_list.size(), n);
        const auto controls = ui.config_screen->config_layout(0);
        EXPECT_EQ(controls.size(), 21 + 5 * n) << n;
        EXPECT_EQ(ui.config_screen->config_nav_grid(controls).size(), 7 + n) << n;
        EXPECT_EQ(hit_targets(ui, *f.env.game).size(), controls.size()) << n;
    }
    // Page 0's 31 controls are 4 in the header, 12 on slider rows, 3 value boxes, 8 on/off buttons
    // and 4 languages. Page 2 has the 4 header controls alone, and these are not part of the grid,
    // so its grid is empty.
    UiFixture f;
    Ui& ui = *f.ui;
    ui.config_screen->config_paging.page = 0;
    EXPECT_EQ(ui.config_screen->config_layout(0).size(), 31u);
    ui.config_screen->config_paging.page = 2;
    EXPECT_EQ(ui.config_screen->config_layout(0).size(), 4u);
    EXPECT_TRUE(ui.config_screen->config_nav_grid(ui.config_screen->config_layout(0)).empty());
}

TEST(ConfigLayout, VoiceRowsAreNamedByTheirCharacterAndPlacedByTheirRow) {
    UiFixture f;
    f.env.game->set_var("G013", 4);  // entry 2 only
    open_config_over(f, Screen::Title{}, 1);
    // The argument is the scroll in canvas pixels, which is subtracted from a control's y below
    // the header; that is the `- 10` in the expected positions.
    const auto controls = f.ui->config_screen->config_layout(10);
    ASSERT_EQ(controls.size(), 26u);
    // Row 0 of the list: B = 370.01 layout lines, 891.9884 on the canvas.
    EXPECT_EQ(controls[21], (ConfigControl{Kind::LeftArrow, 0, 5, 735, 891.988403f - 10}));
    EXPECT_EQ(controls[22], (ConfigControl{Kind::SliderBar, 0, 5, 362.01f, 783.988403f - 10}));
    // A voice row's place comes from its row in the list, but its ids come from the character.
    // Entry 2 stands in row 0 and still gets voice test 701 + 2 = 703 and mute box 603 + 2 = 605.
    // Its slider row is 3 + 2 = 5, because sound rows 0 to 2 come before the voices.
    EXPECT_EQ(controls[25].kind, Kind::VoiceTest);
    EXPECT_EQ(controls[25].index, 3u);
    EXPECT_EQ(controls[25].id(), 703u);
    EXPECT_EQ(controls[24].id(), 605u);
    // The header never scrolls.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(controls[i].y, 96) << i;
    // The header's fourth control carries id 10, not its position 3, so a position cannot be
    // passed where an id is expected.
    EXPECT_EQ(controls[3].id(), 10u);
}

TEST(ConfigLayout, TouchRectanglesAreSnappedBoxedAndClipped) {
    struct Case {
        const char* name;
        unsigned variant;
        bool english_layout;
        float scroll;
        float value_a;
        size_t control;
        std::array<float, 4> rect;  // x, y, width, height
        uint64_t id;
    };
    // Canvas pixels per layout row; a layout column is 3 pixels wide. Rectangles are snapped to
    // this grid before they are clipped.
    const float row = 2.4107144f;
    // For the bar at half, 254 pixels are 84.67 columns, snapped to 85, so x is (120 + 144 + 85) *
    // 3 = 1047. Scrolled by 100, the same bar snaps to row 53 and would span 127.8 to 188.0; the
    // content window starts at 165, which leaves a height of about 23. Language 0 starts at 1017.3
    // and is cut at 1023, which leaves about 5.7.
    const Case cases[] = {
        {"page tab 0", 0, false, 300, 0, 0, {408, 43 * row, 195, 26 * row}, 0},
        {"value box 0", 0, false, 0, 0, 16, {1425, 94 * row, 291, 30 * row}, 400},
        {"value box 0, multi-language", 1, false, 0, 0, 16, {1425, 94 * row, 393, 30 * row}, 400},
        // The bar's box sits on the knob: value A 125 of 250 is half the 508-pixel track.
        {"bar 0 at half", 0, false, 0, 125, 5, {1047, 95 * row, 72, 25 * row}, 300},
        {"bar 0 under the header", 0, false, 100, 0, 5, {(120 + 144) * 3, 165, 72, 53 * row - 165 + 25 * row}, 300},
        {"bar 0 above the header", 0, false, 300, 0, 5, {(120 + 144) * 3, 165, 72, 0}, 300},
        // Pair row 2's second button: 81 layout columns unless English was chosen on
        // the screen of the multi-language edition.
        {"pair 2 second", 1, false, 485, 0, 24, {729, 310 * row, 243, 20 * row}, 504},
        {"pair 2 second, English", 1, true, 485, 0, 24, {729, 310 * row, 444, 20 * row}, 504},
        {"pair 2 second, one language", 0, true, 485, 0, 24, {729, 310 * row, 243, 20 * row}, 504},
        // Clipped at the content window's foot.
        {"language 0", 1, false, 485, 0, 27, {729, 422 * row, 171, 1023 - 422 * row}, 800},
    };
    for (const Case& c : cases) {
        UiFixture f(c.variant);
        Ui& ui = *f.ui;
        // The screen is set directly because opening it would clear `english_layout`, which some
        // cases need set.
        ui.screen = Screen::Config{};
        ui.english_layout = c.english_layout;
        ui.config_screen->config_paging.shown_scroll = c.scroll;
        f.env.game->settings.value_a = c.value_a;
        // A control scrolled out of the window keeps its target with a height of 0, so the count
        // stays 31 and `c.control` remains a valid index.
        const auto targets = hit_targets(ui, *f.env.game);
        ASSERT_EQ(targets.size(), 31u) << c.name;
        const HitTarget& t = targets[c.control];
        EXPECT_EQ(t.x, c.rect[0]) << c.name;
        EXPECT_FLOAT_EQ(t.y, c.rect[1]) << c.name;
        EXPECT_EQ(t.width, c.rect[2]) << c.name;
        EXPECT_FLOAT_EQ(t.height, c.rect[3]) << c.name;
        EXPECT_EQ(t.action, UiAction::config_control(0, c.id)) << c.name;
    }
}

// ---- values

TEST(ConfigControls, TextRowsStepClampAndRound) {
    struct Case {
        const char* name;
        unsigned variant;
        float savedata::GameSettings::*field;
        float start;
        uint64_t id;
        int32_t value;
        float expected;
    };
    using S = savedata::GameSettings;
    // The hundreds of an id choose the action and the rest the row: 1xx steps down, 2xx steps up,
    // 3xx moves the bar by the signed `value` in steps. Time steps are 50, so id 103 takes 30 to
    // -20, held at 0, and id 303 with value 2 takes 9990 to 10090, held at 10000. Value A steps by
    // 1: 10.5 + 1 = 11.5 is stored as 12.
    const Case cases[] = {
        {"value A at 250 stays", 0, &S::value_a, 250, 200, 0, 250},
        {"value A at 255 stays on the second title", 2, &S::value_a, 255, 200, 0, 255},
        {"value A passes 250 on the second title", 2, &S::value_a, 250, 200, 0, 251},
        {"value B down", 0, &S::value_b, 3, 101, 0, 2},
        {"a step is not snapped", 0, &S::time_c, 2975, 202, 0, 3025},
        {"time D stops at 0", 0, &S::time_d, 30, 103, 0, 0},
        {"rows above 3 are time D", 0, &S::time_d, 100, 250, 0, 150},
        {"held steps stop at 10000", 0, &S::time_d, 9990, 303, 2, 10000},
        {"halves round away from zero", 0, &S::value_a, 10.5f, 300, 1, 12},
    };
    for (const Case& c : cases) {
        UiFixture f(c.variant);
        game::Game& game = *f.env.game;
        // The page decides what a row means: id 200 raises value A here but the music volume on
        // page 1.
        f.ui->config_screen->config_paging.page = 0;
        game.settings.*c.field = c.start;
        f.ui->config_screen->apply_config_control(*f.ui, game, c.id, c.value);
        EXPECT_EQ(game.settings.*c.field, c.expected) << c.name;
    }
}

TEST(ConfigControls, SoundRowsStoreWholePercentages) {
    struct Case {
        const char* name;
        uint64_t id;
        int32_t value;
        std::function<float(const game::Game&)> read;
        float expected;
    };
    // Sound rows work in whole percent and are stored as fractions: 0.4 is 40, one step up gives
    // 41, stored as 0.41. Rows 0 to 2 are music, effects and value E; row 3 + t is the voice of
    // character t, so id 203 belongs to character 0.
    const Case cases[] = {
        {"music up", 200, 0, [](const game::Game& g) { return g.sound->bgm_volume; }, 0.41f},
        {"effects down", 101, 0, [](const game::Game& g) { return g.sound->se_volume_setting; }, 0.39f},
        {"value E held left", 302, -3, [](const game::Game& g) { return g.settings.value_e; }, 0.47f},
        {"voice of character 0", 203, 0, [](const game::Game& g) { return g.settings.channel_volumes[0]; }, 0.51f},
    };
    for (const Case& c : cases) {
        UiFixture f;
        game::Game& game = *f.env.game;
        f.ui->config_screen->config_paging.page = 1;
        game.sound->bgm_volume = game.sound->se_volume_setting = 0.4f;
        game.settings.value_e = 0.5f;
        game.settings.channel_volumes.assign(19, 0.5f);
        f.ui->config_screen->apply_config_control(*f.ui, game, c.id, c.value);
        EXPECT_EQ(c.read(game), c.expected) << c.name;
    }

    // A voice row whose channel the settings lack stores nothing, yet the volumes are
    // applied again.
    UiFixture f;
    game::Game& game = *f.env.game;
    f.ui->config_screen->config_paging.page = 1;
    // Row 6 is character 3, but only channels 0 and 1 exist. Asking for the range must still give
    // an answer, and the step must not grow the vector. The gains are cleared first so that
    // finding 19 of them afterwards proves they were rebuilt.
    game.settings.channel_volumes = {0.5f, 0.5f};
    game.sound->group_gains.clear();
    EXPECT_EQ(config_value_range(true, game, 6), (ConfigValueRange{100, 100, 1}));
    f.ui->config_screen->apply_config_control(*f.ui, game, 206, 0);
    EXPECT_EQ(game.settings.channel_volumes, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(game.sound->group_gains.size(), 19u);
}

TEST(ConfigControls, ATouchOnTheBarSetsWhereThePointerStandsOnTheTrack) {
    struct Case {
        float along;  // pointer x right of the track's start
        float expected;
    };
    // The track is 508 pixels long, so 254 is one half. Positions before the start or past the end
    // are held to 0 and 1, and 5.09 / 508 = 0.01002 is stored as the whole percentage 0.01.
    for (const Case& c : {Case{254, 0.5f}, Case{-40, 0}, Case{600, 1}, Case{5.09f, 0.01f}}) {
        UiFixture f;
        game::Game& game = *f.env.game;
        Ui& ui = *f.ui;
        ui.config_screen->config_paging.page = 1;
        ui.config_screen->config_paging.shown_scroll = 37;  // a touch does not depend on the scroll
        const ConfigControl bar = ui.config_screen->config_layout(37)[5];
        ASSERT_EQ(bar.kind, Kind::SliderBar);
        ui.input.pointer = {bar.x + 468 + c.along, 0};
        // A value of 0 on a 3xx id means a touch, which reads the pointer; a nonzero value steps
        // the bar instead.
        ui.config_screen->apply_config_control(ui, game, 300, 0);
        EXPECT_EQ(game.sound->bgm_volume, c.expected) << c.along;
    }
    // Page 2 has no bar: nothing happens at all.
    UiFixture f;
    f.ui->config_screen->config_paging.page = 2;
    f.env.game->settings.value_a = 7;
    f.ui->config_screen->apply_config_control(*f.ui, *f.env.game, 300, 0);
    EXPECT_EQ(f.env.game->settings.value_a, 7);
}

TEST(ConfigControls, TogglesPairsAndOptionBits) {
    using S = savedata::GameSettings;
    struct Case {
        uint64_t id;
        bool S::*flag;
        bool start;
        bool expected;
    };
    // Every case starts from the opposite of its expected value, so a control that does nothing
    // fails. Ids 4xx flip a value box. Ids 5xx come in pairs, the even one ending at false and the
    // odd one at true: 505 is pair 2, flag6. Numbers past the last box or pair fall to the last
    // flag, as 499 and 599 show.
    const Case flags[] = {
        {400, &S::flag1, false, true}, {401, &S::flag2, true, false}, {402, &S::flag4, false, true},
        {499, &S::flag4, true, false}, {501, &S::flag3, false, true}, {500, &S::flag3, true, false},
        {503, &S::flag5, false, true}, {505, &S::flag6, false, true}, {507, &S::flag7, false, true},
        {509, &S::flag8, false, true}, {508, &S::flag8, true, false}, {511, &S::flag9, false, true},
        {599, &S::flag9, false, true},
    };
    for (const Case& c : flags) {
        UiFixture f;
        game::Game& game = *f.env.game;
        game.settings.*c.flag = c.start;
        f.ui->config_screen->apply_config_control(*f.ui, game, c.id, 0);
        EXPECT_EQ(game.settings.*c.flag, c.expected) << c.id;
    }

    UiFixture f;
    game::Game& game = *f.env.game;
    Ui& ui = *f.ui;
    // Id 600 + b flips option bit b, so pressing 600, 601 and 602 from 0 gives 1 + 2 + 4 = 7. Bit
    // 0 mutes the music, and the sound system follows at once. The second press of 600 clears it
    // again.
    game.settings.option_bits = 0;
    game.settings.mute_bits = 0;
    ui.config_screen->apply_config_control(ui, game, 600, 0);
    EXPECT_TRUE(game.sound->bgm_mute);
    EXPECT_FALSE(game.sound->se_mute);
    ui.config_screen->apply_config_control(ui, game, 601, 0);
    ui.config_screen->apply_config_control(ui, game, 602, 0);
    EXPECT_EQ(game.settings.option_bits, 7u);
    EXPECT_TRUE(game.sound->se_mute);
    ui.config_screen->apply_config_control(ui, game, 600, 0);
    EXPECT_FALSE(game.sound->bgm_mute);
    // The mute boxes: 603 + t mutes character t, and the gains follow.
    game.settings.channel_volumes.assign(19, 1.0f);
    // 621 - 603 = 18, the last character. All volumes were set to 1 just before, so the gain of 0
    // can come only from the mute bit.
    ui.config_screen->apply_config_control(ui, game, 621, 0);
    EXPECT_EQ(game.settings.mute_bits, 1u << 18);
    EXPECT_EQ(game.sound->group_gains[18], 0.0f);
    ui.config_screen->apply_config_control(ui, game, 699, 0);  // beyond the 32 mute bits
    EXPECT_EQ(game.settings.mute_bits, 1u << 18);

    // Ids of no control change nothing.
    const savedata::GameSettings before = game.settings;
    for (uint64_t id : {3u, 9u, 11u, 99u, 800u, 803u, 900u}) ui.config_screen->apply_config_control(ui, game, id, 1);
    EXPECT_EQ(game.settings, before);
    EXPECT_FALSE(ui.sound_played);
}

TEST(ConfigControls, PageTabsAskForTheirPageUnlessItShows) {
    UiFixture f;
    game::Game& game = *f.env.game;
    Ui& ui = *f.ui;
    // The shown page's own tab, with no request pending, takes the header focus but asks for
    // nothing and plays no sound.
    ui.config_screen->config_paging.page = 0;
    ui.config_screen->apply_config_control(ui, game, 0, 0);
    EXPECT_EQ(ui.config_screen->config_header_focus, 0u);
    EXPECT_EQ(ui.config_screen->config_page_request, std::nullopt);
    EXPECT_FALSE(ui.sound_played);

    ui.config_screen->apply_config_control(ui, game, 2, 0);
    EXPECT_EQ(ui.config_screen->config_header_focus, 2u);
    EXPECT_EQ(ui.config_screen->config_page_request, 2u);
    EXPECT_TRUE(ui.sound_played);

    // With a change pending, the shown page's tab asks for it again.
    ui.sound_played = false;
    ui.config_screen->apply_config_control(ui, game, 0, 0);
    EXPECT_EQ(ui.config_screen->config_page_request, 0u);
    EXPECT_TRUE(ui.sound_played);
}

TEST(ConfigControls, ResetRestoresTheDefaultsAndTheLevels) {
    UiFixture f;
    game::Game& game = *f.env.game;
    // Everything a reset must restore is moved away from its default first. The music and effect
    // levels live in the sound system rather than in the settings, so comparing the settings alone
    // would not notice if they were left behind.
    game.settings.value_a = 3;
    game.settings.mute_bits = 5;
    game.sound->bgm_volume = 0.9f;
    game.sound->se_volume_setting = 0.1f;
    game.sound->bgm_mute = game.sound->se_mute = true;
    game.sound->group_gains.clear();
    f.ui->config_screen->apply_config_control(*f.ui, game, 10, 0);
    EXPECT_EQ(game.settings, savedata::GameSettings::defaults());
    EXPECT_EQ(game.sound->bgm_volume, 0.4f);
    EXPECT_EQ(game.sound->se_volume_setting, 0.4f);
    EXPECT_FALSE(game.sound->bgm_mute);
    EXPECT_FALSE(game.sound->se_mute);
    EXPECT_EQ(game.sound->group_gains.size(), 19u);
}

TEST(ConfigControls, VoiceTestGatesAndMutes) {
    struct Case {
        const char* name;
        uint64_t id;
        int32_t line;   // G(2 id - 1371)
        int32_t gate;   // the character's gate variable
        bool muted;     // the character's mute bit
        std::optional<uint64_t> mark;
        bool slots_stopped;
    };
    // The gate and the line are tested before the mute bit: the first two cases are muted as well,
    // yet their slots keep playing and the mark is cleared. Once both pass, the mark moves to the
    // tested character, and a set mute bit stops the slots.
    const Case cases[] = {
        {"a gate of 0 clears the mark", 701, 5, 0, true, std::nullopt, false},
        {"no line clears the mark", 701, 0, 4, true, std::nullopt, false},
        {"a muted character stops both slots", 701, 5, 4, true, 0, true},
        {"a line without a name keeps the mark", 701, 5, 4, false, 0, false},
        {"the last character", 719, 5, 4, true, 18, true},
    };
    for (const Case& c : cases) {
        UiFixture f;
        game::Game& game = *f.env.game;
        Ui& ui = *f.ui;
        const uint64_t h = c.id - 701;
        // A character has two consecutive variables, with numbers padded to three digits: id 701
        // gives G031 and G032, id 719 gives G067 and G068.
        game.set_var(fmt::format("G{:03}", 2 * c.id - 1371), c.line);
        game.set_var(fmt::format("G{:03}", 2 * c.id - 1370), 7);
        game.set_var(config_list_gate(uint32_t(h)), c.gate);
        game.settings.mute_bits = c.muted ? 1u << h : 0;
        for (auto& slot : game.sound->voice_slots) slot.active = true;
        // No case expects 4, so a mark that was never written fails.
        ui.config_screen->voice_test_mark = 4;
        ui.config_screen->apply_config_control(ui, game, c.id, 0);
        EXPECT_EQ(ui.config_screen->voice_test_mark, c.mark) << c.name;
        for (const auto& slot : game.sound->voice_slots) EXPECT_EQ(!slot.active, c.slots_stopped) << c.name;
    }

    // Muting the character whose voice was last tested stops it too.
    UiFixture f;
    game::Game& game = *f.env.game;
    for (auto& slot : game.sound->voice_slots) slot.active = true;
    // Mute box 605 is character 2, the same as the mark; that match is what stops the slots.
    f.ui->config_screen->voice_test_mark = 2;
    f.ui->config_screen->apply_config_control(*f.ui, game, 605, 0);
    for (const auto& slot : game.sound->voice_slots) EXPECT_FALSE(slot.active);
    // The list has 19 characters; no control carries 720..799.
    EXPECT_THROW(f.ui->config_screen->apply_config_control(*f.ui, game, 720, 0), InternalError);
}

// ---- opening the screen

TEST(ConfigOpen, TheScreenOpensOnItsPageWithTheRememberedFocus) {
    struct Case {
        const char* name;
        uint64_t page;
        std::optional<ConfigGridSpot> remembered;
        uint64_t focus;
    };
    const Case cases[] = {
        {"nothing remembered: the page tab", 1, std::nullopt, 1},
        // Line 1 of the sound page ends with the effect test, position 16.
        {"the column is held to the line", 1, ConfigGridSpot{1, 9}, 16},
        {"a row beyond the grid", 1, ConfigGridSpot{7, 0}, 1},
        {"page 0, line 4", 0, ConfigGridSpot{4, 1}, 18},
        {"page 2 has no lines", 2, ConfigGridSpot{0, 0}, 2},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        offer_voice_rows(*f.env.game, 0);
        // These fields get stale values so that the checks below show opening clears them. The
        // page's scroll and remembered spot are the exception: they are meant to survive and be
        // used.
        ui.config_screen->se_test_mark = {1, 4};
        ui.config_screen->voice_test_mark = 3;
        ui.config_screen->config_page_request = 0;
        ui.config_screen->config_paging.page_fade = {0.5f, 0.5f};
        ui.config_screen->config_paging.scroll[c.page] = 40;
        ui.config_screen->config_paging.remembered[c.page] = c.remembered;
        ui.english_layout = true;
        open_config_over(f, Screen::Menu{}, c.page);
        EXPECT_TRUE(ui.screen.is<Screen::Config>()) << c.name;
        ASSERT_EQ(ui.screen_stack.size(), 1u);
        EXPECT_TRUE(ui.screen_stack.back().is<Screen::Menu>());
        EXPECT_EQ(ui.focus, SavedFocus::at(c.focus)) << c.name;
        EXPECT_EQ(ui.config_screen->config_header_focus, c.page);
        EXPECT_EQ(ui.config_screen->se_test_mark, SeTestMark{});
        EXPECT_EQ(ui.config_screen->voice_test_mark, std::nullopt);
        EXPECT_EQ(ui.config_screen->config_page_request, std::nullopt);
        EXPECT_EQ(ui.config_screen->config_paging.page_fade, (std::array<float, 2>{0.0f, 1.0f}));
        // The shown scroll starts at the page's stored scroll, with the easing time at the same
        // 200 that the scrolling test uses for an ease at rest, so the page does not slide in when
        // it opens.
        EXPECT_EQ(ui.config_screen->config_paging.shown_scroll, 40);
        EXPECT_EQ(ui.config_screen->config_paging.ease_elapsed_ms, 200);
        EXPECT_FALSE(ui.english_layout);
    }
}

TEST(ConfigOpen, TheVoiceListKnowsWhetherTheTitleIsBelow) {
    UiFixture f;
    game::Game& game = *f.env.game;
    game.set_var("G011", 4);
    game.set_var("F023", 0);  // entry 0 is not offered in a game yet
    open_config_over(f, Screen::Title{}, 1);
    EXPECT_EQ(f.ui->config_screen->voice_list.size(), 1u);
    // The list depends on the screens in the stack, not on how it was first built: the stack is
    // swapped and the list rebuilt with the same variables, and entry 0 drops out.
    f.ui->screen_stack = {Screen::Game{}, Screen::Menu{}};
    f.ui->config_screen->build_voice_list(*f.ui, game);
    EXPECT_TRUE(f.ui->config_screen->voice_list.empty());
}

// ---- direction keys

TEST(ConfigNavigate, TheFocusMovesAlongTheGridAndIntoTheMenuTabs) {
    // Page 0: 0..3 header; slider rows at 4..15 (left, bar, right); value boxes 16..18;
    // on/off buttons 19..26; languages 27..30.
    struct Case {
        const char* name;
        bool menu_below;
        std::optional<uint64_t> focus;
        uint64_t header;
        int32_t dx, dy;
        std::optional<uint64_t> focus_after;
        bool tab_mode;
        SavedFocus saved;
        uint64_t header_after;
    };
    const std::optional<uint64_t> none;
    const Case cases[] = {
        {"left from tab 0 with the menu below", true, 0, 0, -1, 0, none, true, SavedFocus::at(0), 0},
        {"left from tab 0 with the title below", false, 0, 0, -1, 0, 0, false, {}, 0},
        {"left from tab 2", false, 2, 2, -1, 0, 1, false, {}, 1},
        {"right from reset", false, 3, 3, 1, 0, 3, false, {}, 3},
        {"down from the header", false, none, 1, 0, 1, 4, false, {}, 1},
        {"up from the header stays", false, none, 1, 0, -1, 1, false, {}, 1},
        {"up from line 0 to the remembered header", false, 5, 2, 0, -1, 2, false, {}, 2},
        {"down from column 2", false, 9, 0, 0, 1, 12, false, {}, 0},
        {"down from column 3 to the line's last", false, 17, 0, 0, 1, 12, false, {}, 0},
        {"left from column 0 with the menu below", true, 7, 0, -1, 0, none, true, SavedFocus::at(7), 0},
        {"left from column 0 with the title below", false, 7, 0, -1, 0, 7, false, {}, 0},
        {"right to the value box", false, 6, 0, 1, 0, 16, false, {}, 0},
        {"right at the line's end", false, 16, 0, 1, 0, 16, false, {}, 0},
        {"down on the last line", false, 30, 0, 0, 1, 30, false, {}, 0},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        open_config_over(f, c.menu_below ? Screen(Screen::Menu{}) : Screen(Screen::Title{}), 0);
        // Set after opening, because opening writes both the focus and the header focus.
        ui.focus = c.focus ? SavedFocus::at(*c.focus) : SavedFocus{};
        ui.config_screen->config_header_focus = c.header;
        ui.config_screen->config_navigate(ui, *f.env.game, c.dx, c.dy);
        EXPECT_EQ(ui.focus, c.focus_after ? SavedFocus::at(*c.focus_after) : SavedFocus{}) << c.name;
        EXPECT_EQ(ui.menu_tab_mode, c.tab_mode) << c.name;
        EXPECT_EQ(ui.menu_tab_saved_focus, c.saved) << c.name;
        EXPECT_EQ(ui.config_screen->config_header_focus, c.header_after) << c.name;
    }
}

TEST(ConfigNavigate, TheFocusedControlIsScrolledIntoView) {
    struct Case {
        const char* name;
        unsigned variant;
        uint64_t page;
        uint32_t voices;
        uint64_t from;
        int32_t dy;
        float target_before;
        float target_after;
    };
    // Voice rows take five positions from 21 on, so moving down from 27, row 1's bar, reaches 32,
    // row 2's bar. Its target is 1027.99 - 772 = 255.99, stored as the whole number 255. With
    // three rows the page ends at 3 x 122 - 113 = 253, which wins.
    const Case cases[] = {
        // Language 3 at 1633 wants 763; page 0 stops at 485 (750 with four languages).
        {"down to the last language", 0, 0, 0, 29, 1, 0, 485},
        {"down to the last language, multi-language", 1, 0, 0, 29, 1, 0, 750},
        {"up to the first line", 0, 0, 0, 7, -1, 485, 0},
        {"in view: no change", 0, 0, 0, 4, 1, 0, 0},
        // Voice row 2's bar (y 1027.99) keeps 772 below it, not 870; the page scrolls
        // 4 x 122 - 113 = 375 with four rows, 253 with three.
        {"down to a voice bar", 0, 1, 4, 27, 1, 0, 255},
        {"down to a voice bar past the page's end", 0, 1, 3, 27, 1, 0, 253},
    };
    for (const Case& c : cases) {
        UiFixture f(c.variant);
        Ui& ui = *f.ui;
        offer_voice_rows(*f.env.game, c.voices);
        open_config_over(f, Screen::Title{}, c.page);
        ui.config_screen->config_paging.scroll[c.page] = c.target_before;
        ui.config_screen->config_paging.shown_scroll = 12;
        ui.config_screen->config_paging.ease_elapsed_ms = 200;
        ui.focus = SavedFocus::at(c.from);
        ui.config_screen->config_navigate(ui, *f.env.game, 0, c.dy);
        EXPECT_EQ(ui.config_screen->config_paging.scroll[c.page], c.target_after) << c.name;
        // A changed target restarts the ease from the scroll now shown, 12, and not from the old
        // target, so the page does not jump. An unchanged target leaves the ease alone.
        const bool restarted = c.target_after != c.target_before;
        EXPECT_EQ(ui.config_screen->config_paging.ease_elapsed_ms, restarted ? 0 : 200) << c.name;
        if (restarted) {
            EXPECT_EQ(ui.config_screen->config_paging.ease_start, 12) << c.name;
        }
    }
}

TEST(ConfigNavigate, HeldConfirmStepsASliderAndWritesTheSaveFile) {
    UiFixture f;
    game::Game& game = *f.env.game;
    Ui& ui = *f.ui;
    open_config_over(f, Screen::Title{}, 0);
    game.settings.value_a = 10;
    // While confirm is held on a slider's bar, a direction steps the value and keeps the focus in
    // place. Each such step also writes the save file, which is why its absence is asserted first.
    ui.input.confirm_held = true;
    ui.focus = SavedFocus::at(5);  // bar 0
    ASSERT_FALSE(std::filesystem::exists(f.save_folder.save_path()));
    ui.config_screen->config_navigate(ui, game, 1, 0);
    EXPECT_EQ(game.settings.value_a, 11);
    EXPECT_EQ(ui.focus, SavedFocus::at(5));
    EXPECT_TRUE(std::filesystem::exists(f.save_folder.save_path()));
    // On any other control the focus moves as usual.
    ui.focus = SavedFocus::at(4);
    ui.config_screen->config_navigate(ui, game, 1, 0);
    EXPECT_EQ(ui.focus, SavedFocus::at(5));
    EXPECT_EQ(game.settings.value_a, 11);
}

// A settings write the file refuses is a warning, whether a held slider step or a
// language switch made it.
TEST(ConfigNavigate, ARefusedSettingsWriteWarns) {
    UiFixture f;
    game::Game& game = *f.env.game;
    Ui& ui = *f.ui;
    open_config_over(f, Screen::Title{}, 0);
    // A directory with something in it now stands at the save file's path, so the file cannot be
    // written there.
    std::filesystem::create_directories(f.save_folder.save_path() / "keep");
    // Returns the level of every captured record about saving the file. Comparing with a list of
    // one checks both that the level is a warning and that it was reported once.
    const auto records = [](log::ScopedCapture& capture) {
        std::vector<log::Level> levels;
        for (const auto& r : capture.capture().records())
            if (r.target == "ostrel::ui" && r.message.find("saving savedata.bin") != std::string::npos)
                levels.push_back(r.level);
        return levels;
    };
    {
        log::ScopedCapture capture(log::Level::Warn);
        ui.input.confirm_held = true;
        ui.focus = SavedFocus::at(5);  // bar 0
        ui.config_screen->config_navigate(ui, game, 1, 0);
        EXPECT_EQ(records(capture), std::vector<log::Level>{log::Level::Warn}) << "the held slider";
    }
    {
        // A new capture, so the slider's warning is not counted again.
        log::ScopedCapture capture(log::Level::Warn);
        // A language change at its switching step, to the language the game has.
        const uint64_t language = game.assets->language;
        // Counter 10 is the step at which the language is switched; one update performs it and
        // moves on to 11. Using the current language for both ends still runs the step that saves
        // the settings.
        ui.language_change = {language, 10, language, LanguageChange::kRunning};
        ui.update(game, *f.env.renderer, 16.666666f);
        ASSERT_EQ(ui.language_change.counter, 11) << "switched";
        EXPECT_EQ(records(capture), std::vector<log::Level>{log::Level::Warn}) << "the language switch";
    }
}

}  // namespace
}  // namespace ostrel::ui
