// The second title's dialogs and pop-ups: opening over each other, the answer by pad and
// pointer, the fades and what each fade shows, the pop-ups' time, input and hold.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"

namespace ostrel::ui {
namespace dialog_test {
namespace {

// Exercises the dialogs and pop-ups by stepping them as a page would and reading the draw list
// each step leaves behind. A dialog slot goes from fading in to shown, decided, fading out and
// empty, each fade taking 15 steps; a pop-up does the same without a decision. Opening over one
// that is up moves to another slot while the old one fades, so two boxes can be drawn at once. All
// of it shares the `dialogs` state and the object list, whose focus and pointer range a dialog
// takes over until it closes. The last test draws for real and compares pixels.
constexpr const char* kBox = "orvain_dialog_box";
constexpr const char* kButtons = "orvain_dialog_buttons";
// The buttons' centres on the canvas once drawn: accept (object 0), decline (object 1).
constexpr float kAcceptX = 1050, kDeclineX = 816, kButtonsY = 590;

// Counts draw items by their texture's label, passing over items without a loaded texture. Both
// buttons come from one sheet, so a shown dialog gives 2 for `kButtons`.
size_t labelled(const std::vector<render::DrawItem>& items, std::string_view label) {
    size_t n = 0;
    for (const auto& item : items)
        if (item.texture && item.texture->texture && item.texture->texture->desc.label == label) ++n;
    return n;
}

// The orvain sample on its second title's screen, stepped as its page loop steps it:
// touch, focus, dialogs, pop-ups, then the step's fresh presses are spent; and drawn
// after every step, as each frame draws.
struct DialogFixture {
    DialogFixture() {
        ui().screen = Screen::OrvainUi{};
        // As the pages that show pop-ups do when they open.
        OrvainDialog::ensure_parts(ui(), game(), renderer());
        // Line n reads "line n", so a box's text names the line it shows.
        for (int n = 0; n < 260; ++n) ui().orvain->dialogs.system_messages.push_back("line " + std::to_string(n));
    }
    void open(uint32_t kind, int32_t focus, bool preview = false) {
        OrvainDialog::open(ui(), game(), renderer(), kind, focus, preview);
    }
    // The order matters: the focus is updated before the dialog's tick, so a touch or key can move
    // it and be judged in the same step. The list in `last` is drawn after the ticks and shows the
    // state they leave.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ui().touch.begin_frame();
            ui().orvain->objects.update_focus(ui().touch);
            OrvainDialog::tick(ui(), game());
            OrvainPopup::tick(ui());
            // Presses are cleared here because the fixture does not go through `Ui::update`.
            // Otherwise one press would count again in every following step.
            ui().touch.buttons_pressed = ui().touch.buttons_pressed_or_repeated = 0;
            last = draw();
        }
    }
    // The pop-ups are appended after the dialog, so they come later in the list and lie over it.
    std::vector<render::DrawItem> draw() {
        std::vector<render::DrawItem> items;
        OrvainDialog::draw(ui(), game(), renderer(), items);
        OrvainPopup::draw(ui(), game(), renderer(), items);
        return items;
    }
    // Only records the press; the test has to call `step` for anything to act on it.
    void press(uint32_t button) {
        f.pad(button, true);
        f.pad(button, false);
    }
    // The pointer moves first, so the touch starts at the given canvas point.
    void touch_down(float x, float y) {
        ui().on_pointer_moved(game(), x, y);
        ui().on_touch_down(game(), renderer());
    }
    // A tap held for five steps: short and long at once.
    void tap(float x, float y) {
        touch_down(x, y);
        step(5);
        ui().on_touch_up(game(), renderer());
        step();
    }
    void with_font() {
        // Copies one font into a folder for each language and makes the assets look there first.
        // `ui_font_tried` is cleared so that the UI tries to load a font again even if it has
        // already tried once. Call this before the steps whose text is counted.
        game().assets->override_dir = fonts.path();
        const auto font = testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        for (const char* language : {"ja", "en", "zc", "zt"})
            testing::write_file(fonts.path() / language / "font.ttf", font);
        ui().ui_font_tried = false;
    }
    // Items of neither the box nor the buttons: the text.
    size_t other_items() const { return last.size() - labelled(last, kBox) - labelled(last, kButtons); }
    // Looks the slot up on every call, so after a second `open` it gives the new dialog. A test
    // that wants to follow the old one has to remember its index first, as the next test does.
    const OrvainDialogSlot& current() { return ui().orvain->dialogs.slots[ui().orvain->dialogs.current_slot]; }
    const OrvainPopupRecord& popup() { return ui().orvain->dialogs.popups[ui().orvain->dialogs.current_popup]; }

    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    testing::TempDir fonts{"orvain-dialog-fonts"};
    std::vector<render::DrawItem> last;
};

// ---------------------------------------------------------------- OrvainDialog

TEST(OrvainDialog, ASecondDialogFadesTheFirstOutAndTakesItsOwnFocus) {
    // Follows two dialogs at once: the first one's slot is remembered by index, the second is
    // reached through `current`.
    DialogFixture x;
    x.open(12, OrvainDialog::kAccept);
    x.step(15);
    ASSERT_EQ(x.current().state, OrvainDialogSlot::Shown);
    EXPECT_EQ(labelled(x.last, kButtons), 2u);
    const uint32_t first = x.ui().orvain->dialogs.current_slot;

    // Opening another dialog over a shown one is allowed and needs no answer to the first. The old
    // slot starts fading out in the call itself, before any step.
    x.open(1, OrvainDialog::kDecline);
    const OrvainDialogState& d = x.ui().orvain->dialogs;
    EXPECT_NE(d.current_slot, first);
    EXPECT_EQ(d.slots[first].state, OrvainDialogSlot::FadingOut);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::FadingIn);
    EXPECT_EQ(x.current().text, "line 154");
    // The dialog keeps its own focus beside the object list's. Opening sets both, so the first key
    // press starts from the right button.
    EXPECT_EQ(d.dialog_focus, OrvainDialog::kDecline);
    EXPECT_EQ(x.ui().orvain->objects.focus, OrvainDialog::kDecline);
    x.step();
    // Both boxes, no buttons while neither is shown.
    EXPECT_EQ(labelled(x.last, kBox), 2u);
    EXPECT_EQ(labelled(x.last, kButtons), 0u);
    // One step has already run, so these 14 complete the 15 of both fades: the old slot is
    // emptied, text included, in the same step that shows the new one.
    x.step(14);
    EXPECT_EQ(d.slots[first].state, OrvainDialogSlot::Empty);
    EXPECT_TRUE(d.slots[first].text.empty());
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Shown);
    EXPECT_EQ(labelled(x.last, kBox), 1u);
    EXPECT_EQ(labelled(x.last, kButtons), 2u);
    // The old question never answered: the new one waits.
    EXPECT_EQ(d.dialog_active, 1);
    // The slot counts as shown one step before `dialog_active` moves from 1 to 2, the value it
    // keeps while waiting for an answer.
    x.step();
    EXPECT_EQ(d.dialog_active, 2);
}

