// The titles' system sounds (cursor, confirm, cancel, ...) by index.

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/settings_access.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kLog = "ostrel::game";

// Sound-archive item ids by index; 0 for an index without a sound.
constexpr std::array<uint32_t, 9> kFirstTitleSounds{0x010040D4, 0x010040D5, 0x010040D6, 0x010040D7, 0x010040D8,
                                                    0x010040D9, 0x010040DA, 0x010040DB, 0x010040DC};
// Indexes 11 and 12 are silent, and 13 plays the same item as 3.
constexpr std::array<uint32_t, 14> kSecondTitleSounds{0x010024FE, 0x010024FF, 0x01002500, 0x01002501, 0x01002502,
                                                      0x01002503, 0x01002504, 0x01002505, 0x01002506, 0x01002507,
                                                      0x01002508, 0,          0,          0x01002501};

}  // namespace

void Game::play_system_sound(uint64_t index) {
    LOG_DEBUG(kLog, "system sound {}", index);
    // The shift binds tighter than the mask, so this tests bit 2: a flag word of 4 gives 1 and
    // mutes. A muted sound is still fetched and started, at volume 0.
    const float volume = (settings::flag_word(settings) >> 2 & 1) != 0 ? 0.0f : settings::system_sound_volume(settings);
    const std::span<const uint32_t> table = second_title() ? std::span<const uint32_t>(kSecondTitleSounds)
                                                           : std::span<const uint32_t>(kFirstTitleSounds);
    // The range test must come first, since it guards the table read. Index 9 is past the first
    // title's entries and stays silent there, but plays 0x01002507 in the second.
    if (index >= table.size() || table[index] == 0) return;
    if (auto data = assets->system_sound(table[index])) sound->play_system_sound(0, std::move(data), volume);
}

}  // namespace ostrel::game
