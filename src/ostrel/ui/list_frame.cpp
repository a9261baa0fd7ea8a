// The lists' per-frame step: the eased scrolls, scroll-into-view, the control-help bar
// and the hover record.
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::step_list_frame(game::Game& game, float dt_ms) { step_hover_record(game, title_frames(game, dt_ms * 0.06f)); }

}  // namespace ostrel::ui
