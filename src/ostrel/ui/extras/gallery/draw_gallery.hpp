#pragma once
// The gallery's and the CG view's drawing: the thumbnail cells' alphas, the picture of
// a gallery entry with its texture coordinates, the picture's fit to the canvas, the
// wipe's rule mask.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/types.hpp"
#include "ui/extras/gallery/gallery_draw_state.hpp"

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
}

namespace ostrel::ui {

// The fade-in of a page: its first visible row and its progress (seconds since the change).
struct ThumbnailStagger {
    uint64_t first_row = 0;
    float progress = 1;
};

struct GalleryState;
// The CG view's own help level, by its hide state.
float cg_help_level(const GalleryState& g);
// Every cell at `value`.
float constant_alpha(float value);
// The thumbnails fade in diagonally from the top left of the visible rows; cells past
// the 42nd visible one have no delay. At most `limit` (unless it is not a number).
float cg_thumbnail_stagger_alpha(const ThumbnailStagger& stagger, uint64_t cell, float limit);

// A gallery picture ready to draw: its display size in layout units and its texture
// coordinates (left, top, right, bottom).
struct GalleryEntryTexture {
    render::SharedTexture texture;
    std::array<float, 2> size{};
    std::array<float, 4> uv{};
};
// Picture `picture` of gallery row `row` (positions in the Ui's rows); none when the row
// or picture does not exist or its image does not load.
std::optional<GalleryEntryTexture> gallery_entry_texture(render::Renderer& renderer, game::Game& game,
                                                         std::span<const std::vector<uint64_t>> rows, uint64_t row,
                                                         uint64_t picture);

// A picture of `size` over the canvas at zoom `zoom` (0 or less: fitted), moved by `pan`.
struct CgFit {
    std::array<float, 4> rect{};  // x, y, width, height
    float scale = 1;
    std::array<float, 2> pan{};  // the pan held inside the picture's overflow
};
CgFit fit_cg_to_canvas(std::array<float, 2> pan, std::array<float, 2> size, float zoom);

// The wipe of the CG view's change at level `level` (0..1) through `rule`, with the
// stage's rule softness.
render::RuleMask rule_mask_for(render::SharedTexture rule, float vague, float level);

}  // namespace ostrel::ui
