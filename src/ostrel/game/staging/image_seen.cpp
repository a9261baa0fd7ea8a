/*
 * Turns an image name into the number of its bit in the saved seen-image set, or nothing when the
 * asset store does not know the name. The name is upper-cased before it is looked up. The titles
 * take separate paths, but both reduce a numbered variant to its base name, so variants share one
 * bit. Numbers that reach the bit limit are refused, not wrapped.
 */
#include "game/staging/image_seen.hpp"

#include "assets/asset_store.hpp"
#include "base/ascii.hpp"
#include "game/game.hpp"

namespace ostrel::game {
namespace {

// The seen-image bits that the save file keeps.
constexpr uint32_t kSeenImageBits = 3200;
// First title: image indices up to this are their own seen bits.
constexpr uint64_t kLastIndexedSeenImage = 2700;
constexpr size_t kVariantSuffix = 6;  // "_dd_dd"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_in_numbers(std::string_view n) {
    if (n.size() < kVariantSuffix) return false;
    const std::string_view s = n.substr(n.size() - kVariantSuffix);
    return s[0] == '_' && is_digit(s[1]) && is_digit(s[2]) && s[3] == '_' && is_digit(s[4]) && is_digit(s[5]);
}

std::optional<uint32_t> below_limit(uint64_t id) {
    if (id >= kSeenImageBits) return std::nullopt;
    return uint32_t(id);
}

}  // namespace

std::optional<uint32_t> PersistentRecords::image_seen_id(const Game& game, std::string_view name) {
    const assets::AssetStore& store = *game.assets;
    std::string upper = ascii::upper(name);
    if (!game.second_title()) {
        // At least one character must remain before the suffix, so a bare "_01_02" is looked up
        // whole.
        if (upper.size() >= kVariantSuffix + 1 && ends_in_numbers(upper)) upper.resize(upper.size() - kVariantSuffix);
        const auto index = store.image_index_of(upper);
        if (!index) return std::nullopt;
        // Index 2700 is returned as it is, while 2701 goes on to the name map.
        if (*index <= kLastIndexedSeenImage) return uint32_t(*index);
        const auto& map = store.title_tables.image_name_ids;
        if (!map) return std::nullopt;
        const auto id = map->find(upper);
        return id ? below_limit(*id) : std::nullopt;
    }
    auto index = store.image_index_of(upper);
    if (!index) return std::nullopt;
    const auto& images = store.exe_tables.images;
    if (*index < images.size() && images[size_t(*index)].thumb_suffix && upper.size() > kVariantSuffix - 1) {
        index = store.image_index_of(std::string_view(upper).substr(0, upper.size() - kVariantSuffix));
        // A variant whose base name is unknown takes the bit of BG_ERROR.
        if (!index) index = store.image_index_of("BG_ERROR");
        if (!index) return std::nullopt;
    }
    return below_limit(*index);
}

}  // namespace ostrel::game
