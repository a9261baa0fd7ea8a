// The screens' fades and the transitions between them.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// The flowchart's input bits join with the flowchart screen; until then it is never
// available and its actions show the notice that says so.
bool Ui::flowchart_available(const game::Game&, bool) const { return false; }

}  // namespace ostrel::ui
