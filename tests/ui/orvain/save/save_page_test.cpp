// The second title's save and load page: the first-open restore, the cursor and tabs,
// page flips, the actions with their dialogs and pop-ups, the locks, the writes and their
// failure, the title's hand-over and the tea-time's save row.

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/teatime.hpp"
#include "savedata/save_file.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/page_frame.hpp"
#include "ui/orvain/save/save.hpp"

namespace ostrel::ui {
namespace save_page_test {
namespace {

using State = OrvainSaveState;
// The fixture's step() passes no time at all; only the tea-time test uses this value, as the time
// it hands to each UI update.
constexpr float kStep = OrvainUi::kStepMs;
// The 20 cells are objects 8 to 27 and the six tabs follow at 28 to 33, so the cell of row 7 is
// object 15 and the tab of page 3 is object 31.
constexpr int32_t kFirstCell = 8, kFirstTab = 28;
// A layout point over no object of the page.
constexpr Point2 kNowhere{636, 2};

// Reads the sounds from the captured log, in order and from the capture's start. A test therefore
// makes its capture just before the input it checks, or the sounds of opening the page would count
// too.
std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// A warning of the page's own target holding `text`.
bool page_warned(log::ScopedCapture& capture, const std::string& text) {
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn && r.target == "ostrel::ui::orvain::save" &&
            r.message.find(text) != std::string::npos)
            return true;
    return false;
}

// The orvain sample at a saveable click wait, the page shown as page 15 over the game;
// each step runs the page loop's order (touch, focus, dialogs, pop-ups, page frame, the
// page) and answers the page's result.
struct PageFixture {
    // The member f is built before this body runs, so ui() and game() can already be used here.
    // The lines pushed below match their numbers only while the message list starts empty.
    PageFixture() {
        ui().screen = Screen::Game{};
        game::Game& g = game();
        g.snapshot = game::GameSnapshot{};
        // The load test overwrites the game's scene index with 0 and recognises a real load by
        // this scene coming back.
        g.snapshot->scene_index = f.env.facts.control_flow_scene;
        g.scene_index = f.env.facts.control_flow_scene;
        g.wait = game::WaitState::of(game::WaitKind::Click);
        g.ended = false;
        // Line n reads "line n", so a box's text names the line it shows.
        for (int n = 0; n < 260; ++n) ui().orvain->dialogs.system_messages.push_back("line " + std::to_string(n));
        // step() looks for an object under the pointer every time, so the pointer starts where it
        // cannot take the cursor away from the pad.
        ui().touch.position = kNowhere;
    }
    void open(bool save_mode) {
        ui().push_screen(Screen::OrvainUi{});
        ui().orvain->page = kOrvainSaveLoadPage;
        OrvainSave::open(ui(), game(), renderer(), save_mode);
    }
    // Opened and faded in to its selection, the cells and tabs where the drawing puts them.
    void open_to_selecting(bool save_mode) {
        // A failed ASSERT in here returns from this helper only; the calling test carries on with
        // its next line.
        open(save_mode);
        ASSERT_TRUE(step_until([&] { return s().state == State::Selecting; }));
        for (int32_t i = 0; i < 20; ++i)
            ui().orvain->objects.objects[size_t(kFirstCell + i)].pos = {101.33f * float(i % 5) + 74.667f,
                                                                        76.326f * float(i / 5) + 34.015f};
        for (int32_t t = 0; t < 6; ++t)
            ui().orvain->objects.objects[size_t(kFirstTab + t)].pos = {140 + 66.667f * float(t), 418.13f};
    }
    // The order matters: the pointer's focus and the dialogs are brought up to date before the
    // page reads them, and the buttons are cleared only after the page has run, so a press lasts
    // for exactly one step.
    OrvainSave::Update step() {
        Ui& u = ui();
        u.touch.begin_frame();
        u.orvain->objects.update_focus(u.touch);
        OrvainDialog::tick(u, game());
        OrvainPopup::tick(u);
        orvain_step_page_frame(u);
        const OrvainSave::Update r = OrvainSave::update(u, game(), renderer());
        orvain_clear_step_buttons(u.touch);
        // Keeps the last result that was not Nothing, so a test can still see it after further
        // steps. It is never reset, which is why the tests that read it start from a new fixture
        // for each case.
        if (r != OrvainSave::Nothing) last_result = r;
        return r;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    // The condition is tested before the first step, so one that already holds costs no step. It
    // is asked again for the return value, so it must have no side effects; running into the limit
    // returns false and fails the caller's ASSERT.
    bool step_until(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) step();
        return done();
    }
    // A plain press sends down and up before any step runs, so it works only because the press is
    // kept until the next step. A repeat sends just the down event, as from a key that is still
    // held.
    void press(uint32_t button, bool repeat = false) {
        f.pad(button, true, repeat);
        if (!repeat) f.pad(button, false);
    }
    // A press that one step takes.
    void press_step(uint32_t button, bool repeat = false) {
        press(button, repeat);
        step();
    }
    // Waits for the open dialog, answers it and waits until it has closed.
    void answer(bool accept) {
        // The dialog takes an answer once dialog_active is 2 and is gone at 0. The focus is set
        // directly, so the result does not depend on the default choice; tests that care about the
        // default check it before calling this.
        OrvainDialogState& d = ui().orvain->dialogs;
        ASSERT_TRUE(step_until([&] { return d.dialog_active == 2; }));
        d.dialog_focus = accept ? OrvainDialog::kAccept : OrvainDialog::kDecline;
        // No step follows here because the wait below runs it: dialog_active is still 2, so its
        // condition is false at first.
        press(kPadConfirm);
        ASSERT_TRUE(step_until([&] { return d.dialog_active == 0; }));
    }
    void at(int32_t page, int32_t row) {
        s().page = s().shown_page = s().tab_cursor = page;
        s().row = row, s().column = row % 5, s().grid_line = row / 5;
        // The pointer rests over no cell (a flip leaves the old cursor's cell pointed).
        ui().orvain->objects.pointed = -1;
    }
    // Converts layout units to window pixels, 3 across and 1080 / 448 = 2.41 down. The layout
    // point (216.67, 430) becomes about (650, 1036.6).
    void point(Point2 layout) { ui().on_pointer_moved(game(), layout[0] * 3.0f, layout[1] * 1080.0f / 448.0f); }
    std::string popup_text() { return ui().orvain->dialogs.popups[ui().orvain->dialogs.current_popup].text; }
    std::string dialog_text() { return ui().orvain->dialogs.slots[ui().orvain->dialogs.current_slot].text; }

