#include "qvostrel/diagnostics/ui_section.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/ui.hpp"

namespace qvostrel {

using json = nlohmann::json;
using ostrel::ui::Screen;

bool system_menu_shown(const ostrel::ui::Ui& ui) {
    if (ui.screen.is<Screen::Menu>()) return ui.screen_fade * ui.menu_page_alpha > 0.0f;  // NaN compares false
    if (ui.screen.is<Screen::Config>()) return true;
    if (ui.screen.is<Screen::Flowchart>()) return false;
    return std::ranges::any_of(ui.screen_stack, [](const Screen& s) { return s.is<Screen::Menu>(); });
}

json build_ui_state_section(const ostrel::ui::Ui& ui, bool redacted) {
    json stack = json::array();
    const size_t n = std::min(ui.screen_stack.size(), kUiStackNames);
    for (size_t i = 0; i < n; ++i) stack.push_back(std::string(ui.screen_stack[i].name()));
    // The pop-up, the save wait and its cool-down, the title movie, the part sets and the
    // save-slot list join with the screens that own them; until then they are absent.
    json section;
    section["screen"] = std::string(ui.screen.name());
    section["stack"] = std::move(stack);
    section["popupActive"] = false;
    section["saveWaitActive"] = false;
    section["saveCool"] = 0;
    section["titleMovie"] = false;
    section["loadedUiTextures"] = ui.part_table.size();
    section["populatedSaveSlots"] = std::ranges::count_if(ui.save_slots, [](const auto& slot) { return slot.has_value(); });
    section["inGame"] = ui.screen.is<Screen::Game>();
    section["windowHidden"] = ui.window_hidden;
    section["systemMenuShown"] = system_menu_shown(ui);
    section["redacted"] = redacted;
    return section;
}

}  // namespace qvostrel
