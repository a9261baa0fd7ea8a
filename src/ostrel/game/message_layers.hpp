#pragma once
// The message layers of a frame: the window frame and the second window's frame, the
// message text with its outlines and dash pieces, and the click-wait icon, as draw
// items in the 1920x1080 space. Built anew every frame; `Game::dash_piece_item` (the
// dash piece of one glyph) is declared in game.hpp.

#include <array>
#include <cstdint>
#include <vector>

#include "render/types.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::game {

class Game;

// A dash piece queued while the text is drawn and drawn after it: the glyph at its
// drawn position, how many of its units are revealed, its alpha and colour.
struct PendingDash {
    text::LaidGlyph glyph;
    uint64_t revealed = 0;
    float alpha = 0;
    std::array<float, 3> colour{1, 1, 1};
};

// The items of the message layers. Advances the click-wait icon's phase and renders the
// page's newly added glyphs into their glyph cache first.
std::vector<render::DrawItem> draw_message_layers(Game& game, render::Renderer& renderer);

}  // namespace ostrel::game
