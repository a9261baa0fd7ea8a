/*
 * Answers lookups into the gallery: which layers a row holds, whether the row is open, where a
 * layer sits on its canvas and whether an image is banded by language. Layers come from the loaded
 * title table, except that the first title takes three rows from constants here. gallery_layer
 * builds on gallery_row_layers and then adds the position from a list keyed by image name. The
 * unlock test reads the category from the title table even for a replaced row. Nothing here
 * changes the game, so the calls can come in any order.
 */
#include "gallery/gallery_table.hpp"

#include <algorithm>
#include <array>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::gallery {
namespace {

// Takes a literal of exactly seven characters plus its terminator, which is dropped; any other
// length does not compile.
constexpr GalleryImageName image(const char (&n)[8]) { return {n[0], n[1], n[2], n[3], n[4], n[5], n[6]}; }
constexpr GalleryLayerRecord layer(const char (&n)[8], uint16_t thumbnail, uint16_t width, uint16_t height) {
    return {image(n), thumbnail, width, 0, height};
}

// The first title shows rows 222, 285 and 327 with these layers, whatever the table's own
// rows hold (those serve the second title's data).
constexpr GalleryLayerRecord kRow222[] = {
    layer("IMG3996", 1781, 3130, 1266), layer("IMG3997", 1782, 3130, 1266), layer("IMG3998", 1783, 3130, 1266),
    layer("IMG3999", 1784, 3130, 1266), layer("IMG4000", 1785, 3130, 1266), layer("IMG4001", 1786, 3130, 1266),
    layer("IMG4002", 1787, 3130, 1266),
};
// The order here is the layer index callers use, so it must not be sorted: IMG3262 is layer 1 and
// IMG0401 layer 2.
constexpr GalleryLayerRecord kRow285[] = {
    layer("IMG0400", 250, 5760, 3240),  layer("IMG3262", 1194, 5760, 3240), layer("IMG0401", 251, 5760, 3240),
    layer("IMG3260", 1192, 5760, 3240), layer("IMG4193", 1978, 5760, 3240), layer("IMG3261", 1193, 5760, 3240),
};
constexpr GalleryLayerRecord kRow327[] = {
    layer("IMG3400", 1262, 4468, 2514), layer("IMG0570", 336, 4468, 2514),  layer("IMG3411", 1267, 4468, 2514),
    layer("IMG3419", 1271, 4468, 2514), layer("IMG3401", 1263, 4468, 2514), layer("IMG3406", 1265, 4468, 2514),
    layer("IMG3412", 1268, 4468, 2514), layer("IMG3420", 1272, 4468, 2514),
};
// Views one of the constant arrays above, so a span handed out from here stays valid for the whole
// run.
struct Replacement {
    uint64_t row;
    std::span<const GalleryLayerRecord> layers;
};
constexpr Replacement kReplacements[] = {{222, kRow222}, {285, kRow285}, {327, kRow327}};

// The known-node bit that opens each category 1..19; category 15 opens with either.
constexpr uint64_t kNoBit = UINT64_MAX;
struct CategoryBits {
    uint64_t bit, other;
};
// Indexed by category: category 5 needs bit 383, category 15 bit 275 or 276. Entry 0 only keeps
// the index aligned, as category 0 is answered before the lookup.
constexpr CategoryBits kCategoryBits[kGalleryCategories] = {
    {kNoBit, kNoBit}, {2, kNoBit},   {3, kNoBit},   {4, kNoBit},   {5, kNoBit},   {383, kNoBit}, {208, kNoBit},
    {7, kNoBit},      {8, kNoBit},   {9, kNoBit},   {226, kNoBit}, {10, kNoBit},  {11, kNoBit},  {12, kNoBit},
    {13, kNoBit},     {275, 276},    {14, kNoBit},  {297, kNoBit}, {300, kNoBit}, {309, kNoBit},
};

// The layers that do not sit at the canvas' top left.
struct Offset {
    GalleryImageName name;
    uint16_t x, y;
};
// Keyed by image name alone, so an image gets the same offset in whichever row it appears.
constexpr Offset kOffsets[] = {
    {image("IMG2303"), 900, 516}, {image("IMG1888"), 0, 498},   {image("IMG1889"), 0, 498},
    {image("IMG1411"), 841, 1300}, {image("IMG3707"), 1723, 2040}, {image("IMG4067"), 0, 276},
    {image("IMG4068"), 0, 276},   {image("IMG4112"), 742, 0},   {image("IMG4113"), 742, 0},
    {image("IMG4114"), 742, 0},   {image("IMG4115"), 742, 0},   {image("IMG4117"), 742, 0},
    {image("IMG4118"), 742, 0},   {image("IMG4028"), 3357, 0},  {image("IMG4029"), 882, 0},
    {image("IMG0315"), 297, 300}, {image("IMG1879"), 93, 0},    {image("IMG2034"), 243, 0},
    {image("IMG2036"), 243, 0},
};

// The images with one band per text language in the multi-language edition.
constexpr GalleryImageName kLanguageBands[] = {
    image("IMG1736"), image("IMG1737"), image("IMG3819"), image("IMG3821"), image("IMG1699"), image("IMG1700"),
    image("IMG1701"), image("IMG3822"), image("IMG1702"), image("IMG2581"), image("IMG4026"),
};

// Null when the title has no table or the row lies past its end; callers must handle both.
const GalleryRow* table_row(const game::Game& game, uint64_t row) {
    const auto& rows = game.assets->title_tables.gallery.rows;
    if (!rows || row >= rows->size()) return nullptr;
    return &(*rows)[size_t(row)];
}

}  // namespace

