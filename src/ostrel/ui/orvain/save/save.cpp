// The second title's save and load page: opening, the per-step preamble, the states
// around its dialogs and pop-ups, and the writes. Counts are the page loop's steps. The
// selection's input is in save_input.cpp.
#include "ui/core/saving.hpp"
#include "ui/orvain/save/save.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/save/save_page.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kSaveLog = "ostrel::ui::orvain::save";

using State = OrvainSaveState;

// The fade takes 42 steps, since 41 times 0.024 is 0.984 and the next step is capped at 1. A page
// flip takes 24 steps out and 24 in, because content_alpha runs over a range of 2 and 24 times
// 0.085 is 2.04.
constexpr float kSaveFadeStep = 0.024f, kFlipStep = 0.085f;
constexpr int32_t kSaveDragDeadZone = 4, kDragReturn = 60;
// The window parts that the info panel's message needs; part 76 tells whether the set
// is registered already.
constexpr uint32_t kSaveDispProbePart = 76;
constexpr Point2 kSaveLayoutCentre{320, 224};

// The slot cells take only pointer hits; the tabs show a cell of the tab sheet per look.
const OrvainStateSprites kSaveNoSprites{};
constexpr std::array<int16_t, 4> kSaveCellHit{-3, -2, 86, 62}, kSaveTabHit{-6, 0, 28, 27};
constexpr float kSaveObjectFadeSpeed = 0.2f;
// Canvas pixels to layout units, 640 / 1920 and 448 / 1080: a tab cell of 78 by 72 pixels covers
// about 26 by 29.9 units.
constexpr std::array<float, 2> kTabScale{1.0f / 3.0f, 0.41481f};
// Objects 28..36 take the tab scale at every open (34..36 only when another page set them up).
constexpr int32_t kScaledObjectsEnd = 37;

constexpr uint32_t kSaveTabSheet = 412;
constexpr int16_t kTabColumn = 128, kSaveTabW = 78, kSaveTabH = 72;
constexpr int16_t kTabNormalRow = 0, kTabFocusedRow = 192, kTabSelectedRow = 96;

// The source holds edges, not a size: tab 3 in the focused row gives {384, 192, 462, 264}.
constexpr OrvainSprite tab_cell(int16_t tab, int16_t y) {
    const int16_t x = int16_t(kTabColumn * tab);
    return {{0, 0}, {x, y, int16_t(x + kSaveTabW), int16_t(y + kSaveTabH)}, kSaveTabSheet, kSpritePartScale, 0, 0xFFFFFFFF};
}
// Per tab: normal, focused, selected (the focused looks of a selected tab are the focused one).
using TabCells = std::array<OrvainSprite, 3>;
constexpr TabCells tab_cells(int16_t t) {
    return {tab_cell(t, kTabNormalRow), tab_cell(t, kTabFocusedRow), tab_cell(t, kTabSelectedRow)};
}
constexpr std::array<TabCells, OrvainSave::kPages> kTabCells{tab_cells(0), tab_cells(1), tab_cells(2),
                                                             tab_cells(3), tab_cells(4), tab_cells(5)};
// The spans point into `c`, so the argument has to outlive the result. kTabCells does, being a
// namespace constant; a temporary would leave the spans dangling.
OrvainStateSprites tab_sprites(const TabCells& c) {
    // States 0..4: normal, focused, selected, selected and focused, pressed.
    return {{std::span(&c[0], 1), std::span(&c[1], 1), std::span(&c[2], 1), std::span(&c[1], 1),
             std::span(&c[2], 1)}};
}
const std::array<OrvainStateSprites, OrvainSave::kPages> kTabSprites{
    tab_sprites(kTabCells[0]), tab_sprites(kTabCells[1]), tab_sprites(kTabCells[2]),
    tab_sprites(kTabCells[3]), tab_sprites(kTabCells[4]), tab_sprites(kTabCells[5])};

