#pragma once
// Saving and loading as the screens and the host's requests run them
// (ui/save_load/save_actions.cpp), and the save image's slots and file
// (ui/core/ui_slots.cpp, ui/core/ui.cpp).

#include <cstdint>

#include "base/error.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::game {
struct GameSnapshot;
}

namespace ostrel::ui {

// Encodes the snapshot into slot n of the save image in memory.
Result<void> write_save_slot(Ui& ui, game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot);
// Why a save writes nothing: the game cannot be saved now, and a quick save asked for
// off the game screen or while a notice shows.
inline constexpr const char* kNotAtSaveablePoint = "game is not currently at a saveable message point";
inline constexpr const char* kQuickSaveOffTheGameScreen = "quick save needs the game screen";
inline constexpr const char* kQuickSaveUnderANotice = "quick save waits for the notice to close";

// Saves the current position into slot n and writes the save file. Errors: not at a
// saveable point, or the write's error ("save to slot n: ..."), which also becomes the
// save data's last failure.
Result<void> save_to_slot(Ui& ui, game::Game& game, uint64_t slot);
// Loads slot n into the game; the screen is left as it is.
bool load_from_slot(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t slot);
// The save screen's save into slot n, with its notices and completion.
void save_into_slot(Ui& ui, game::Game& game, uint64_t slot);
// The automatic save when the player leaves the game from the menu, then the way
// out to the title.
void autosave_and_leave(Ui& ui, game::Game& game);
// The quick saves of the two titles. Errors: why nothing was written (the game's
// state, the second title's refusals, or the write's error).
Result<void> quick_save(Ui& ui, game::Game& game);
Result<void> orvain_quick_save(Ui& ui, game::Game& game);

// Decodes every slot of the save image anew; a used slot that does not decode is
// not loadable and logged.
void refresh_save_slot_list(Ui& ui, game::Game& game);
// The slot list anew, then the game's pictures are dropped from its image cache.
void refresh_slots(Ui& ui, game::Game& game);
// Writes the save image to the save file; the write's error when it failed.
Result<void> persist_savedata(Ui& ui, game::Game& game);

}  // namespace ostrel::ui
