#pragma once
// The gallery's rows: the visible image layers of each row of the gallery table.

#include <cstdint>
#include <optional>
#include <vector>

#include "gallery/gallery_table.hpp"

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

// Walks the gallery table's rows from `next_row` to before `end_row`.
struct GalleryPageIterator {
    const game::Game* game = nullptr;
    bool all_open = false;  // everything unlocked
    uint64_t next_row = 0;
    uint64_t end_row = 0;
};

using gallery::kGalleryRows;

// The next row's visible layer indices (empty for a locked row); none past the end.
std::optional<std::vector<uint64_t>> next_gallery_page(GalleryPageIterator& it);

}  // namespace ostrel::ui