// The result is a view, not a copy: it points into the constants above or into the title's own
// table row.
std::span<const GalleryLayerRecord> gallery_row_layers(const game::Game& game, uint64_t row) {
    // Without the title's table every row is empty, the replaced ones too.
    if (row >= kGalleryRows || !game.assets->title_tables.gallery.rows) return {};
    // Has to come before the table lookup, or the first title would show its own rows 222, 285 and
    // 327. The second title skips this and reads them from its table.
    if (!game.second_title())
        for (const Replacement& r : kReplacements)
            if (r.row == row) return r.layers;
    const GalleryRow* own = table_row(game, row);
    return own ? std::span<const GalleryLayerRecord>(own->layers) : std::span<const GalleryLayerRecord>{};
}

// A row the table lacks counts as category 0 and is therefore open, though it has no layers to
// show unless it is one of the replaced ones.
bool gallery_row_unlocked(const game::Game& game, uint64_t row) {
    const GalleryRow* own = table_row(game, row);
    const uint8_t category = own ? own->category : 0;
    if (category == 0) return true;
    const CategoryBits bits = kCategoryBits[category];
    // Bits past the set's end read as clear.
    return game::bitset_test(game.ending_bits, bits.bit) ||
           (bits.other != kNoBit && game::bitset_test(game.ending_bits, bits.other));
}

// In the first title, row 285 and layer 1 give IMG3262 with thumbnail 1194, 5760 by 3240 at 0, 0;
// layer 6 gives none, as that row ends at 5.
std::optional<GalleryLayerInfo> gallery_layer(const game::Game& game, uint64_t row, uint64_t layer) {
    const auto layers = gallery_row_layers(game, row);
    if (layer >= layers.size()) return std::nullopt;
    const GalleryLayerRecord& l = layers[size_t(layer)];
    GalleryLayerInfo info{l.name, l.thumbnail, 0, 0, l.width, l.height};
    // A layer not listed keeps 0, 0. The loop runs to the end, so if a name were listed twice the
    // later entry would win.
    for (const Offset& o : kOffsets)
        if (o.name == l.name) info.x = o.x, info.y = o.y;
    return info;
}

bool gallery_image_has_language_bands(const game::Game& game, std::string_view name) {
    if (!game.multi_language_edition()) return false;
    const auto n = gallery_image_name(name);
    // A name that does not convert to a gallery image name has no bands.
    return n && std::find(std::begin(kLanguageBands), std::end(kLanguageBands), *n) != std::end(kLanguageBands);
}

}  // namespace ostrel::gallery
