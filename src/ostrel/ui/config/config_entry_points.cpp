// The configuration screen's entry points that the core's step, lists and update call,
// and its held controls' repeat.
#include <optional>

#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kConfigEntryLog = "ostrel::ui";
// Configuration control ids by group.
constexpr uint64_t kSliderFirst = 100, kSliderEnd = 300, kHoldEnd = 400;

}  // namespace

uint64_t config_page(const Ui& ui) { return ui.config_screen->config_paging.page; }

// A change counts from the moment it is requested until the first page fade value is back at 1, so
// the span between request and fade is covered too.
bool config_page_changing(const Ui& ui) {
    return ui.config_screen->config_page_request || ui.config_screen->config_paging.page_fade[0] < 1.0f;
}

void scroll_config_page(Ui& ui, const game::Game& game, float drag) {
    ui.config_screen->scroll_config_page(game, drag);
}

void stop_config_test_sounds(Ui& ui, game::Game& game) { ui.config_screen->stop_config_test_sounds(ui, game); }

void step_config_screen(Ui& ui, game::Game& game, float tf) {
    ui.config_screen->step_config_page(ui, tf);
    // The page is read after the page step, so the sample follows whichever page that step leaves
    // current.
    if (ui.config_screen->config_paging.page == 0) ui.config_screen->step_text_speed_preview(game, tf);
}

ConfigPaging& config_paging(Ui& ui) { return ui.config_screen->config_paging; }

void step_config_repeat(Ui& ui, game::Game& game) {
    std::optional<uint64_t> held;
    // In tab mode, with input blocked or with a notice up, nothing counts as held. That also ends
    // a running repeat and brings on its save.
    if (!ui.menu_tab_mode && !ui.is_input_blocked() && ui.notice.state == Notice::kOff) {
        if (ui.input.pointer_down) {
            hit_targets(ui, game, ui.hover_targets);
            const HitTarget* under = hit_target_at(ui.hover_targets, ui.input.pointer[0], ui.input.pointer[1]);
            if (under != nullptr && under->action.code == UiAction::ConfigControl) held = under->action.value64;
        } else if (ui.input.pad_repeat && ui.focus.present) {
            const UiAction focused = ui.hit_target_action(game, ui.focus.index);
            if (focused.code == UiAction::ConfigControl) held = focused.value64;
        }
    }
    ConfigRepeat& repeat = ui.config_screen->config_repeat;
    const bool slider = held && *held >= kSliderFirst && *held < kSliderEnd;
    // These buttons repeat only under the pointer, with no first delay. A pad holding the focus on
    // one does not repeat it.
    const bool hold_button = held && *held >= kSliderEnd && *held < kHoldEnd && ui.input.pointer_down;
    if (slider) {
        // Another control, or the same one pressed again after a release, starts the wait anew.
        // The delay counts calls: with a delay of N, N calls pass and the next one applies the
        // first step.
        if (repeat.control != held) repeat.delay = ConfigRepeat::kFirstDelay;
        if (repeat.delay > 0) {
            --repeat.delay;
        } else {
            ui.config_screen->apply_config_control(ui, game, *held, 0);
            repeat.changed = true;
        }
    } else if (hold_button) {
        ui.config_screen->apply_config_control(ui, game, *held, 0);
        repeat.changed = true;
    }
    repeat.control = slider || hold_button ? held : std::nullopt;
    // The settings reach the save file once, when the repeating ends.
    if (!repeat.control && repeat.changed) {
        // Cleared before the save, so a failed write is logged once and not tried again on every
        // later step.
        repeat.changed = false;
        if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kConfigEntryLog, "{:#}", written.error());
    }
}

}  // namespace ostrel::ui
