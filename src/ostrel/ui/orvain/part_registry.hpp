#pragma once
// The second title's parts by id, and their drawing. Until the registry is built no
// part is registered and the draws append nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainPartRegistry {
    // Registers a table of part ids, loading the part sets not loaded yet, so that its
    // parts draw by id.
    static void register_parts(Ui& ui, game::Game& game, render::Renderer& renderer, std::span<const uint16_t> ids);
};

// Appends a registered part at (x, y), anchored by the low bits of `flags`.
void orvain_draw_part(const Ui& ui, std::vector<render::DrawItem>& items, uint16_t part, float x, float y,
                      uint32_t flags, float alpha);
// Appends one of the five state sprites of a mode-panel button with its cross-fade.
void orvain_draw_mode_panel_button(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t button, float x,
                                   float y, float alpha);

}  // namespace ostrel::ui
