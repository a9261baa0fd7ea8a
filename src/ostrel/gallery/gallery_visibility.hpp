#pragma once
// Which layers of a gallery row the player may look at: all of them once the whole
// gallery is open, else those whose image was seen, directly or through one of its
// alternative images (a character picture in any of its four poses).

#include <cstdint>
#include <optional>
#include <span>

#include "assets/gallery_tables.hpp"

namespace ostrel::game {
class Game;
}

namespace ostrel::gallery {

// The scan of one row's layers from `next` on.
struct GalleryLayerScan {
    bool all_open = false;
    const game::Game* game = nullptr;
    std::span<const GalleryLayerRecord> layers;
    uint64_t next = 0;
};

// The next visible layer's index (the scan moves past it); none once the row is done.
std::optional<uint64_t> next_visible_gallery_layer(GalleryLayerScan& scan);

}  // namespace ostrel::gallery
