/*
 * Checks how lists, sliders and related screen parts react to wheel, drag, pointer and time, by
 * writing UI state directly, running the UI and reading the state back. Most tests build a new
 * fixture, place a screen with `on`, put pending input into fields such as `pointing` or `input`,
 * and advance. Two calls move time: `ui_step`, wrapped by `steps`, consumes input once per step,
 * while `step_list_frame` takes elapsed milliseconds for eases and the help bar. Input has to be
 * stored before the step that should see it, and expected values depend on the exact number of
 * steps or milliseconds run.
 */
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/config/config_values.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace list_scroll_test {
namespace {

using test::UiFixture;

// Variant number given to UiFixture by the one test here that needs the second title; the other
// tests take the default fixture.
constexpr unsigned kSecondTitle = 2;

// Assigns the screen and the stack below it directly instead of going through push_screen, so a
// test starts from exactly the state it names. Other UI state survives the call, which lets one
// test chain several screens on the same fixture.
void on(UiFixture& f, Screen s, std::vector<Screen> under = {Screen::Game{}}) {
    f.ui->screen = std::move(s);
    f.ui->screen_stack = std::move(under);
    // Keeps one saved focus per stacked screen; the two stacks must stay the same length.
    f.ui->focus_stack.assign(f.ui->screen_stack.size(), {});
    f.ui->title.press_start = false;
    // A finished fade. At a partial value such as 0.5 input is blocked, and the steps that follow
    // would discard the wheel and drag under test.
    f.ui->screen_fade = 1;
}

// Runs exactly n UI steps. Several tests sit on a boundary, such as 85 against 86 steps, so the
// count is part of what they check.
void steps(UiFixture& f, int n) {
    for (int i = 0; i < n; ++i) ui_step(*f.ui, *f.env.game);
}

// A gallery group list of `count` groups, numbered 0..count - 1.
void gallery_of(UiFixture& f, size_t count) {
    // Each group's number equals its position in the list, so a CgItem value can be compared
    // directly with a list index. Old groups are cleared first to keep that true.
    on(f, Screen::Gallery{}, {Screen::Title{}});
    f.ui->extras_screen->gallery.page.reset();
    f.ui->extras_screen->gallery.shown_groups.clear();
    for (size_t i = 0; i < count; ++i) f.ui->extras_screen->gallery.shown_groups.push_back(i);
}

// `used` decoded slots, the higher slot the newer.
void use_slots(UiFixture& f, size_t used) {
    // Timestamps run from 1 to `used`, which fixes the newest-first load order: with 6 slots it is
    // 5, 4, 3, 2, 1, 0. The message text carries the slot number so that a preview reveals which
    // slot it came from.
    f.ui->save_data.slots.assign(used, std::nullopt);
    for (size_t n = 0; n < used; ++n) {
        game::GameSnapshot s;
        s.timestamp = int64_t(n) + 1;
        s.message_text = "line " + std::to_string(n);
        f.ui->save_data.slots[n] = s;
    }
}

// The load list's position of the focused tile.
uint64_t load_position(const UiFixture& f) {
    // Scrolling and moving the focus both change the position, so the sum is compared rather than
    // either part. Valid only while the save/load screen is current, because the result of get_if
    // is dereferenced unchecked.
    return f.ui->screen.get_if<Screen::SaveLoad>()->first_row + f.ui->focus.index;
}

// From row 2, a wheel of 8 gives two rows and two sounds, ending at row 0, while 3 units give
// neither. A positive wheel lowers the row index.
TEST(ListScroll, TheBacklogMovesOneRowPerFourWheelUnits) {
    struct Case {
        float wheel;
        uint64_t row;  // from 2
        std::vector<uint64_t> sounds;
    };
    const std::vector<Case> cases = {{4, 1, {0}}, {3, 2, {}}, {-4, 3, {0}}, {8, 0, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wheel);
        UiFixture f;
        // Five pages allow rows 0 to 4, so no case here runs into an end of the list.
        f.env.game->message.backlog_pages.assign(5, {});
        on(f, Screen::Backlog{2});
        f.ui->pointing.wheel_accum = c.wheel;
        log::ScopedCapture capture;
        steps(f, 12);
        EXPECT_EQ(f.ui->screen.get_if<Screen::Backlog>()->scroll, c.row);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        // The 3 units that were too few for a row do not wait for the next turn of the wheel: the
        // total is back at 0 after the 12 steps.
        EXPECT_EQ(f.ui->pointing.wheel_accum, 0);
    }
}

// The drag cases bracket both limits. At 13 lines a step, 85 steps add up to 85 x 169 = 14365,
// just short of 14400, and step 86 reaches 14534. At 11 lines, 400 steps would total 48400, yet
// nothing turns, so the speed limit applies separately from the total.
TEST(ListScroll, TheSaveScreenTurnsOnlyForAFastDragAndTakesTheWheelsWholeUnits) {
    // A drag of 13 lines a step turns after ceil(14400 / 169) = 86 steps; one of 11 never.
    struct Case {
        int32_t per_step;  // pointer movement a step, lines (down positive)
        int steps;
        uint64_t position;  // from 8
    };
    const std::vector<Case> cases = {{11, 400, 8}, {-11, 400, 8}, {-13, 85, 8}, {-13, 86, 7}, {13, 86, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.per_step << " x " << c.steps);
        UiFixture f;
        use_slots(f, 20);
        on(f, Screen::SaveLoad{8, false}, {Screen::Title{}});
        f.ui->focus = SavedFocus::at(0);
        // A held drag that has not moved yet: the flag, then start and current position, then the
        // fling speed.
        f.ui->pointing.list_drag = {1, 300, 300, 0};
        for (int i = 0; i < c.steps; ++i) {
            f.ui->pointing.list_drag.current += c.per_step;
            ui_step(*f.ui, *f.env.game);
        }
        EXPECT_EQ(load_position(f), c.position);
    }
    // The paging wheel: whole units turn rows (positive down), the fraction waits.
    UiFixture f;
    use_slots(f, 20);
    on(f, Screen::SaveLoad{8, false}, {Screen::Title{}});
    f.ui->focus = SavedFocus::at(0);
    // From position 8, the two whole units lead to 10 and 0.5 stays in the total. The backlog's
    // wheel, by contrast, drops its remainder.
    f.ui->save_load_screen->page_wheel_accum = 2.5f;
    steps(f, 1);
    EXPECT_EQ(load_position(f), 10u);
    EXPECT_FLOAT_EQ(f.ui->save_load_screen->page_wheel_accum, 0.5f);
    // A huge total turns round the 20 slots at once: 2^30 rows from 10 end 4 rows on, and
    // 2^30 rows back 4 rows before.
    f.ui->save_load_screen->page_wheel_accum = 1073741824.0f;
    steps(f, 1);
    // 1073741824 is 20 x 53687091 + 4, hence 10 + 4 = 14. A power of two is exact in a float, so
    // rounding cannot disturb the remainder.
    EXPECT_EQ(load_position(f), 14u);
    f.ui->save_load_screen->page_wheel_accum = -1073741824.0f;
    steps(f, 1);
    EXPECT_EQ(load_position(f), 10u);
}

// The limit is inclusive: 2 lines leave the scroll at 100 and 3 lines move it by the full 3.
// Scroll and ease target end up equal, so a drag moves the list directly instead of starting an
// ease.
TEST(ListScroll, AFlingMovesTheGalleryOnlyFromThreeLinesAStep) {
    struct Case {
        int32_t pushed;  // lines a step the drag moves up
        float scroll;
    };
    for (const Case& c : std::vector<Case>{{2, 100}, {3, 103}, {-3, 97}}) {
        SCOPED_TRACE(c.pushed);
        UiFixture f;
        gallery_of(f, 60);
        // Both start at 100 because the two-line case moves nothing and still compares the target
        // with 100.
        f.ui->extras_screen->gallery.scroll = f.ui->extras_ease.target = 100;
        f.ui->pointing.list_drag = {1, 300, 300 - c.pushed, 0};
        steps(f, 1);
        EXPECT_EQ(f.ui->extras_screen->gallery.scroll, c.scroll);
        EXPECT_EQ(f.ui->extras_ease.target, c.scroll);
    }
    // Let go, the fling dies away below 3 at once: it moves no more.
    UiFixture f;
    gallery_of(f, 60);
    f.ui->extras_screen->gallery.scroll = 100;
    // The stored speed, 2.9 / 0.9 = 3.22, is above the limit of 3. The list stays still only if
    // the speed is multiplied by 0.9 before it is compared, which gives 2.9.
    f.ui->pointing.list_drag = {0, 300, 300, 2.9f / 0.9f};
    steps(f, 1);
    EXPECT_EQ(f.ui->extras_screen->gallery.scroll, 100);
}

// Groups stand six to a row and rows are 139 apart. Seven rows leave 69.5 to scroll and ten leave
// 69.5 + 3 x 139 = 486.5. Six rows would give 69.5 - 139, a negative number, so the maximum is
// held at 0 and the help set for a still list is shown.
TEST(ListScroll, AGalleryOfSixRowsDoesNotScrollAndShowsTheStillHelpSet) {
    struct Case {
        size_t groups;
        float maximum;
        uint64_t help;
    };
    for (const Case& c : std::vector<Case>{{36, 0, 10}, {37, 69.5f, 0}, {60, 486.5f, 0}}) {
        SCOPED_TRACE(c.groups);
        UiFixture f;
        gallery_of(f, c.groups);
        EXPECT_EQ(f.ui->extras_screen->extras_scroll_maximum(*f.ui), c.maximum);
        EXPECT_EQ(help_set_for_screen(*f.ui, *f.env.game, f.ui->screen), c.help);
        // The wheel pushes it no further than its maximum.
        f.ui->pointing.wheel_accum = 32;
        // Both calls are needed in each pass: the step turns wheel units into a scroll target, and
        // the frame of a sixtieth of a second lets the ease move towards it.
        for (int i = 0; i < 32; ++i) {
            steps(f, 1);
            step_list_frame(*f.ui, *f.env.game, 16.666666f);
        }
        // Longer than an ease lasts, so a movement still under way arrives before the scroll is
        // compared.
        step_list_frame(*f.ui, *f.env.game, 1000);
        EXPECT_EQ(f.ui->extras_screen->gallery.scroll, c.maximum);
    }
}

TEST(ListScroll, TheEaseRunsByItsCurveAndTheFocusFollowsTheVisibleRows) {
    // Half-way through its 166.66667 ms the ease has come three quarters of the way.
    {
        UiFixture f;
        gallery_of(f, 60);
        f.ui->extras_screen->gallery.scroll = 100;
        f.ui->extras_screen->start_extras_scroll(*f.ui, 300, true);
        // With d = 0.5 the curve (2 - d) x d gives 0.75, so the scroll is 100 + 0.75 x 200 = 250.
        step_list_frame(*f.ui, *f.env.game, ListEase::kEaseMs / 2);
        EXPECT_FLOAT_EQ(f.ui->extras_screen->gallery.scroll, 250);
    }
    // Eased two rows down, the focus keeps its column on the first visible row.
    {
        UiFixture f;
        gallery_of(f, 60);
        f.ui->focus_target(*f.env.game, UiAction::with_u64(UiAction::CgItem, 2));
        ASSERT_TRUE(f.ui->focus.present);
        // 278 is two rows of 139. Item 2 stands in row 0, column 2, so the same column two rows
        // down is 2 + 2 x 6 = 14.
        f.ui->extras_screen->start_extras_scroll(*f.ui, 278, true);
        f.ui->extras_ease.easing = true;
        // Capturing starts after the focus has been placed, so the single sound expected below
        // belongs to the ease. Crossing two rows in one frame still sounds once.
        log::ScopedCapture capture;
        step_list_frame(*f.ui, *f.env.game, ListEase::kEaseMs);
        EXPECT_EQ(f.ui->hit_target_action(*f.env.game, f.ui->focus.index),
                  UiAction::with_u64(UiAction::CgItem, 14));
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{0});
        // The flag is read after one further frame, not in the frame that reaches the target.
        step_list_frame(*f.ui, *f.env.game, 16);
        EXPECT_FALSE(f.ui->extras_ease.easing) << "the ease has ended";
    }
    // The music room never selects a track past the last, however far it scrolled.
    {
        UiFixture f;
        on(f, Screen::Music{}, {Screen::Title{}});
        f.ui->extras_screen->music.selected_track = 0;
        f.ui->extras_screen->extras_list.scroll = 0;
        // A scroll far beyond the list. The selection must stop at 94, the last index when tracks
        // count from 0.
        f.ui->extras_screen->start_extras_scroll(*f.ui, 6000, true);
        f.ui->extras_ease.easing = true;
        step_list_frame(*f.ui, *f.env.game, ListEase::kEaseMs);
        EXPECT_EQ(f.ui->extras_screen->music.selected_track, 94u);
    }
}

// Needs the exact order of hold, release and file checks below: the value changes while the arrow
// is held, but the file may appear only in the step after the release.
TEST(ListScroll, AHeldConfigurationArrowRepeatsAndWritesTheSaveFileOnceReleased) {
    UiFixture f;
    on(f, Screen::Config{}, {Screen::Title{}});
    // `arrow` will point into this vector, so the vector must stay alive and unchanged until the
    // pointer's position has been computed from it.
    const auto targets = hit_targets(*f.ui, *f.env.game);
    // A decrease arrow of a row that can go down by a few steps.
    const HitTarget* arrow = nullptr;
    uint64_t row = 0;
    // Values 100 to 199 are decrease arrows, with the row in the last two digits: 103 would be row
    // 3. Targets without height are passed over, and the `!arrow` test keeps the first match.
    for (const HitTarget& t : targets)
        if (t.action.code == UiAction::ConfigControl && t.action.value64 >= 100 && t.action.value64 < 200 &&
            t.height > 0 && !arrow) {
            arrow = &t;
            row = t.action.value64 % 100;
        }
    ASSERT_NE(arrow, nullptr) << "the first page has a slider's decrease arrow";
    // Starting from the maximum leaves room for several decreases; at the minimum the repeat could
    // not be seen.
    store_config_value(false, *f.env.game, row, config_value_range(false, *f.env.game, row).maximum);
    // Reads the value from the game anew at every call, so the comparisons below see the current
    // setting rather than a copy.
    const auto value = [&] { return config_value_range(false, *f.env.game, row).value; };
    const float before = value();
    ASSERT_GT(before, 0);
    const std::filesystem::path file = f.save_folder.save_path();
    // Removes any file written so far, so that finding one later proves a write made during this
    // test.
    std::filesystem::remove(file);
    f.ui->input.pointer = {arrow->x + arrow->width / 2, arrow->y + arrow->height / 2};
    f.ui->input.pointer_down = true;
    // The boundary is exact: 20 held steps change nothing, step 21 lowers the value and step 22
    // lowers it again.
    steps(f, 20);
    EXPECT_EQ(value(), before) << "the first 20 steps wait";
    steps(f, 1);
    const float once = value();
    EXPECT_LT(once, before) << "then it repeats";
    steps(f, 1);
    EXPECT_LT(value(), once) << "every step";
    EXPECT_FALSE(std::filesystem::exists(file)) << "no write while held";
    f.ui->input.pointer_down = false;
    steps(f, 1);
    EXPECT_TRUE(std::filesystem::exists(file));
    // Deleting the file makes a second write visible: if the release were handled more than once,
    // the file would return within the five steps.
    std::filesystem::remove(file);
    steps(f, 5);
    EXPECT_FALSE(std::filesystem::exists(file)) << "written once";
}

// A positive unit lowers the cursor and a negative one raises it. Half a unit moves nothing and
// stays in the total, while a whole unit is used up and leaves 0.
TEST(ListScroll, TheSecondTitlesWheelMovesAShownChoiceUp) {
    struct Case {
        float wheel;
        uint64_t cursor;  // from 1; the cursor wraps
    };
    for (const Case& c : std::vector<Case>{{1.0f, 0}, {-1.0f, 2}, {0.5f, 1}}) {
        SCOPED_TRACE(c.wheel);
        UiFixture f(kSecondTitle);
        game::Game& game = *f.env.game;
        on(f, Screen::Game{}, {});
        game.choice = game::ChoiceState::create("F100", game::ChoiceKind::List, {{"a", 1}, {"b", 2}, {"c", 3}});
        game.choice->phase = game::kChoiceShown;
        // The middle of three choices, so a move either way lands on a neighbour without reaching
        // the wrap.
        game.choice->cursor = 1;
        f.ui->touch.scroll_accum = c.wheel;
        steps(f, 1);
        EXPECT_EQ(game.choice->cursor, c.cursor);
        EXPECT_FLOAT_EQ(f.ui->touch.scroll_accum, c.wheel == 0.5f ? 0.5f : 0.0f);
    }
}

// Movement made while input is blocked must be lost, not saved up; otherwise the list would jump
// as soon as the fade or notice ended.
TEST(ListScroll, InputDuringAFadeOrNoticeClearsTheWheelAndDrag) {
    for (const bool notice : {false, true}) {
        SCOPED_TRACE(notice);
        UiFixture f;
        gallery_of(f, 60);
        if (notice)
            f.ui->notice.state = Notice::kNormal;
        else
            f.ui->screen_fade = 0.5f;
        // Only the fade case is checked through is_input_blocked; in the notice case the condition
        // holds by itself.
        ASSERT_TRUE(notice || f.ui->is_input_blocked());
        f.ui->pointing.wheel_accum = 12;
        f.ui->pointing.wheel_steps = 2;
        // A pending drag of 60 lines, far over the three that would move the gallery, so an
        // unchanged scroll can only come from the block.
        f.ui->pointing.list_drag = {1, 100, 160, 0};
        steps(f, 1);
        EXPECT_EQ(f.ui->pointing.wheel_accum, 0);
        EXPECT_EQ(f.ui->pointing.wheel_steps, 0);
        // The start has caught up with the current position, leaving no distance to apply later.
        EXPECT_EQ(f.ui->pointing.list_drag.start, 160);
        EXPECT_EQ(f.ui->extras_screen->gallery.scroll, 0) << "nothing scrolls";
        EXPECT_FALSE(f.ui->extras_ease.easing);
    }
}

// One fixture runs through the whole test, so the pan values build on each other: 20 + 8 = 28,
// then 28 - 16 = 12. Only the vertical part changes.
TEST(ListScroll, TheViewerPansWithTheWheelAndZoomsWithAPinchInsideItsRange) {
    UiFixture f;
    on(f, Screen::CgView{0, 0}, {Screen::Title{}, Screen::Gallery{}});
    f.ui->extras_screen->gallery.view_state = GalleryState::kShowing;
    f.ui->extras_screen->gallery.view_pan = {10, 20};
    // A wheel unit stands for a drag of 64: an eighth of it, up or down.
    f.ui->pointing.wheel_accum = 1;
    steps(f, 1);
    EXPECT_EQ(f.ui->extras_screen->gallery.view_pan, (std::array<float, 2>{10, 28}));
    f.ui->pointing.wheel_accum = -2;
    steps(f, 2);
    EXPECT_EQ(f.ui->extras_screen->gallery.view_pan, (std::array<float, 2>{10, 12}));
    // An extra step with no new input shows that the wheel total was used up and does not pan
    // twice.
    steps(f, 1);
    EXPECT_EQ(f.ui->extras_screen->gallery.view_pan, (std::array<float, 2>{10, 12})) << "nothing left to move by";

    struct Case {
        std::array<float, 2> size;
        float zoom;
        int32_t pinch;
        float after;
    };
    // The fit scale is the canvas width over the picture width: 1920 / 3840 = 0.5 and 1920 / 960 =
    // 2. A zoom of 0 stands for that scale, so a pinch of 41 gives 0.5 + 0.01025. A pinch of 40 is
    // ignored and leaves the 0 in place. Without a size there is no scale to work from, and the
    // zoom stays as it was.
    const Case cases[] = {
        {{3840, 2160}, 0, 41, 0.5f + 41 * 0.03125f * 0.008f},  // from the fit scale 0.5
        {{3840, 2160}, 0, 40, 0},                             // too small a pinch
        {{3840, 2160}, 0.8f, -41, 0.8f - 41 * 0.03125f * 0.008f},
        {{3840, 2160}, 0.6f, 10000, 1.0f},                    // never past the native size
        {{3840, 2160}, 0.6f, -10000, 0.5f},                   // nor below the fit scale
        {{960, 540}, 2.5f, 10000, 2.0f},                      // a small picture fills the canvas at most
        {{0, 0}, 0.6f, 100, 0.6f},                            // no size yet
    };
    // Size, zoom and pinch are all written again for each case, so no result carries over although
    // the fixture is shared.
    for (const Case& c : cases) {
        f.ui->extras_screen->gallery_draw.shown_size = c.size;
        f.ui->extras_screen->gallery.view_zoom = c.zoom;
        f.ui->extras_screen->gallery.view_pinch = c.pinch;
        steps(f, 1);
        EXPECT_FLOAT_EQ(f.ui->extras_screen->gallery.view_zoom,
                        c.after) << c.size[0] << " zoom " << c.zoom << " pinch " << c.pinch;
    }
}

TEST(ListScroll, TheMenuTabLightPulsesBetweenHalfAndFullOnceRisen) {
    UiFixture f;
    on(f, Screen::Menu{});
    // Both start outside the pulse's range, so the first sample replaces them.
    float low = 2, high = -1;
    for (int i = 0; i < 400; ++i) {
        steps(f, 1);
        const float pulse = f.ui->menu_screen->menu_tab_light.pulse;
        // The pulse climbs by 1/60 a step from 0, so the first 60 steps are the rise and would
        // pull `low` under 0.5. The comma joins two assignments, and both depend on the condition.
        if (i >= 60) low = std::min(low, pulse), high = std::max(high, pulse);
    }
    // Compared exactly: the pulse has to land on its limits, not merely near them.
    EXPECT_EQ(low, 0.5f);
    EXPECT_EQ(high, 1.0f);
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 1.0f);
    // A page in front of the menu dims the light and stops the pulse.
    on(f, Screen::Config{}, {Screen::Game{}, Screen::Menu{}});
    steps(f, 12);
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 0);
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.pulse, 0);
    // Another tab starts the light anew.
    on(f, Screen::Menu{});
    f.ui->menu_screen->menu_tab_fade.shown_tab = 1;
    steps(f, 1);
    // The light rises by 0.1 a step, so 0.1 after one step means it began again from 0.
    EXPECT_FLOAT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 0.1f);
}

