// The CG viewer's shown image: its display size as the view last drew it.
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {

Point2 ExtrasScreen::cg_shown_image_size(const Ui& ui, const game::Game&) const { return gallery_draw.shown_size; }

}  // namespace ostrel::ui
