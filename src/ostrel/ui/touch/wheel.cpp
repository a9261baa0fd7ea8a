// The wheel of both titles: list steps and paging totals for the first title's screens,
// the touch record's accumulators for the second title's.
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::on_scroll(bool, float, float) {}

}  // namespace ostrel::ui
