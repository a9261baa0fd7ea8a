// What the host's commands ask of the screens: quick save and load, the backlog and
// back presses, and saving into and loading from a numbered slot.
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {

// The second title's held bit of a tapped button, while its screens show.
static void release_second_title_bit(Ui& ui, const game::Game& game, uint32_t bit);
// The press and release of one button as a host request sends it, leaving it not held.
static void tap_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button);

namespace {
constexpr const char* kHostRequestsLog = "ostrel::ui";
constexpr uint64_t kQuickLoadButton = 6;
}  // namespace

static void tap_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button) {
    ui.on_pad_button(game, renderer, button, true, false);
    ui.input.held_buttons &= ~(uint32_t{1} << button);
}

void host_backlog_request(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (!ui.is_on_game_screen() || ui.notice.state != Notice::kOff) return;
    const bool down = ui.mode_panel_state != 0;
    tap_button(ui, game, renderer, down ? kPadDown : kPadUp);
    release_second_title_bit(ui, game, down ? TouchState::kDownBit : TouchState::kUpBit);
}

void host_back_request(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (!ui.is_on_game_screen() || ui.notice.state != Notice::kOff) return;
    tap_button(ui, game, renderer, kPadCancel);
    release_second_title_bit(ui, game, TouchState::kCancelBit);
}

static void release_second_title_bit(Ui& ui, const game::Game& game, uint32_t bit) {
    if (ui.screen.is<Screen::OrvainUi>() || (ui.screen.is<Screen::Title>() && game::second_title(game)))
        ui.touch.buttons_held &= ~(uint32_t{1} << bit);
}

Result<void> host_quick_save_request(Ui& ui, game::Game& game, render::Renderer&) {
    if (!ui.is_on_game_screen()) return fail("{}", kQuickSaveOffTheGameScreen);
    if (ui.notice.state != Notice::kOff) return fail("{}", kQuickSaveUnderANotice);
    return game::second_title(game) ? orvain_quick_save(ui, game) : quick_save(ui, game);
}

void host_quick_load_request(Ui& ui, game::Game& game, render::Renderer& renderer) {
    const uint64_t quick = ui.save_data.image.layout().quick_slot;
    const bool game_screen = ui.is_on_game_screen() && ui.notice.state == Notice::kOff;
    // With the screens' parts loaded the question is asked as the player's own press asks it.
    const bool parts_loaded = game::second_title(game) ? !ui.part_table.empty() : ui.part_table.contains("dialog_win");
    if (game_screen && parts_loaded) {
        if (game::second_title(game)) {
            tap_button(ui, game, renderer, kPadSelect);
            release_second_title_bit(ui, game, TouchState::kSelectBit);
        } else {
            press_mode_panel_button(ui, game, renderer, kQuickLoadButton);
        }
        return;
    }
    // Without them the quick save loads at once, from the title too.
    const bool title_or_game = ui.screen.is<Screen::Title>() || ui.is_on_game_screen();
    if (!title_or_game || quick >= ui.save_data.slots.size() || !ui.save_data.slots[quick]) return;
    if (load_from_slot(ui, game, renderer, quick)) ui.enter_game_screen();
}

bool host_save_slot(Ui& ui, game::Game& game, render::Renderer&, int64_t slot) {
    const uint32_t count = ui.save_data.image.layout().slot_count;
    if (slot < 0 || uint64_t(slot) >= count) {
        LOG_WARN(kHostRequestsLog, "save slot {} is outside 0..{}", slot, count - 1);
        return false;
    }
    return game::can_save_now(game) && save_to_slot(ui, game, uint64_t(slot));
}

bool host_load_slot(Ui& ui, game::Game& game, render::Renderer& renderer, int64_t slot) {
    if (slot < 0) {
        LOG_WARN(kHostRequestsLog, "load slot {}: no saved game there", slot);
        return false;
    }
    if (!load_from_slot(ui, game, renderer, uint64_t(slot))) return false;
    ui.enter_game_screen();
    return true;
}

}  // namespace ostrel::ui