// Opens and closes the menu with push_screen and pop_screen instead of `on`, because what opening
// does to the light is the subject here.
TEST(ListScroll, TheMenuTabLightRestartsOnlyForAnotherTab) {
    UiFixture f;
    on(f, Screen::Game{}, {});
    f.ui->menu_tab = 2;
    f.ui->push_screen(Screen::Menu{});
    // Enough for the alpha, which needs ten steps, but only half of the pulse's 60-step rise. The
    // pulse is then at a middle value, and a restart would be noticed.
    steps(f, 30);
    ASSERT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 1.0f);
    const float pulse = f.ui->menu_screen->menu_tab_light.pulse;
    // Closed and opened again on the same tab, the light goes on where it was.
    f.ui->pop_screen();
    f.ui->push_screen(Screen::Menu{});
    // Read before any step runs, so this checks the reopening itself.
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 1.0f);
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.pulse, pulse);
    steps(f, 1);
    EXPECT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 1.0f);
    // Opened on another tab it starts anew.
    f.ui->pop_screen();
    // The tab is chosen before the push, so the menu already opens on it.
    f.ui->menu_tab = 0;
    f.ui->push_screen(Screen::Menu{});
    steps(f, 1);
    EXPECT_FLOAT_EQ(f.ui->menu_screen->menu_tab_light.alpha, 0.1f);
    EXPECT_FLOAT_EQ(f.ui->menu_screen->menu_tab_light.pulse, 1.0f / 60.0f);
}

