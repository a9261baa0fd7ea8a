// What the controller shows under the mode panel: the skip ahead's white overlay, the
// drag bar, the first title's mode icon and the second title's rotating auto indicator.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/screen_face.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/mode/mode_controller_steps.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_mode_calls.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kModeIndicatorsCanvasW = 1920, kModeIndicatorsCanvasH = 1080;
constexpr float kLayoutToCanvasY = 2.4107144f;
constexpr float kLayoutToCanvasX = 3.0f;
// The drag bar is as long as the part for a drag of 176 layout units, half its height.
constexpr float kDragBarUnits = 176.0f;
constexpr float kDragBarAlpha = 0.6f;
// The mode icon: its size, its place per kind (back point and rewind on the left, the
// forward kinds on the right) and its column in "mode_disp" per kind 1..5.
constexpr float kIconSize = 88, kModeIndicatorsIconY = 48;
constexpr std::array<float, 5> kModeIndicatorsIconX{1596, 1596, 1836, 1836, 1836};
constexpr std::array<float, 5> kIconSourceX{0, 88, 264, 352, 264};
constexpr uint64_t kIconLatch = 5;
constexpr float kLatchIconAlpha = 0.6f;

// The second title's indicator: run time (frames) up to which it shows fully, the
// longest run while it fast-forwards or rewinds and while it only auto-advances, and its
// angle per frame and step.
constexpr float kFullRun = 120, kHeldRunCap = 120, kAutoRunCap = 180, kFadeRun = 60;
constexpr float kAnglePerStep = 60, kModeIndicatorsTurn = 65536;
constexpr float kAlphaStep = 0.05f, kRewindAlphaStep = 0.25f;

float alpha_factor(float run_time) { return run_time <= kFullRun ? 1.0f : 1.0f - (run_time - kFullRun) / kFadeRun; }

}  // namespace

void step_orvain_auto_indicator(ModePanel& panel, const Ui& ui, const game::Game& game, float frames) {
    OrvainAutoIndicator& indicator = panel.orvain_auto_indicator;
    const bool auto_turned_on = game::auto_mode(game) && !indicator.active;
    indicator.active = game::auto_mode(game);
    if (ui.orvain->page == kOrvainBacklogPage) {
        indicator.alpha = 0;
        return;
    }
    const bool rewinding = panel.rewind_speed != 0 && game::rewinding(game);
    const float speed = float(game::steps_per_frame(game));
    const float step = (rewinding ? kRewindAlphaStep : kAlphaStep) * frames;
    if (auto_turned_on) indicator.run_time = 0;
    if ((game::auto_mode(game) || game::steps_per_frame(game) >= 2) && !game::choice_open(game) && !game::panel_locked(game)) {
        const float turn = kAnglePerStep * frames * speed;
        indicator.angle = std::fmod(indicator.angle + (rewinding ? -turn : turn), kModeIndicatorsTurn);
        if (indicator.angle < 0) indicator.angle += kModeIndicatorsTurn;
        const float cap = game::steps_per_frame(game) > 1 || rewinding ? kHeldRunCap : kAutoRunCap;
        indicator.run_time = std::min(indicator.run_time + frames * speed, cap);
        indicator.alpha_factor = alpha_factor(indicator.run_time);
        // A rewind that found nothing to step back to fades the indicator.
        indicator.alpha = rewinding && !panel.rewound ? std::max(indicator.alpha - step, 0.0f)
                                                   : std::min(indicator.alpha + step, 1.0f);
    } else {
        indicator.alpha_factor = alpha_factor(indicator.run_time);
        indicator.alpha = std::max(indicator.alpha - step, 0.0f);
    }
    indicator.reverse = rewinding;
}

void ModePanel::draw_indicators(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (flash_overlay > 0)
        append_texture_quad(items, renderer.white(), 0, 0, kModeIndicatorsCanvasW, kModeIndicatorsCanvasH, {1, 1, 1, std::min(flash_overlay, 1.0f)});
    if (game::second_title(game)) {
        orvain_draw_auto_indicator(ui, orvain_auto_indicator, items);
        return;
    }
    const float bar_alpha = drag_alpha * indicator_alpha * kDragBarAlpha;
    if (bar_alpha > 0) {
        if (const auto* bar = ui.part_table.find("mode_skip_0"); bar && *bar) {
            const float w = float((*bar)->width), h = float((*bar)->height);
            const float height = h * 0.5f * kLayoutToCanvasY;
            // A negative length mirrors the bar to the left of the press.
            const float length = drag_dx * w * kLayoutToCanvasX / kDragBarUnits;
            draw_part_faded(ui, items, "mode_skip_0", drag_origin[0] * kLayoutToCanvasX,
                            drag_origin[1] * kLayoutToCanvasY - height / 2, length, height, {}, bar_alpha,
                            render::BlendMode::Alpha);
        }
    }
    if (indicator_kind >= 1 && indicator_kind <= 5 && indicator_alpha > 0) {
        const size_t k = size_t(indicator_kind - 1);
        const float alpha = indicator_alpha * (indicator_kind == kIconLatch ? kLatchIconAlpha : 1.0f);
        draw_part_faded(ui, items, "mode_disp", kModeIndicatorsIconX[k], kModeIndicatorsIconY, kIconSize, kIconSize,
                        {true, kIconSourceX[k], 0, kIconSize, kIconSize}, alpha, render::BlendMode::Alpha);
    }
}

}  // namespace ostrel::ui