// Overwrites whole objects, so flags left by an earlier user are gone. Nothing is active yet:
// step_fading_in adds kObjActive when the fade ends. The sprites pointer must be non-null even for
// the cells, which have no picture, because set_group_flags skips objects without one.
void save_set_up_objects(Ui& ui) {
    for (int32_t r = 0; r < int32_t(OrvainSave::kRows); ++r) {
        OrvainUiObject o{};
        o.sprites = &kSaveNoSprites;
        o.hit_rect = kSaveCellHit;
        o.scale = {1, 1};
        o.alpha = 1;
        o.fade_speed = kSaveObjectFadeSpeed;
        o.group = kOrvainSaveGroup;
        save_object(ui, kOrvainSaveFirstCell + r) = o;
    }
    for (int32_t t = 0; t < int32_t(OrvainSave::kPages); ++t) {
        OrvainUiObject o{};
        o.sprites = &kTabSprites[size_t(t)];
        o.hit_rect = kSaveTabHit;
        o.flags = kObjCrossfade;
        o.alpha = 0;
        o.fade_speed = kSaveObjectFadeSpeed;
        o.group = kOrvainSaveGroup;
        save_object(ui, kOrvainSaveFirstTab + t) = o;
    }
}

// Clears before it sets, so a bit given in both masks ends up set.
void set_group_flags(Ui& ui, uint32_t set, uint32_t clear) {
    for (OrvainUiObject& o : ui.orvain->objects.objects)
        if (o.sprites && o.group == kOrvainSaveGroup) o.flags = (o.flags & ~clear) | set;
}

// The info panel reads info_page and info_row, not page and row, so it stays on the former slot
// until a caller publishes the new one.
void publish_info(OrvainSave& s) {
    s.info_page = s.page;
    s.info_row = s.row;
}

// A count toward 0 by `by`.
int32_t toward_zero(int32_t v, int32_t by) { return v > by ? v - by : v < -by ? v + by : 0; }

void step_drag(Ui& ui) {
    OrvainSave& s = ui.orvain->save;
    const TouchState& touch = ui.touch;
    // A release this step leaves the phase up as well.
    if (touch.phase == TouchState::kUp) {
        // With the touch up, the offset runs back by 60 a step: 130, 70, 10, 0.
        s.drag_x = toward_zero(s.drag_x, kDragReturn);
        s.drag_y = toward_zero(s.drag_y, kDragReturn);
        return;
    }
    const int32_t dx = trunc_sat<int32_t>(touch.position[0] - touch.start[0]);
    const int32_t dy = trunc_sat<int32_t>(touch.position[1] - touch.start[1]);
    // The longer axis wins and the other is zeroed, so a drag moves along one axis; a tie counts
    // as vertical. The 64-bit widening keeps std::abs defined for the lowest int32_t, whose
    // magnitude does not fit in 32 bits.
    const bool vertical = std::abs(int64_t(dy)) >= std::abs(int64_t(dx));
    // The dead zone is taken off the distance, not just tested, so the offset starts from 0
    // without a jump: 10 gives 6, and -3 gives 0.
    s.drag_x = vertical ? 0 : toward_zero(dx, kSaveDragDeadZone);
    s.drag_y = vertical ? toward_zero(dy, kSaveDragDeadZone) : 0;
}

// A finished save, delete or copy: its pop-up closes and the page selects again.
void step_completion(Ui& ui, game::Game& game, bool lock_running) {
    // The write was finished in an earlier step; this waits for the input lock to run out, which
    // keeps the held pop-up on screen for that long. The state stays as it is meanwhile, so update
    // comes back here on the next step.
    OrvainSave& s = ui.orvain->save;
    if (lock_running) return;
    OrvainPopup::dismiss(ui);
    game::play_system_sound(game, kOrvainSaveSoundDone);
    game::clear_image_cache(game, true, s.target_slot);
    refresh_save_slot_list(ui, game);
    publish_info(s);
    s.cancel_lock = kOrvainSaveCancelLock;
    s.state = State::Selecting;
}