// The three parts share one help bar that `on` does not reset, so each part starts from the state
// the last one left.
TEST(ListScroll, TheHelpBarAppearsChangesItsSetAndHides) {
    UiFixture f;
    on(f, Screen::Backlog{0});
    step_list_frame(*f.ui, *f.env.game, 250);
    EXPECT_EQ(f.ui->help_bar.state, HelpBar::kAppearing);
    EXPECT_EQ(f.ui->help_bar.current, 3u);
    // Half-way after 250 ms, so appearing takes 500 ms and the next 250 ms complete it.
    EXPECT_FLOAT_EQ(f.ui->help_bar.blend, 0.5f);
    step_list_frame(*f.ui, *f.env.game, 250);
    EXPECT_EQ(f.ui->help_bar.state, HelpBar::kSteady);
    // The configuration's last page shows set 1: a cross-fade, then the new set appears.
    on(f, Screen::Config{});
    f.ui->config_screen->config_paging.page = 2;
    // While the change runs, the coming set is held in `next`; it becomes `current` once the old
    // one has gone, as the next frame shows.
    step_list_frame(*f.ui, *f.env.game, 100);
    EXPECT_EQ(f.ui->help_bar.state, HelpBar::kChanging);
    EXPECT_EQ(f.ui->help_bar.next, 1u);
    step_list_frame(*f.ui, *f.env.game, 500);
    EXPECT_EQ(f.ui->help_bar.state, HelpBar::kAppearing);
    EXPECT_EQ(f.ui->help_bar.current, 1u);
    // The game screen has none: hidden at once.
    on(f, Screen::Game{}, {});
    step_list_frame(*f.ui, *f.env.game, 16);
    EXPECT_EQ(f.ui->help_bar.state, HelpBar::kHidden);
    EXPECT_EQ(f.ui->help_bar.current, HelpBar::kNoSet);
}

