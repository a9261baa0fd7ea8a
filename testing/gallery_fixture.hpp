#pragma once
// Gallery tables for tests and the sample games: the rows the first title's gallery is
// known to have at rows 0, 4 and 457, a row that two known nodes unlock, and an image
// that a character picture's sighting unlocks. Fixtures, never the title's real tables.

#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel::testing {

// The two "gallery_..." keys of the title tables: 458 rows, null where none is given.
nlohmann::json gallery_fixture();

struct GalleryFixtureRows {
    static constexpr uint64_t category_15 = 1;  // one layer, "IMG1686"
    static constexpr uint64_t five_layers = 4;
    static constexpr uint64_t last = 457;
};
// Row 0's picture and its thumbnail's cell in the gallery's thumbnail atlas.
inline constexpr const char* kGalleryFirstImage = "IMG1685";
inline constexpr uint32_t kGalleryFirstThumbnail = 758;
// The first row's canvas, in layout units.
inline constexpr uint32_t kGalleryFirstCanvasW = 2106, kGalleryFirstCanvasH = 1266;
// The image the alternate row names, and the character picture (pose letter S) whose
// sighting counts for it.
inline constexpr const char* kGalleryAlternateImage = "IMG1694";
inline constexpr const char* kGalleryAlternatePicture = "KRS_S_01_02_A01";

}  // namespace ostrel::testing