// The notice replaces the action's pop-up, and the Failed state opens its dialog when this notice
// has gone.
void show_failure(Ui& ui, game::Game& game) {
    OrvainPopup::dismiss(ui);
    OrvainPopup::show(ui, game, kOrvainSaveFailedPopup, kOrvainSaveNoticeSteps);
    ui.orvain->save.state = State::Failed;
}

// Runs once per save: the state becomes Saved or Failed before it returns. The write happens
// within this step, and popup_hold keeps the pop-up until step_completion or show_failure
// dismisses it.
void step_saving(Ui& ui, game::Game& game) {
    OrvainSave& s = ui.orvain->save;
    OrvainPopup::show(ui, game, kOrvainSavingPopup, kOrvainSaveActionSteps);
    ui.orvain->dialogs.popup_hold = true;
    s.input_lock = kOrvainSaveInputLock;
    // Without a snapshot the && skips the write, and the save is reported as failed with the image
    // untouched.
    const auto snapshot = game::saveable_snapshot(game);
    const bool written = snapshot && orvain_save_write_slot(ui, game, s.target_slot, *snapshot);
    ui.save_data.cooldown = kOrvainSaveCooldown;
    if (written)
        s.state = State::Saved;
    else
        show_failure(ui, game);
}

// An error from clear_slot is logged and the rest goes on, so the outcome shown to the player is
// that of the file write in persist.
void step_deleting(Ui& ui, game::Game& game) {
    OrvainSave& s = ui.orvain->save;
    OrvainPopup::show(ui, game, kOrvainDeletingPopup, kOrvainSaveActionSteps);
    ui.orvain->dialogs.popup_hold = true;
    // Only manual slots reach here; the image refuses anything else before writing.
    if (auto cleared = ui.save_data.image.clear_slot(int64_t(s.target_slot)); !cleared)
        LOG_WARN(kSaveLog, "delete slot {}: {:#}", s.target_slot, cleared.error());
    ui.save_data.image.update_latest_slot();
    OrvainSave::persist(ui, game, State::Deleting);
    ui.save_data.cooldown = kOrvainSaveCooldown;
    s.input_lock = kOrvainSaveInputLock;
    // With the mark back at 0 the drawing uses the plain empty cell rather than the one for a slot
    // whose preview has been shown.
    if (s.target_slot < s.shown_marks.size()) s.shown_marks[s.target_slot] = 0;
    game::clear_image_cache(game, true, s.target_slot);
}

void step_copying(Ui& ui, game::Game& game) {
    OrvainSave& s = ui.orvain->save;
    OrvainPopup::show(ui, game, kOrvainCopyingPopup, kOrvainSaveActionSteps);
    ui.orvain->dialogs.popup_hold = true;
    // Slots run page by page, 20 to a page: page 2, row 5 is slot 45.
    const int64_t source = int64_t(s.copy_source_page) * OrvainSave::kRows + s.copy_source_row;
    // A source that vanished meanwhile copies nothing; the file is written all the same.
    if (const auto record = ui.save_data.image.slot_record(source)) {
        // The record is a view of the image that write_slot is about to change, so the bytes are
        // copied out first.
        const std::vector<uint8_t> copy(record->begin(), record->end());
        if (auto written = ui.save_data.image.write_slot(int64_t(s.target_slot), copy); !written)
            LOG_WARN(kSaveLog, "copy slot {} to {}: {:#}", source, s.target_slot, written.error());
        ui.save_data.image.update_latest_slot();
    }
    OrvainSave::persist(ui, game, State::Copying);
    ui.save_data.cooldown = kOrvainSaveCooldown;
    s.input_lock = kOrvainSaveInputLock;
    if (s.target_slot < s.shown_marks.size()) s.shown_marks[s.target_slot] = 1;
    game::clear_image_cache(game, true, s.target_slot);
}

