#pragma once
// The in-game menu's ember background and the extras' frame and tab column, which the
// title, the extras, the flowchart and the save screens draw too (ui/menu/draw_menu.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fx/particles.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

void draw_menu_background(Ui& ui, game::Game& game, render::Renderer& renderer,
                          std::vector<render::DrawItem>& items);
// The sparkles of the menu background: each quad a "kirakira" source rectangle drawn
// over its destination at its alpha.
void draw_menu_sparkles(const Ui& ui, std::vector<render::DrawItem>& items, std::span<const fx::ParticleQuad> quads);
// Returns the list length from which the page's own items start.
size_t draw_extras_frame(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                         std::optional<std::string_view> title_part);
void draw_extras_tabs(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                      size_t visible_rows, size_t row_count, bool focused, uint64_t focus_index,
                      uint64_t current_tab, size_t start);
// The tab the extras tab column shows focused: the focused row's tab, else `current_tab`.
uint64_t focused_extras_tab(Ui& ui, const game::Game& game, size_t row_count, bool focused, uint64_t focus_index,
                            uint64_t current_tab);

}  // namespace ostrel::ui
