// The CG viewer's shown image. Until the viewer loads its images their size is unknown.
#include "ui/ui.hpp"

namespace ostrel::ui {

Point2 Ui::cg_shown_image_size(const game::Game&) const { return {}; }

}  // namespace ostrel::ui
