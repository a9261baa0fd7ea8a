#pragma once
// The second title's title screen. Entering it makes it current; its parts, menu,
// input and drawing come with the screen itself: until then its handlers do nothing
// and its draws append nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "ui/model/screens_forward.hpp"
#include "ui/part_sets.hpp"

namespace ostrel::ui {

struct OrvainTitle {
    // Resets and enters the title screen; the screens' record keeps the logo flag.
    static void enter(Ui& ui, game::Game& game);
    // Leaves the title towards loading the slot.
    static void begin_exit(Ui& ui, game::Game& game, int64_t slot);
    // The pad handler of the title screen: each press on it, with its repeat flag.
    // One frame of the title's timed sequence while the title is the current screen.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
    static void on_button(Ui& ui, game::Game& game, uint32_t button, bool repeat);
    // The pointer input of the title screen (menu rows, hover, press).
    static void on_pointer(Ui& ui, game::Game& game);
    // Appends menu item `item` (0..11) with the sprites of row `sprite_y` of a texture.
    static void draw_menu_item(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t item,
                               uint32_t texture, float sprite_y);
    // Appends one cell of a texture's sprite sheet at `left` and mirrored at `right`.
    static void draw_sheet_frame(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t texture, float left,
                                 float right, float y, float alpha);
    // Appends one quad of texture `texture` of the title's parts over `dest` (x, y,
    // width, height).
    static void push_texture_quad(const PartSet& textures, uint32_t texture, std::vector<render::DrawItem>& items,
                                  const std::array<float, 4>& dest, PartSource source, float alpha);
};

}  // namespace ostrel::ui