    OrvainSave& s() { return ui().orvain->save; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    OrvainSave::Update last_result = OrvainSave::Nothing;
};

// Each case prepares the save data before the page opens, since the first open reads its place
// from there. The second half then checks that a later open ignores the save data.
TEST(OrvainSavePage, TheFirstOpenStartsAtTheNewestSaveAndLaterOpensWhereThePlayerLeft) {
    struct Case {
        const char* what;
        std::function<void(PageFixture&)> saves;
        int32_t page, row;
    };
    const auto fields = [](int16_t page, int16_t row) {
        // Captures by copy, because page and row are gone by the time the case runs this lambda.
        return [=](PageFixture& p) {
            // Writes the newest save's page and, two bytes later, its row straight into the image,
            // which allows values no real save would have.
            const uint64_t at = p.ui().save_data.image.layout().latest_slot_offset;
            p.ui().save_data.image.set_i16(at, page);
            p.ui().save_data.image.set_i16(at + 2, row);
        };
    };
    // A slot number is page * 20 + row, so slot 47 is page 2, row 7; it wins over slot 3 because
    // its put_slot value is higher, 200 against 100. The grid ends at page 5, row 19, hence 9 and
    // 30 become 5 and 19.
    const Case cases[] = {
        {"no save", [](PageFixture&) {}, 0, 0},
        {"the newest of two", [](PageFixture& p) { p.f.put_slot(3, 100), p.f.put_slot(47, 200); }, 2, 7},
        {"fields past the grid are clamped", fields(9, 30), 5, 19},
        {"negative fields are 0", fields(-2, -1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFixture p;
        c.saves(p);
        p.open_to_selecting(true);
        EXPECT_EQ(p.s().page, c.page);
        EXPECT_EQ(p.s().tab_cursor, c.page);
        EXPECT_EQ(p.s().row, c.row);
        EXPECT_EQ(p.s().column, c.row % 5);
        EXPECT_EQ(p.s().grid_line, c.row / 5);
        EXPECT_EQ(p.s().info_page, c.page);
        EXPECT_EQ(p.s().info_row, c.row);
        // One mark for each of the 6 * 20 slots. They stay 0 even in the case with used slots: a
        // mark stands for a write made through the page, not for a filled slot.
        EXPECT_EQ(p.s().shown_marks, std::vector<uint8_t>(120, 0));
        // Every object of the page is enabled; only the tab of the shown page is highlighted.
        for (int32_t t = 0; t < 6; ++t) {
            const OrvainUiObject& tab = p.ui().orvain->objects.objects[size_t(kFirstTab + t)];
            EXPECT_NE(tab.flags & kObjActive, 0u);
            EXPECT_EQ((tab.flags & kObjSelected) != 0, t == c.page) << t;
        }

        // Moved and left: the next open keeps the place, not the newest save.
        p.press_step(kPadRight);
        // A fresh press to the right changes the row in every case, as row 19 wraps to 0, so the
        // moved row can be told from the restored one.
        const int32_t moved = p.s().row;
        EXPECT_NE(moved, c.row);
        p.press_step(kPadCancel);
        ASSERT_TRUE(p.step_until([&] { return p.last_result == OrvainSave::Closed; }));
        for (int32_t t = 0; t < 6; ++t)
            EXPECT_EQ(p.ui().orvain->objects.objects[size_t(kFirstTab + t)].flags & (kObjActive | kObjSelected), 0u);
        // This save is newer than the others. If the second open went by the newest save again, it
        // would land on page 5, row 19.
        p.f.put_slot(119, 900);
        p.open_to_selecting(true);
        EXPECT_EQ(p.s().page, c.page);
        EXPECT_EQ(p.s().row, moved);
    }
}

// The repeat flag is what separates the cases. Inside the grid a held key moves like a pressed
// one, but at the first or last row or line it stops.
TEST(OrvainSavePage, TheCursorStopsOnAHeldKeyAndWrapsOrReachesTheTabsOnlyOnAPress) {
    struct Case {
        const char* what;
        int32_t from;
        uint32_t button;
        bool repeat;
        int32_t row;
        bool tabs;
        std::vector<uint64_t> sounds;
    };
    const Case cases[] = {
        {"right from row 19 held", 19, kPadRight, true, 19, false, {}},
        {"right from row 19 pressed", 19, kPadRight, false, 0, false, {2}},
        {"right from column 4 to the next line", 4, kPadRight, true, 5, false, {2}},
        {"left from row 0 held", 0, kPadLeft, true, 0, false, {}},
        {"left from row 0 pressed", 0, kPadLeft, false, 19, false, {2}},
        {"left from column 0 to the line above", 10, kPadLeft, true, 9, false, {2}},
        {"up from line 0 held", 2, kPadUp, true, 2, false, {}},
        {"up from line 0 pressed", 2, kPadUp, false, 2, true, {}},
        {"up held from line 2", 12, kPadUp, true, 7, false, {2}},
        {"down from line 3 held", 17, kPadDown, true, 17, false, {}},
        {"down from line 3 pressed", 17, kPadDown, false, 17, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFixture p;
        p.open_to_selecting(true);
        p.at(1, c.from);
        log::ScopedCapture capture;
        p.press_step(c.button, c.repeat);
        EXPECT_EQ(p.s().row, c.row);
        EXPECT_EQ(p.s().column, c.row % 5);
        EXPECT_EQ(p.s().grid_line, c.row / 5);
        EXPECT_EQ(p.s().tab_focus, c.tabs);
        EXPECT_EQ(p.s().state, State::Selecting);
        EXPECT_EQ(played(capture), c.sounds);
        // The info panel follows the cursor.
        EXPECT_EQ(p.s().info_row, c.row);
    }
}

// Covers the three ways to flip: shoulder buttons, a tab under the pointer and a tab reached with
// the pad. All of them must end in the same flip states.
TEST(OrvainSavePage, PageFlipsWrapAndRunTheirDirection) {
    struct Case {
        const char* what;
        int32_t from;
        std::function<void(PageFixture&)> input;
        int32_t page;
        float direction;
    };
    // For the shoulder buttons the direction follows the button and not the page numbers: R1 from
    // page 5 to 0 still runs with -1. On the tabs a higher page gives -1 and a lower one 1.
    const Case cases[] = {
        {"R1 on page 5", 5, [](PageFixture& p) { p.press_step(kPadR1); }, 0, -1},
        {"R1 on page 2", 2, [](PageFixture& p) { p.press_step(kPadR1); }, 3, -1},
        {"L1 on page 0", 0, [](PageFixture& p) { p.press_step(kPadL1); }, 5, 1},
        {"R2 on page 3", 3, [](PageFixture& p) { p.press_step(kPadR2); }, 2, 1},
        {"confirm on a lower tab", 4,
         [](PageFixture& p) {
             p.point({140 + 66.667f + 10, 430});  // over tab 1
             // This step lets the focus update find the tab under the pointer before the confirm
             // arrives.
             p.step();
             p.press_step(kPadConfirm);
         },
         1, 1},
        {"right on the tabs, then confirm", 2,
         [](PageFixture& p) {
             // at() left tab_cursor on the current page, 2, so one press to the right makes the
             // confirm choose page 3.
             p.s().tab_focus = true;
             p.press_step(kPadRight);
             p.press_step(kPadConfirm);
         },
         3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFixture p;
        p.open_to_selecting(true);
        p.at(c.from, 7);
        log::ScopedCapture capture;
        c.input(p);
        EXPECT_EQ(p.s().state, State::FlipOut);
        EXPECT_EQ(p.s().page, c.page);
        EXPECT_EQ(p.s().previous_page, c.from);
        EXPECT_EQ(p.s().flip_direction, c.direction);
        // Only the last sound is compared, because the tab cases press or point before the confirm
        // that starts the flip.
        EXPECT_EQ(played(capture).back(), 0u);
        // The highlight moves to the new tab as soon as the flip starts, while the cells on show
        // are still the old page's.
        EXPECT_NE(p.ui().orvain->objects.objects[size_t(kFirstTab + c.page)].flags & kObjSelected, 0u);
        // The cells leave, the new page's cells arrive, and the page selects again.
        EXPECT_EQ(p.s().shown_page, c.from);
        ASSERT_TRUE(p.step_until([&] { return p.s().state == State::FlipIn; }));
        EXPECT_EQ(p.s().shown_page, c.page);
        EXPECT_EQ(p.s().info_page, c.page);
        // The hover lock is held while the new cells arrive and must be released when selecting
        // resumes, or the pointer would stay locked out.
        EXPECT_EQ(p.ui().orvain->objects.hover_lock, 1);
        ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Selecting; }));
        EXPECT_EQ(p.s().content_alpha, 2.0f);
        EXPECT_EQ(p.ui().orvain->objects.hover_lock, 0);
    }
}

TEST(OrvainSavePage, SelectJumpsToTheNewestSavesPageAndThereDoesNothing) {
    for (const int32_t from : {0, 3}) {
        SCOPED_TRACE(from);
        PageFixture p;
        p.f.put_slot(65, 100);  // page 3, row 5
        p.open_to_selecting(true);
        // Opening already went to page 3, row 5, the newest save, so the cursor is moved away
        // first.
        p.at(from, 0);
        log::ScopedCapture capture;
        p.press_step(kPadSelect);
        EXPECT_EQ(p.s().page, 3);
        // Only the page jumps. The row stays at 0 and does not go to the saved row 5.
        EXPECT_EQ(p.s().row, 0);
        EXPECT_EQ(p.s().state, from == 3 ? State::Selecting : State::FlipOut);
        EXPECT_EQ(played(capture), from == 3 ? std::vector<uint64_t>{} : std::vector<uint64_t>{0});
        if (from != 3) {
            // Select runs with direction 1 although it goes from page 0 up to page 3, where R1 or
            // a tab would give -1.
            EXPECT_EQ(p.s().flip_direction, 1.0f);
        }
    }
}

TEST(OrvainSavePage, ACopyRefusesItsOwnSourceAndCancelReturnsToSelecting) {
    PageFixture p;
    p.f.put_slot(22, 100);  // page 1, row 2
    p.open_to_selecting(true);
    p.at(1, 2);
    log::ScopedCapture capture;
    p.press_step(kPadButton7);
    EXPECT_EQ(p.s().state, State::CopyTarget);
    EXPECT_EQ(p.s().copy_source_page, 1);
    EXPECT_EQ(p.s().copy_source_row, 2);
    // The cursor still rests on the source, so this confirm must be refused without a dialog and
    // leave the choice of a target open.
    p.press_step(kPadConfirm);
    EXPECT_EQ(p.s().state, State::CopyTarget);
    EXPECT_EQ(p.ui().orvain->dialogs.dialog_active, 0);
    p.press_step(kPadCancel);
    EXPECT_EQ(p.s().state, State::Selecting);
    // One sound for each press, in order: 0 for starting the copy, 6 for the refusal and 1 for the
    // cancel.
    EXPECT_EQ(played(capture), (std::vector<uint64_t>{0, 6, 1}));
    // Cancel in copy mode does not leave the page.
    EXPECT_EQ(p.last_result, OrvainSave::Nothing);
}

TEST(OrvainSavePage, ACopyOntoAnotherSlotCopiesTheRecordAndMarksTheTarget) {
    PageFixture p;
    p.f.put_slot(22, 100);
    p.open_to_selecting(true);
    p.at(1, 2);
    p.press_step(kPadButton7);
    p.press_step(kPadR1);  // to page 2 while choosing
    // Flips made while choosing a target have their own states, so the page returns to CopyTarget
    // and not to Selecting, and the chosen source is kept.
    EXPECT_EQ(p.s().state, State::CopyFlipOut);
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::CopyTarget; }));
    p.at(2, 9);
    p.press_step(kPadConfirm);
    EXPECT_EQ(p.s().state, State::ConfirmCopy);
    EXPECT_EQ(p.dialog_text(), "line 157");  // copy onto an empty slot, accept by default
    EXPECT_EQ(p.ui().orvain->dialogs.dialog_focus, OrvainDialog::kAccept);
    p.answer(true);
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Selecting; }));
    // The source is 1 * 20 + 2 = 22 and the target 2 * 20 + 9 = 49.
    const auto source = p.ui().save_data.image.slot_record(22), copy = p.ui().save_data.image.slot_record(49);
    ASSERT_TRUE(source && copy);
    // Giving both end iterators makes a difference in length fail as well.
    EXPECT_TRUE(std::equal(source->begin(), source->end(), copy->begin(), copy->end()));
    EXPECT_EQ(p.s().shown_marks[49], 1);
    EXPECT_EQ(p.ui().save_data.cooldown, 180u);
    // Reads the file back from disk, since the image in memory alone would not show that the copy
    // was written.
    const auto file = savedata::SaveImage::read_file(*savedata::save_file_path());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->slot_used(49));
}

