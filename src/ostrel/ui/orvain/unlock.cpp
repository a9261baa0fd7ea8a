#include "ui/model/orvain_unlock.hpp"

#include <array>
#include <cstdio>

#include "game/screen_face.hpp"

namespace ostrel::ui {
namespace {

// The flags that together open every picture, track and archive item.
constexpr std::array<uint32_t, 11> kAllUnlockFlags = {128, 65, 73, 72, 206, 129, 130, 131, 132, 133, 134};
constexpr uint32_t kFirstFlagVar = 130;

}  // namespace

bool orvain_unlock_flag(const game::Game& game, uint32_t flag) {
    // "G" and three digits: flags up to 255 name G130..G145.
    std::array<char, 8> name{};
    const int n = std::snprintf(name.data(), name.size(), "G%03u", unsigned(kFirstFlagVar + (flag & 0xFF) / 16));
    if (flag > 0xFF || n <= 0) return false;
    const uint32_t word = uint32_t(game::var(game, std::string_view(name.data(), size_t(n))));
    return (word >> (flag % 16)) & 1;
}

bool orvain_all_unlock_flags_set(const game::Game& game) {
    for (uint32_t flag : kAllUnlockFlags)
        if (!orvain_unlock_flag(game, flag)) return false;
    return true;
}

}  // namespace ostrel::ui
