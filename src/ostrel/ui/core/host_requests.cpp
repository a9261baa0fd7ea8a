// What the host's commands ask of the screens: quick save and load, the backlog and
// back presses, and saving into and loading from a numbered slot.
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/core/saving.hpp"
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
    ui.held_buttons &= ~(uint32_t{1} << button);
}

void Ui::host_backlog_request(game::Game& game, render::Renderer& renderer) {
    if (!is_on_game_screen() || toast_state != kToastOff) return;
    const bool down = mode_panel_state != 0;
    tap_button(*this, game, renderer, down ? kPadDown : kPadUp);
    release_second_title_bit(*this, game, down ? TouchState::kDownBit : TouchState::kUpBit);
}

void Ui::host_back_request(game::Game& game, render::Renderer& renderer) {
    if (!is_on_game_screen() || toast_state != kToastOff) return;
    tap_button(*this, game, renderer, kPadCancel);
    release_second_title_bit(*this, game, TouchState::kCancelBit);
}

static void release_second_title_bit(Ui& ui, const game::Game& game, uint32_t bit) {
    if (ui.screen.is<Screen::OrvainUi>() || (ui.screen.is<Screen::Title>() && game::second_title(game)))
        ui.touch.buttons_held &= ~(uint32_t{1} << bit);
}

void Ui::host_quick_save_request(game::Game& game, render::Renderer&) {
    if (!is_on_game_screen() || toast_state != kToastOff) return;
    if (game::second_title(game))
        orvain_quick_save(*this, game);
    else
        quick_save(*this, game);
}

void Ui::host_quick_load_request(game::Game& game, render::Renderer& renderer) {
    const uint64_t quick = save_image.layout().quick_slot;
    const bool game_screen = is_on_game_screen() && toast_state == kToastOff;
    // With the screens' parts loaded the question is asked as the player's own press asks it.
    const bool parts_loaded = game::second_title(game) ? !part_table.empty() : part_table.contains("dialog_win");
    if (game_screen && parts_loaded) {
        if (game::second_title(game)) {
            tap_button(*this, game, renderer, kPadSelect);
            release_second_title_bit(*this, game, TouchState::kSelectBit);
        } else {
            press_mode_panel_button(game, renderer, kQuickLoadButton);
        }
        return;
    }
    // Without them the quick save loads at once, from the title too.
    const bool title_or_game = screen.is<Screen::Title>() || is_on_game_screen();
    if (!title_or_game || quick >= save_slots.size() || !save_slots[quick]) return;
    if (load_from_slot(*this, game, renderer, quick)) enter_game_screen();
}

bool Ui::host_save_slot(game::Game& game, render::Renderer&, int64_t slot) {
    const uint32_t count = save_image.layout().slot_count;
    if (slot < 0 || uint64_t(slot) >= count) {
        LOG_WARN(kHostRequestsLog, "save slot {} is outside 0..{}", slot, count - 1);
        return false;
    }
    return game::can_save_now(game) && save_to_slot(*this, game, uint64_t(slot));
}

bool Ui::host_load_slot(game::Game& game, render::Renderer& renderer, int64_t slot) {
    if (slot < 0) {
        LOG_WARN(kHostRequestsLog, "load slot {}: no saved game there", slot);
        return false;
    }
    if (!load_from_slot(*this, game, renderer, uint64_t(slot))) return false;
    enter_game_screen();
    return true;
}

}  // namespace ostrel::ui
