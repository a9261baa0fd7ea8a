// The UI step's drags and flings.
#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"

namespace ostrel::ui {
namespace {

constexpr float kNegligible = 1.1920929e-7f;
// Gallery and music flings below this speed move nothing, while the configuration page follows
// anything above `kNegligible`.
constexpr float kFlingMinimum = 3.0f;
constexpr float kThumbSpan = 610, kVolumeSpan = 364;
constexpr float kThumbEaseMs = 200;

}  // namespace


void step_drags_and_fling(Ui& ui, game::Game& game) {
    const bool lists = ui.screen.is<Screen::Gallery>() || ui.screen.is<Screen::Music>();
    if (ui.pointing.thumb_drag.active && ui.input.pointer_down && (lists || ui.screen.is<Screen::Flowchart>())) {
        // The pointer snaps to one of 448 rows before it is scaled back: y = 540 gives row 224,
        // then about 540.7.
        const float y = float(trunc_sat<int32_t>(ui.input.pointer[1] * 448.0f / 1080.0f)) / 447.0f * 1079.0f;
        const float maximum = lists ? extras_scroll_maximum(ui) : flowchart_max_scroll(ui);
        // The scroll is worked out from where the drag began, so rounding does not add up over
        // frames. With a maximum of 1000, 61 units of travel scroll by 100.
        const float scroll =
            std::clamp(ui.pointing.thumb_drag.start_value + (y - ui.pointing.thumb_drag.grab) * maximum / kThumbSpan,
                       0.0f, maximum);
        if (lists) {
            start_extras_scroll(ui, scroll, true);
            // Set after the call so that these values hold whatever the call itself put there.
            ui.extras_ease.duration_ms = kThumbEaseMs;
            ui.extras_ease.easing = true;
        } else {
            // Each frame of the drag restarts the ease from the scroll now shown, so the chart
            // trails the thumb smoothly instead of jumping.
            ui.flow_scroll.start = ui.flow_scroll.current;
            ui.flow_scroll.target = scroll;
            ui.flow_scroll.elapsed_ms = 0;
            ui.flow_scroll.duration_ms = kThumbEaseMs;
            ui.flow_manual_scroll = true;
            flowchart_follow_scroll(ui, game);
        }
    } else if (!ui.input.pointer_down) {
        ui.pointing.thumb_drag.active = 0;
    }

    if (music_room(ui).slider_drag && ui.input.pointer_down && ui.screen.is<Screen::Music>()) {
        const float v = std::clamp(
            music_room(ui).drag_volume + (ui.input.pointer[0] - music_room(ui).drag_x) / kVolumeSpan, 0.0f, 1.0f);
        // The sound system is called only when the level moves. It gets whole percent, cut down
        // (0.337 plays as 0.33), while `music_volume` keeps the exact level.
        if (v != ui.music_volume) {
            ui.music_volume = v;
            game::sound_system(game).set_bgm_volume(float(trunc_sat<int32_t>(v * 100.0f)) / 100.0f, 0.1);
        }
    } else if (!ui.input.pointer_down) {
        music_room(ui).slider_drag = false;
    }

    const float v = ui.pointing.list_drag.velocity;
    if (ui.screen.is<Screen::Config>() && std::fabs(v) > kNegligible) {
        // The fling scrolls the page as a drag of its speed would.
        scroll_config_page(ui, game, v);
    } else if (ui.screen.is<Screen::Flowchart>()) {
        flowchart_follow_scroll(ui, game);
    } else if (lists && std::fabs(v) >= kFlingMinimum) {
        start_extras_scroll(ui, std::clamp(extras_scroll_value(ui) + v, 0.0f, extras_scroll_maximum(ui)), false);
    }
}

}  // namespace ostrel::ui