TEST(OrvainSavePage, AnEmptySlotToLoadDeleteOrCopyShowsItsNoticeThenSelectsAgain) {
    struct Case {
        const char* what;
        bool save_mode;
        uint32_t button;
        State notice;
    };
    // Load needs the page opened with save_mode false, because in save mode the same confirm
    // button saves. All three cases share one message and one sound and differ in their state.
    const Case cases[] = {
        {"load", false, kPadConfirm, State::LoadEmptyNotice},
        {"delete", true, kPadButton6, State::DeleteEmptyNotice},
        {"copy source", true, kPadButton7, State::CopyEmptyNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFixture p;
        p.open_to_selecting(c.save_mode);
        p.at(0, 4);
        log::ScopedCapture capture;
        p.press_step(c.button);
        EXPECT_EQ(p.s().state, c.notice);
        EXPECT_EQ(p.popup_text(), "line 169");
        EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
        // Waits only for the notice to end, so the next check proves that the page goes straight
        // to Selecting with nothing in between.
        ASSERT_TRUE(p.step_until([&] { return p.s().state != c.notice; }));
        EXPECT_EQ(p.s().state, State::Selecting);
        EXPECT_FALSE(p.ui().save_data.image.slot_used(4));
    }
}

TEST(OrvainSavePage, ASaveHoldsItsPopupPlaysTheCompletionAndStartsTheCooldown) {
    PageFixture p;
    p.open_to_selecting(true);
    p.at(5, 19);
    // An unused slot gives an empty vector, so comparing before and after catches a slot that was
    // newly filled as well as one that was changed.
    const auto slot = [&](int64_t n) {
        const auto r = p.ui().save_data.image.slot_record(n);
        return r ? std::vector<uint8_t>(r->begin(), r->end()) : std::vector<uint8_t>{};
    };
    p.f.put_slot(120, 50);
    // Slots 120 and 122 lie past the grid's last slot, 119. One is filled and one is empty here,
    // and the save next to them must leave both alone.
    const std::vector<uint8_t> quick = slot(120), automatic = slot(122);
    p.press_step(kPadConfirm);
    ASSERT_EQ(p.s().state, State::ConfirmSave);
    EXPECT_EQ(p.dialog_text(), "line 154");  // save into an empty slot, accept by default
    EXPECT_EQ(p.ui().orvain->dialogs.dialog_focus, OrvainDialog::kAccept);
    p.answer(true);
    // Started after the dialog has closed, so the sounds of the confirm and the answer are not in
    // it.
    log::ScopedCapture capture;
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Saved; }));
    // The last cell of the last page: 5 * 20 + 19 = 119.
    EXPECT_EQ(p.s().target_slot, 119u);
    EXPECT_EQ(p.ui().save_data.cooldown, 180u);
    EXPECT_EQ(p.popup_text(), "line 159");
    EXPECT_TRUE(p.ui().orvain->dialogs.popup_hold);
    // The limit of 100 turns a notice that never ends into a failed check instead of an endless
    // loop. The sounds are read before each step, so the completion sound may come only in the
    // step that leaves Saved.
    int held = 0;
    while (p.s().state == State::Saved && held < 100) {
        EXPECT_TRUE(played(capture).empty());
        p.step();
        ++held;
    }
    // The pop-up came with the writing step and stays 30 more.
    EXPECT_GE(held, 30);
    EXPECT_EQ(p.s().state, State::Selecting);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{13});
    EXPECT_EQ(p.ui().orvain->dialogs.popup_active, 0);
    EXPECT_EQ(p.s().cancel_lock, 40);
    EXPECT_FALSE(page_warned(capture, "save to slot"));
    // Slot 119 is in the image and the file; the quick and automatic slots are as they were.
    EXPECT_TRUE(p.ui().save_data.image.slot_used(119));
    EXPECT_EQ(slot(120), quick);
    EXPECT_EQ(slot(122), automatic);
    const auto file = savedata::SaveImage::read_file(*savedata::save_file_path());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->slot_used(119));
    EXPECT_TRUE(file->slot_used(120));
    EXPECT_FALSE(file->slot_used(122));
    EXPECT_EQ(file->last_save_page_row().page, 5);
    EXPECT_EQ(file->last_save_page_row().row, 19);
}