// The decision by pad, pointer and wheel: the answer and how many steps of state 3
// follow until the dialog closes.
TEST(OrvainDialog, TheAnswerAndTheStepsUntilItCloses) {
    struct Case {
        const char* what;
        int32_t focus;
        void (*input)(DialogFixture&);
        int32_t answer;
        int steps;  // from the deciding step until `dialog_active` is 0
        std::vector<uint64_t> sounds;
        bool latch;
    };
    // A confirm takes 15 further steps to close, on either button, while a cancel takes 1.
    // Confirming on the decline button gives the same answer, 1, as a cancel, but with sound 0 and
    // without setting the latch; only the cancel key sets it.
    const Case cases[] = {
        {"confirm accepts", OrvainDialog::kAccept, [](DialogFixture& x) { x.press(kPadConfirm); }, 0, 15, {0}, false},
        {"cancel declines", OrvainDialog::kAccept, [](DialogFixture& x) { x.press(kPadCancel); }, 1, 1, {1}, true},
        {"confirm on the decline button answers like cancel", OrvainDialog::kDecline,
         [](DialogFixture& x) { x.press(kPadConfirm); }, 1, 15, {0}, false},
        {"down moves the focus, then confirm", OrvainDialog::kAccept,
         [](DialogFixture& x) {
             x.press(kPadDown);
             x.step();
             x.press(kPadConfirm);
         },
         1, 15, {2, 0}, false},
        {"the wheel moves the focus, then confirm", OrvainDialog::kDecline,
         [](DialogFixture& x) {
             x.ui().touch.scroll_accum = 1;
             x.step();
             x.press(kPadConfirm);
         },
         0, 15, {2, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture x;
        x.open(12, c.focus);
        x.step(15);
        // Started once the dialog is up, so the list holds just the sounds of the input being
        // tested.
        log::ScopedCapture capture;
        c.input(x);
        // The step that decides. It is not counted below: the count starts with the dialog already
        // in the decided state.
        x.step();
        ASSERT_EQ(x.current().state, OrvainDialogSlot::Decided);
        int steps = 0;
        while (x.ui().orvain->dialogs.dialog_active != 0 && steps < 100) x.step(), ++steps;
        EXPECT_EQ(steps, c.steps);
        // The answer stays in `dialog_focus` after the dialog has closed, 0 for accept and 1 for
        // decline, and can be read once `dialog_active` is 0.
        EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, c.answer);
        EXPECT_EQ(x.current().state, OrvainDialogSlot::FadingOut);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        EXPECT_EQ(x.ui().orvain->hold_skip_latch, c.latch);
        // The pointer reaches every object again; the buttons take no more hits.
        EXPECT_EQ(x.ui().orvain->objects.range_first, -1);
        // -1 and 373 are the range without a dialog; while one is up it is narrowed to objects 0
        // and 1.
        EXPECT_EQ(x.ui().orvain->objects.range_last, 373);
        EXPECT_FALSE(x.ui().orvain->objects.objects[0].flags & kObjActive);
    }
}

TEST(OrvainDialog, ATouchOnTheOtherButtonOnlyMovesTheFocusASecondTapAccepts) {
    DialogFixture x;
    x.open(12, OrvainDialog::kAccept);
    x.step(15);
    log::ScopedCapture capture;
    // The focus is on accept, so a tap on decline just moves it there. It takes a second tap on
    // the button that now has the focus to decide.
    x.tap(kDeclineX, kButtonsY);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Shown);
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, OrvainDialog::kDecline);
    // The press itself moved the focus, before the release.
    EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{2});

    x.tap(kDeclineX, kButtonsY);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Decided);
    // The tap's own last step made the decision and started a press of 10 steps on the button. The
    // object's state shows it one step later, because the list is updated before the dialog's
    // tick.
    EXPECT_EQ(x.ui().orvain->objects.objects[1].press_steps, 10);
    x.step();
    EXPECT_EQ(x.ui().orvain->objects.objects[1].state, Pressed);
    // With the step before, these make up the 15 that an accepted button takes to close, the same
    // as for a confirm by pad.
    x.step(14);
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_active, 0);
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, OrvainDialog::kDecline);
    // The second tap adds sound 0 only; pressing a button that already has the focus plays no move
    // sound.
    EXPECT_EQ(game::test::played_system_sounds(capture), (std::vector<uint64_t>{2, 0}));
}

