// The second title's in-game menu: opening over the game, the fades, the items' flags,
// the pad and pointer over the list, closing, the sub-pages and the quit through the
// automatic slot.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "savedata/save_file.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/menu/menu.hpp"

namespace ostrel::ui {
namespace menu_test {
namespace {

// Drives the in-game menu through its states and checks after each stretch what it shows, plays,
// saves and leaves behind. A test builds the sample game, opens the menu with cancel, feeds
// presses, touches or strokes, then runs whole update steps, since input is queued first and acted
// on by the next step. Menu state, cursor and fade live in one shared UI object, which the tests
// also set directly to reach a situation quickly. The last test sends the same quit through the
// engine's own frames, up to the title screen and the file on disk.
constexpr float kStep = OrvainUi::kStepMs;
// Items 0 to 4 sit at 170 to 174 of the shared object table. The table's focus holds this absolute
// number, so cursor 3 goes with focus 173.
constexpr int32_t kFirstItem = 170;
constexpr uint64_t kAutoSlot = 122;
// Menu states: fading in, the list, towards save and load, towards the configuration,
// closing, asking before the quit, leaving, waiting for the quit's save.
constexpr uint8_t kFadeIn = 2, kList = 3, kToSaveLoad = 4, kToConfig = 7, kClosing = 13, kQuitAsked = 14,
                  kLeaving = 15, kSaveWait = 19;
// Where the drawing puts the items at rest (layout units).
constexpr float kItemX = 501.33f;
// The first four items are 45.63 units apart, while the last stands alone further down. Hit tests
// depend on these positions.
constexpr std::array<float, 5> kItemY{66.37f, 112.0f, 157.63f, 203.26f, 371.67f};

std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// The orvain sample on its game screen, at a click wait of the control-flow scene
// (saveable), with the menu reached as cancel reaches it; stepped by whole frames of the
// screens' update.
struct MenuFixture {
    MenuFixture() {
        ui().screen = Screen::Game{};
        game::Game& g = game();
        g.snapshot = game::GameSnapshot{};
        g.snapshot->scene_index = f.env.facts.control_flow_scene;
        g.scene_index = f.env.facts.control_flow_scene;
        g.wait = game::WaitState::of(game::WaitKind::Click);
        g.ended = false;
        // Line n reads "line n", so a dialog's text names the line it shows.
        for (int n = 0; n < 260; ++n) ui().orvain->dialogs.system_messages.push_back("line " + std::to_string(n));
    }
    void open() { ui().on_cancel(game(), renderer()); }
    void step(int n = 1) {
        // Every step passes the same fixed time, so fades take a repeatable number of steps and
        // the tests can count them.
        for (int i = 0; i < n; ++i) ui().update(game(), renderer(), kStep);
    }
    // Steps until the menu leaves `state`; false when it has not within `limit` steps.
    bool step_while(uint8_t state, int limit = 400) {
        // The page is checked as well as the state, because closing resets the state to the
        // fade-in value and clears the page. The loop therefore also ends when the menu is gone.
        // If the state has already changed, no step is run and the result is true.
        for (int i = 0; i < limit && ui().orvain->menu_state == state && ui().orvain->page == kOrvainMenuPage; ++i)
            step();
        return ui().orvain->menu_state != state || ui().orvain->page != kOrvainMenuPage;
    }
    // Opened and faded in to its list, the items where the drawing puts them.
    void open_to_list() {
        open();
        // A failed assertion here returns from this helper alone; the calling test goes on and
        // reports its own failures after it.
        ASSERT_TRUE(step_while(kFadeIn));
        ASSERT_EQ(ui().orvain->menu_state, kList);
        // The fixture runs updates without drawing, so the resting positions are written by hand.
        // Without them the pointer tests would not know where the items are.
        for (size_t n = 0; n < kItemY.size(); ++n) item(n).pos = {kItemX, kItemY[n]};
    }
    void press(uint32_t button, bool repeat = false) {
        // A fresh press is followed at once by its release, both before the next step. A repeat is
        // sent alone, as a button still held down.
        f.pad(button, true, repeat);
        if (!repeat) f.pad(button, false);
    }
    // The pointer at a layout point, given in canvas pixels as the host gives it.
    void point(Point2 layout) { ui().on_pointer_moved(game(), layout[0] * 3.0f, layout[1] * 1080.0f / 448.0f); }
    void touch_down(Point2 layout) {
        // The touch call carries no coordinates, so the pointer has to be moved first. Layout
        // (300, 150) becomes pixel (900, 361.6).
        point(layout);
        ui().on_touch_down(game(), renderer());
    }
    void touch_up() { ui().on_touch_up(game(), renderer()); }
    // A stroke from one layout point to another, released after two held steps.
    void stroke(Point2 from, Point2 to) {
        // A step follows each position, so the update sees the finger at both ends before the
        // release. The last step is the one that acts on the finished stroke.
        touch_down(from);
        step();
        point(to);
        step();
        touch_up();
        step();
    }
    // The middle of item n's hit area.
    static Point2 on_item(size_t n) { return {kItemX + 60, kItemY[n] + 15}; }
    // This writes the script variable and nothing else; the menu's items follow when the menu next
    // reads its flags.
    void set_var(std::string_view name, int32_t value) { game().set_var(name, value); }

