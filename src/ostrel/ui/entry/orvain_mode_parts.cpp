#include "ui/model/orvain_mode_calls.hpp"

#include <cmath>
#include <numbers>

#include "render/types.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

constexpr uint32_t kPanelPart = 526, kAutoPart = 82, kRewindPart = 83;
// The indicator turns about this canvas point; 65536 angle units are one turn.
constexpr float kPivotX = 1793.25f, kPivotY = 66.95f;
constexpr float kTurn = 65536.0f;
constexpr uint32_t kAnchorCentre = 4;

}  // namespace

void orvain_register_mode_parts(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainPartRegistry& registry = ui.orvain->registry;
    // Registered once: a set that failed to load stays empty in the registry and is not
    // read again, so registering its ids every frame would bind nothing new.
    if (registry.registered(kPanelPart) && registry.registered(kAutoPart)) return;
    registry.register_parts(game, renderer, modepnl_part_refs());
    registry.register_parts(game, renderer, disp_part_refs());
}

void orvain_draw_auto_indicator(const Ui& ui, const OrvainAutoIndicator& indicator, std::vector<render::DrawItem>& items) {
    const auto* texture = ui.orvain->registry.texture_by_id(indicator.reverse ? kRewindPart : kAutoPart);
    if (!texture) return;
    OrvainDrawContext ctx;
    ctx.origin = {kPivotX, kPivotY};
    ctx.tint = {1, 1, 1, indicator.alpha * indicator.alpha_factor};
    const size_t start = items.size();
    orvain_draw_part(ctx, items, *texture, kAnchorCentre | kSpritePartScale, std::nullopt, 0, 0);
    if (items.size() == start) return;
    const float a = indicator.angle * 2.0f * std::numbers::pi_v<float> / kTurn;
    const float c = std::cos(a), s = std::sin(a);
    for (auto& corner : items.back().corners) {
        const float x = corner[0] - kPivotX, y = corner[1] - kPivotY;
        corner = {kPivotX + x * c - y * s, kPivotY + x * s + y * c};
    }
}

}  // namespace ostrel::ui
