#pragma once
// What the drawing keeps from frame to frame so it allocates and reads nothing anew:
// the control-help labels, the in-game dialog's text, the ripple texture, the menu
// background's sparkles and the text drawing's scratch.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/particles.hpp"
#include "text/ui_text.hpp"

namespace ostrel::render {
struct GpuTexture;
}

namespace ostrel::ui {

struct DrawCaches {
    // The control-help label rectangles (x0, y0, x1, y1) and the language they were read
    // for (ui/draw_frame.cpp).
    std::vector<std::array<uint16_t, 4>> help_label_rects;
    std::optional<uint64_t> help_labels_language;
    // The in-game dialog's text and the box scale of the frame it first showed on.
    std::string dialog_text;
    float dialog_text_scale = 1.0f;
    std::shared_ptr<render::GpuTexture> ripple_texture;  // made on first use
    std::vector<fx::ParticleQuad> ember_quad_list;       // the sparkles of this frame (ui/menu/draw_menu.cpp)
    text::TextDrawScratch text_scratch;
};

}  // namespace ostrel::ui