TEST(ListScroll, TheSaveScreensPreviewFollowsTheFocusedTile) {
    UiFixture f;
    use_slots(f, 6);
    on(f, Screen::SaveLoad{0, false}, {Screen::Title{}});
    f.ui->focus = SavedFocus::at(1);
    steps(f, 1);
    // The load order is newest first: tile 1 shows slot 4.
    ASSERT_TRUE(f.ui->save_load_screen->slot_preview);
    EXPECT_EQ(*f.ui->save_load_screen->slot_preview, "line 4");
    EXPECT_FLOAT_EQ(f.ui->press_glow, 1.0f) << "the new focus flashes";
    steps(f, 1);
    // The glow falls by 0.2 a step. Building the preview again would set it back to 1, so 0.8
    // proves that an unchanged focus is left alone.
    EXPECT_FLOAT_EQ(f.ui->press_glow, 0.8f) << "the same focus builds nothing anew";
    // Past the order's end there is no slot and no preview.
    f.ui->screen = Screen::SaveLoad{4, false};
    // First row 4 plus tile 2 is position 6, one past the last of the six slots. The focus still
    // changed, so it flashes even without a preview.
    f.ui->focus = SavedFocus::at(2);
    steps(f, 1);
    EXPECT_FALSE(f.ui->save_load_screen->slot_preview);
    EXPECT_FLOAT_EQ(f.ui->press_glow, 1.0f);
    on(f, Screen::Game{}, {});
    steps(f, 1);
    EXPECT_FALSE(f.ui->save_load_screen->slot_preview_focus);
}