    OrvainUiObject& item(size_t n) { return ui().orvain->objects.objects[kFirstItem + n]; }
    std::string dialog_text() { return ui().orvain->dialogs.slots[ui().orvain->dialogs.current_slot].text; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
};

TEST(OrvainMenu, CancelOnTheGameOpensItOverTheGameAndItFadesInToItsItems) {
    MenuFixture m;
    Ui& ui = m.ui();
    {
        log::ScopedCapture capture;
        m.open();
        EXPECT_EQ(played(capture), std::vector<uint64_t>{10});
    }
    EXPECT_TRUE(ui.screen.is<Screen::OrvainUi>());
    // The game screen must lie on the stack beneath the menu, since closing returns to it and
    // leaves the stack empty.
    ASSERT_EQ(ui.screen_stack.size(), 1u);
    EXPECT_TRUE(ui.screen_stack[0].is<Screen::Game>());
    EXPECT_EQ(ui.orvain->page, kOrvainMenuPage);
    EXPECT_FALSE(ui.orvain->tip_messages.empty());
    EXPECT_EQ(ui.orvain->menu_state, kFadeIn);
    EXPECT_EQ(ui.orvain->menu_alpha, 0.0f);

    const std::array<int32_t, 5> tips{137, 138, 139, 142, 143};
    for (size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const OrvainUiObject& o = m.item(n);
        ASSERT_NE(o.sprites, nullptr);
        EXPECT_EQ(o.group, 1);
        EXPECT_EQ(o.tip, tips[n]);
        // The comparison is exact, so it also shows that no item is active before the fade is
        // over. The last item is the one without bit 0x100.
        EXPECT_EQ(o.flags, n == 4 ? 0x20u : 0x120u);
        EXPECT_EQ(o.hit_rect, (std::array<int16_t, 4>{0, -5, 135, int16_t(n == 4 ? 50 : 38)}));
        EXPECT_EQ(o.fade_speed, 0.2f);
        // Every look is a cell of the item sheet in the item's own row.
        const OrvainSprite& normal = o.sprites->states[Normal][0];
        EXPECT_EQ(normal.part_id, 395u);
        EXPECT_EQ(normal.source[0], 868);
        EXPECT_EQ(o.sprites->states[SelectedFocused].size(), 2u);
        EXPECT_EQ(o.sprites->states[SelectedFocused][1].colour, 0x80FFFFFFu);
        EXPECT_EQ(o.sprites->states[Pressed][0].source[0], 8);
    }
    // The object after the last item must stay without sprites, which proves that the menu fills
    // exactly five entries.
    EXPECT_EQ(m.item(5).sprites, nullptr);

    // Twelve steps of 0.083333 fall short of 1; the thirteenth shows the list.
    m.step(12);
    EXPECT_EQ(ui.orvain->menu_state, kFadeIn);
    EXPECT_EQ(m.item(0).flags & kObjActive, 0u);
    m.step();
    EXPECT_EQ(ui.orvain->menu_state, kList);
    EXPECT_EQ(ui.orvain->menu_alpha, 1.0f);
    for (size_t n = 0; n < 5; ++n) EXPECT_NE(m.item(n).flags & kObjActive, 0u) << n;
    // The menu's parts are bound, each to its own texture of the set.
    for (uint32_t id = 395; id <= 401; ++id) {
        const auto* texture = ui.orvain->registry.texture_by_id(id);
        ASSERT_TRUE(texture && *texture) << id;
        if (id > 395) {
            EXPECT_NE(texture->get(), ui.orvain->registry.texture_by_id(id - 1)->get()) << id;
        }
    }
}

TEST(OrvainMenu, ItTakesInputOnlyOnItsListAndFadesInAgainOnEveryOpening) {
    MenuFixture m;
    Ui& ui = m.ui();
    m.open();
    m.step(3);
    // Presses during the fade are spent by their step, not kept for the list.
    log::ScopedCapture capture;
    m.press(kPadDown);
    m.press(kPadConfirm);
    ASSERT_TRUE(m.step_while(kFadeIn));
    // One more step on the list gives a wrongly kept press its chance to act; the cursor would
    // then move or a sound would play.
    m.step();
    EXPECT_EQ(ui.orvain->menu_state, kList);
    EXPECT_EQ(ui.orvain->menu_cursor, 0);
    EXPECT_TRUE(played(capture).empty());

    // Back closes it; the next opening fades in from nothing, its items as they were.
    ui.orvain->menu_cursor = 4;
    // No step is written after this press, because the wait that follows runs the steps that take
    // it.
    m.press(kPadConfirm);
    ASSERT_TRUE(m.step_while(kList));
    ASSERT_TRUE(m.step_while(kClosing));
    EXPECT_TRUE(ui.screen.is<Screen::Game>());
    // The same pointer after the second opening shows that the item's looks were kept, not set up
    // anew.
    const OrvainStateSprites* sprites = m.item(0).sprites;
    m.open();
    EXPECT_EQ(ui.orvain->menu_state, kFadeIn);
    EXPECT_EQ(ui.orvain->menu_alpha, 0.0f);
    EXPECT_EQ(m.item(0).sprites, sprites);
    // The cursor survives the close, so the menu opens again on the item it was left on.
    EXPECT_EQ(ui.orvain->menu_cursor, 4);
}

TEST(OrvainMenu, TheNoSaveFlagMarksSaveAndLoadSelectedAndRefusesThemWithoutAFlash) {
    struct Case {
        const char* name;
        int32_t no_save;
        int32_t item;
        std::vector<uint64_t> sounds;
        uint8_t state;
        int32_t press_steps;
    };
    // With saving off, the first two items answer with sound 1 and the menu stays on its list. The
    // configuration has to open regardless, which the last row checks with the flag still set.
    const Case cases[] = {
        {"save refused", 1, 0, {1}, kList, 0},
        {"load refused", 1, 1, {1}, kList, 0},
        {"save", 0, 0, {0}, kToSaveLoad, 10},
        {"load", 0, 1, {0}, kToSaveLoad, 10},
        {"configuration while saving is off", 1, 2, {0}, kToConfig, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture m;
        m.set_var(game::var_names::kTeaTimeNoSave, c.no_save);
        m.open_to_list();
        m.ui().orvain->menu_cursor = c.item;
        // The step lets the update run with the new cursor before the press. Whatever it plays
        // falls outside the capture that starts below.
        m.step();
        for (size_t n : {0, 1}) {
            EXPECT_EQ((m.item(n).flags & kObjSelected) != 0, c.no_save != 0) << n;
            EXPECT_EQ((m.item(n).state & Selected) != 0, c.no_save != 0) << n;
        }
        log::ScopedCapture capture;
        m.press(kPadConfirm);
        m.step();
        EXPECT_EQ(played(capture), c.sounds);
        EXPECT_EQ(m.ui().orvain->menu_state, c.state);
        // A taken confirm leaves the item with 10 press steps, the flash; a refused one leaves 0.
        EXPECT_EQ(m.item(size_t(c.item)).press_steps, c.press_steps);
    }
}

TEST(OrvainMenu, TheSubPagesFadeTheMenuOutAndBackIn) {
    // Each page stays until cancel, taken once it has faded in, leaves it.
    for (int32_t item : {0, 1, 2}) {
        SCOPED_TRACE(item);
        MenuFixture m;
        m.open_to_list();
        m.ui().orvain->menu_cursor = item;
        m.press(kPadConfirm);
        m.step();
        // The outgoing state is read, not written out, because items 0 and 1 share one state and
        // item 2 has another. The same steps then serve all three.
        const uint8_t out = m.ui().orvain->menu_state;
        ASSERT_TRUE(m.step_while(out));
        EXPECT_EQ(m.ui().orvain->menu_alpha, 0.0f);
        EXPECT_EQ(m.item(0).flags & kObjActive, 0u);
        const uint8_t on_page = m.ui().orvain->menu_state;
        m.step();
        EXPECT_EQ(m.ui().orvain->menu_state, on_page) << "the page closed by itself";
        if (item != 2) {
            // Cancel is taken once the page has faded in, so the test waits for the page's own
            // state first. The limit keeps a page that never gets there from hanging the run, and
            // the assertion then reports it.
            for (int i = 0; i < 200 && m.ui().orvain->save.state != OrvainSaveState::Selecting; ++i) m.step();
            ASSERT_EQ(m.ui().orvain->save.state, OrvainSaveState::Selecting);
        } else {
            for (int i = 0; i < 100 && m.ui().orvain->conf.state != 3; ++i) m.step();
            ASSERT_EQ(m.ui().orvain->conf.state, 3);
        }
        m.press(kPadCancel);
        // The way back passes through more than one menu state. Each round waits out whichever
        // state is current, for at most three rounds, and the check below catches a menu that did
        // not return to its list.
        for (int i = 0; i < 3 && m.ui().orvain->menu_state != kList; ++i) m.step_while(m.ui().orvain->menu_state);
        EXPECT_EQ(m.ui().orvain->menu_state, kList);
        EXPECT_EQ(m.ui().orvain->menu_alpha, 1.0f);
        EXPECT_NE(m.item(0).flags & kObjActive, 0u);
        EXPECT_TRUE(m.ui().screen.is<Screen::OrvainUi>());
    }
}

TEST(OrvainMenu, TheReplayFlagSwapsTheQuitLabelAndAlwaysAsksFirst) {
    struct Case {
        const char* name;
        int32_t no_save, replay;
        const char* dialog;  // the line of the question
        int32_t focus;
        uint8_t after_confirm;  // the default answer taken
    };
    const Case cases[] = {
        {"replay", 0, 1, "line 209", 1, kList},
        {"replay while saving is off", 1, 1, "line 209", 0, kLeaving},
        {"saving off", 1, 0, "line 204", 0, kLeaving},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture m;
        m.set_var(game::var_names::kTeaTimeNoSave, c.no_save);
        m.set_var(game::var_names::kGalleryReplay, c.replay);
        m.open_to_list();
        const OrvainUiObject& quit = m.item(3);
        const OrvainSprite& label = quit.sprites->states[Normal][0];
        // The two labels are cells of equal height, 456 to 544 and 566 to 654, 88 each. A swap has
        // to change both edges and the tip together.
        EXPECT_EQ(label.source[1], c.replay ? 456 : 566);
        EXPECT_EQ(label.source[3], c.replay ? 544 : 654);
        EXPECT_EQ(quit.tip, c.replay ? 144 : 142);

        m.ui().orvain->menu_cursor = 3;
        m.press(kPadConfirm);
        m.step();
        EXPECT_EQ(m.ui().orvain->menu_state, kQuitAsked);
        EXPECT_EQ(m.dialog_text(), c.dialog);
        EXPECT_EQ(m.ui().orvain->dialogs.dialog_focus, c.focus);
        EXPECT_FALSE(m.ui().save_data.image.slot_used(kAutoSlot));

        m.step(20);
        m.press(kPadConfirm);
        ASSERT_TRUE(m.step_while(kQuitAsked));
        EXPECT_EQ(m.ui().orvain->menu_state, c.after_confirm);
        // The slot is checked before and after the answer, because neither asking nor leaving by
        // this way may write the automatic save.
        EXPECT_FALSE(m.ui().save_data.image.slot_used(kAutoSlot));
    }

    // Without the flag the normal label comes back.
    MenuFixture m;
    m.set_var(game::var_names::kGalleryReplay, 1);
    m.open_to_list();
    m.set_var(game::var_names::kGalleryReplay, 0);
    // The sync is called directly, with no step in between, so the restored label is the work of
    // this call alone.
    OrvainMenu::sync_flag_objects(m.ui(), m.game());
    EXPECT_EQ(m.item(3).sprites->states[Focused][0].source[1], 566);
    EXPECT_EQ(m.item(3).tip, 142);
}

TEST(OrvainMenu, ThePadMovesTheCursorAndOnlyFreshPressesWrap) {
    struct Case {
        const char* name;
        int32_t from;
        uint32_t button;
        bool repeat;
        int32_t to;
    };
    // Up and down wrap on a fresh press, 0 to 4 and 4 to 0, while a held repeat stops at the ends.
    // L1 goes from 3 straight to 0 and right goes from 1 straight to 4, so these jump to an end
    // and do not move by one.
    const Case cases[] = {
        {"repeat up on item 0", 0, kPadUp, true, 0},
        {"up on item 0", 0, kPadUp, false, 4},
        {"repeat up", 3, kPadUp, true, 2},
        {"repeat down on item 4", 4, kPadDown, true, 4},
        {"down on item 4", 4, kPadDown, false, 0},
        {"down", 1, kPadDown, false, 2},
        {"R2 on item 0", 0, kPadR2, false, 4},
        {"R1 on item 4", 4, kPadR1, false, 0},
        {"L1", 3, kPadL1, false, 0},
        {"left on item 0", 0, kPadLeft, false, 0},
        {"right", 1, kPadRight, false, 4},
        {"right on item 4", 4, kPadRight, false, 4},
    };
    MenuFixture m;
    m.open_to_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one opened menu, so each sets its own starting cursor and steps once
        // before listening. The state check at the end of a row keeps the next one valid.
        m.ui().orvain->menu_cursor = c.from;
        m.step();
        log::ScopedCapture capture;
        m.press(c.button, c.repeat);
        m.step();
        EXPECT_EQ(m.ui().orvain->menu_cursor, c.to);
        EXPECT_EQ(m.ui().orvain->objects.focus, kFirstItem + c.to);
        // The move sound belongs to a real change of cursor; a press that leaves the cursor in
        // place must be silent.
        EXPECT_EQ(played(capture), c.from == c.to ? std::vector<uint64_t>{} : std::vector<uint64_t>{2});
        EXPECT_EQ(m.ui().orvain->menu_state, kList);
    }
}

TEST(OrvainMenu, AHoveringMouseOrATapMovesTheCursorARestingFingerDoesNot) {
    struct Case {
        const char* name;
        int32_t cursor;
        enum { Hover, Rest, Tap } how;
        size_t on;
        int32_t to;
        std::vector<uint64_t> sounds;
        uint8_t state;
    };
    // A finger acts on its release: resting for ten steps changes nothing. A tap elsewhere moves
    // the cursor, and a tap on the item already under the cursor confirms, so opening item 2 from
    // item 0 takes two taps.
    const Case cases[] = {
        {"hover over item 2", 0, Case::Hover, 2, 2, {2}, kList},
        {"a finger resting on item 2", 0, Case::Rest, 2, 0, {}, kList},
        {"a tap on item 2 only moves", 0, Case::Tap, 2, 2, {2}, kList},
        {"a tap on the cursor's item confirms it", 2, Case::Tap, 2, 2, {0}, kToConfig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture m;
        m.open_to_list();
        m.ui().orvain->menu_cursor = c.cursor;
        m.step();
        log::ScopedCapture capture;
        switch (c.how) {
        case Case::Hover:
            m.point(MenuFixture::on_item(c.on));
            m.step();
            break;
        case Case::Rest:
            m.touch_down(MenuFixture::on_item(c.on));
            m.step(10);
            break;
        case Case::Tap:
            m.touch_down(MenuFixture::on_item(c.on));
            m.step(5);
            m.touch_up();
            m.step();
            break;
        }
        EXPECT_EQ(m.ui().orvain->menu_cursor, c.to);
        EXPECT_EQ(played(capture), c.sounds);
        EXPECT_EQ(m.ui().orvain->menu_state, c.state);
    }
}

TEST(OrvainMenu, CancelButtonsAndUpwardOrRightwardSwipesCloseItBackToTheGame) {
    struct Case {
        const char* name;
        std::optional<uint32_t> button;
        Point2 from, to;  // a stroke, without a button
    };
    // Rows without a button carry a stroke of 200 layout units. Upwards that is from pixel row
    // 843.75 to 361.6, and to the right from pixel column 300 to 900.
    const Case cases[] = {
        {"cancel", kPadCancel, {}, {}},
        {"button 7", kPadButton7, {}, {}},
        {"L2", kPadL2, {}, {}},
        {"swipe up", std::nullopt, {300, 350}, {300, 150}},
        {"swipe right", std::nullopt, {100, 300}, {300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture m;
        Ui& ui = m.ui();
        m.open_to_list();
        log::ScopedCapture capture;
        if (c.button) {
            m.press(*c.button);
            m.step();
        } else {
            m.stroke(c.from, c.to);
        }
        EXPECT_EQ(ui.orvain->menu_state, kClosing);
        // The latch is set by every way of closing in the table, not just by the shoulder button,
        // so a held R2 cannot start skipping behind the menu.
        EXPECT_TRUE(ui.orvain->hold_skip_latch);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
        EXPECT_EQ(ui.touch.position[1], 398.0f);
        EXPECT_EQ(ui.pointing.layout[1], 398.0f);

        ASSERT_TRUE(m.step_while(kClosing));
        EXPECT_TRUE(ui.screen.is<Screen::Game>());
        EXPECT_TRUE(ui.screen_stack.empty());
        EXPECT_EQ(ui.orvain->page, kOrvainNoPage);
        // The close puts state and fade back to their starting values, which is why the next
        // opening fades in from nothing.
        EXPECT_EQ(ui.orvain->menu_state, kFadeIn);
        EXPECT_EQ(ui.orvain->menu_alpha, 0.0f);
        // The pointer is put back to the middle of the layout once the menu is gone; 224 is half
        // of its 448 rows.
        EXPECT_EQ(ui.touch.position, (Point2{320, 224}));
        for (size_t n = 0; n < 5; ++n) EXPECT_EQ(m.item(n).flags & kObjActive, 0u) << n;
    }
}

// R2 held through the menu and its close does not fast-forward the story the menu
// uncovers; released and pressed again it does.
TEST(OrvainMenu, R2HeldThroughTheCloseWaitsForItsReleaseBeforeItSkips) {
    MenuFixture m;
    Ui& ui = m.ui();
    game::Game& g = m.game();
    // Skipping is decided by the mode panel's update, which the test calls itself after the menu
    // has closed.
    const auto panel_frame = [&] { ui.update_mode_panel(g, m.renderer(), kStep); };
    m.open_to_list();
    // The pad is used directly because the press helper would release the button at once, and R2
    // has to stay down through the whole close.
    m.f.pad(kPadR2, true);
    m.step();
    m.press(kPadCancel);
    m.step();
    ASSERT_TRUE(m.step_while(kClosing));
    ASSERT_TRUE(ui.screen.is<Screen::Game>());
    // Several frames are run, since a latch that held for just one frame would let the skip begin
    // on the next.
    for (int n = 0; n < 3; ++n) {
        panel_frame();
        EXPECT_FALSE(g.skip) << n;
        EXPECT_EQ(g.steps_per_frame, 1) << n;
    }
    EXPECT_TRUE(ui.orvain->hold_skip_latch);

    m.f.pad(kPadR2, false);
    panel_frame();
    EXPECT_FALSE(ui.orvain->hold_skip_latch) << "the release clears the latch";
    m.f.pad(kPadR2, true);
    panel_frame();
    EXPECT_TRUE(g.skip);
    EXPECT_EQ(g.steps_per_frame, 64);
}

TEST(OrvainMenu, QuitSavesIntoTheAutomaticSlotWaitsForTheIndicatorAndLeaves) {
    struct Case {
        const char* name;
        bool can_save, refused;
        bool slot_in_image;
    };
    const Case cases[] = {
        {"saved", true, false, true},
        {"the file refused: the slot waits in the image", true, true, true},
        {"not at a saveable point: only the file", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture m;
        Ui& ui = m.ui();
        game::Game& game = m.game();
        const auto save_path = m.f.save_folder.save_path();
        // A directory where the file goes makes every write fail (tests run as root).
        if (c.refused) std::filesystem::create_directories(save_path / "keep");
        m.open_to_list();
        // Without the click wait the quit still writes the file and shows the indicator, but no
        // slot is filled.
        if (!c.can_save) game.wait = game::WaitState::of(game::WaitKind::None);
        ui.orvain->menu_cursor = 3;
        {
            log::ScopedCapture capture;
            m.press(kPadConfirm);
            m.step();
            // The confirm and the save sound come from the same step, in this order, even when the
            // file is refused.
            EXPECT_EQ(played(capture), (std::vector<uint64_t>{0, 13}));
            bool warned = false;
            for (const auto& r : capture.capture().records())
                warned |= r.level == log::Level::Warn && r.message.starts_with("save to slot 122: ");
            // The number in the text is the automatic slot's, so it has to change together with
            // the constant.
            EXPECT_EQ(warned, c.refused);
        }
        EXPECT_EQ(ui.orvain->menu_state, kSaveWait);
        EXPECT_EQ(ui.save_data.status_badge.kind, 1u);
        EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kRising);
        // Set in the frame's page step, then counted down once by its UI step.
        EXPECT_EQ(ui.save_data.cooldown, 179u);
        // A refused file does not undo the slot in memory, so the save is still there for a later
        // write.
        EXPECT_EQ(ui.save_data.image.slot_used(kAutoSlot), c.slot_in_image);
        if (!c.refused) {
            auto file = savedata::SaveImage::read_file(save_path);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->slot_used(kAutoSlot), c.slot_in_image);
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(save_path));
        }

        // The indicator rises and falls; then the menu fades and leaves for the title.
        ASSERT_TRUE(m.step_while(kSaveWait));
        EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kHidden);
        EXPECT_EQ(ui.orvain->menu_state, kLeaving);
        ASSERT_TRUE(m.step_while(kLeaving));
        EXPECT_EQ(ui.orvain->page, kOrvainNoPage);
        EXPECT_EQ(ui.orvain->menu_state, kFadeIn);
        EXPECT_TRUE(ui.screen.is<Screen::Game>());
        EXPECT_TRUE(game.ended);
        // The fixture stays on the game screen: the quit ends the game and records the action. The
        // engine test follows it as far as the title.
        EXPECT_EQ(ui.title_exit_action, UiAction::of(UiAction::ReturnToTitle));
    }
}

TEST(OrvainMenu, AConfirmOrTapSkipsTheRisenIndicatorButNotBefore) {
    MenuFixture m;
    Ui& ui = m.ui();
    m.open_to_list();
    ui.orvain->menu_cursor = 3;
    m.press(kPadConfirm);
    m.step();
    ASSERT_EQ(ui.orvain->menu_state, kSaveWait);
    // Below 1 the confirm is spent for nothing.
    m.step(5);
    m.press(kPadConfirm);
    m.step();
    EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kRising);
    // Risen past 1, a tap ends the rise: the badge falls from then on.
    m.step(25);
    ASSERT_GE(ui.save_data.status_badge.phase, 1.0f);
    // The touch is far from the items, which start at x 501, so it can skip the indicator without
    // choosing one. As elsewhere, the release counts and not the touch.
    m.touch_down({100, 100});
    m.step(5);
    EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kRising);
    m.touch_up();
    m.step();
    EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kFalling);
    // The short limit of 30 steps, against the usual 400, makes sure the skip really cuts the
    // wait.
    ASSERT_TRUE(m.step_while(kSaveWait, 30));
    EXPECT_EQ(ui.orvain->menu_state, kLeaving);
}

TEST(OrvainMenu, QuitAtTheAutomaticSlotsOwnPositionLeavesWithoutSavingAgain) {
    MenuFixture m;
    Ui& ui = m.ui();
    game::Game& game = m.game();
    ASSERT_TRUE(save_to_slot(ui, game, kAutoSlot));
    const auto record = [&] {
        const auto r = ui.save_data.image.slot_record(int64_t(kAutoSlot));
        // The bytes are copied out, so a later write to the image cannot change the record kept
        // for comparison. A missing slot gives an empty vector.
        return r ? std::vector<uint8_t>(r->begin(), r->end()) : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> saved = record();
    ASSERT_FALSE(saved.empty());
    // The first save may have started the cooldown. Cleared here, it shows by staying 0 that the
    // quit did not save.
    ui.save_data.cooldown = 0;
    m.open_to_list();
    ui.orvain->menu_cursor = 3;
    log::ScopedCapture capture;
    m.press(kPadConfirm);
    m.step();
    EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
    EXPECT_EQ(ui.orvain->menu_state, kLeaving);
    EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kHidden);
    EXPECT_EQ(ui.save_data.cooldown, 0u);
    EXPECT_EQ(record(), saved);

    // Moved on by one command, the position is new again.
    MenuFixture moved;
    ASSERT_TRUE(save_to_slot(moved.ui(), moved.game(), kAutoSlot));
    // The position changes after the save, so it no longer matches the slot and the quit has to
    // save again.
    moved.game().snapshot->pc = 1;
    moved.open_to_list();
    moved.ui().orvain->menu_cursor = 3;
    moved.press(kPadConfirm);
    moved.step();
    EXPECT_EQ(moved.ui().orvain->menu_state, kSaveWait);
}


TEST(OrvainMenu, InTheEngineCancelOpensItAndItsQuitWritesTheSlotAndLeavesForTheTitle) {
    test::EngineStart start;
    start.variant = 2;
    start.start_scene = "5";
    test::EngineHarness e(start);
    ASSERT_TRUE(e.start());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(e.frame());
    ASSERT_TRUE(e.game().can_save_now());
    const auto press = [&](uint32_t button) {
        e.ui().on_pad_button(e.game(), *e.engine().renderer, button, true, false);
        e.ui().on_pad_button(e.game(), *e.engine().renderer, button, false, false);
        // The press and its release both reach the UI before the frame that handles them. A failed
        // assertion here leaves the lambda, not the test.
        ASSERT_TRUE(e.frame());
    };
    press(kPadButton7);
    EXPECT_EQ(e.screen(), "orvain_ui");
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(e.frame());
    ASSERT_EQ(e.ui().orvain->menu_state, kList);
    // Three presses take the cursor from item 0 to item 3, the quit.
    for (int i = 0; i < 3; ++i) press(kPadDown);
    press(kPadConfirm);
    EXPECT_EQ(e.ui().orvain->menu_state, kSaveWait);
    // The limit covers the indicator and the fade; the loop stops as soon as the title is up. The
    // file is read after that, from disk, so the slot found there was really written.
    for (int i = 0; i < 600 && e.screen() != "title"; ++i) ASSERT_TRUE(e.frame());
    EXPECT_EQ(e.screen(), "title");
    auto file = savedata::SaveImage::read_file(e.save_dir.path() / "save" / "savedata000");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->slot_used(kAutoSlot));
}

}  // namespace
}  // namespace menu_test
}  // namespace ostrel::ui
