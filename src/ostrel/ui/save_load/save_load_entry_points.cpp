// The save and load screen's entry points that the core's step and update call.
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {

void step_save_load_paging(Ui& ui, game::Game& game, int32_t drag) {
    ui.save_load_screen->step_save_load_paging(ui, game, drag);
}

void refresh_slot_preview(Ui& ui, game::Game& game) { ui.save_load_screen->refresh_slot_preview(ui, game); }

void step_save_load_completions(Ui& ui, game::Game& game, float frames) {
    ui.save_load_screen->step_save_completion(ui, game, frames);
    ui.save_load_screen->step_delete_completion(ui, game, frames);
}

}  // namespace ostrel::ui
