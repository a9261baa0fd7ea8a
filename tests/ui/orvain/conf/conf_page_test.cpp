// The second title's configuration page, reached from the in-game menu: its objects and
// channel unlocks, the keys and tabs, the touch values, the rows written into the
// options block and the game, the language change and the write on close.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/settings.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"

namespace ostrel::ui {
namespace conf_page_test {
namespace {

// Drives the configuration page through the whole UI: the fixture puts the game on a click wait,
// opens the in-game menu and from there the page, then advances time in fixed steps. Pad and
// pointer calls only record input; the next step acts on it, so tests alternate input and steps
// and read the result from the options block, the page's state and the object list. The block is
// addressed by byte offset, and a test that needs a starting value usually writes it before
// opening the page. The later tests also call the apply, hit-test and draw functions directly,
// with the page's fields set by hand.
constexpr float kStep = OrvainUi::kStepMs;
// Values of `menu_state` the tests wait for: 3 with the list up, 8 while the page is open, 9 once
// the page has closed and `page_active` is false again.
constexpr uint8_t kMenuList = 3, kMenuInConfig = 8, kMenuFromConfig = 9;
// The one page state in which the keys act. The tests also meet 2 during the fade-in, 4 and 5
// during a tab change, and 8 or 11 after a cancel.
constexpr int32_t kActive = 3;

// The orvain sample on its game screen with the in-game menu at its list; the page is
// opened from the menu's configuration item.
struct ConfFixture {
    // Builds a game the menu can be opened over: a snapshot and a running game on the same scene,
    // waiting for a click and not ended. The cancel then starts the menu, which needs several
    // steps to reach its list, so the constructor steps until it does.
    ConfFixture() {
        ui().screen = Screen::Game{};
        game::Game& g = game();
        g.snapshot = game::GameSnapshot{};
        g.snapshot->scene_index = f.env.facts.control_flow_scene;
        g.scene_index = f.env.facts.control_flow_scene;
        g.wait = game::WaitState::of(game::WaitKind::Click);
        g.ended = false;
        ui().on_cancel(game(), renderer());
        step_until([&] { return ui().orvain->menu_state == kMenuList; });
    }
    // Opens the page from the menu and steps until it takes input.
    void open_page() {
        ui().orvain->menu_cursor = 2;
        press(kPadConfirm);
        // Two state machines have to arrive, the menu's and the page's own. Waiting for the menu
        // alone could end while the page is still fading in, where presses are lost.
        step_until([&] { return ui().orvain->menu_state == kMenuInConfig && conf().state == kActive; });
        step();
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) ui().update(game(), renderer(), kStep);
    }
    // Tests the condition before each step, so nothing is stepped when it already holds. As a void
    // function it may contain an ASSERT, which the constructor could not; a failure there leaves
    // this helper only, not the test that called it.
    void step_until(const std::function<bool()>& done, int limit = 400) {
        for (int i = 0; i < limit && !done(); ++i) step();
        ASSERT_TRUE(done()) << "not reached in " << limit << " steps";
    }
    // A press and release, then one step.
    void press(uint32_t button) {
        // Both edges arrive before the step, so the step sees a fresh press of a button that is no
        // longer held. Tests that need a held button call `f.pad` themselves.
        f.pad(button, true);
        f.pad(button, false);
        step();
    }
    // Moves to a tab by R1 presses and waits for the change.
    void go_to_tab(int32_t tab) {
        // R1 wraps from tab 4 to tab 0, so every tab can be reached from any other. The wait after
        // each press is needed because presses during a tab change are ignored; without it the
        // loop would send presses that do nothing.
        while (conf().tab != tab) {
            press(kPadR1);
            step_until([&] { return conf().state == kActive; });
        }
    }
    // Gives each press its own step. From the first row of tab 0, object 73, four presses lead to
    // object 93; on tab 2 four lead to 114 and six to 118.
    void down(int n) {
        for (int i = 0; i < n; ++i) press(kPadDown);
    }
    // Turns layout units into canvas pixels: x by 3 and y by 1080 / 448, about 2.41. The layout
    // point (400, 100) becomes (1200, 241.07).
    void point(Point2 layout) { ui().on_pointer_moved(game(), layout[0] * 3.0f, layout[1] * 1080.0f / 448.0f); }
    // A stroke from one layout point to another, released after two held steps.
    void stroke(Point2 from, Point2 to) {
        // The pointer is placed before the touch goes down, so the touch begins at `from` and not
        // where the pointer was left. The step between the move and the release lets the page see
        // the finger at `to` while it is still held.
        point(from);
        ui().on_touch_down(game(), renderer());
        step();
        point(to);
        step();
        ui().on_touch_up(game(), renderer());
        step();
    }

