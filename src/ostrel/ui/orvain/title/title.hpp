#pragma once
// The second title's title screen: the first-start notice cards or the logo movie, the
// title music, the main and extras menus, and the outcome they lead to (a new game, a
// load, or an extras page). Its state is `OrvainUi::title`.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainTitle {
    // Resets the title and makes it the current screen.
    static void enter(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Loads the title's part set for the current language once; a failure is logged and
    // leaves the title without pictures.
    static void load_title_parts(Ui& ui, game::Game& game, render::Renderer& renderer);
    // The title's half of leaving an extras page: the title fades back in to its extras
    // menu.
    static void return_from_page(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Leaves the title towards loading the slot.
    static void begin_exit(Ui& ui, game::Game& game, int64_t slot);
    // The title's step loop for one frame while the title is the current screen, then
    // the outcome it reached.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
    // One press of a pad button, with its repeat flag.
    static void on_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
    // The pointer input of the step (menu rows, hover, press).
    static void on_pointer(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Carries out the item under the cursor.
    static void confirm_item(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the whole title screen.
    static void draw_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                            std::vector<render::DrawItem>& items);
    // Appends menu item `item` (0..11) with the sprites of row `sprite_y` of a texture.
    static void draw_menu_item(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t item,
                               uint32_t texture, float sprite_y);
    // Appends one cell of a texture's sprite sheet at `left` and mirrored at `right`.
    static void draw_sheet_frame(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t texture, float left,
                                 float right, float y, float alpha);
    // Appends one quad of title texture `texture` over `dest` (x, y, width, height in
    // canvas pixels), sampling `source` (texels) or the whole texture.
    static void push_texture_quad(const std::vector<render::SharedTexture>& textures, uint32_t texture,
                                  std::vector<render::DrawItem>& items, const std::array<float, 4>& dest,
                                  std::optional<std::array<float, 4>> source, float alpha);
};

}  // namespace ostrel::ui
