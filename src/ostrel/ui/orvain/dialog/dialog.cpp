// The second title's yes/no dialogs: two slots, so that a new question fades in while
// the old box fades out; the answer is read by polling `dialog_active` and
// `dialog_focus`. Counts are the pages' update steps.
#include "ui/orvain/dialog/dialog.hpp"

#include <array>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog_box.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/core/draw_parts.hpp"

namespace ostrel::ui {
namespace {

constexpr uint8_t kDialogGroup = 15;
constexpr float kDialogFadeStep = 0.07f;
constexpr int32_t kCancelSteps = 1, kAcceptSteps = 15, kDialogPressSteps = 10;
constexpr float kTextTop = 428.60715f, kTextTopWithPreview = 370.75f;
constexpr float kButtonY = 229.92941f;
constexpr std::array<float, 2> kButtonX{330, 252};  // accept, decline

// System sounds of the dialog.
constexpr uint64_t kDialogSoundAccept = 0, kDialogSoundCancel = 1, kDialogSoundMove = 2, kDialogSoundOpen = 7;
// The touch record's short tap (released after 3..23 steps).
constexpr uint32_t kDialogShortTap = 2;
// A button's flag: the press that began the current touch moved the focus onto it, so
// that touch's tap must not also accept (a tap on the other button only moves the
// focus; the next tap accepts).
constexpr uint32_t kFocusFromPress = 0x10000;

// The message line of each dialog kind; 0: none.
constexpr std::array<uint16_t, 24> kKindLines{155, 154, 156, 175, 174, 176, 187, 170, 204, 205, 207, 208,
                                              209, 0,   210, 0,   0,   0,   0,   0,   0,   158, 157, 206};

// The button sheet: row 0 the accept button, row 1 the decline button; column 0 plain
// (and selected), 1 focused, 2 pressed.
constexpr int16_t kDialogCellW = 172, kDialogCellH = 64;
constexpr OrvainSprite button_cell(int16_t row, int16_t column) {
    const int16_t x = int16_t(column * kDialogCellW), y = int16_t(row * kDialogCellH);
    return {{0, 0},
            {x, y, int16_t(x + kDialogCellW), int16_t(y + kDialogCellH)},
            kOrvainDialogButtonsPart,
            kSpritePartScale,
            0,
            0xFFFFFFFF};
}
constexpr OrvainSprite kButtonCells[2][3] = {{button_cell(0, 0), button_cell(0, 1), button_cell(0, 2)},
                                             {button_cell(1, 0), button_cell(1, 1), button_cell(1, 2)}};
constexpr OrvainStateSprites button_sprites(int row) {
    const std::span<const OrvainSprite> plain(&kButtonCells[row][0], 1), focused(&kButtonCells[row][1], 1),
        pressed(&kButtonCells[row][2], 1);
    return {{plain, focused, plain, focused, pressed}};
}
const std::array<OrvainStateSprites, 2> kButtonSprites{button_sprites(0), button_sprites(1)};

// Whether the press of the current touch moved the focus onto the button; clears the mark.
bool take_press_mark(OrvainUiObject& button) {
    const bool marked = button.flags & kFocusFromPress;
    button.flags &= ~kFocusFromPress;
    return marked;
}

// Objects of the dialog's group become hit-testable (or stop being).
void set_buttons_active(OrvainObjList& list, bool active) {
    for (OrvainUiObject& o : list.objects)
        if (o.sprites && o.group == kDialogGroup) o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
}

OrvainDialogSlot& current_slot(OrvainDialogState& d) {
    OSTREL_CHECK(d.current_slot < 2, "dialog slot {}", d.current_slot);
    return d.slots[d.current_slot];
}

void accept(Ui& ui, game::Game& game, OrvainDialogSlot& slot) {
    OrvainDialogState& d = ui.orvain->dialogs;
    game::play_system_sound(game, kDialogSoundAccept);
    d.decision_countdown = kAcceptSteps;
    if (d.dialog_focus == 0 || d.dialog_focus == 1) {
        OrvainUiObject& button = ui.orvain->objects.objects[size_t(d.dialog_focus)];
        if (button.sprites && (button.flags & kObjActive) && !(button.flags & kObjSelected))
            button.press_steps = kDialogPressSteps;
    }
    slot.state = OrvainDialogSlot::Decided;
}

// Cancel, or a move of the focus by a direction or the wheel.
void cancel_or_move(Ui& ui, game::Game& game, OrvainDialogSlot& slot) {
    OrvainDialogState& d = ui.orvain->dialogs;
    const uint32_t pad = ui.touch.buttons_pressed;
    if (pad & kOrvainCancel) {
        // The skip button held through the cancel must not start skipping.
        ui.orvain->hold_skip_latch = true;
        game::play_system_sound(game, kDialogSoundCancel);
        d.dialog_focus = OrvainDialog::kDecline;
        d.decision_countdown = kCancelSteps;
        slot.state = OrvainDialogSlot::Decided;
    } else if ((pad & kOrvainDirections) || ui.touch.scroll_steps != 0) {
        game::play_system_sound(game, kDialogSoundMove);
        d.dialog_focus = d.dialog_focus == 0 ? 1 : 0;
        ui.orvain->objects.focus = d.dialog_focus;
    }
}

// One step of a shown dialog: the pointer on a button, the pad, the wheel.
void step_shown(Ui& ui, game::Game& game, OrvainDialogSlot& slot) {
    OrvainDialogState& d = ui.orvain->dialogs;
    d.dialog_active = 2;
    OrvainObjList& list = ui.orvain->objects;
    const int32_t pointed = list.pointed;
    const bool tap = ui.touch.gestures & kDialogShortTap;
    // A press that began in this step.
    const bool press_edge = ui.touch.phase != TouchState::kUp && ui.touch.first_step;
    const bool confirm = ui.touch.buttons_pressed & kOrvainConfirm;
    if (press_edge)
        for (size_t b = 0; b < 2; ++b) list.objects[b].flags &= ~kFocusFromPress;
    if ((pointed == 0 || pointed == 1) && (tap || press_edge)) {
        OrvainUiObject& button = list.objects[size_t(pointed)];
        if (pointed != d.dialog_focus) {
            // The first touch on the other button only moves the focus.
            game::play_system_sound(game, kDialogSoundMove);
            d.dialog_focus = pointed;
            list.focus = pointed;
            if (press_edge) button.flags |= kFocusFromPress;
            if (confirm) return accept(ui, game, slot);
        } else if (confirm || (tap && !take_press_mark(button))) {
            return accept(ui, game, slot);
        }
    } else {
        list.focus = d.dialog_focus;
        if (confirm) return accept(ui, game, slot);
    }
    cancel_or_move(ui, game, slot);
}

}  // namespace

void OrvainDialog::ensure_parts(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainDialogState& d = ui.orvain->dialogs;
    if (d.dialog_parts_registered) return;
    d.dialog_parts_registered = true;
    ui.orvain->registry.register_parts(game, renderer, dialog_part_refs());
    for (size_t i = 0; i < kButtonSprites.size(); ++i) {
        OrvainUiObject& o = ui.orvain->objects.objects[i];
        o = OrvainUiObject{};
        o.sprites = &kButtonSprites[i];
        o.hit_rect = {-5, -5, 62, 38};
        o.pos = {0, -200};  // off screen until first drawn
        o.scale = {1.0f / 3.0f, 0.41481f};
        o.flags = kObjCrossfade;
        o.fade_speed = 0.2f;
        o.group = kDialogGroup;
    }
}

void OrvainDialog::open(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t kind, int32_t default_focus,
                        bool preview) {
    OrvainDialogState& d = ui.orvain->dialogs;
    ensure_parts(ui, game, renderer);
    std::string text(orvain_message_line(ui, game, kind < kKindLines.size() ? kKindLines[kind] : 0));
    OrvainDialogSlot& old = current_slot(d);
    if (old.state >= OrvainDialogSlot::FadingIn && old.state <= OrvainDialogSlot::Decided)
        old.state = OrvainDialogSlot::FadingOut;
    d.dialog_active = 1;
    ui.orvain->objects.range_first = 0;
    ui.orvain->objects.range_last = 1;
    d.current_slot ^= 1;
    d.slots[d.current_slot] = {std::move(text), 0.0f, preview, OrvainDialogSlot::FadingIn};
    d.dialog_focus = default_focus;
    game::play_system_sound(game, kDialogSoundOpen);
    ui.orvain->objects.focus = default_focus;
    ui.orvain->objects.clear_tip();
}

void OrvainDialog::open_for_action(Ui& ui, game::Game& game, render::Renderer& renderer, const ConfirmAction& action) {
    struct Question {
        uint32_t kind;
        int32_t focus;
        bool preview;
    };
    // By action kind; kind 99: the action asks no question here.
    constexpr uint32_t kNone = 99;
    constexpr std::array<Question, ConfirmAction::kKinds> kQuestions{{
        {8, kAccept, false},    // return to the title
        {2, kDecline, false},   // save over a slot
        {0, kAccept, false},    // load a slot
        {kNone, 0, false},      // flowchart jump
        {11, kDecline, false},  // rewind
        {10, kDecline, false},  // skip ahead
        {9, kDecline, true},    // quick load, with the slot's picture
        {kNone, 0, false},      // replay an ending
        {kNone, 0, false},      // reset the configuration
        {23, kDecline, false},  // back to the backlog
        {12, kAccept, false},   // return to the title from a replay
        {21, kDecline, false},  // save over the newest slot
    }};
    if (action.kind >= kQuestions.size() || kQuestions[action.kind].kind == kNone) return;
    const Question& q = kQuestions[action.kind];
    open(ui, game, renderer, q.kind, q.focus, q.preview);
    ui.orvain->pending_action = action;
    ui.orvain->page = uint8_t(action.kind);
    ui.push_screen(Screen::OrvainUi{});
}

void OrvainDialog::tick(Ui& ui, game::Game& game) {
    OrvainDialogState& d = ui.orvain->dialogs;
    OSTREL_CHECK(d.current_slot < 2, "dialog slot {}", d.current_slot);
    for (OrvainDialogSlot& slot : d.slots) {
        switch (slot.state) {
        case OrvainDialogSlot::FadingIn:
            slot.alpha += kDialogFadeStep;
            if (slot.alpha >= 1) {
                slot.alpha = 1;
                slot.state = OrvainDialogSlot::Shown;
                set_buttons_active(ui.orvain->objects, true);
            }
            break;
        case OrvainDialogSlot::Shown:
            step_shown(ui, game, slot);
            break;
        case OrvainDialogSlot::Decided:
            if (--d.decision_countdown <= 0) {
                d.dialog_active = 0;
                ui.orvain->objects.range_first = -1;
                ui.orvain->objects.range_last = OrvainObjList::kObjects - 1;
                slot.state = OrvainDialogSlot::FadingOut;
                set_buttons_active(ui.orvain->objects, false);
            }
            break;
        case OrvainDialogSlot::FadingOut:
            slot.alpha -= kDialogFadeStep;
            if (slot.alpha <= 0) slot = OrvainDialogSlot{};
            break;
        default:
            break;
        }
    }
}

bool OrvainDialog::shown(const Ui& ui) {
    for (const OrvainDialogSlot& slot : ui.orvain->dialogs.slots)
        if (slot.state != OrvainDialogSlot::Empty) return true;
    return false;
}

void OrvainDialog::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainDialogState& d = ui.orvain->dialogs;
    OSTREL_CHECK(d.current_slot < 2, "dialog slot {}", d.current_slot);
    for (const uint32_t i : {d.current_slot, d.current_slot ^ 1}) {
        const OrvainDialogSlot& slot = d.slots[i];
        if (slot.state == OrvainDialogSlot::Empty) continue;
        // A declined box grows as it fades, an accepted one shrinks.
        const float f = 0.2f * (1 - slot.alpha);
        const bool grows = slot.state == OrvainDialogSlot::FadingIn || d.dialog_focus == kDecline;
        orvain_draw_dialog_box(ui, items, grows ? 1 + f : 1 - f, slot.alpha);
        if (slot.alpha == 1) {
            draw_dialog_message_text(ui, game, renderer, items, slot.text,
                                     slot.show_preview ? kTextTopWithPreview : kTextTop, 0);
            if (slot.show_preview) draw_quick_slot_preview(ui, game, renderer, items);
        }
        if (slot.state == OrvainDialogSlot::Shown || slot.state == OrvainDialogSlot::Decided) {
            for (size_t b = 0; b < kButtonX.size(); ++b) {
                OrvainUiObject& o = ui.orvain->objects.objects[b];
                o.pos = {kButtonX[b], kButtonY};
                o.alpha = 1;
            }
            OrvainDrawContext ctx;
            ctx.part_scale = {1, 1};
            orvain_objects_draw_matching(ui.orvain->objects, ctx, kDialogGroup, items, ui.orvain->registry);
        }
    }
}

}  // namespace ostrel::ui
