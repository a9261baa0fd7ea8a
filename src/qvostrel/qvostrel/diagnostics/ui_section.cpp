#include "qvostrel/diagnostics/ui_section.hpp"

#include <algorithm>

#include "globals/engine_globals.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/menu/menu.hpp"

namespace qvostrel {

using ostrel::ui::Screen;

bool system_menu_shown(const ostrel::ui::Ui& ui) { return ui.hides_message_window(); }

namespace {

// A save's wait: the completion (with its notice) after a save into a slot from the
// first title's save screen, or the second title's quit waiting for its save's
// indicator. The badges of automatic, quick and quit saves alone are no wait.
bool save_wait_active(const ostrel::ui::Ui& ui) {
    return ui.save_data.completion.active || ostrel::ui::OrvainMenu::waits_for_quit_save(ui);
}

// The page on screen: the second title's page over its title or game (its settings, a
// confirmation, the save or load page, ...), else the screen itself.
std::string_view ui_section_page(const ostrel::ui::Ui& ui) {
    using namespace ostrel::ui;
    if (ui.orvain && ostrel::is_second_title()) {
        const OrvainUi& o = *ui.orvain;
        if (o.conf.page_active) return "config";
        if (ui.screen.is<Screen::Title>() && o.title.load_page_open()) return "load";  // the title's own
        switch (o.page) {
            case kOrvainNoPage: break;
            case kOrvainMenuPage: return "menu";
            case kOrvainBacklogPage: return "backlog";
            case kOrvainSaveLoadPage: return o.save.save_mode ? "save" : "load";
            case kOrvainCgPage: return "gallery";
            case kOrvainMusicPage: return "music";
            case kOrvainArchivePage: return "archive";
            default: return "confirm";  // a confirmation behind its dialog
        }
    }
    return ui.screen.name();
}

}  // namespace

void write_ui_state_section(JsonWriter& w, const ostrel::ui::Ui& ui, bool redacted) {
    w.begin_object();
    w.field("inGame", ui.screen.is<Screen::Game>());
    w.field("loadedUiTextures", ui.part_table.size());
    w.field("page", ui_section_page(ui));
    w.field("populatedSaveSlots",
            std::ranges::count_if(ui.save_data.slots, [](const auto& slot) { return slot.has_value(); }));
    w.field("popupActive", ui.notice.state != ostrel::ui::Notice::kOff);
    w.field("redacted", redacted);
    w.field("saveCool", ui.save_data.cooldown);
    w.field("saveWaitActive", save_wait_active(ui));
    w.field("screen", ui.screen.name());
    w.key("stack");
    w.begin_array();
    const size_t n = std::min(ui.screen_stack.size(), kUiStackNames);
    for (size_t i = 0; i < n; ++i) w.value(ui.screen_stack[i].name());
    w.end_array();
    w.field("systemMenuShown", system_menu_shown(ui));
    w.field("titleMovie", ui.title.movie_started);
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
