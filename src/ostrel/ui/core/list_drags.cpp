// The UI step's drags and flings, the save/load screen's paging, the configuration's
// held controls and the menu's tab light.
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

constexpr const char* kListDragsLog = "ostrel::ui";
constexpr float kNegligible = 1.1920929e-7f;
constexpr float kFlingMinimum = 3.0f;
constexpr float kThumbSpan = 610, kVolumeSpan = 364;
constexpr float kThumbEaseMs = 200;
constexpr int32_t kSlowDrag = 11, kPagingDrag = 12;
constexpr int64_t kPageTurnTotal = 14400;
// Configuration control ids by group.
constexpr uint64_t kSliderFirst = 100, kSliderEnd = 300, kHoldEnd = 400;

}  // namespace

void Ui::step_save_load_paging(game::Game& game, int32_t d) {
    if (std::abs(d) <= kSlowDrag) page_drag_total = 0;
    int32_t turn = 0;
    const int64_t squared = int64_t(d) * d;
    if (d > kPagingDrag) {
        page_drag_total = int32_t(std::max<int64_t>(page_drag_total - squared, -kPageTurnTotal - 1));
        if (page_drag_total < -kPageTurnTotal) turn = -1;
    } else if (d < -kPagingDrag) {
        page_drag_total = int32_t(std::min<int64_t>(page_drag_total + squared, kPageTurnTotal + 1));
        if (page_drag_total > kPageTurnTotal) turn = 1;
    }
    // The wheel's paging total turns one row per whole unit, positive down.
    const float whole = std::trunc(page_wheel_accum);
    page_wheel_accum -= whole;
    // The rows run round the listed slots: past two rounds a total moves as it would less
    // whole rounds, so a huge one does not hold the frame.
    int64_t rows = trunc_sat<int64_t>(std::fabs(whole));
    if (const Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>()) {
        const int64_t listed = int64_t(save_slot_order(page->save).size());
        if (rows > 2 * listed) rows = listed == 0 ? 0 : 2 * listed + (rows - 2 * listed) % listed;
    }
    for (int64_t n = rows; n > 0; --n)
        if (screen.is<Screen::SaveLoad>()) navigate_save_load(game, whole > 0 ? 1 : -1, 0, false);
    if (turn == 0) return;
    page_drag_total = 0;
    cursor_moved = true;
    navigate_save_load(game, turn, 0, false);
}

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
        float& scroll = config_paging.scroll[config_paging.page];
        const float next = std::trunc(std::min(std::max(scroll - v / 3.0f, 0.0f), config_scroll_maximum(game)));
        if (next != scroll) {
            scroll = next;
            config_paging.ease_start = config_paging.shown_scroll;
            config_paging.ease_elapsed_ms = 0;
        }
    } else if (screen.is<Screen::Flowchart>()) {
        flowchart_follow_scroll(game);
    } else if (lists && std::fabs(v) >= kFlingMinimum) {
        start_extras_scroll(std::clamp(extras_scroll_value() + v, 0.0f, extras_scroll_maximum()), false);
    }
}

void Ui::step_config_repeat(game::Game& game) {
    std::optional<uint64_t> held;
    if (!menu_tab_mode && !is_input_blocked() && toast_state == kToastOff) {
        if (pointer_down) {
            hit_targets(game, hover_targets);
            const HitTarget* under = hit_target_at(hover_targets, pointer[0], pointer[1]);
            if (under != nullptr && under->action.code == UiAction::ConfigControl) held = under->action.value64;
        } else if (pad_repeat && focus.present) {
            const UiAction focused = hit_target_action(game, focus.index);
            if (focused.code == UiAction::ConfigControl) held = focused.value64;
        }
    }
    const bool slider = held && *held >= kSliderFirst && *held < kSliderEnd;
    const bool hold_button = held && *held >= kSliderEnd && *held < kHoldEnd && pointer_down;
    if (slider) {
        if (config_repeat.control != held) config_repeat.delay = ConfigRepeat::kFirstDelay;
        if (config_repeat.delay > 0) {
            --config_repeat.delay;
        } else {
            apply_config_control(game, *held, 0);
            config_repeat.changed = true;
        }
    } else if (hold_button) {
        apply_config_control(game, *held, 0);
        config_repeat.changed = true;
    }
    config_repeat.control = slider || hold_button ? held : std::nullopt;
    // The settings reach the save file once, when the repeating ends.
    if (!config_repeat.control && config_repeat.changed) {
        config_repeat.changed = false;
        if (auto written = persist_savedata(game); !written) LOG_WARN(kListDragsLog, "{:#}", written.error());
    }
}

void Ui::step_menu_tab_light() {
    const auto is_menu = [](const Screen& s) { return s.is<Screen::Menu>(); };
    const auto menu_at = std::find_if(screen_stack.begin(), screen_stack.end(), is_menu);
    if (!is_menu(screen) && menu_at == screen_stack.end()) return;
    MenuTabLight& light = menu_tab_light;
    if (light.seen_tab != menu_tab_fade.shown_tab) {
        light = {};
        light.seen_tab = menu_tab_fade.shown_tab;
    }
    // The screen in front of the menu: the one just above it, or the current screen.
    const Screen& front = is_menu(screen) || menu_at + 1 == screen_stack.end() ? screen : *(menu_at + 1);
    const bool front_current = &front == &screen;
    const bool page_shown = front.is<Screen::Flowchart>() ||
                            ((front.is<Screen::SaveLoad>() || front.is<Screen::Config>()) &&
                             !(front_current && menu_tab_mode));
    if (page_shown) {
        light.alpha = std::max(light.alpha - 0.1f, 0.0f);
        light.second_alpha = std::min(light.second_alpha + 0.1f, 1.0f);
        light.pulse -= 0.1f;
        light.pulse_step = 1.0f / 60.0f;
        if (light.pulse < 0) light.pulse = 0;
        return;
    }
    light.alpha = std::min(light.alpha + 0.1f, 1.0f);
    light.second_alpha = std::min(light.second_alpha + 0.1f, 1.0f);
    light.pulse += light.pulse_step;
    if (light.pulse > 1.0f) {
        light.pulse = 1.0f;
        light.pulse_step = -1.0f / 120.0f;
    } else if (light.pulse_step < 0 && light.pulse < 0.5f) {
        light.pulse = 0.5f;
        light.pulse_step = 1.0f / 120.0f;
    }
}

}  // namespace ostrel::ui