TEST(OrvainSavePage, CancelIsIgnoredAfterAnActionExceptInTheStepItsLockRunsOut) {
    // The cancel is sent in step number wait. A lock of 40 runs out in step 40, and that same step
    // already accepts the cancel: 39 is ignored, while 40 and 41 close the page.
    for (const int wait : {1, 20, 39, 40, 41}) {
        SCOPED_TRACE(wait);
        PageFixture p;
        p.open_to_selecting(true);
        p.s().cancel_lock = 40;  // as a finished save leaves it
        p.steps(wait - 1);
        p.press_step(kPadCancel);
        EXPECT_EQ(p.s().state, wait >= 40 ? State::Closing : State::Selecting);
    }
}

TEST(OrvainSavePage, LoadingFromTheTitleHandsTheSlotBackAndLoadsNothing) {
    for (const bool from_title : {true, false}) {
        SCOPED_TRACE(from_title ? "from the title" : "from the menu");
        PageFixture p;
        p.f.put_slot(26, 100);
        p.open_to_selecting(false);
        // Set after opening, so both cases go through the same open and differ only in this flag.
        p.s().from_title = from_title;
        p.at(1, 6);
        // Moves the game away from the saved scene, so that a load is visible as a change of the
        // scene index.
        p.game().scene_index = 0;
        p.press_step(kPadConfirm);
        ASSERT_EQ(p.s().state, State::ConfirmLoad);
        EXPECT_EQ(p.dialog_text(), "line 155");
        EXPECT_EQ(p.ui().orvain->dialogs.dialog_focus, OrvainDialog::kAccept);
        p.answer(true);
        ASSERT_TRUE(p.step_until([&] { return p.last_result != OrvainSave::Nothing; }));
        EXPECT_EQ(p.last_result, OrvainSave::LoadChosen);
        // From the title the page leaves a request for slot 1 * 20 + 6 = 26 for its caller to act
        // on; from the menu the request stays unset and its slot 0. Both report LoadChosen, so the
        // result alone does not tell them apart.
        EXPECT_EQ(p.s().load_request, from_title);
        EXPECT_EQ(p.s().load_request_slot, from_title ? 26u : 0u);
        // The menu's page loads the slot (the control-flow scene); the title's loads nothing.
        EXPECT_EQ(uint64_t(p.game().scene_index), from_title ? uint64_t(0) : p.f.env.facts.control_flow_scene);
    }
}

