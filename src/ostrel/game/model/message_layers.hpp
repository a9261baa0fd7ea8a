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

// What one frame of the message layers works in, kept by the game so that a steady
// frame reuses the lists' capacity: per page line its colour, border word and dim
// factor, and the dash pieces queued behind the text.
struct MessageLayerScratch {
    std::vector<std::array<float, 3>> colours;
    std::vector<uint32_t> borders;
    std::vector<float> dims;
    std::vector<PendingDash> dashes;
};

// Appends the items of the message layers to `out`. Advances the click-wait icon's phase
// and renders the page's newly added glyphs into their glyph cache first.
void draw_message_layers(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& out);
// The same items as a new list.
std::vector<render::DrawItem> draw_message_layers(Game& game, render::Renderer& renderer);

}  // namespace ostrel::game
