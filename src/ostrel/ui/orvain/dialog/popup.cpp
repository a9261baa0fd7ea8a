// The second title's pop-ups: two records, so that a new pop-up fades in while the old
// one fades out. A pop-up takes the pointer from every UI object while it is up.
#include "ui/core/draw_parts.hpp"
#include "ui/orvain/dialog/popup.hpp"

#include "base/error.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog_box.hpp"

namespace ostrel::ui {
namespace {

constexpr float kPopupFadeStep = 0.07f;
constexpr float kPopupTextTop = 459.94016f, kTextGap = 4;
// The touch record's long tap (released after 6..198 steps).
constexpr uint32_t kPopupLongTap = 0x2000;
// Ids 159..191 name their own message line, but for these, which show an empty box.
constexpr uint32_t kFirstId = 159, kLastId = 191;

uint32_t popup_line(uint32_t id) {
    if (id < kFirstId || id > kLastId || (id >= 170 && id <= 176) || id == 187 || id == 188) return 0;
    return id;
}

void open_pointer_range(OrvainObjList& list) {
    list.range_first = -1;
    list.range_last = OrvainObjList::kObjects - 1;
}

uint32_t checked_current(const OrvainDialogState& d) {
    OSTREL_CHECK(d.current_popup < 2, "pop-up record {}", d.current_popup);
    return d.current_popup;
}

}  // namespace

void OrvainPopup::show(Ui& ui, game::Game& game, uint32_t id, int32_t steps) {
    OrvainDialogState& d = ui.orvain->dialogs;
    std::string text(orvain_message_line(ui, game, popup_line(id)));
    OrvainPopupRecord& old = d.popups[checked_current(d)];
    if (old.state == OrvainPopupRecord::FadingIn || old.state == OrvainPopupRecord::Shown) {
        old.state = OrvainPopupRecord::FadingOut;
        d.popup_hold = false;
    }
    d.popup_active = 1;
    ui.orvain->objects.range_first = ui.orvain->objects.range_last = -1;
    d.current_popup ^= 1;
    d.popups[d.current_popup] = {std::move(text), 0.0f, steps, OrvainPopupRecord::FadingIn};
    ui.orvain->objects.clear_tip();
}

void OrvainPopup::tick(Ui& ui) {
    OrvainDialogState& d = ui.orvain->dialogs;
    checked_current(d);
    for (OrvainPopupRecord& p : d.popups) {
        switch (p.state) {
        case OrvainPopupRecord::FadingIn:
            p.alpha += kPopupFadeStep;
            if (p.alpha >= 1) p.alpha = 1, p.state = OrvainPopupRecord::Shown;
            break;
        case OrvainPopupRecord::Shown: {
            d.popup_active = 2;
            const bool timed = p.steps_left < OrvainPopupRecord::kUntimed;
            if (timed) --p.steps_left;
            const bool input = (ui.touch.gestures & kPopupLongTap) ||
                               (ui.touch.buttons_pressed & (kOrvainConfirm | kOrvainCancel));
            if (!d.popup_hold && ((timed && p.steps_left <= 0) || input)) {
                d.popup_hold = false;
                d.popup_active = 0;
                p.state = OrvainPopupRecord::FadingOut;
                open_pointer_range(ui.orvain->objects);
            }
            ui.orvain->objects.clear_tip();
            break;
        }
        case OrvainPopupRecord::FadingOut:
            p.alpha -= kPopupFadeStep;
            if (p.alpha <= 0) p = OrvainPopupRecord{};
            break;
        default:
            break;
        }
    }
}

void OrvainPopup::dismiss(Ui& ui) {
    OrvainDialogState& d = ui.orvain->dialogs;
    const uint32_t current = checked_current(d);
    // An empty record stays empty.
    if (d.popups[current].state != OrvainPopupRecord::Empty) d.popups[current].state = OrvainPopupRecord::FadingOut;
    OrvainPopupRecord& other = d.popups[current ^ 1];
    if (other.state == OrvainPopupRecord::FadingIn || other.state == OrvainPopupRecord::Shown)
        other.state = OrvainPopupRecord::FadingOut;
    open_pointer_range(ui.orvain->objects);
    d.popup_hold = false;
    d.popup_active = 0;
}

bool OrvainPopup::shown(const Ui& ui) {
    for (const OrvainPopupRecord& p : ui.orvain->dialogs.popups)
        if (p.state != OrvainPopupRecord::Empty) return true;
    return false;
}

void OrvainPopup::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainDialogState& d = ui.orvain->dialogs;
    const uint32_t current = checked_current(d);
    // An older record still fading out shows only under a current one.
    if (d.popups[current].state == OrvainPopupRecord::Empty) return;
    for (const uint32_t i : {current, current ^ 1}) {
        const OrvainPopupRecord& p = d.popups[i];
        if (p.state == OrvainPopupRecord::Empty) continue;
        // The box grows from 0.8 as it fades in and shrinks as it fades out.
        orvain_draw_dialog_box(ui, items, 1 - 0.2f * (1 - p.alpha), p.alpha);
        if (p.alpha == 1) draw_dialog_message_text(ui, game, renderer, items, p.text, kPopupTextTop, kTextGap);
    }
}

}  // namespace ostrel::ui
