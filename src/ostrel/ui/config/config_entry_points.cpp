// The configuration screen's entry points that the core's step, lists and update call,
// and its held controls' repeat.
#include <optional>

#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kConfigEntryLog = "ostrel::ui";
// Configuration control ids by group.
constexpr uint64_t kSliderFirst = 100, kSliderEnd = 300, kHoldEnd = 400;

}  // namespace

uint64_t Ui::config_page() const { return config_screen->config_paging.page; }

bool Ui::config_page_changing() const {
    return config_screen->config_page_request || config_screen->config_paging.page_fade[0] < 1.0f;
}

void Ui::scroll_config_page(const game::Game& game, float drag) { config_screen->scroll_config_page(game, drag); }

void Ui::stop_config_test_sounds(game::Game& game) { config_screen->stop_config_test_sounds(*this, game); }

void Ui::step_config_screen(game::Game& game, float tf) {
    config_screen->step_config_page(*this, tf);
    if (config_screen->config_paging.page == 0) config_screen->step_text_speed_preview(game, tf);
}

ConfigPaging& Ui::config_paging() { return config_screen->config_paging; }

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
    ConfigRepeat& repeat = config_screen->config_repeat;
    const bool slider = held && *held >= kSliderFirst && *held < kSliderEnd;
    const bool hold_button = held && *held >= kSliderEnd && *held < kHoldEnd && pointer_down;
    if (slider) {
        if (repeat.control != held) repeat.delay = ConfigRepeat::kFirstDelay;
        if (repeat.delay > 0) {
            --repeat.delay;
        } else {
            config_screen->apply_config_control(*this, game, *held, 0);
            repeat.changed = true;
        }
    } else if (hold_button) {
        config_screen->apply_config_control(*this, game, *held, 0);
        repeat.changed = true;
    }
    repeat.control = slider || hold_button ? held : std::nullopt;
    // The settings reach the save file once, when the repeating ends.
    if (!repeat.control && repeat.changed) {
        repeat.changed = false;
        if (auto written = persist_savedata(*this, game); !written) LOG_WARN(kConfigEntryLog, "{:#}", written.error());
    }
}

}  // namespace ostrel::ui
