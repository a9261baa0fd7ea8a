// The mode panel's buttons on the game screen. Only quick load acts so far.
#include "game/game.hpp"
#include "ui/save_rules.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kQuickLoadButton = 6;
constexpr uint64_t kSoundAccept = 1, kSoundRefuse = 2;

}  // namespace

void Ui::press_mode_panel_button(game::Game& game, render::Renderer&, uint64_t button) {
    if (button != kQuickLoadButton) return;
    const bool allowed = !saving_forbidden(game) && save_image.slot_used(save_image.layout().quick_slot);
    if (!allowed) {
        game.play_system_sound(kSoundRefuse);
        return;
    }
    game.play_system_sound(kSoundAccept);
    open_confirm(game, ConfirmAction{ConfirmAction::QuickLoad});
}

// The panel's opening and hit test join with the panel's screens.
bool Ui::mode_panel_may_open(const game::Game&) const { return false; }

std::optional<uint64_t> Ui::mode_panel_button_at(const game::Game&) const { return std::nullopt; }

// The panel's states, sprites and drawing join with its opening.
void Ui::refresh_panel_buttons(const game::Game&, uint8_t) {}
void Ui::step_mode_panel_state(game::Game&, float, bool) {}
void Ui::update_orvain_panel_sprites(float) {}
void Ui::draw_mode_panel(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
