/*
 * Steps through a gallery row's layers and yields the index of each one the player may look at. A
 * layer passes if its own image was seen; failing that, its entry in the title's alternates table
 * is looked up and one seen alternative is enough. The scan object holds the only changing state,
 * its position, so repeated calls walk the row once.
 */
#include "gallery/gallery_visibility.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "game/staging/image_seen.hpp"

namespace ostrel::gallery {
namespace {

// A character picture's pose letter sits at this byte; the letters it is tried with.
constexpr size_t kPoseLetter = 4;
constexpr char kPoses[] = {'A', 'L', 'M', 'S'};

// A name without a seen id counts as not seen.
bool seen(const game::Game& game, std::string_view name) {
    const auto id = game::PersistentRecords::image_seen_id(game, name);
    return id && game::bitset_test(game.seen_bits, *id);
}

// A binary search, so the alternates must be sorted ascending by image; out of order, existing
// entries could be missed.
const GalleryAlternate* alternate_of(const game::Game& game, const GalleryImageName& image) {
    const auto& rows = game.assets->title_tables.gallery.alternates;
    if (!rows) return nullptr;
    const auto before = [](const GalleryAlternate& row, const GalleryImageName& n) { return row.image < n; };
    const auto it = std::lower_bound(rows->begin(), rows->end(), image, before);
    return it != rows->end() && it->image == image ? &*it : nullptr;
}

// Whether the alternative image was seen, as named or, for a character picture, in
// another pose.
bool alternative_seen(const game::Game& game, std::string_view name) {
    if (seen(game, name)) return true;
    // Only names of six or more characters that do not start with IMG have a pose to vary, which
    // also keeps the write at byte 4 inside the name.
    if (name.size() <= kPoseLetter + 1 || name.starts_with("IMG")) return false;
    // The reader keeps the names short enough for this buffer.
    std::array<char, 64> variant{};
    const size_t size = std::min(name.size(), variant.size());
    std::copy_n(name.begin(), size, variant.begin());
    // Only the pose byte changes between tries: AB01LC is looked up as AB01AC, AB01LC, AB01MC and
    // AB01SC.
    for (const char pose : kPoses) {
        variant[kPoseLetter] = pose;
        if (seen(game, std::string_view(variant.data(), size))) return true;
    }
    return false;
}

bool visible(const game::Game& game, const GalleryLayerRecord& layer) {
    if (seen(game, name_view(layer.name))) return true;
    const GalleryAlternate* alternate = alternate_of(game, layer.name);
    if (!alternate) return false;
    return std::any_of(alternate->names.begin(), alternate->names.end(),
                       [&](const std::string& name) { return alternative_seen(game, name); });
}

}  // namespace

std::optional<uint64_t> next_visible_gallery_layer(GalleryLayerScan& scan) {
    while (scan.next < scan.layers.size()) {
        // The position moves on before the test, so hidden layers are used up too. With five
        // layers, next at 1 and only layer 3 visible, this returns 3 and leaves next at 4; the
        // following call returns none.
        const uint64_t i = scan.next++;
        // The game pointer is read only when the gallery is not all open, and must be set in that
        // case.
        if (scan.all_open || visible(*scan.game, scan.layers[size_t(i)])) return i;
    }
    return std::nullopt;
}

}  // namespace ostrel::gallery
