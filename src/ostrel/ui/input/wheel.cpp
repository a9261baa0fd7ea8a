// The wheel of both titles: list steps and paging totals for the first title's screens,
// the touch record's accumulator and the backlog page's rows for the second title's.
#include <algorithm>
#include <cmath>
#include <limits>

#include "globals/engine_globals.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

// A precise wheel's fine amount is in 338.99948-pixel notches; the backlog pages by 279.64285.
constexpr float kPreciseNotch = 338.99948f;
constexpr float kBacklogNotch = 279.64285f;
constexpr float kStepsPerNotch = 4.0f;
constexpr float kWheelLimit = 32.0f;

// A wheel turned the other way starts its total anew. The total stays finite however
// much is added: an infinite one would never be used up.
float added(float total, float amount) {
    const float kept = total != 0 && std::signbit(total) != std::signbit(amount) ? 0.0f : total;
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::clamp(kept + amount, -kMax, kMax);
}

}  // namespace

void Ui::on_scroll(bool precise, float steps, float fine) {
    // A non-finite amount would stay in the totals and hold every list (and hover) for good.
    if (!std::isfinite(steps) || !std::isfinite(fine)) return;
    if (is_second_title()) {
        touch.scroll_accum = added(touch.scroll_accum, steps);
        if (screen.is<Screen::OrvainUi>() && orvain->page == kOrvainBacklogPage) {
            const float amount = precise ? fine * kPreciseNotch / kBacklogNotch : fine;
            float& rows = orvain->backlog.backlog_wheel;
            rows = added(rows, amount);
        }
        return;
    }
    if (is_input_blocked() || notice.state != Notice::kOff) {
        pointing.wheel_accum = 0;
        save_load_screen->page_wheel_accum = 0;
    } else if (screen.is<Screen::SaveLoad>() && !menu_tab_mode) {
        float& paging = save_load_screen->page_wheel_accum;
        if (fine != 0) paging = added(paging, fine);
    } else {
        pointing.wheel_accum =
            std::clamp(added(pointing.wheel_accum, kStepsPerNotch * steps), -kWheelLimit, kWheelLimit);
    }
}

}  // namespace ostrel::ui