// Sets the result before leaving, because update hands out s.result when the closing fade ends. In
// the game the slot is loaded here, while the page is still up, and a failed load closes the page
// with Closed.
void step_loading(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainSave& s = ui.orvain->save;
    game::play_system_sound(game, kOrvainSaveSoundDone);
    OrvainPopup::dismiss(ui);
    if (s.from_title) {
        // The title screen loads the slot itself once the page has closed.
        s.load_request = true;
        s.load_request_slot = s.target_slot;
        s.result = OrvainSave::LoadChosen;
    } else {
        s.result = load_from_slot(ui, game, renderer, s.target_slot) ? OrvainSave::LoadChosen : OrvainSave::Closed;
    }
    orvain_save_leave(ui);
}

// Fades the page in; true once it is selecting.
void step_fading_in(Ui& ui, game::Game& game) {
    OrvainSave& s = ui.orvain->save;
    // The cap makes fade exactly 1 at the end, so content_alpha reaches exactly 2 and the test
    // below passes.
    if (s.fade < 1) s.fade = std::min(1.0f, s.fade + kSaveFadeStep);
    s.content_alpha = 2 * s.fade;
    if (s.content_alpha < 2) return;
    s.state = State::Selecting;
    s.content_alpha = 2;
    // Until now the page's objects were not active. The tab of the current page is selected here
    // too; -1 as the former tab means there is none to clear.
    set_group_flags(ui, kObjActive, 0);
    orvain_save_move_highlight(ui, -1, s.page);
    publish_info(s);
    refresh_save_slot_list(ui, game);
}

// True in the step in which the close fade ends.
bool save_step_closing(Ui& ui) {
    OrvainSave& s = ui.orvain->save;
    if (s.fade > 0) s.fade = std::max(0.0f, s.fade - kSaveFadeStep);
    s.content_alpha = 2 * s.fade;
    if (s.content_alpha > 0) return false;
    // Leaves the state at Opening, so the first update after the next open starts the fade-in;
    // open itself sets neither state nor fade.
    s.state = State::Opening;
    s.content_alpha = 0;
    ui.touch.position = kSaveLayoutCentre;
    ui.pointing.layout = kSaveLayoutCentre;
    set_group_flags(ui, 0, kObjActive | kObjSelected);
    return true;
}

// First half of a flip. The cells keep showing the old page until content_alpha reaches 0, where
// they are not drawn, and shown_page changes at that point. hover_lock stays set through both
// halves and step_arrive releases it.
void step_flip(OrvainSave& s, OrvainObjList& objects, State next) {
    objects.hover_lock = 1;
    s.content_alpha -= kFlipStep;
    if (s.content_alpha > 0) return;
    s.state = next;
    s.content_alpha = 0;
    s.shown_page = s.page;
    publish_info(s);
}

// Second half of a flip, back up to 2. The overshoot to 2.04 is cut off so that the next flip
// starts from the same value.
void step_arrive(OrvainSave& s, OrvainObjList& objects, State next) {
    s.content_alpha += kFlipStep;
    if (s.content_alpha < 2) return;
    s.content_alpha = 2;
    objects.hover_lock = 0;
    s.state = next;
}

// After a dialog: the answer once it has closed, else none.
std::optional<bool> answer(const Ui& ui) {
    // The closed dialog leaves its last focus behind, and that is the answer: kAccept is yes, any
    // other focus is no. An empty optional means still open, so callers must test it before
    // reading the value.
    const OrvainDialogState& d = ui.orvain->dialogs;
    if (d.dialog_active != 0) return std::nullopt;
    return d.dialog_focus == OrvainDialog::kAccept;
}

}  // namespace

// The index is not checked; callers must stay within the object table.
OrvainUiObject& save_object(Ui& ui, int32_t index) { return ui.orvain->objects.objects[size_t(index)]; }

