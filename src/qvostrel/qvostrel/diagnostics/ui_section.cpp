#include "qvostrel/diagnostics/ui_section.hpp"

#include <algorithm>

#include "ui/ui.hpp"

namespace qvostrel {

using ostrel::ui::Screen;

bool system_menu_shown(const ostrel::ui::Ui& ui) {
    if (ui.screen.is<Screen::Menu>()) return ui.screen_fade * ui.menu_page_alpha > 0.0f;  // NaN compares false
    if (ui.screen.is<Screen::Config>()) return true;
    if (ui.screen.is<Screen::Flowchart>()) return false;
    return std::ranges::any_of(ui.screen_stack, [](const Screen& s) { return s.is<Screen::Menu>(); });
}

void write_ui_state_section(JsonWriter& w, const ostrel::ui::Ui& ui, bool redacted) {
    // The pop-up, the save wait and its cool-down, the title movie, the part sets and the
    // save-slot list join with the screens that own them; until then they are absent.
    w.begin_object();
    w.field("inGame", ui.screen.is<Screen::Game>());
    w.field("loadedUiTextures", ui.part_table.size());
    w.field("populatedSaveSlots",
            std::ranges::count_if(ui.save_slots, [](const auto& slot) { return slot.has_value(); }));
    w.field("popupActive", false);
    w.field("redacted", redacted);
    w.field("saveCool", 0);
    w.field("saveWaitActive", false);
    w.field("screen", ui.screen.name());
    w.key("stack");
    w.begin_array();
    const size_t n = std::min(ui.screen_stack.size(), kUiStackNames);
    for (size_t i = 0; i < n; ++i) w.value(ui.screen_stack[i].name());
    w.end_array();
    w.field("systemMenuShown", system_menu_shown(ui));
    w.field("titleMovie", false);
    w.field("windowHidden", ui.window_hidden);
    w.end_object();
}

std::string ui_state_section_text(const ostrel::ui::Ui& ui, bool redacted) {
    std::string out;
    JsonWriter w(out);
    write_ui_state_section(w, ui, redacted);
    return out;
}

}  // namespace qvostrel
