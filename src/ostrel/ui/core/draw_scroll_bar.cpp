// The scroll bar the list screens share: a fixed bar down the right edge and a slider
// placed by the caller's fraction of its travel.
#include <algorithm>
#include <cmath>

#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kDrawScrollBarX = 1847, kBarY = 105, kBarW = 16, kBarH = 888;
constexpr float kSliderX = 1839, kSliderTop = 99, kSliderW = 32, kSliderH = 288;

}  // namespace

void draw_list_scroll_bar(const Ui& ui, std::vector<render::DrawItem>& items, float fraction, float travel) {
    draw_part(ui, items, "scroll_bar", kDrawScrollBarX, kBarY, kBarW, kBarH, PartSource{true, 0, 0, kBarW, kBarH});
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    draw_part(ui, items, "scroll_slider", kSliderX, kSliderTop + travel * f, kSliderW, kSliderH,
              PartSource{true, 48, 24, kSliderW, kSliderH});
}

}  // namespace ostrel::ui