TEST(ListScroll, FocusTargetsFindTheirItemOrClearTheFocus) {
    UiFixture f;
    gallery_of(f, 20);
    f.ui->focus_target(*f.env.game, UiAction::with_u64(UiAction::CgItem, 7));
    EXPECT_EQ(f.ui->focus, SavedFocus::at(7));
    // Counted before the failed search, as the value that the focus index must then take.
    const size_t count = hit_targets(*f.ui, *f.env.game).size();
    f.ui->focus_target(*f.env.game, UiAction::with_u64(UiAction::CgItem, 99));
    EXPECT_FALSE(f.ui->focus.present);
    EXPECT_EQ(f.ui->focus.index, count) << "the index at the list's length";
    // A music track is remembered as the room's selected track even before it shows.
    f.ui->focus_target(*f.env.game, UiAction::with_u64(UiAction::MusicTrack, 12));
    EXPECT_EQ(f.ui->extras_screen->music.selected_track, 12u);
}

// Row r starts at 103 + 139r, so row 6 is at 937. Item 59 is in row 9 at 1354 and would need four
// rows, 556, to reach 798; the maximum cuts that to 486.5. That is 3.5 rows, so the first row is
// 3.
TEST(ListScroll, AGalleryRowOpensScrolledToItsItem) {
    struct Case {
        uint64_t item;
        float hint;
        float scroll;       // 10 rows: the maximum is 486.5
        uint64_t first_row;
    };
    const std::vector<Case> cases = {
        {2, 0, 0, 0},          // row 0 shows from the top
        {40, 0, 139, 1},       // row 6 at 937: one row down brings it to 798
        {40, 417, 417, 3},     // the hint already shows it
        {59, 0, 486.5f, 3},    // the last row: clamped to the maximum
        {5, 417, 0, 0},        // above the hint: rows up until it shows
        {99, 0, 0, 0},         // not in the list: the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " from " << c.hint);
        UiFixture f;
        gallery_of(f, 60);
        // An ease left running would pull the list away from its opening position, so opening has
        // to cancel it.
        f.ui->extras_ease.easing = true;
        f.ui->extras_screen->open_gallery_row(*f.ui, *f.env.game, false, 0, c.item, c.hint);
        EXPECT_EQ(f.ui->extras_screen->gallery.scroll, c.scroll);
        EXPECT_EQ(f.ui->extras_ease.target, c.scroll);
        EXPECT_FALSE(f.ui->extras_ease.easing);
        EXPECT_EQ(f.ui->extras_screen->gallery.first_row, c.first_row);
        // Item 99 is not in the list, so there is no focused item to compare.
        if (c.item < 60) {
            EXPECT_EQ(f.ui->hit_target_action(*f.env.game, f.ui->focus.index).value64, c.item);
        }
    }
}