// Callers set s.result first where it matters, as update returns it once the fade has run down.
void orvain_save_leave(Ui& ui) {
    ui.orvain->save.state = State::Closing;
    ui.orvain->ui_fade_up = false;
}

// A tab outside the pages is ignored, which lets -1 stand for none. Clearing comes before setting,
// so equal `from` and `to` leave the tab selected.
void orvain_save_move_highlight(Ui& ui, int32_t from, int32_t to) {
    const auto mark = [&](int32_t tab, bool on) {
        if (tab < 0 || tab >= int32_t(OrvainSave::kPages)) return;
        OrvainUiObject& o = save_object(ui, kOrvainSaveFirstTab + tab);
        if (o.sprites) o.flags = on ? o.flags | kObjSelected : o.flags & ~kObjSelected;
    };
    mark(from, false);
    mark(to, true);
}

bool orvain_save_write_slot(Ui& ui, game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot) {
    const auto write = [&]() -> Result<void> {
        // The page writes manual slots only, never the quick or automatic ones.
        if (slot >= OrvainSave::kManualSlots) return fail("slot {} is not a manual slot", slot);
        // An error returns here, before the records and the file are touched. The file goes last
        // because it has to contain both the slot and the records.
        TRY(write_save_slot(ui, game, slot, snapshot));
        game::store_records(game, ui.save_data.image);
        return ui.save_data.image.write_file();
    };
    if (auto written = write(); !written) {
        LOG_WARN(kSaveLog, "save to slot {}: {:#}", slot, written.error());
        return false;
    }
    return true;
}

void OrvainSave::persist(Ui& ui, game::Game& game, OrvainSaveState action_state) {
    game::store_records(game, ui.save_data.image);
    if (auto written = ui.save_data.image.write_file(); written) {
        // The finished state must directly follow its action in OrvainSaveState, as Deleted does
        // Deleting and Copied does Copying; reordering the enum would break this.
        ui.orvain->save.state = OrvainSaveState(uint32_t(action_state) + 1);
    } else {
        LOG_WARN(kSaveLog, "writing the save file: {:#}", written.error());
        show_failure(ui, game);
    }
    // Refreshed after a failed write too, since the image in memory has already changed.
    refresh_save_slot_list(ui, game);
}

// The first open registers the parts, builds the objects and puts the cursor on the newest save;
// later opens keep the page and row last used.
void OrvainSave::open(Ui& ui, game::Game& game, render::Renderer& renderer, bool save_mode) {
    OrvainUi& o = *ui.orvain;
    OrvainSave& s = o.save;
    if (!s.initialised) {
        o.registry.register_parts(game, renderer, save_part_refs());
        if (!o.registry.texture_by_id(kSaveDispProbePart)) o.registry.register_parts(game, renderer, disp_part_refs());
        save_set_up_objects(ui);
        // Only the first open in the screens' life starts at the newest save.
        const savedata::PageRow newest = ui.save_data.image.last_save_page_row();
        s.initialised = true;
        s.shown_marks.assign(kManualSlots, 0);
        s.page = s.tab_cursor = s.shown_page = newest.page;
        orvain_save_set_row(s, newest.row);
        s.reported_row = s.row;
        s.flip_direction = 1;
    }
    OrvainDialog::ensure_parts(ui, game, renderer);
    if (o.tip_messages.empty()) o.tip_messages = game::system_message_list(game);
    s.save_mode = save_mode;
    // Cleared on every open, so a caller coming from the title has to set it after this call.
    s.from_title = false;
    s.load_request = false;
    s.load_request_slot = 0;
    for (int32_t n = kOrvainSaveFirstTab; n < kScaledObjectsEnd; ++n)
        if (OrvainUiObject& obj = save_object(ui, n); obj.sprites) obj.scale = kTabScale;
    // Points the tabs at their sprites again on every open, in case the shared objects were given
    // others meanwhile.
    for (int32_t t = 0; t < int32_t(kPages); ++t) save_object(ui, kOrvainSaveFirstTab + t).sprites = &kTabSprites[size_t(t)];
    s.shown_page = s.page;
    refresh_save_slot_list(ui, game);
}

