#pragma once
// The drawing every screen shares: the parts of the screens' part table, the list
// screens' scroll bar, the control-help bar (ui/core/control_help.cpp) and the
// screens' font (ui/core/ui_parts.cpp), and the quick slot's picture.

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/types.hpp"
#include "ui/draw/part_sets.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::text {
class FontSet;
}

namespace ostrel::ui {

// Appends a part of the screens' part table over the canvas rectangle; false for a
// part the table lacks.
bool draw_part(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y,
               float width, float height, PartSource source = {});
// A part with the size of its source rectangle, else of its texture.
bool draw_part_at(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, PartSource source,
                  float x, float y);
// A part with the given alpha and blend.
bool draw_part_faded(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y,
                     float width, float height, PartSource source, float alpha, render::BlendMode blend);
// The list screens' scroll bar, its slider `fraction` of `travel` pixels down from
// the top (the fraction clamped to 0..1; not a number reads as 0).
void draw_list_scroll_bar(const Ui& ui, std::vector<render::DrawItem>& items, float fraction, float travel);
// The control-help bar of set `set` (0..11), `offset` layout rows below its place.
void draw_control_help(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                       uint64_t set, float offset);
// The quick slot's picture under either title's quick-load question
// (ui/title/draw_intro_confirm.cpp).
void draw_quick_slot_preview(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);
// The screens' font: the configured font chain, else the archive's font "2", else
// the language's own entry. Built on first use and kept until the language changes;
// null when none loads.
text::FontSet* ui_font(Ui& ui, const game::Game& game);

}  // namespace ostrel::ui
