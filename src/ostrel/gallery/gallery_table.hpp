#pragma once
// The first title's gallery table as the gallery reads it: the title's rows (the title
// tables' "gallery_rows") with the three rows the first title shows in a form of its
// own, the unlock category of each row, and where each layer sits on its canvas.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/gallery_tables.hpp"

namespace ostrel::game {
class Game;
}

namespace ostrel::gallery {

inline constexpr uint64_t kGalleryRows = kGalleryTableRows;

// One layer as the gallery screen and the CG viewer place it.
struct GalleryLayerInfo {
    GalleryImageName name{};
    uint16_t thumbnail = 0;
    uint16_t x = 0, y = 0;  // offset on the canvas
    uint16_t width = 0, height = 0;
    bool operator==(const GalleryLayerInfo&) const = default;
};

// The row's layers in drawing order; empty past the table and for a row the title's
// file does not give.
std::span<const GalleryLayerRecord> gallery_row_layers(const game::Game& game, uint64_t row);
// Whether the row's unlock category is open: category 0 always, the others by a bit of
// the known-node set (the game's second flag set).
bool gallery_row_unlocked(const game::Game& game, uint64_t row);
// Layer `layer` of row `row`; none past the table or the row's layers.
std::optional<GalleryLayerInfo> gallery_layer(const game::Game& game, uint64_t row, uint64_t layer);
// Whether the image holds one band per text language, stacked: only in the
// multi-language edition, for eleven images.
bool gallery_image_has_language_bands(const game::Game& game, std::string_view name);

}  // namespace ostrel::gallery
