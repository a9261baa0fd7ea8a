/*
 * Each call consumes one gallery row and returns the layers its scan reports visible, so a caller
 * loops until nullopt; an empty vector is a page too, not the end.
 */
#include "ui/extras/gallery/gallery_pages.hpp"

#include "gallery/gallery_visibility.hpp"

namespace ostrel::ui {

std::optional<std::vector<uint64_t>> next_gallery_page(GalleryPageIterator& it) {
    if (it.next_row >= kGalleryRows || it.next_row >= it.end_row) return std::nullopt;
    // Advanced before the lock test, so a locked row is still passed.
    const uint64_t row = it.next_row++;
    std::vector<uint64_t> visible;
    if (!gallery::gallery_row_unlocked(*it.game, row)) return visible;
    gallery::GalleryLayerScan scan{it.all_open, it.game, gallery::gallery_row_layers(*it.game, row)};
    while (const auto layer = gallery::next_visible_gallery_layer(scan)) {
        // One allocation per row that shows anything.
        if (visible.empty()) visible.reserve(scan.layers.size() - *layer);
        visible.push_back(*layer);
    }
    return visible;
}

}  // namespace ostrel::ui
