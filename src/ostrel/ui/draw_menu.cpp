// The in-game menu's background and page, and the extras screens' frame and tabs.
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::draw_menu_background(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void Ui::draw_menu_page(game::Game&, render::Renderer&, std::vector<render::DrawItem>&, bool, uint64_t, bool,
                        uint64_t) {}

size_t Ui::draw_extras_frame(game::Game&, render::Renderer&, std::vector<render::DrawItem>& items,
                             std::optional<std::string_view>) {
    return items.size();
}

void Ui::draw_extras_tabs(game::Game&, render::Renderer&, std::vector<render::DrawItem>&, size_t, size_t, bool,
                          uint64_t, uint64_t, size_t) {}

}  // namespace ostrel::ui