TEST(OrvainDialog, APressOnTheOtherButtonMovesTheFocusAndATouchOutsideNothing) {
    DialogFixture x;
    x.open(12, OrvainDialog::kDecline);
    x.step(15);
    // Held, not tapped: the focus has to follow as soon as the finger goes down.
    x.touch_down(kAcceptX, kButtonsY);
    x.step();
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, OrvainDialog::kAccept);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Shown);
    // The release ends the press that moved the focus, and it must not decide anything either.
    // That shows in the state check after the next tap.
    x.ui().on_touch_up(x.game(), x.renderer());
    x.step();

    // A tap away from the buttons: the list's focus is the dialog's again, nothing decided.
    x.tap(100, 100);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Shown);
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, OrvainDialog::kAccept);
    EXPECT_EQ(x.ui().orvain->objects.focus, OrvainDialog::kAccept);
}

TEST(OrvainDialog, InputDuringTheFadeInIsIgnoredAndNotKept) {
    DialogFixture x;
    x.open(12, OrvainDialog::kAccept);
    // The presses fall in steps 4 and 7 of the 15-step fade, so neither can count as an answer.
    // The 30 steps afterwards would show a press that had been kept, and the latch stays clear
    // because the cancel was ignored as well.
    x.step(3);
    x.press(kPadConfirm);
    x.step(3);
    x.press(kPadCancel);
    x.step(9);
    ASSERT_EQ(x.current().state, OrvainDialogSlot::Shown);
    x.step(30);
    EXPECT_EQ(x.current().state, OrvainDialogSlot::Shown);
    EXPECT_EQ(x.ui().orvain->dialogs.dialog_active, 2);
    EXPECT_FALSE(x.ui().orvain->hold_skip_latch);
}