TEST(ListScroll, ThePointerFocusesTheSlotTileUnderIt) {
    UiFixture f;
    use_slots(f, 6);
    on(f, Screen::SaveLoad{0, false}, {Screen::Title{}});
    const auto targets = hit_targets(*f.ui, *f.env.game);
    ASSERT_GE(targets.size(), 3u);
    const HitTarget tile = targets[2];
    f.ui->input.pointer = {tile.x + tile.width / 2, tile.y + tile.height / 2};
    {
        log::ScopedCapture capture;
        f.ui->save_load_screen->focus_slot_under_pointer(*f.ui, *f.env.game);
        EXPECT_EQ(f.ui->focus, SavedFocus::at(2));
        ASSERT_TRUE(f.ui->save_load_screen->slot_preview);
        EXPECT_EQ(*f.ui->save_load_screen->slot_preview, "line 3");
        // The focus is already on this tile, so a second call must not sound again.
        f.ui->save_load_screen->focus_slot_under_pointer(*f.ui, *f.env.game);
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{0}) << "once, not again";
    }
    // Keys in use, or the menu's tabs holding the focus, leave it alone.
    for (const bool keys : {true, false}) {
        f.ui->focus = SavedFocus::at(0);
        f.ui->input.cursor_moved = keys;
        f.ui->menu_tab_mode = !keys;
        f.ui->save_load_screen->focus_slot_under_pointer(*f.ui, *f.env.game);
        EXPECT_EQ(f.ui->focus, SavedFocus::at(0));
    }
}

