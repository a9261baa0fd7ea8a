// Saving the position into a slot, loading a slot and the quick saves.
#include "base/error.hpp"
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// Answers slot requests without changing a slot: write_save_slot returns an error, save_to_slot
// and load_from_slot return false, and the quick saves and the target list do nothing. Callers
// must therefore read the result; autosave_and_leave alone acts, through return_to_title.
Result<void> Ui::write_save_slot(game::Game&, uint64_t, const game::GameSnapshot&) {
    return fail("saving into a slot is not available in this build");
}

bool Ui::save_to_slot(game::Game&, uint64_t) { return false; }

bool Ui::load_from_slot(game::Game&, render::Renderer&, uint64_t) { return false; }

void Ui::save_into_slot(game::Game&, uint64_t) {}

void Ui::autosave_and_leave(game::Game& game) { return_to_title(game, true); }

void Ui::quick_save(game::Game&) {}

void Ui::orvain_quick_save(game::Game&) {}

void Ui::orvain_quick_load_dialog(game::Game&, render::Renderer&) {}

void Ui::append_save_load_targets(const game::Game&, std::vector<HitTarget>&) const {}

}  // namespace ostrel::ui
