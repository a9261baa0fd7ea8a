// The save and load screen's entry points that the core's step and update call.
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {

void Ui::step_save_load_paging(game::Game& game, int32_t drag) {
    save_load_screen->step_save_load_paging(*this, game, drag);
}

void Ui::refresh_slot_preview(game::Game& game) { save_load_screen->refresh_slot_preview(*this, game); }

void Ui::step_save_load_completions(game::Game& game, float frames) {
    save_load_screen->step_save_completion(*this, game, frames);
    save_load_screen->step_delete_completion(*this, game, frames);
}

}  // namespace ostrel::ui