TEST(OrvainSavePage, DeletingClearsTheSlotAndItsMark) {
    PageFixture p;
    p.f.put_slot(7, 100);
    p.open_to_selecting(true);
    // put_slot fills a slot without marking it, so the mark is set by hand to give the delete
    // something to clear.
    p.s().shown_marks[7] = 1;
    p.at(0, 7);
    p.press_step(kPadButton6);
    ASSERT_EQ(p.s().state, State::ConfirmDelete);
    EXPECT_EQ(p.dialog_text(), "line 158");
    // Deleting starts on decline, unlike saving, copying and loading in these tests, so confirming
    // twice by habit removes nothing.
    EXPECT_EQ(p.ui().orvain->dialogs.dialog_focus, OrvainDialog::kDecline);
    p.answer(true);
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Deleted; }));
    EXPECT_FALSE(p.ui().save_data.image.slot_used(7));
    EXPECT_EQ(p.s().shown_marks[7], 0);
    EXPECT_EQ(p.ui().save_data.cooldown, 180u);
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Selecting; }));
    const auto file = savedata::SaveImage::read_file(*savedata::save_file_path());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->slot_used(7));
    // While the cool-down runs, delete does nothing.
    p.f.put_slot(8, 100);
    // Slot 8 is filled so that the cool-down is the only reason for nothing to happen: an empty
    // slot would show a notice and a used one would otherwise ask for confirmation.
    p.at(0, 8);
    p.press_step(kPadButton6);
    EXPECT_EQ(p.s().state, State::Selecting);
}