TEST(ListScroll, ConfigurationControlsShowTheSettingsInForce) {
    UiFixture f;
    game::Game& game = *f.env.game;
    Ui& ui = *f.ui;
    ui.config_screen->config_paging.page = 1;
    game.settings.flag2 = true;
    game.settings.flag6 = false;
    game.settings.option_bits = 0b100;
    // A set bit here turns a sound box off: 0b10 makes box 1 inactive while 2 and 4 stay active.
    // In option_bits a set bit selects the side with sub 0, so 0b100 makes control 2 active for
    // sub 0 and not for sub 1.
    game.settings.mute_bits = 0b10;
    struct Case {
        ConfigControl control;
        bool active;
    };
    // Sound box 40 is expected inactive although no mute bit is set for it, so an index beyond the
    // real boxes must not count as on. An arrow stands for no setting and is not active either.
    const std::vector<Case> cases = {
        {{ConfigControl::PageTab, 0, 1}, true},   {{ConfigControl::PageTab, 0, 0}, false},
        {{ConfigControl::ValueBox, 0, 1}, true},  {{ConfigControl::ValueBox, 0, 0}, false},
        {{ConfigControl::OnOff, 0, 2}, true},     {{ConfigControl::OnOff, 1, 2}, false},
        {{ConfigControl::SoundBox, 0, 2}, true},  {{ConfigControl::SoundBox, 0, 1}, false},
        {{ConfigControl::SoundBox, 0, 4}, true},  {{ConfigControl::SoundBox, 0, 40}, false},
        {{ConfigControl::LeftArrow, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.control.kind) << "/" << int(c.control.sub) << "/" << c.control.index);
        EXPECT_EQ(ui.config_screen->is_focus_target_active(ui, game, c.control), c.active);
    }
    // The language: the one being changed to while a change is pending.
    ui.save_data.image.set_language_setting(2);
    EXPECT_TRUE(ui.config_screen->is_focus_target_active(ui, game, {ConfigControl::Language, 0, 2}));
    ui.language_change.pending = 3;
    EXPECT_TRUE(ui.config_screen->is_focus_target_active(ui, game, {ConfigControl::Language, 0, 3}));
    // The pending language outranks the stored one, so it has to be cleared before the stored
    // value 7 can be tested.
    ui.language_change.pending.reset();
    ui.save_data.image.set_language_setting(7);
    EXPECT_TRUE(ui.config_screen->is_focus_target_active(ui, game, {ConfigControl::Language, 0, 0})) << "out of range counts as 0";
}