    int32_t block(uint32_t offset) { return conf_block_read(ui(), offset); }
    void set_block(uint32_t offset, int32_t value) { conf_block_write(ui(), offset, value); }
    // A language for the game and the block, taken before the page opens.
    void use_language(uint64_t language) {
        // The change is asked for only when the game has another language, and must then succeed.
        // The block is written separately because the game's language and the block's field at
        // offset 36 are two values, which the page is expected to keep equal.
        ASSERT_TRUE(game().assets->language == language || game().apply_language_change(renderer(), language));
        set_block(36, int32_t(language));
    }

    OrvainConf& conf() { return ui().orvain->conf; }
    OrvainUiObject& object(int32_t id) { return ui().orvain->objects.objects[size_t(id)]; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    // The same 2 is passed to `default_language_for_variant` where a test needs the default
    // language. As a member this is built before the constructor's body runs, so the accessors can
    // be used there.
    test::UiFixture f{2};
};

// Reads the sounds from the captured log in the order they were played, so a capture must be alive
// while the input is stepped. In these tests 0 goes with a confirm, 1 with a cancel and 2 with a
// focus move.
std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// The two variables are set before the page opens, since the opening derives the toggles from
// them. Both names fit channel + 11: G011 is channel 0 and G024 is channel 13.
TEST(OrvainConfPage, OpeningSetsUpTheObjectsAndUnlocksTheChannelsByTheirVariables) {
    ConfFixture x;
    x.game().set_var("G011", 1);  // channel 0
    x.game().set_var("G024", 1);  // channel 13
    x.open_page();
    int32_t objects = 0;
    // A non-null sprite pointer marks an object that was set up. Of the 111 ids from 50 to 160, 87
    // are in use and 24 stay without sprites.
    for (int32_t id = 50; id <= 160; ++id) objects += x.object(id).sprites != nullptr;
    EXPECT_EQ(objects, 87);
    struct Case {
        int32_t id;
        uint32_t flags;  // without the enabled and highlight bits
        int32_t tip;
        uint8_t group;
    };
    // Group 3 holds the tab buttons, 4 the objects of tab 0, 5 the sound tab, 6 tab 2 and 7 tab 3.
    // Channel n has its toggle at 130 + n and its knob at 145 + n, so channel 13 is 143 and 158. A
    // locked channel has the same flags as an unlocked one and differs in its tips, 27 and 28.
    const Case cases[] = {
        {50, 0x320, 1, 3},  {54, 0x320, 136, 3}, {73, 0x320, 3, 4},   {74, 0x320, 0, 4},   {89, 0x320, 15, 4},
        {93, 0x320, 18, 4}, {97, 0x220, 2, 4},   {100, 0x320, 101, 6}, {114, 0x320, 117, 6}, {118, 0x220, 100, 6},
        {125, 0x320, 132, 7}, {127, 0x220, 119, 7}, {160, 0x220, 25, 5},
        // Unlocked channels 0 and 13; channel 1 locked; channel 14 always unlocked.
        {130, 0x300, 43, 5}, {145, 0x320, 44, 5}, {143, 0x300, 95, 5}, {158, 0x320, 96, 5}, {131, 0x300, 27, 5},
        {146, 0x320, 28, 5}, {144, 0x300, 39, 5}, {159, 0x320, 40, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const OrvainUiObject& o = x.object(c.id);
        ASSERT_NE(o.sprites, nullptr);
        // The two masked bits depend on the open tab and the highlighted option, not on the
        // object's setup, so they are checked separately below.
        EXPECT_EQ(o.flags & ~(kObjActive | kObjSelected), c.flags);
        EXPECT_EQ(o.tip, c.tip);
        EXPECT_EQ(o.group, c.group);
        EXPECT_EQ(o.scale, (std::array<float, 2>{1.0f / 3.0f, 0.41481f}));
    }
    // An unlocked toggle looks different from a locked one.
    EXPECT_NE(x.object(130).sprites, x.object(131).sprites);
    // Active: the tab buttons and tab 0's objects, the first tab button highlighted.
    EXPECT_TRUE(x.object(50).flags & kObjSelected);
    EXPECT_TRUE(x.object(73).flags & kObjActive);
    EXPECT_FALSE(x.object(100).flags & kObjActive);
    EXPECT_EQ(x.ui().orvain->objects.focus, 73);
}

// The decision to write compares the block's content, not whether a key was pressed: right and
// then left restores the value and must not write. The start value 100 lies well away from both
// ends, so neither press is cut short by a limit.
TEST(OrvainConfPage, ClosingWritesTheSaveFileOnlyWhenTheBlockDiffers) {
    struct Case {
        const char* name;
        std::function<void(ConfFixture&)> act;
        bool written;
    };
    const Case cases[] = {
        {"no change", [](ConfFixture&) {}, false},
        {"a change set back", [](ConfFixture& x) {
             x.press(kPadRight);
             x.press(kPadLeft);
         },
         false},
        {"a change", [](ConfFixture& x) { x.press(kPadRight); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfFixture x;
        x.set_block(20, 100);
        x.open_page();
        c.act(x);
        // The counter runs on across the cases, so only its difference counts. It is read again
        // after the menu has left the page, which catches a write at any point of the closing.
        const uint64_t before = savedata_write_count();
        log::ScopedCapture capture;
        x.press(kPadCancel);
        // One step after the cancel the page is already on one of two ways out: 11 when the block
        // has to be written, 8 when it does not.
        EXPECT_EQ(x.conf().state, c.written ? 11 : 8);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
        x.step_until([&] { return x.ui().orvain->menu_state == kMenuFromConfig; });
        EXPECT_FALSE(x.conf().page_active);
        EXPECT_EQ(savedata_write_count() - before, c.written ? 1u : 0u);
    }
}

// From 0 a slider first moves by the remainder of its limit: 255 mod 16 is 15, then 31, and 255
// mod 8 is 7, then 15. Full steps from there end exactly on 255. The knob's 100 leaves no
// remainder with step 10, so it goes 10, 20.
TEST(OrvainConfPage, AValueMovesFromZeroToTheLimitModuloTheStepFirst) {
    struct Case {
        const char* name;
        int32_t tab;
        uint32_t offset;
        std::function<void(ConfFixture&)> right;  // one move to the right
        std::array<int32_t, 2> values;            // after the first and second move
    };
    const auto pad_right = [](ConfFixture& x) { x.press(kPadRight); };
    // The knob of channel 0, grabbed by a confirm that stays held.
    const auto grabbed_right = [](ConfFixture& x) {
        x.f.pad(kPadRight, true);
        x.f.pad(kPadRight, false);
        x.step();
    };
    const Case cases[] = {
        {"slider, step 16", 0, 20, pad_right, {15, 31}},
        {"slider, step 8", 2, 32, pad_right, {7, 15}},
        {"grabbed sound knob, step 10", 1, 118, grabbed_right, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfFixture x;
        x.set_block(c.offset, 0);
        x.open_page();
        x.go_to_tab(c.tab);
        if (c.tab == 1) {
            x.press(kPadRight);  // from the toggle to the knob
            ASSERT_EQ(x.ui().orvain->objects.focus, 145);
            // Confirm goes down and is not released, because the knob is dragged only while the
            // button is held. The moves that follow press and release just the direction.
            x.f.pad(kPadConfirm, true);
            x.step();
            ASSERT_TRUE(x.conf().dragging);
        }
        for (int32_t expected : c.values) {
            c.right(x);
            EXPECT_EQ(x.block(c.offset), expected);
        }
    }
}

TEST(OrvainConfPage, APadVolumeMovesOnlyWhileConfirmIsHeldOnItsKnob) {
    ConfFixture x;
    x.set_block(118, 50);
    x.open_page();
    x.go_to_tab(1);
    x.press(kPadRight);
    // The confirm is already up again when its step runs, so the drag does not last. The next
    // right press is then an ordinary focus move from the knob to the toggle of channel 1, and the
    // volume stays at 50.
    x.press(kPadConfirm);  // grabbed, then released
    x.press(kPadRight);
    EXPECT_EQ(x.block(118), 50);
    EXPECT_FALSE(x.conf().dragging);
    EXPECT_EQ(x.ui().orvain->objects.focus, 131) << "the focus moved on to the next toggle";
}

// Objects 93 and 94 are the two choices of row 4 on tab 0, with the values 0 and 1. Moving between
// them changes neither the block nor `stored_option`; both are checked before the confirm.
TEST(OrvainConfPage, LeftAndRightOnATwoWayRowMoveTheFocusAndConfirmTakesTheValue) {
    ConfFixture x;
    x.set_block(78, 0);
    x.open_page();
    x.down(4);
    ASSERT_EQ(x.ui().orvain->objects.focus, 93);
    log::ScopedCapture capture;
    x.press(kPadRight);
    EXPECT_EQ(x.ui().orvain->objects.focus, 94);
    EXPECT_EQ(x.block(78), 0);
    EXPECT_EQ(x.conf().stored_option[0][4], 0);
    x.press(kPadRight);  // a fresh press wraps
    EXPECT_EQ(x.ui().orvain->objects.focus, 93);
    // The focus is on 93, so left wraps to 94, and only the confirm stores that choice as 1. The
    // sounds follow suit: three moves give 2 each and the confirm gives 0.
    x.press(kPadLeft);
    x.press(kPadConfirm);
    EXPECT_EQ(x.block(78), 1);
    EXPECT_TRUE(x.object(94).flags & kObjSelected);
    EXPECT_FALSE(x.object(93).flags & kObjSelected);
    EXPECT_EQ(played(capture), (std::vector<uint64_t>{2, 2, 2, 0}));
}

TEST(OrvainConfPage, TheTabKeysWrapAndInputWaitsForTheActiveState) {
    struct Case {
        int32_t from;
        uint32_t button;
        int32_t to;
        float direction;
    };
    // R1 goes forward with direction -1; L1 and R2 both go back with direction 1, so either leads
    // from tab 0 to tab 4. The first three cases cross the ends, the last is a plain move from 2
    // to 1.
    const Case cases[] = {{4, kPadR1, 0, -1}, {0, kPadL1, 4, 1}, {0, kPadR2, 4, 1}, {2, kPadL1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 100 + int32_t(c.button));
        ConfFixture x;
        x.open_page();
        x.go_to_tab(c.from);
        x.press(c.button);
        // The change starts in the step of the press itself, which is why the presses that follow
        // are sure to fall inside it. If the R1 among them counted, the page would end one tab
        // past `to`.
        EXPECT_EQ(x.conf().state, 4);
        EXPECT_EQ(x.conf().flip_direction, c.direction);
        // Presses during the change do nothing.
        x.press(kPadR1);
        x.press(kPadConfirm);
        x.step_until([&] { return x.conf().state == kActive; });
        EXPECT_EQ(x.conf().tab, c.to);
        EXPECT_TRUE(x.object(50 + c.to).flags & kObjSelected);
        EXPECT_TRUE(c.to == c.from || !(x.object(50 + c.from).flags & kObjSelected));
    }
    // During the fade-in a press is spent by its step.
    ConfFixture x;
    // Opened by hand, because `open_page` returns only when the page is active and this part has
    // to stop in state 2.
    x.ui().orvain->menu_cursor = 2;
    x.press(kPadConfirm);
    x.step_until([&] { return x.conf().state == 2; });
    x.press(kPadR1);
    x.step_until([&] { return x.conf().state == kActive; });
    EXPECT_EQ(x.conf().tab, 0);
}

// The same leftward stroke of 100 units means two things. Started on a slider row it sets the
// value and must not also turn the page; started below the rows it goes on to tab 1.
TEST(OrvainConfPage, ASwipeRightAfterATouchValueKeepsTheTab) {
    struct Case {
        const char* name;
        Point2 from, to;
        int32_t tab;
    };
    const Case cases[] = {
        {"swipe over a slider row sets its value", {400, 100}, {300, 100}, 0},
        {"swipe below the rows changes the tab", {400, 300}, {300, 300}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfFixture x;
        // Starting from 0 tells the cases apart: the stroke over the slider ends at (300 - 254) x
        // 255 / 291 = 40 in whole numbers, the one below the rows leaves 0.
        x.set_block(20, 0);
        x.open_page();
        x.stroke(c.from, c.to);
        x.step_until([&] { return x.conf().state == kActive; });
        EXPECT_EQ(x.conf().tab, c.tab);
        // The slider follows the pointer: (x - 254) x 255 / 291.
        EXPECT_EQ(x.block(20), c.tab == 0 ? (300 - 254) * 255 / 291 : 0);
    }
}

TEST(OrvainConfPage, ATouchOutsideTheGridsAndBarsSetsNothing) {
    struct Case {
        const char* name;
        int32_t tab;
        Point2 at;
        int32_t hit_row;
    };
    // On the sound tab the cells start at x 126, so 100 misses them, and y 140 falls between the
    // first row, ending at 130, and the second, starting at 151. On tab 0 the bars start at 254,
    // so 110 misses them too.
    const Case cases[] = {
        {"sound tab, left of the cells", 1, {100, 110}, -1},
        {"sound tab, between two rows", 1, {150, 140}, -1},
        {"sound tab, channel 4", 1, {330, 160}, 4},
        {"tab 0, left of the bars", 0, {110, 100}, -1},
        {"tab 0, on a two-way row", 0, {400, 250}, -1},
        {"tab 0, slider row 1", 0, {400, 130}, 1},
        {"tab 3 takes no touch value", 3, {400, 100}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfFixture x;
        x.open_page();
        x.go_to_tab(c.tab);
        x.point(c.at);
        x.ui().on_touch_down(x.game(), x.renderer());
        x.step();
        // Read while the finger is still down, since the release sets the row back to -1.
        EXPECT_EQ(x.conf().hit_row, c.hit_row);
        x.ui().on_touch_up(x.game(), x.renderer());
        x.step();
        EXPECT_EQ(x.conf().hit_row, -1);
    }
}

// A touch held on the rows of tabs 0 and 2 runs the object list's focus update a second
// time in the step: the option's tip fades in by twice its step (0.05) each step.
TEST(OrvainConfPage, AHeldTouchOnTabsZeroAndTwoUpdatesTheFocusTwiceAStep) {
    struct Case {
        int32_t tab;
        int32_t object;  // a two-way option
    };
    for (const Case& c : {Case{0, 95}, Case{2, 112}}) {
        SCOPED_TRACE(c.tab);
        ConfFixture x;
        x.game().settings.flag13 = true;
        x.open_page();
        x.go_to_tab(c.tab);
        const OrvainUiObject& o = x.object(c.object);
        // A point inside the object, 30 right of and 18 below its position, so that the touch
        // gives this object the focus.
        x.point({o.pos[0] + 30, o.pos[1] + 18});
        x.ui().on_touch_down(x.game(), x.renderer());
        const OrvainObjList& list = x.ui().orvain->objects;
        for (int n = 1; n <= 3; ++n) {
            x.step();
            // The alpha belongs to whichever object shows its tip, so it means something only once
            // that is the touched one. Two updates of 0.05 give 0.1, 0.2 and 0.3 over the three
            // steps; a single update would reach just 0.15.
            ASSERT_EQ(list.tip_index, c.object);
            EXPECT_NEAR(list.tip_alpha, 0.1f * float(n), 1e-4f) << n;
        }
        x.ui().on_touch_up(x.game(), x.renderer());
    }
}

TEST(OrvainConfPage, TheGridHitTestAndTheBarRows) {
    struct Case {
        int32_t x, y;
        std::optional<int32_t> cell;
    };
    // The cases sit on the cells' edges. Cell n starts at x 126 + 190 x (n mod 3) and y 101 + 50 x
    // (n / 3) and is 94 wide and 30 high, both ends included. Cell 14 is column 2 of row 4, x 506
    // to 599 and y 301 to 330, so y 331 misses.
    const Case cases[] = {{126, 101, 0}, {125, 101, std::nullopt}, {219, 130, 0}, {220, 130, std::nullopt},
                          {316, 151, 4}, {599, 330, 14},          {599, 331, std::nullopt}};
    for (const Case& c : cases) {
        ConfRange cells{0, 15};
        // The function takes y before x, the reverse of the table. It also consumes the range:
        // after a hit `first` is one past the cell, after a miss it has reached the end, 15.
        EXPECT_EQ(orvain_conf_grid_hit_test(cells, c.y, c.x), c.cell) << c.x << "," << c.y;
        EXPECT_EQ(cells.first, c.cell ? *c.cell + 1 : 15);
    }
    ConfRange past{5, 15};
    EXPECT_EQ(orvain_conf_grid_hit_test(past, 101, 126), std::nullopt) << "cell 0 lies before the range";

    const ConfTab& tab0 = conf_tabs()[0];
    EXPECT_EQ(orvain_conf_next_enabled_row({0, 7}, tab0, 78), 1);
    EXPECT_EQ(orvain_conf_next_enabled_row({0, 7}, tab0, 77), std::nullopt) << "a knob is not a bar";
    EXPECT_EQ(orvain_conf_next_enabled_row({0, 7}, tab0, 90), std::nullopt) << "the fifth set has no row";
    // Object 78 belongs to row 1, so a search that begins at row 2 does not find it.
    EXPECT_EQ(orvain_conf_next_enabled_row({2, 7}, tab0, 78), std::nullopt);
}

TEST(OrvainConfPage, EveryRowWritesItsBlockFieldsAndAppliesTheBlock) {
    // The edition's default language, read once the fixture has set the locale.
    constexpr int32_t kDefault = -100;
    // `set` puts the page's pending value in place and `writes` lists the block offsets and values
    // that applying the row must give. The rows without a `set` are the resets, which write
    // several fields at once.
    struct Case {
        int32_t tab, row;
        std::function<void(OrvainConf&)> set;
        std::vector<std::pair<uint32_t, int32_t>> writes;
    };
    // The inner lambdas capture by value because they are stored in the table and run long after
    // `tab` and `row` are gone.
    const auto slider = [](int32_t tab, int32_t row) {
        return [=](OrvainConf& c) { c.slider_value[size_t(tab)][size_t(row)] = 200; };
    };
    const auto option = [](int32_t tab, int32_t row, int32_t o) {
        return [=](OrvainConf& c) { c.stored_option[size_t(tab)][size_t(row)] = o; };
    };
    const auto none = [](OrvainConf&) {};
    // Row 2 of tab 2 stores its value reversed, 255 - 200 = 55, and its reset accordingly writes
    // 255. For the sound reset only the volumes of channels 0, 7 and 14 are listed, at 118, 132
    // and 146.
    std::vector<Case> cases{
        {0, 0, slider(0, 0), {{20, 200}}},
        {0, 1, slider(0, 1), {{22, 200}}},
        {0, 2, slider(0, 2), {{24, 200}}},
        {0, 3, slider(0, 3), {{26, 200}}},
        {0, 4, option(0, 4, 1), {{78, 1}}},
        {0, 5, option(0, 5, 0), {{28, 0}}},
        {0, 6, none, {{20, 127}, {22, 127}, {24, 127}, {26, 127}, {84, 127}, {78, 1}, {28, 0}}},
        {2, 0, slider(2, 0), {{32, 200}}},
        {2, 1, slider(2, 1), {{46, 200}}},
        {2, 2, slider(2, 2), {{16, 55}}},
        {2, 3, option(2, 3, 0), {{38, 0}}},
        {2, 4, option(2, 4, 1), {{36, 1}}},
        {2, 5, option(2, 5, 1), {{42, 1}}},
        {2, 6, none, {{32, 127}, {46, 127}, {42, 0}, {38, 1}, {40, 0}, {36, kDefault}, {70, 0}, {16, 255}}},
        {3, 0, option(3, 0, 0), {{48, 0}}},
        {3, 1, option(3, 1, 1), {{68, 1}}},
        {3, 2, option(3, 2, 0), {{52, 0}}},
        {3, 3, none, {{68, 0}, {48, 1}, {52, 1}}},
        {1, 5, none, {{60, -1}, {62, 0x3FFF}, {54, 1}, {118, 100}, {132, 100}, {146, 100}}},
    };
    // Columns count toggle and knob in turn, so column 3 is the knob of the row's second channel,
    // 3r + 1. Its volume lies at 118 + 2 x (3r + 1): offset 120 for row 0 and 144 for row 4.
    for (int32_t r = 0; r < 5; ++r)
        cases.push_back({1, r, [](OrvainConf& c) { c.option_column = 3; }, {{uint32_t(118 + 2 * (3 * r + 1)), 60}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab * 10 + c.row);
        ConfFixture x;
        x.open_page();
        x.use_language(0);
        // Every field but the language holds a value no row writes.
        for (uint32_t off = 16; off < 150; off += 2)
            if (off != 36) x.set_block(off, -5);
        OrvainConf& conf = x.conf();
        conf.tab = c.tab;
        conf.channel_volume.fill(60);
        c.set(conf);
        // A mark that is in the settings but not in the block. The last comparison fails if
        // applying the row leaves it there, so the settings must have been taken from the block
        // again.
        x.game().settings.word_g = 0xBEEF;
        OrvainConf::apply(x.ui(), x.game(), x.renderer(), c.row, false);
        const int32_t def = int32_t(default_language_for_variant(2));
        for (const auto& [offset, value] : c.writes)
            EXPECT_EQ(x.block(offset), value == kDefault ? def : value) << "offset " << offset;
        EXPECT_EQ(x.game().settings, savedata::GameSettings::from_config_block(x.ui().save_data.image.config_block()));
    }
}

TEST(OrvainConfPage, TheLanguageRowWrapsAndTheUiFollowsTheGame) {
    struct Case {
        const char* name;
        uint64_t from;
        bool next;
        uint64_t to;
    };
    // There are four languages, 0 to 3, so going back from 0 gives 3 and going on from 3 gives 0.
    const Case cases[] = {{"previous from the first", 0, false, 3}, {"next from the last", 3, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfFixture x;
        x.use_language(c.from);
        x.set_block(52, 1);  // help bubbles on
        x.game().apply_config_block(x.ui().save_data.image.config_block());
        x.open_page();
        x.go_to_tab(2);
        x.down(4);
        // The row has two arrows, 114 for the previous language and 115 for the next. Down lands
        // on the first, and a right press is needed to reach the second.
        ASSERT_EQ(x.ui().orvain->objects.focus, 114);
        if (c.next) x.press(kPadRight);
        // Kept alive, so a new texture cannot take its address.
        const OrvainPartRegistry::Texture before = *x.ui().orvain->registry.texture_by_id(491);
        x.press(kPadConfirm);
        EXPECT_EQ(x.block(36), int32_t(c.to));
        EXPECT_EQ(x.game().assets->language, c.to);
        EXPECT_NE(*x.ui().orvain->registry.texture_by_id(491), before) << "the page's parts were loaded again";
        // The next step points the bubble at the arrow used.
        x.step();
        EXPECT_EQ(x.ui().orvain->objects.tip_index, c.next ? 115 : 114);
    }
}

TEST(OrvainConfPage, TheLanguageResetGivesTheDefaultAndReloadsEveryLocalisedSet) {
    ConfFixture x;
    const auto def = uint64_t(default_language_for_variant(2));
    // Starts from a language that is not the default, since otherwise the reset would have nothing
    // to change and no texture would have to be loaded again.
    x.use_language(def == 0 ? 1 : 0);
    x.open_page();
    x.go_to_tab(2);
    x.down(6);
    ASSERT_EQ(x.ui().orvain->objects.focus, 118);
    const OrvainPartRegistry& registry = x.ui().orvain->registry;
    const std::array<uint32_t, 3> ids{395, 491, 515};  // the menu's set and the page's
    // Kept alive, so a new texture cannot take an old one's address.
    std::array<OrvainPartRegistry::Texture, 3> before{};
    for (size_t i = 0; i < ids.size(); ++i) before[i] = *registry.texture_by_id(ids[i]);
    x.press(kPadConfirm);
    EXPECT_EQ(x.game().assets->language, def);
    EXPECT_EQ(x.block(36), int32_t(def));
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_NE(registry.texture_by_id(ids[i]), nullptr);
        EXPECT_NE(*registry.texture_by_id(ids[i]), before[i]) << ids[i];
    }
    // The font set is dropped together with the textures, so none made for the previous language
    // stays in use.
    EXPECT_FALSE(x.ui().ui_font_set.has_value());
}

TEST(OrvainConfPage, ALanguageTheGameRefusesIsNotKeptInTheBlock) {
    ConfFixture x;
    x.use_language(3);
    x.open_page();
    // A fifth language that the sample's text does not have.
    x.game().assets->language_count = 5;
    x.go_to_tab(2);
    x.down(4);
    // With the count raised to 5 the language after 3 is 4 and no longer wraps to 0. The game
    // cannot load it, so both the game and the block must be back at 3 afterwards.
    x.press(kPadRight);
    x.press(kPadConfirm);
    EXPECT_EQ(x.game().assets->language, 3u);
    EXPECT_EQ(x.block(36), 3);
    EXPECT_EQ(x.game().settings, savedata::GameSettings::from_config_block(x.ui().save_data.image.config_block()));
}

// The first item drawn with the part of that name, or null.
const render::DrawItem* item_of(const std::vector<render::DrawItem>& items, std::string_view part) {
    // Items without a loaded texture are passed over before the label is read. The result points
    // into `items`, so it has to be looked up again after every new drawing.
    for (const render::DrawItem& item : items)
        if (item.texture && item.texture->texture && item.texture->texture->desc.label == part) return &item;
    return nullptr;
}

TEST(OrvainConfPage, TheDrawingShowsTheBlocksLanguageAndMovesTheContentAsOne) {
    ConfFixture x;
    x.open_page();
    x.go_to_tab(2);
    OrvainConf& c = x.conf();
    std::vector<render::DrawItem> items;
    // Draws from the page's fields as they stand, with no step in between, so the values a case
    // sets by hand are exactly the ones shown.
    const auto draw = [&] {
        items.clear();
        OrvainConf::draw(x.ui(), x.game(), x.renderer(), items);
    };
    // The names sheet's row: the block's language, the default when out of range.
    const int32_t def = int32_t(default_language_for_variant(2));
    // Each language has a row of 88 texels in the sheet, so language 1 starts at 88 and 3 at 264.
    // Both 4 and -1 are out of range and must show the default's row.
    for (const auto& [stored, shown] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{4, def}, std::pair{-1, def}}) {
        SCOPED_TRACE(stored);
        x.set_block(36, stored);
        draw();
        const render::DrawItem* names = item_of(items, "orvain_conf_511");
        ASSERT_NE(names, nullptr);
        EXPECT_FLOAT_EQ(names->uvs[0][1] * float(names->texture->height), 88.0f * float(shown));
    }
    // The panel (layout x 17, canvas 51) moves with the content: during a tab change by
    // (1 - a)^2 x 300 toward the side it leaves for, during a drag by a fortieth of it.
    struct Case {
        int32_t state;
        float alpha, flip;
        int32_t drag_x, grab_count;
        float x, tint;
    };
    // At alpha 0.5 the offset is 0.25 x 300 = 75 layout units, 225 on the canvas; states 4 and 5
    // move to opposite sides for the same direction. A drag of 40 gives one unit, 3 pixels, but
    // nothing while `grab_count` is 2. In state 8 the panel stays in place and only its tint
    // falls.
    const Case cases[] = {
        {4, 0.5f, 1, 0, 0, 51 + 225, 0.5f}, {5, 0.5f, 1, 0, 0, 51 - 225, 0.5f}, {5, 0.5f, -1, 0, 0, 51 + 225, 0.5f},
        {3, 1, 1, 40, 0, 51 + 3, 1},       {3, 1, 1, 40, 2, 51, 1},             {8, 0.35f, 1, 0, 0, 51, 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state * 100 + k.drag_x + k.grab_count);
        c.state = k.state;
        c.content_alpha = k.alpha;
        c.flip_direction = k.flip;
        c.drag_x = k.drag_x;
        c.grab_count = k.grab_count;
        draw();
        const render::DrawItem* panel = item_of(items, "orvain_conf_495");
        ASSERT_NE(panel, nullptr);
        EXPECT_NEAR(panel->corners[0][0], k.x, 0.01f);
        EXPECT_NEAR(panel->color[3], k.tint, 0.001f);
    }
}

}  // namespace
}  // namespace conf_page_test
}  // namespace ostrel::ui