TEST(OrvainSavePage, ARefusedWriteWarnsShowsTheFailureAndKeepsTheSlotInTheImage) {
    PageFixture p;
    p.open_to_selecting(true);
    p.at(0, 3);
    // A directory where the save file goes: the write fails, even for root.
    const auto path = savedata::save_file_path();
    ASSERT_TRUE(path);
    // Creates any missing parent directories as well, so the path itself is certain to exist as a
    // directory.
    std::filesystem::create_directories(*path);
    log::ScopedCapture capture;
    p.press_step(kPadConfirm);
    p.answer(true);
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::Failed; }));
    EXPECT_TRUE(page_warned(capture, "save to slot 3: "));
    EXPECT_EQ(p.popup_text(), "line 165");
    // The record goes into the image before the file is written, and a failed write does not take
    // it back.
    EXPECT_TRUE(p.ui().save_data.image.slot_used(3));
    // The failure comes in two parts: a pop-up that ends by itself, then a dialog that waits for
    // an answer and starts on decline.
    ASSERT_TRUE(p.step_until([&] { return p.s().state == State::FailedDialog; }));
    EXPECT_EQ(p.ui().orvain->dialogs.dialog_focus, OrvainDialog::kDecline);
    EXPECT_EQ(p.dialog_text(), "line 170");
    p.answer(false);
    EXPECT_EQ(p.s().state, State::Selecting);
    // Once the file can be written, the next write stores the kept slot.
    std::filesystem::remove(*path);
    // The directory has to be removed first, as it occupies the file's path. No new save is made
    // here, so slot 3 can reach the file only from the image.
    ASSERT_TRUE(persist_savedata(p.ui(), p.game()));
    const auto file = savedata::SaveImage::read_file(*path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->slot_used(3));
}