// Runs one state per step and returns Nothing until the step in which the closing fade ends, when
// it returns s.result.
OrvainSave::Update OrvainSave::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainSave& s = ui.orvain->save;
    bool lock_running = false;
    // A lock of 3 counts as running for two steps and as over on the third, when it drops from 1
    // to 0.
    if (s.input_lock > 0) lock_running = s.input_lock-- >= 2;
    step_drag(ui);

    // Read before the switch, so a pop-up shown in this step is first judged in the next one.
    const uint8_t popup = ui.orvain->dialogs.popup_active;
    switch (s.state) {
    case State::Opening:
        s.state = State::FadingIn;
        publish_info(s);
        ui.orvain->ui_fade_up = true;
        [[fallthrough]];
    case State::FadingIn: step_fading_in(ui, game); break;
    case State::Selecting: act_on_slot(ui, game, renderer, false); break;
    case State::CopyTarget: act_on_slot(ui, game, renderer, true); break;
    case State::FlipOut: step_flip(s, ui.orvain->objects, State::FlipIn); break;
    case State::CopyFlipOut: step_flip(s, ui.orvain->objects, State::CopyFlipIn); break;
    case State::FlipIn: step_arrive(s, ui.orvain->objects, State::Selecting); break;
    case State::CopyFlipIn: step_arrive(s, ui.orvain->objects, State::CopyTarget); break;
    case State::Closing:
        if (save_step_closing(ui)) return Update(s.result);
        break;
    case State::ConfirmSave:
        if (const auto yes = answer(ui)) s.state = *yes ? State::Saving : State::Selecting;
        break;
    case State::Saving:
        // Waits until no pop-up is active before showing its own and writing.
        if (popup == 0) step_saving(ui, game);
        break;
    case State::Saved:
    case State::Deleted:
    case State::Copied: step_completion(ui, game, lock_running); break;
    case State::Failed:
        if (popup != 0) break;
        s.state = State::FailedDialog;
        OrvainDialog::open(ui, game, renderer, kOrvainSaveFailedDialog, OrvainDialog::kDecline, false);
        break;
    case State::FailedDialog:
        if (const auto yes = answer(ui)) {
            if (*yes) {
                s.result = Closed;
                orvain_save_leave(ui);
            } else {
                s.state = State::Selecting;
            }
        }
        break;
    case State::ConfirmLoad:
        if (const auto yes = answer(ui)) {
            if (*yes) {
                OrvainPopup::show(ui, game, kOrvainLoadingPopup, kOrvainSaveNoticeSteps);
                ui.orvain->dialogs.popup_hold = true;
                s.state = State::Loading;
            } else {
                s.state = State::Selecting;
            }
        }
        break;
    case State::Loading:
        // Only while the pop-up is still fading in.
        if (popup != 1) step_loading(ui, game, renderer);
        break;
    case State::LoadEmptyNotice:
    case State::DeleteEmptyNotice:
    case State::CopyEmptyNotice:
        // The three notices need no answer; the page selects again when the pop-up has gone.
        if (popup == 0) s.state = State::Selecting;
        break;
    case State::ConfirmDelete:
        if (const auto yes = answer(ui)) s.state = *yes ? State::Deleting : State::Selecting;
        break;
    case State::Deleting:
        if (popup == 0) step_deleting(ui, game);
        break;
    case State::ConfirmCopy:
        // Declining goes back to choosing a destination, with the copy source kept, rather than to
        // plain selection.
        if (const auto yes = answer(ui)) s.state = *yes ? State::Copying : State::CopyTarget;
        break;
    case State::Copying:
        if (popup == 0) step_copying(ui, game);
        break;
    default: break;
    }
    return Nothing;
}

}  // namespace ostrel::ui
