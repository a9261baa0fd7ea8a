// The pointer's press and release on the screens.
#include "ui/ui.hpp"

namespace ostrel::ui {

// The language change and the screens' other blocking sequences join with their
// update; until then nothing blocks input.
bool Ui::is_input_blocked() const { return false; }

}  // namespace ostrel::ui