TEST(OrvainDialog, EachConfirmationOpensItsQuestion) {
    struct Case {
        uint32_t action;
        const char* text;  // none: no question
        int32_t focus;
        bool preview;
    };
    const Case cases[] = {
        {0, "line 204", 0, false}, {1, "line 156", 1, false},  {2, "line 155", 0, false},  {3, nullptr, 0, false},
        {4, "line 208", 1, false}, {5, "line 207", 1, false},  {6, "line 205", 1, true},   {7, nullptr, 0, false},
        {8, nullptr, 0, false},    {9, "line 206", 1, false},  {10, "line 209", 0, false}, {11, "line 158", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        DialogFixture x;
        x.ui().screen = Screen::Game{};
        ConfirmAction action;
        action.kind = c.action;
        // A value of its own, so the comparison with `pending_action` shows that the whole action
        // was kept and not just its kind.
        action.value = 7;
        // Starts from the opposite button, so the expected focus can only come from the opening.
        x.ui().orvain->dialogs.dialog_focus = 1 - c.focus;
        OrvainDialog::open_for_action(x.ui(), x.game(), x.renderer(), action);
        if (!c.text) {
            EXPECT_FALSE(OrvainDialog::shown(x.ui()));
            EXPECT_TRUE(x.ui().screen.is<Screen::Game>());
            EXPECT_TRUE(x.ui().screen_stack.empty());
            EXPECT_EQ(x.ui().orvain->page, kOrvainNoPage);
            EXPECT_EQ(x.ui().orvain->dialogs.dialog_active, 0);
            continue;
        }
        EXPECT_EQ(x.current().text, c.text);
        EXPECT_EQ(x.current().show_preview, c.preview);
        EXPECT_EQ(x.ui().orvain->dialogs.dialog_focus, c.focus);
        EXPECT_EQ(x.ui().orvain->page, c.action);
        EXPECT_EQ(x.ui().orvain->pending_action, action);
        EXPECT_TRUE(x.ui().screen.is<Screen::OrvainUi>());
        // The screen the question was asked from is kept on the stack, where it can be found again
        // after the answer.
        ASSERT_EQ(x.ui().screen_stack.size(), 1u);
        EXPECT_TRUE(x.ui().screen_stack[0].is<Screen::Game>());
        // The pointer reaches the two buttons only.
        EXPECT_EQ(x.ui().orvain->objects.range_first, 0);
        EXPECT_EQ(x.ui().orvain->objects.range_last, 1);
    }
}

TEST(OrvainDialog, TheTextShowsOnlyAtFullOpacity) {
    DialogFixture x;
    x.with_font();
    x.open(12, OrvainDialog::kAccept);
    // The alpha stays below 1 for 14 steps and reaches it in the 15th. Until then only the box is
    // drawn, although the slot has had its text since the opening.
    for (int step = 1; step <= 14; ++step) {
        x.step();
        EXPECT_EQ(x.other_items(), 0u) << "step " << step;
        EXPECT_EQ(labelled(x.last, kBox), 1u);
    }
    x.step();
    ASSERT_EQ(x.current().alpha, 1.0f);
    EXPECT_GT(x.other_items(), 0u);
    x.press(kPadConfirm);
    // One step decides and 15 more close the dialog. The slot is then fading out, but its alpha
    // has not yet been lowered, so the text is still there for this one step.
    x.step(16);
    ASSERT_EQ(x.current().state, OrvainDialogSlot::FadingOut);
    EXPECT_GT(x.other_items(), 0u) << "still at full opacity until the fade-out's first step";
    x.step();
    EXPECT_LT(x.current().alpha, 1.0f);
    EXPECT_EQ(x.other_items(), 0u);
}

TEST(OrvainDialog, TheBoxGrowsInThenShrinksWhenAcceptedAndGrowsWhenDeclined) {
    for (const auto& [button, grows] : {std::pair{kPadConfirm, false}, std::pair{kPadCancel, true}}) {
        DialogFixture x;
        x.open(12, OrvainDialog::kAccept);
        // Measures the box in the latest draw list, from its left to its right corner, and gives 0
        // when no box was drawn.
        auto box_width = [&] {
            for (const auto& item : x.last)
                if (item.texture && item.texture->texture->desc.label == kBox)
                    return item.corners[1][0] - item.corners[0][0];
            return 0.0f;
        };
        x.step();
        const float first = box_width();
        // Completes the 15 steps of the fade-in, after which the box has its full size. The first
        // step's width was about 1350, so it shrinks into place from a larger size.
        x.step(14);
        const float shown = box_width();
        // 960 texels at full size; (1 + 0.2 x 0.93) squared of that after one step.
        EXPECT_NEAR(shown, 960, 0.01);
        EXPECT_NEAR(first, 960 * 1.186f * 1.186f, 0.5);
        x.press(button);
        // Both counts end on the first step in which the fade-out shows: 1 + 1 + 1 = 3 after a
        // cancel, 1 + 15 + 1 = 17 after a confirm, being the decision, the closing and one step of
        // fading.
        x.step(grows ? 3 : 17);
        EXPECT_EQ(x.current().state, OrvainDialogSlot::FadingOut);
        if (grows)
            EXPECT_GT(box_width(), shown);
        else
            EXPECT_LT(box_width(), shown);
    }
}

TEST(OrvainDialog, ABadSlotIndexIsAnInternalFailure) {
    DialogFixture x;
    // An index past the last slot must raise an error in both the tick and the drawing, before any
    // slot is read with it.
    x.ui().orvain->dialogs.current_slot = 2;
    EXPECT_THROW(OrvainDialog::tick(x.ui(), x.game()), InternalError);
    EXPECT_THROW(x.draw(), InternalError);
    // Back to a valid slot, so that the errors below can only come from the pop-up's index.
    x.ui().orvain->dialogs.current_slot = 0;
    x.ui().orvain->dialogs.current_popup = 5;
    EXPECT_THROW(OrvainPopup::tick(x.ui()), InternalError);
    EXPECT_THROW(OrvainPopup::show(x.ui(), x.game(), 159, 480), InternalError);
}

// ---------------------------------------------------------------- pop-ups

TEST(OrvainDialog, PopUpsCloseByTimeOrInput) {
    struct Case {
        const char* what;
        int32_t steps;
        void (*input)(DialogFixture&);  // after the fade-in; none: wait
        int closes_after;               // steps of state 2; 0: not within 600
    };
    // A confirm or cancel closes a pop-up in the next step, timed or not. A touch counts only when
    // it was held longer than 5 steps: 6 close it, 5 do not. Directions do nothing.
    const Case cases[] = {
        {"timed", 480, nullptr, 480},
        {"timed, confirm", 480, [](DialogFixture& x) { x.press(kPadConfirm); }, 1},
        {"untimed", OrvainPopupRecord::kUntimed, nullptr, 0},
        {"untimed, cancel", 200000, [](DialogFixture& x) { x.press(kPadCancel); }, 1},
        {"untimed, a tap of 6 steps", OrvainPopupRecord::kUntimed,
         [](DialogFixture& x) {
             x.touch_down(300, 300);
             x.step(6);
             x.ui().on_touch_up(x.game(), x.renderer());
         },
         1},
        {"untimed, a tap of 5 steps is no input", OrvainPopupRecord::kUntimed,
         [](DialogFixture& x) { x.tap(300, 300); }, 0},
        {"untimed, a direction is no input", OrvainPopupRecord::kUntimed,
         [](DialogFixture& x) { x.press(kPadDown); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture x;
        OrvainPopup::show(x.ui(), x.game(), 163, c.steps);
        EXPECT_EQ(x.popup().text, "line 163");
        x.step(15);
        ASSERT_EQ(x.popup().state, OrvainPopupRecord::Shown);
        // Most inputs leave their last event unstepped, so the first turn of the loop below acts
        // on it and gives a count of 1.
        if (c.input) c.input(x);
        int steps = 0;
        while (x.popup().state == OrvainPopupRecord::Shown && steps < 600) x.step(), ++steps;
        // The loop stops at 600, beyond the longest time of 480, so a count of 600 means that the
        // pop-up was not closed at all.
        EXPECT_EQ(steps, c.closes_after ? c.closes_after : 600);
        if (!c.closes_after) {
            EXPECT_EQ(x.ui().orvain->dialogs.popup_active, 2);
            continue;
        }
        EXPECT_EQ(x.popup().state, OrvainPopupRecord::FadingOut);
        // `popup_active` and the pointer range are released when the fade-out begins, not when it
        // ends; the box is still on screen for up to 15 steps more.
        EXPECT_EQ(x.ui().orvain->dialogs.popup_active, 0);
        EXPECT_EQ(x.ui().orvain->objects.range_first, -1);
        EXPECT_EQ(x.ui().orvain->objects.range_last, 373);
        x.step(15);
        EXPECT_FALSE(OrvainPopup::shown(x.ui()));
    }
}

TEST(OrvainDialog, PopUpIdsWithoutALineShowAnEmptyBox) {
    DialogFixture x;
    // The fixture has 260 lines, so each of these ids does have a text at its number. The empty
    // box therefore comes from how the id is treated, as 169 right after them shows its line.
    for (const uint32_t id : {170u, 176u, 187u, 188u, 158u, 192u}) {
        OrvainPopup::show(x.ui(), x.game(), id, 480);
        EXPECT_EQ(x.popup().text, "") << id;
    }
    OrvainPopup::show(x.ui(), x.game(), 169, 480);
    EXPECT_EQ(x.popup().text, "line 169");
}

TEST(OrvainDialog, TheHoldFreezesAPopUpUntilReleased) {
    DialogFixture x;
    OrvainPopup::show(x.ui(), x.game(), 159, 20);
    x.ui().orvain->dialogs.popup_hold = true;
    // 15 steps of fade-in and 40 more, twice the pop-up's time of 20. Neither the elapsed time nor
    // the confirm closes it while the hold is set.
    x.step(15 + 40);
    x.press(kPadConfirm);
    x.step();
    EXPECT_EQ(x.popup().state, OrvainPopupRecord::Shown);
    EXPECT_LE(x.popup().steps_left, 0);
    // Released after its time ran out: it closes on the next step.
    x.ui().orvain->dialogs.popup_hold = false;
    x.step();
    EXPECT_EQ(x.popup().state, OrvainPopupRecord::FadingOut);
}

TEST(OrvainDialog, APopUpOverAnotherClearsTheHoldAndDismissFadesBoth) {
    DialogFixture x;
    OrvainPopup::show(x.ui(), x.game(), 159, OrvainPopupRecord::kUntimed);
    x.step(15);
    x.ui().orvain->dialogs.popup_hold = true;
    const uint32_t first = x.ui().orvain->dialogs.current_popup;
    // The hold belongs to the pop-up that was up. Showing another clears it, since otherwise the
    // new one would be frozen from the start.
    OrvainPopup::show(x.ui(), x.game(), 160, OrvainPopupRecord::kUntimed);
    EXPECT_FALSE(x.ui().orvain->dialogs.popup_hold);
    EXPECT_EQ(x.ui().orvain->dialogs.popups[first].state, OrvainPopupRecord::FadingOut);
    x.step();
    EXPECT_EQ(labelled(x.last, kBox), 2u);

    x.ui().orvain->dialogs.popup_hold = true;
    // The second pop-up has had one step of fade-in here, so a dismissal must work before it is
    // fully shown. It clears the hold too, and 15 steps later both boxes are gone.
    OrvainPopup::dismiss(x.ui());
    EXPECT_FALSE(x.ui().orvain->dialogs.popup_hold);
    EXPECT_EQ(x.popup().state, OrvainPopupRecord::FadingOut);
    x.step(15);
    EXPECT_FALSE(OrvainPopup::shown(x.ui()));

    // With nothing up a dismissal changes nothing.
    OrvainPopup::dismiss(x.ui());
    EXPECT_FALSE(OrvainPopup::shown(x.ui()));
}

TEST(OrvainDialog, NoPointerFocusAndNoTipWhileAPopUpIsUp) {
    DialogFixture x;
    // An item with a help line under the pointer.
    static const OrvainStateSprites area{};
    // The canvas point (300, 300) is (100, 124.4) in layout units. The object covers 50 to 150
    // both ways, its rectangle being relative to its position, so the pointer is over it. Non-null
    // sprites and the active flag make it an object that can take the focus.
    OrvainUiObject& item = x.ui().orvain->objects.objects[100];
    item.sprites = &area;
    item.hit_rect = {0, 0, 100, 100};
    item.pos = {50, 50};
    item.flags = kObjActive;
    item.tip = 12;
    OrvainPopup::show(x.ui(), x.game(), 159, 30);
    x.ui().on_pointer_moved(x.game(), 300, 300);
    for (int step = 0; step < 40; ++step) {
        // Shifting by one pixel every other step makes the pointer really move, which would give
        // the object the focus if no pop-up were up.
        x.ui().on_pointer_moved(x.game(), 300 + float(step % 2), 300);
        x.step();
        ASSERT_EQ(x.popup().state == OrvainPopupRecord::Shown || x.popup().state == OrvainPopupRecord::FadingIn, true);
        EXPECT_NE(x.ui().orvain->objects.focus, 100);
        EXPECT_EQ(x.ui().orvain->objects.tip_index, -1);
        EXPECT_EQ(x.ui().orvain->objects.tip_message, 0);
    }
    // 40 + 5 steps are the 15 of the fade-in plus the pop-up's time of 30, so the fade-out begins
    // in the last of them.
    x.step(5);  // the time runs out
    ASSERT_EQ(x.popup().state, OrvainPopupRecord::FadingOut);
    // The pointer has to move once more to take the focus. It gets it while the pop-up is still
    // fading out, and the object's help line comes back with it.
    x.ui().on_pointer_moved(x.game(), 303, 300);
    x.step();
    EXPECT_EQ(x.ui().orvain->objects.focus, 100);
    EXPECT_EQ(x.ui().orvain->objects.tip_message, 12);
}

TEST(OrvainDialog, AnEmptyCurrentPopUpDrawsNothingEvenOverAnOlderOneFadingOut) {
    DialogFixture x;
    x.with_font();
    OrvainPopup::show(x.ui(), x.game(), 159, OrvainPopupRecord::kUntimed);
    x.step(15);
    EXPECT_EQ(labelled(x.last, kBox), 1u);
    EXPECT_GT(x.other_items(), 0u) << "the text at full opacity";
    const uint32_t older = x.ui().orvain->dialogs.current_popup;
    OrvainPopup::show(x.ui(), x.game(), 160, OrvainPopupRecord::kUntimed);
    // One step of fade-in only, so after the dismissal a single step of fade-out empties the newer
    // pop-up. The older one has then done 2 of its 15 steps and would still be visible, yet
    // nothing is drawn.
    x.step();
    OrvainPopup::dismiss(x.ui());
    x.step();
    ASSERT_EQ(x.popup().state, OrvainPopupRecord::Empty);
    ASSERT_EQ(x.ui().orvain->dialogs.popups[older].state, OrvainPopupRecord::FadingOut);
    EXPECT_TRUE(x.last.empty());
}


// ---------------------------------------------------------------- OrvainDialogPixels

// The shown dialog over the black frame on llvmpipe: the box and the two buttons of the
// orvain sample's dialog set, each cell one colour.
TEST(OrvainDialogPixels, TheShownDialogDrawsItsBoxAndBothButtons) {
    // The canvas has the same size as the layout's target, 1920 x 1080, so the expected picture
    // can be given in whole pixels apart from the buttons' top edge.
    constexpr uint32_t kW = 1920, kH = 1080;
    game::test::PixelGame g(kW, kH, 1.0f, 2);
    REQUIRE_GLES(g);
    testing::ScopedSaveFolder saves;
    std::unique_ptr<Ui> ui = Ui::create(*g.game, *g.renderer);
    ui->screen = Screen::OrvainUi{};
    OrvainDialog::open(*ui, *g.game, *g.renderer, 12, OrvainDialog::kAccept, false);
    // Faded in, and the buttons' cross-fades settled.
    for (int step = 0; step < 25; ++step) {
        // The same order as in the fixture's step, without the pop-ups. No input is given, so
        // accept keeps the focus.
        ui->touch.begin_frame();
        ui->orvain->objects.update_focus(ui->touch);
        OrvainDialog::tick(*ui, *g.game);
    }
    // The dialog's items are added through the callback, over the frame composed for the game, and
    // the finished canvas is then read back from its texture.
    game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
        OrvainDialog::draw(*ui, game, r, items);
    });
    const auto got = testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);

    // The part sets' pictures are sampled as altered on upload.
    auto texel = [](const char* part, uint32_t x, uint32_t y) {
        return testing::CanvasModel::altered(testing::sample_part_texel(2, "ja", part, x, y));
    };
    const render::Color white{1, 1, 1, 1};
    // The expected canvas starts opaque black, like the game's frame here, and the parts are
    // blended onto it in the order the dialog draws them, box first.
    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    // 960 x 400 texels at their own size, centred, from y 139.79259 x 1080 / 448 = 337.
    want.draw(480, 337, 1440, 737, texel(kBox, 0, 0), white, render::BlendMode::Alpha);
    // The buttons' top lies at 229.92941 x 1080 / 448 = 554.296: rows 554..617 hold
    // them. Decline (row 1 of the sheet, plain) at x 756, its first row filtered with
    // the sheet's row above; accept (row 0, focused) at x 990.
    const float top = 229.92941f * (1080.0f / 448.0f);
    // The centre of pixel row 554 lies about 0.21 below the buttons' top edge, less than half a
    // texel. Filtering therefore takes about 0.5 - 0.21 = 0.29 from the texel row above and the
    // rest from the button's first row.
    const float below = 0.5f - (554.5f - top);  // the share of the texel row above
    // The sheet's cells are 64 rows high, so row 64 is the first of the decline button and row 63
    // the last of the cell above it.
    const auto plain = texel(kButtons, 0, 64), above = texel(kButtons, 0, 63);
    testing::Rgba mixed{};
    for (int c = 0; c < 4; ++c) mixed[c] = below * above[c] + (1 - below) * plain[c];
    want.draw(756, 554, 928, 555, mixed, white, render::BlendMode::Alpha);
    want.draw(756, 555, 928, 618, plain, white, render::BlendMode::Alpha);
    // The focused look is the sheet's second column, from x 172. This cell starts at the sheet's
    // top edge with no other row above it, so its first pixel row needs no mixing.
    want.draw(990, 554, 1162, 618, texel(kButtons, 172, 0), white, render::BlendMode::Alpha);
    // Allows a difference of 1 for rounding. The text returned is empty when the pictures agree
    // and otherwise becomes the failure message.
    const std::string diff = testing::compare_images("orvain_dialog_shown", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace dialog_test
}  // namespace ostrel::ui
