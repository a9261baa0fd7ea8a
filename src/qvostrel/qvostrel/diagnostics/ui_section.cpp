#include "qvostrel/diagnostics/ui_section.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/ui.hpp"

namespace qvostrel {

using json = nlohmann::json;
using ostrel::ui::Screen;

bool system_menu_shown(const ostrel::ui::Ui& ui) { return ui.hides_message_window(); }

namespace {

// A save's wait: the completion after a save into a slot, or the badge of an automatic
// save or of the save before quitting.
bool save_wait_active(const ostrel::ui::Ui& ui) {
    const ostrel::ui::StatusBadge& badge = ui.status_badge;
    const bool save_badge = badge.state != ostrel::ui::StatusBadge::kHidden && (badge.kind == 1 || badge.kind == 2);
    return ui.save_completion.active || save_badge;
}

}  // namespace

json build_ui_state_section(const ostrel::ui::Ui& ui, bool redacted) {
    json stack = json::array();
    const size_t n = std::min(ui.screen_stack.size(), kUiStackNames);
    for (size_t i = 0; i < n; ++i) stack.push_back(std::string(ui.screen_stack[i].name()));
    json section;
    section["screen"] = std::string(ui.screen.name());
    section["stack"] = std::move(stack);
    section["popupActive"] = ui.toast_state != ostrel::ui::Ui::kToastOff;
    section["saveWaitActive"] = save_wait_active(ui);
    section["saveCool"] = ui.save_cooldown;
    section["titleMovie"] = ui.title.movie_started;
    section["loadedUiTextures"] = ui.part_table.size();
    section["populatedSaveSlots"] = std::ranges::count_if(ui.save_slots, [](const auto& slot) { return slot.has_value(); });
    section["inGame"] = ui.screen.is<Screen::Game>();
    section["windowHidden"] = ui.window_hidden;
    section["systemMenuShown"] = system_menu_shown(ui);
    section["redacted"] = redacted;
    return section;
}

}  // namespace qvostrel
