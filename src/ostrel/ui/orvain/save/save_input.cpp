// The save and load page's input while it selects a slot or a copy's destination:
// leaving, the page tabs, the grid cursor, page flips and the actions on a slot.
#include <cstdint>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/save/save_page.hpp"

namespace ostrel::ui {
namespace {

using SaveInputState = OrvainSaveState;

// Pad bits besides the directions, confirm and cancel: select, R2, L1, R1, button 6
// (delete), button 7 (copy).
constexpr uint32_t kSaveInputPadSelect = 0x1, kSaveInputPadR2 = 0x200, kSaveInputPadL1 = 0x400, kSaveInputPadR1 = 0x800, kPadDelete = 0x1000,
                   kPadCopy = 0x8000;
// Tap flags: a short tap, and a tap of 6..198 steps, released this step. Swipes: leftwards
// (next page), rightwards (previous page).
constexpr uint32_t kSaveInputShortTap = 0x2, kSaveInputLongTap = 0x2000, kSaveInputSwipeLeft = 0x1, kSaveInputSwipeRight = 0x2;
constexpr int32_t kPages = int32_t(OrvainSave::kPages), kLastRow = int32_t(OrvainSave::kRows) - 1;
constexpr int32_t kSaveInputColumns = 5, kLastLine = 3;

// One step's input.
struct Input {
    uint32_t held;   // pressed or auto-repeated
    uint32_t fresh;  // newly pressed
    uint32_t taps;
    uint32_t swipe;
    int32_t pointed;
    bool next_page() const { return (fresh & kSaveInputPadR1) || (swipe & kSaveInputSwipeLeft); }
    bool previous_page() const { return (fresh & (kSaveInputPadL1 | kSaveInputPadR2)) || (swipe & kSaveInputSwipeRight); }
};

bool save_input_slot_used(const Ui& ui, uint64_t slot) { return ui.save_data.image.slot_used(int64_t(slot)); }

void move_row(Ui& ui, game::Game& game, int32_t row) {
    orvain_save_set_row(ui.orvain->save, row);
    game::play_system_sound(game, kOrvainSaveSoundMove);
}

// Flips to page `to` through `flip`.
void flip_to(Ui& ui, game::Game& game, int32_t to, SaveInputState flip, float direction) {
    OrvainSave& s = ui.orvain->save;
    s.previous_page = s.page;
    orvain_save_move_highlight(ui, s.page, to);
    s.page = to;
    // The tab cursor follows, so that the tab row opens on the page shown.
    s.tab_cursor = to;
    s.state = flip;
    s.flip_direction = direction;
    game::play_system_sound(game, kOrvainSaveSoundFlip);
}

// Confirm (or a long tap on the tab under the cursor) flips to the tab cursor's page.
bool change_to_tab(Ui& ui, game::Game& game, const Input& in, bool tapped_cursor_tab, SaveInputState flip) {
    OrvainSave& s = ui.orvain->save;
    if (s.page == s.tab_cursor) return false;
    if (!(in.fresh & kOrvainConfirm) && !((in.taps & kSaveInputLongTap) && tapped_cursor_tab)) return false;
    flip_to(ui, game, s.tab_cursor, flip, s.tab_cursor > s.page ? -1.0f : 1.0f);
    return true;
}

void tab_navigation(Ui& ui, game::Game& game, const Input& in, SaveInputState flip) {
    OrvainSave& s = ui.orvain->save;
    ui.orvain->objects.focus = kOrvainSaveFirstTab + s.tab_cursor;
    const auto move_tab = [&](int32_t to) {
        s.tab_cursor = to;
        game::play_system_sound(game, kOrvainSaveSoundMove);
    };
    if (in.fresh & kOrvainUp) {
        s.tab_focus = false;
        move_row(ui, game, s.column + kLastLine * kSaveInputColumns);
    } else if (in.fresh & kOrvainDown) {
        s.tab_focus = false;
        move_row(ui, game, s.column);
    } else if (in.held & kOrvainRight) {
        // A held key stops at the ends; a fresh press wraps.
        if (s.tab_cursor < kPages - 1)
            move_tab(s.tab_cursor + 1);
        else if (in.fresh & kOrvainRight)
            move_tab(0);
    } else if (in.held & kOrvainLeft) {
        if (s.tab_cursor > 0)
            move_tab(s.tab_cursor - 1);
        else if (in.fresh & kOrvainLeft)
            move_tab(kPages - 1);
    } else if (in.next_page()) {
        s.previous_page = s.page;
        s.tab_cursor = s.page == kPages - 1 ? 0 : s.page + 1;
        OrvainSave::update_highlight(ui, game, flip);
    } else if (in.previous_page()) {
        s.previous_page = s.page;
        s.tab_cursor = s.page == 0 ? kPages - 1 : s.page - 1;
        OrvainSave::update_highlight(ui, game, flip);
    }
}

// Confirm or a tap on the cursor's cell; true when it was taken.
bool save_input_activate(Ui& ui, game::Game& game, render::Renderer& renderer, bool copy_mode) {
    OrvainSave& s = ui.orvain->save;
    const uint64_t n = uint64_t(s.page) * OrvainSave::kRows + uint64_t(s.row);
    const bool used = save_input_slot_used(ui, n);
    if (copy_mode) {
        if (s.page >= kPages || (s.page == s.copy_source_page && s.row == s.copy_source_row)) {
            game::play_system_sound(game, kOrvainSaveSoundRefused);
            return true;
        }
        s.target_slot = uint32_t(n);
        s.state = SaveInputState::ConfirmCopy;
        OrvainDialog::open(ui, game, renderer, used ? kOrvainOverwriteDialog : kOrvainCopyDialog,
                           used ? OrvainDialog::kDecline : OrvainDialog::kAccept, false);
        return true;
    }
    // Saving and loading wait out the cool-down of the last write; meanwhile the press moves nothing.
    if (ui.save_data.cooldown != 0) return false;
    s.target_slot = uint32_t(n);
    if (s.save_mode) {
        if (!game::can_save_now(game)) return true;
        s.state = SaveInputState::ConfirmSave;
        OrvainDialog::open(ui, game, renderer, used ? kOrvainOverwriteDialog : kOrvainSaveDialog,
                           used ? OrvainDialog::kDecline : OrvainDialog::kAccept, false);
    } else if (used) {
        s.state = SaveInputState::ConfirmLoad;
        OrvainDialog::open(ui, game, renderer, kOrvainLoadDialog, OrvainDialog::kAccept, false);
    } else {
        s.state = SaveInputState::LoadEmptyNotice;
        OrvainPopup::show(ui, game, kOrvainEmptySlotPopup, kOrvainSaveNoticeSteps);
        game::play_system_sound(game, kOrvainSaveSoundCancel);
    }
    return true;
}

void empty_notice(Ui& ui, game::Game& game, SaveInputState state) {
    ui.orvain->save.state = state;
    OrvainPopup::show(ui, game, kOrvainEmptySlotPopup, kOrvainSaveNoticeSteps);
    game::play_system_sound(game, kOrvainSaveSoundCancel);
}

void grid_navigation(Ui& ui, game::Game& game, render::Renderer& renderer, const Input& in, bool copy_mode) {
    OrvainSave& s = ui.orvain->save;
    ui.orvain->objects.focus = kOrvainSaveFirstCell + s.row;
    const bool tap_on_cursor = (in.taps & kSaveInputShortTap) && in.pointed == kOrvainSaveFirstCell + s.row;
    if (((in.fresh & kOrvainConfirm) || tap_on_cursor) && save_input_activate(ui, game, renderer, copy_mode)) return;

    const SaveInputState flip = copy_mode ? SaveInputState::CopyFlipOut : SaveInputState::FlipOut;
    const uint64_t n = uint64_t(s.page) * OrvainSave::kRows + uint64_t(s.row);
    if (in.held & kOrvainUp) {
        // A held key stops at the edges; a fresh press wraps or reaches the tabs.
        if (s.grid_line > 0)
            move_row(ui, game, s.row - kSaveInputColumns);
        else if (in.fresh & kOrvainUp)
            s.tab_focus = true;
    } else if (in.held & kOrvainDown) {
        if (s.grid_line < kLastLine)
            move_row(ui, game, s.row + kSaveInputColumns);
        else if (in.fresh & kOrvainDown)
            s.tab_focus = true;
    } else if (in.held & kOrvainRight) {
        if (s.row < kLastRow)
            move_row(ui, game, s.row + 1);
        else if (in.fresh & kOrvainRight)
            move_row(ui, game, 0);
    } else if (in.held & kOrvainLeft) {
        if (s.row > 0)
            move_row(ui, game, s.row - 1);
        else if (in.fresh & kOrvainLeft)
            move_row(ui, game, kLastRow);
    } else if (in.next_page()) {
        flip_to(ui, game, s.page == kPages - 1 ? 0 : s.page + 1, flip, -1.0f);
    } else if (in.previous_page()) {
        flip_to(ui, game, s.page == 0 ? kPages - 1 : s.page - 1, flip, 1.0f);
    } else if (copy_mode) {
        return;
    } else if (in.fresh & kSaveInputPadSelect) {
        // To the newest save's page; its row is not taken.
        const int32_t newest = ui.save_data.image.last_save_page_row().page;
        s.previous_page = s.page;
        if (newest != s.page) flip_to(ui, game, newest, SaveInputState::FlipOut, 1.0f);
    } else if (in.fresh & kPadCopy) {
        s.target_slot = uint32_t(n);
        if (!save_input_slot_used(ui, n)) return empty_notice(ui, game, SaveInputState::CopyEmptyNotice);
        s.copy_source_page = s.page;
        s.copy_source_row = s.row;
        s.state = SaveInputState::CopyTarget;
        game::play_system_sound(game, kOrvainSaveSoundFlip);
    } else if ((in.fresh & kPadDelete) && ui.save_data.cooldown == 0) {
        s.target_slot = uint32_t(n);
        if (!save_input_slot_used(ui, n)) return empty_notice(ui, game, SaveInputState::DeleteEmptyNotice);
        s.state = SaveInputState::ConfirmDelete;
        OrvainDialog::open(ui, game, renderer, kOrvainDeleteDialog, OrvainDialog::kDecline, false);
    }
}

// Cancel or the back corner; true when the step ends here.
bool leaving(Ui& ui, game::Game& game, const Input& in, bool copy_mode) {
    OrvainSave& s = ui.orvain->save;
    const bool cancel = in.fresh & kOrvainCancel;
    if (copy_mode) {
        if (!cancel) return false;
        s.state = SaveInputState::Selecting;
        game::play_system_sound(game, kOrvainSaveSoundCancel);
        return true;
    }
    // Right after an action, cancel counts only in the step in which its lock runs out.
    bool counts = true;
    if (s.cancel_lock > 0) counts = --s.cancel_lock == 0;
    if (!((cancel && counts) || ui.orvain->back_tapped)) return false;
    ui.orvain->hold_skip_latch = true;
    s.result = OrvainSave::Closed;
    orvain_save_leave(ui);
    game::play_system_sound(game, kOrvainSaveSoundCancel);
    return true;
}

void select(Ui& ui, game::Game& game, render::Renderer& renderer, const Input& in, bool copy_mode) {
    OrvainSave& s = ui.orvain->save;
    if (leaving(ui, game, in, copy_mode)) return;
    const SaveInputState flip = copy_mode ? SaveInputState::CopyFlipOut : SaveInputState::FlipOut;
    const int32_t tab = in.pointed - kOrvainSaveFirstTab;
    const int32_t cell = in.pointed - kOrvainSaveFirstCell;
    if (tab >= 0 && tab < kPages) {
        s.tab_focus = true;
        if (s.tab_cursor != tab) {
            s.tab_cursor = tab;
            game::play_system_sound(game, kOrvainSaveSoundMove);
        }
        if (!change_to_tab(ui, game, in, tab == s.tab_cursor, flip)) tab_navigation(ui, game, in, flip);
        return;
    }
    // While the focus is on the tabs, a pointer over a cell (or nowhere) leaves it there
    // and confirm acts on the tab cursor; a tap on a cell never flips.
    if (s.tab_focus) {
        if (!change_to_tab(ui, game, in, false, flip)) tab_navigation(ui, game, in, flip);
        return;
    }
    if (cell >= 0 && cell <= kLastRow && s.row != cell) move_row(ui, game, cell);
    grid_navigation(ui, game, renderer, in, copy_mode);
}

}  // namespace

void OrvainSave::act_on_slot(Ui& ui, game::Game& game, render::Renderer& renderer, bool copy_mode) {
    const TouchState& t = ui.touch;
    const Input in{t.buttons_pressed_or_repeated, t.buttons_pressed, t.gestures, t.swipe, ui.orvain->objects.pointed};
    select(ui, game, renderer, in, copy_mode);
    // The info panel follows the cursor.
    OrvainSave& s = ui.orvain->save;
    if (s.row != s.reported_row) {
        s.reported_row = s.row;
        s.info_page = s.page;
        s.info_row = s.row;
    }
}

void OrvainSave::update_highlight(Ui& ui, game::Game& game, OrvainSaveState next_state) {
    OrvainSave& s = ui.orvain->save;
    orvain_save_move_highlight(ui, s.page, s.tab_cursor);
    s.state = next_state;
    s.flip_direction = s.page < s.tab_cursor ? -1.0f : 1.0f;
    game::play_system_sound(game, kOrvainSaveSoundFlip);
    s.page = s.tab_cursor;
}

}  // namespace ostrel::ui