TEST(OrvainSavePage, TheTeaTimesSaveRowOpensThePageAndCancelGivesTheSelectionBack) {
    // Uses the plain UI fixture, because here the game and the whole UI must run through their own
    // update instead of PageFixture's hand-made steps.
    test::UiFixture f(2);
    game::Game& g = *f.env.game;
    ASSERT_NE(f.env.facts.teatime_scene, 0u);
    ASSERT_TRUE(g.enter_scene(f.env.facts.teatime_scene, std::nullopt));
    f.ui->screen = Screen::Game{};
    // The game ticks before the UI, so a request the game makes is seen by the UI within the same
    // frame.
    const auto frame = [&] {
        f.env.tick();
        f.ui->update(g, *f.env.renderer, kStep);
    };
    // The tea-time needs some frames before it takes input. The loop gives up after 120, and the
    // ASSERT after it then reports the failure.
    for (int i = 0; i < 120 && !(g.teatime && g.teatime->accepts_input()); ++i) frame();
    ASSERT_TRUE(g.teatime && g.teatime->accepts_input());
    g.teatime->cursor = 1;
    g.teatime_confirm();
    // One frame is enough for the UI to notice the confirmed row and put the page on the screen.
    frame();
    ASSERT_TRUE(f.ui->screen.is<Screen::OrvainUi>());
    EXPECT_EQ(f.ui->orvain->page, kOrvainSaveLoadPage);
    EXPECT_TRUE(f.ui->orvain->save.save_mode);
    for (int i = 0; i < 200 && f.ui->orvain->save.state != State::Selecting; ++i) frame();
    ASSERT_EQ(f.ui->orvain->save.state, State::Selecting);
    f.pad(kPadCancel, true);
    f.pad(kPadCancel, false);
    for (int i = 0; i < 200 && !f.ui->screen.is<Screen::Game>(); ++i) frame();
    EXPECT_TRUE(f.ui->screen.is<Screen::Game>());
    // Back in the game, the tea-time must take input again within five frames; otherwise the
    // player would be stuck on a selection that no longer answers.
    for (int i = 0; i < 5 && !g.teatime->accepts_input(); ++i) frame();
    EXPECT_TRUE(g.teatime->accepts_input());
}

}  // namespace
}  // namespace save_page_test
}  // namespace ostrel::ui