// Both controls measure from the place where they were grabbed, not from the last step, and hold
// the result within their range.
TEST(ListScroll, TheScrollBarAndVolumeSliderFollowTheHeldPointer) {
    struct Case {
        float pointer_y;
        float target;
    };
    // Grabbed at canvas y 540 with the gallery at 100; 610 lines of bar span the range.
    for (const Case& c : std::vector<Case>{{540, 100}, {1080, 486.5f}, {0, 0}}) {
        SCOPED_TRACE(c.pointer_y);
        UiFixture f;
        gallery_of(f, 60);
        f.ui->extras_screen->gallery.scroll = 100;
        // The expected target of exactly 100 requires this start to match what the step derives
        // from a pointer at y 540. For 1080 the result is 100 + 540 x 486.5 / 610, about 531,
        // which is cut to 486.5; for 0 it is negative and becomes 0.
        f.ui->pointing.thumb_drag = {1, 224.0f / 447.0f * 1079.0f, 100};
        f.ui->input.pointer = {1800, c.pointer_y};
        f.ui->input.pointer_down = true;
        steps(f, 1);
        EXPECT_EQ(f.ui->extras_ease.target, c.target);
        EXPECT_EQ(f.ui->extras_ease.duration_ms, 200);
        EXPECT_TRUE(f.ui->extras_ease.easing);
        f.ui->input.pointer_down = false;
        steps(f, 1);
        EXPECT_EQ(f.ui->pointing.thumb_drag.active, 0u) << "the release ends the drag";
    }
    struct Volume {
        float pointer_x;
        float volume;
    };
    // Grabbed at x 1000 at half volume; 364 units of slider span the range.
    for (const Volume& c : std::vector<Volume>{{1091, 0.75f}, {1400, 1.0f}, {0, 0.0f}}) {
        SCOPED_TRACE(c.pointer_x);
        UiFixture f;
        on(f, Screen::Music{}, {Screen::Title{}});
        f.ui->extras_screen->music.slider_drag = true;
        // At x 1091 the pointer has moved 91 of 364 units, a quarter of the range, so 0.5 becomes
        // 0.75. The other two positions overshoot and stop at 1 and 0.
        f.ui->extras_screen->music.drag_x = 1000;
        f.ui->extras_screen->music.drag_volume = 0.5f;
        f.ui->input.pointer = {c.pointer_x, 900};
        f.ui->input.pointer_down = true;
        steps(f, 1);
        EXPECT_FLOAT_EQ(f.ui->music_volume, c.volume);
        f.ui->input.pointer_down = false;
        steps(f, 1);
        EXPECT_FALSE(f.ui->extras_screen->music.slider_drag);
    }
}

}  // namespace
}  // namespace list_scroll_test
}  // namespace ostrel::ui
