// The CG viewer's shown image: its display size as the view last drew it.
#include "ui/core/ui.hpp"

namespace ostrel::ui {

Point2 Ui::cg_shown_image_size(const game::Game&) const { return gallery_draw.shown_size; }

}  // namespace ostrel::ui
