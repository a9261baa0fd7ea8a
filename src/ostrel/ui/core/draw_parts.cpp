// The small drawing operations every screen shares: a part at its own size, a part
// with its alpha and blend, and the fade of a screen's items.
#include <cmath>

#include "render/types.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"

namespace ostrel::ui {

// Scales the alpha already set, so fades of the same items multiply: alpha 0.8 under a factor of
// 0.25 becomes 0.2. Items before `start` keep theirs.
void fade_draw_items(bool skip, std::vector<render::DrawItem>& items, size_t start, float factor) {
    if (skip || factor >= 1.0f) return;
    // A factor of NaN gets past the test above, since comparing it gives false; it becomes 0 here,
    // as negative factors do, and hides the items.
    const float f = std::isfinite(factor) ? std::max(factor, 0.0f) : 0.0f;
    for (size_t i = start; i < items.size(); ++i) items[i].color[3] *= f;
}

// Replaces the alpha instead of scaling it, so a fade applied to these items earlier is lost; fade
// after this call.
void set_alpha_and_blend(std::vector<render::DrawItem>& items, size_t start, float alpha, render::BlendMode blend) {
    for (size_t i = start; i < items.size(); ++i) {
        items[i].color[3] = alpha;
        items[i].blend = blend;
    }
}

bool draw_part_at(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, PartSource source, float x,
                  float y) {
    const auto* texture = ui.part_table.find(name);
    // The table can lack the name or hold an entry with no texture; both must be ruled out before
    // the size is read.
    if (texture == nullptr || !*texture) return false;
    const float w = source.enabled ? source.width : float((*texture)->width);
    const float h = source.enabled ? source.height : float((*texture)->height);
    return draw_part(ui, items, name, x, y, w, h, source);
}

bool draw_part_faded(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y,
                     float width, float height, PartSource source, float alpha, render::BlendMode blend) {
    // Taken before drawing, so that only the items this part appends are changed.
    const size_t start = items.size();
    const bool drawn = draw_part(ui, items, name, x, y, width, height, source);
    set_alpha_and_blend(items, start, alpha, blend);
    return drawn;
}

}  // namespace ostrel::ui
