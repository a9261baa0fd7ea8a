#include "ui/extras/music_room/music_table.hpp"

#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"

namespace ostrel::ui {
namespace {

constexpr int32_t kMusic[kMusicTracks] = {
    1,   12,  13,  9,   15,  27,  3,   2,   52,  7,   49,  67,  8,   66,  109, 62,  110, 57,  59,
    74,  6,   50,  51,  58,  35,  60,  41,  42,  43,  5,   68,  34,  4,   11,  65,  21,  36,  63,
    38,  47,  78,  79,  17,  54,  61,  76,  33,  22,  75,  77,  69,  16,  18,  19,  55,  56,  20,
    23,  25,  26,  28,  29,  83,  73,  30,  106, 44,  101, 100, 48,  40,  71,  84,  85,  88,  111,
    112, 87,  119, 97,  104, 93,  98,  99,  105, 115, 118, 120, 121, 123, 122, 80,  82,  124, 126};

constexpr int32_t kMessages[kMusicTracks] = {
    255, 265, 266, 263, 267, 278, 257, 256, 298, 261, 295, 311, 262, 310, 340, 307, 341, 302, 304,
    317, 260, 296, 297, 303, 284, 305, 289, 290, 291, 259, 312, 283, 258, 264, 309, 273, 285, 308,
    286, 293, 321, 322, 269, 299, 306, 319, 282, 274, 318, 320, 313, 268, 270, 271, 300, 301, 272,
    275, 276, 277, 279, 280, 323, 316, 281, 339, 292, 334, 333, 294, 288, 314, 324, 325, 328, 342,
    343, 327, 346, 330, 337, 329, 331, 332, 338, 344, 345, 347, 348, 350, 349, 351, 353, 354, 356};

struct Alternatives {
    size_t row;
    std::array<int32_t, 4> music;
};
constexpr Alternatives kAlternatives[] = {
    {0, {2, -1, -1, -1}},    {2, {14, -1, -1, -1}},   {3, {10, -1, -1, -1}},    {8, {53, -1, -1, -1}},
    {36, {37, -1, -1, -1}},  {37, {64, -1, -1, -1}},  {50, {70, -1, -1, -1}},   {57, {24, -1, -1, -1}},
    {64, {31, 32, -1, -1}},  {65, {107, 108, -1, -1}}, {66, {45, 46, -1, -1}},  {74, {89, 90, 91, 92}},
    {76, {113, 114, -1, -1}}, {81, {94, 95, 96, -1}}, {85, {116, 117, -1, -1}}, {92, {81, -1, -1, -1}},
    {94, {125, -1, -1, -1}},
};

// Rows whose third and fourth stand-ins count (the other rows have none that far).
constexpr size_t kThirdAlternativeRows[] = {74, 81};
constexpr size_t kFourthAlternativeRow = 74;

// Tracks no hearing unlocks: the extras flag word's bits and the first flag set's bits.
constexpr uint16_t kExtrasBit80 = 1u << 0, kExtrasBit124 = 1u << 1;
// In 64-bit words both bits fall in word 8 (560 / 64 and 562 / 64), hence the nine words required
// below.
constexpr uint64_t kNodeBit82 = 560, kNodeBit126 = 562;
constexpr size_t kNodeWordsFor82And126 = 9;

constexpr std::array<MusicTrack, kMusicTracks> build_tracks() {
    std::array<MusicTrack, kMusicTracks> tracks{};
    for (size_t i = 0; i < kMusicTracks; ++i) tracks[i] = {kMusic[i], kMessages[i]};
    // Rows not listed keep the default of four -1 entries.
    for (const Alternatives& a : kAlternatives) tracks[a.row].alternatives = a.music;
    return tracks;
}

bool heard(const game::Game& game, int32_t music) {
    // The sign test must come first: an unused -1 would turn into a huge bit index when cast.
    return music > 0 && game::bitset_test(game::heard_bits(game), uint64_t(music));
}

bool unlocked_without_hearing(const game::Game& game, int32_t music) {
    // With a shorter node set, 82 and 126 count as locked and their bits are not looked up.
    const bool long_node_set = game::node_bits(game).size() >= kNodeWordsFor82And126;
    switch (music) {
    case 80: return (game::extras_flags(game) & kExtrasBit80) != 0;
    case 82: return long_node_set && game::bitset_test(game::node_bits(game), kNodeBit82);
    case 124: return (game::extras_flags(game) & kExtrasBit124) != 0;
    case 126: return long_node_set && game::bitset_test(game::node_bits(game), kNodeBit126);
    default: return false;
    }
}

bool track_available(const game::Game& game, size_t row, const MusicTrack& t) {
    if (heard(game, t.music) || heard(game, t.alternatives[0]) || heard(game, t.alternatives[1])) return true;
    for (size_t third : kThirdAlternativeRows)
        if (row == third && heard(game, t.alternatives[2])) return true;
    if (row == kFourthAlternativeRow && heard(game, t.alternatives[3])) return true;
    return unlocked_without_hearing(game, t.music);
}

constexpr std::array<MusicTrack, kMusicTracks> kTracks = build_tracks();

}  // namespace

const std::array<MusicTrack, kMusicTracks>& music_tracks() { return kTracks; }

std::vector<uint8_t> music_availability(const game::Game& game) {
    std::vector<uint8_t> flags(kMusicTracks);
    const auto& tracks = music_tracks();
    for (size_t i = 0; i < kMusicTracks; ++i) flags[i] = track_available(game, i, tracks[i]) ? 1 : 0;
    return flags;
}

std::optional<uint64_t> next_available_item(int32_t count, std::span<const uint8_t> flags, uint64_t start,
                                            int32_t step) {
    if (count < 2) return std::nullopt;
    // Widened to 64 bits so that k * step cannot overflow.
    const int64_t n = count;
    const int64_t base = int64_t(start % uint64_t(n));
    // With a step of 1 or -1 this tries each other position once and never start itself.
    for (int64_t k = 1; k < n; ++k) {
        int64_t p = (base + k * int64_t(step)) % n;
        // The remainder keeps the sign of a negative sum: with count 5, start 0 and step -1, the
        // first p is -1 and becomes 4.
        if (p < 0) p += n;
        // Positions past the end of a short flag list count as unavailable.
        if (size_t(p) < flags.size() && flags[size_t(p)] != 0) return uint64_t(p);
    }
    return std::nullopt;
}

}  // namespace ostrel::ui
