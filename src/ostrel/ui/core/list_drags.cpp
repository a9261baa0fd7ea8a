// The UI step's drags and flings.
#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kNegligible = 1.1920929e-7f;
constexpr float kFlingMinimum = 3.0f;
constexpr float kThumbSpan = 610, kVolumeSpan = 364;
constexpr float kThumbEaseMs = 200;

}  // namespace


void Ui::step_drags_and_fling(game::Game& game) {
    const bool lists = screen.is<Screen::Gallery>() || screen.is<Screen::Music>();
    if (thumb_drag.active && pointer_down && (lists || screen.is<Screen::Flowchart>())) {
        const float y = float(trunc_sat<int32_t>(pointer[1] * 448.0f / 1080.0f)) / 447.0f * 1079.0f;
        const float maximum = lists ? extras_scroll_maximum() : flowchart_max_scroll();
        const float scroll = std::clamp(thumb_drag.start_value + (y - thumb_drag.grab) * maximum / kThumbSpan, 0.0f,
                                        maximum);
        if (lists) {
            start_extras_scroll(scroll, true);
            extras_ease.duration_ms = kThumbEaseMs;
            extras_ease.easing = true;
        } else {
            flow_scroll.start = flow_scroll.current;
            flow_scroll.target = scroll;
            flow_scroll.elapsed_ms = 0;
            flow_scroll.duration_ms = kThumbEaseMs;
            flow_manual_scroll = true;
            flowchart_follow_scroll(game);
        }
    } else if (!pointer_down) {
        thumb_drag.active = 0;
    }

    if (music_room().slider_drag && pointer_down && screen.is<Screen::Music>()) {
        const float v = std::clamp(music_room().drag_volume + (pointer[0] - music_room().drag_x) / kVolumeSpan, 0.0f,
                                   1.0f);
        if (v != music_volume) {
            music_volume = v;
            game::sound_system(game).set_bgm_volume(float(trunc_sat<int32_t>(v * 100.0f)) / 100.0f, 0.1);
        }
    } else if (!pointer_down) {
        music_room().slider_drag = false;
    }

    const float v = list_drag.velocity;
    if (screen.is<Screen::Config>() && std::fabs(v) > kNegligible) {
        // The fling scrolls the page as a drag of its speed would.
        scroll_config_page(game, v);
    } else if (screen.is<Screen::Flowchart>()) {
        flowchart_follow_scroll(game);
    } else if (lists && std::fabs(v) >= kFlingMinimum) {
        start_extras_scroll(std::clamp(extras_scroll_value() + v, 0.0f, extras_scroll_maximum()), false);
    }
}

}  // namespace ostrel::ui
