#pragma once
// The seen-image bit of an image name: the galleries unlock what these bits mark.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::game {

class Game;

struct PersistentRecords {
    // The seen-image bit of an image (below 3200), none when it has none. The first
    // title cuts a "_dd_dd" suffix and takes the image index up to 2700, then the
    // title's image-name map; the second takes the image index, of the base name for a
    // numbered variant.
    static std::optional<uint32_t> image_seen_id(const Game& game, std::string_view name);
};

}  // namespace ostrel::game
