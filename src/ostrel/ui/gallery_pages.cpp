#include "ui/gallery_pages.hpp"

namespace ostrel::ui {

// The gallery table joins with the gallery screen; until then it has no rows.
std::optional<std::vector<uint64_t>> next_gallery_page(GalleryPageIterator&) { return std::nullopt; }

}  // namespace ostrel::ui
