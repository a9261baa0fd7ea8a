#pragma once
// The first title's gallery data, read from the title tables (docs/title-tables.md): the
// gallery's rows of image layers with their unlock categories, and the other images
// whose having been seen also counts for a gallery image. Each key has its own reader;
// every value is checked against the ranges the gallery indexes with.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

inline constexpr size_t kGalleryTableRows = 458;
inline constexpr size_t kGalleryMaxLayers = 65;
inline constexpr size_t kGalleryAlternateRows = 105;
inline constexpr uint8_t kGalleryCategories = 20;  // 0 always open, 1..19 need a known node

// An image name of the gallery: "IMG" and four digits.
using GalleryImageName = std::array<char, 7>;
inline std::string_view name_view(const GalleryImageName& n) { return {n.data(), n.size()}; }
// The name as a gallery image name; none unless it is "IMG" and four digits.
std::optional<GalleryImageName> gallery_image_name(std::string_view name);

// One image layer of a row, in drawing order: its canvas is width x height.
struct GalleryLayerRecord {
    GalleryImageName name{};
    uint16_t thumbnail = 0;  // cell of the thumbnail atlas
    uint16_t width = 0;
    uint16_t flag = 0;  // 0 or 1; the gallery does not read it
    uint16_t height = 0;
    bool operator==(const GalleryLayerRecord&) const = default;
};

// A row of the gallery: a row the file does not give has no layers.
struct GalleryRow {
    uint8_t category = 0;
    std::vector<GalleryLayerRecord> layers;
    bool operator==(const GalleryRow&) const = default;
};

// A gallery image and the one or two images whose having been seen also counts for it.
struct GalleryAlternate {
    GalleryImageName image{};
    std::vector<std::string> names;
    bool operator==(const GalleryAlternate&) const = default;
};

// Each table is absent when its key is.
struct GalleryTables {
    std::optional<std::vector<GalleryRow>> rows;  // "gallery_rows"
    // "gallery_alternates", sorted by image name (the file's order among equal names).
    std::optional<std::vector<GalleryAlternate>> alternates;
};

// The readers of the keys; an absent key gives none. Their errors are documented in
// docs/title-tables.md.
Result<std::optional<std::vector<GalleryRow>>> gallery_rows_from_json(const nlohmann::json& doc);
Result<std::optional<std::vector<GalleryAlternate>>> gallery_alternates_from_json(const nlohmann::json& doc);

}  // namespace ostrel
