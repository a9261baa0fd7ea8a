// The pointer's press and release on the screens.
#include "ui/ui.hpp"

namespace ostrel::ui {

// A language change blocks input from its request until a few steps after its captured
// frame has faded; the screens' other blocking sequences join with their input.
bool Ui::is_input_blocked() const {
    return language_change.state != LanguageChange::kIdle || config_change_counters[1] > 0;
}

}  // namespace ostrel::ui
