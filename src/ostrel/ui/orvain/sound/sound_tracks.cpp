// The music room's 56 tracks and their cells' sprites.
#include <array>

#include "ui/orvain/sound/sound.hpp"

namespace ostrel::ui {
namespace {

// The index is the track number, which also fixes the page and slot: track / 21 and track % 21.
// BGM ids are not in order (track 19 is BGM 45, and 51 comes before 50), so they cannot be
// searched as a sorted list.
constexpr OrvainTrackTable kSoundTracksTracks{{
    {2, 193, 4, 0, 0},   {3, 134, 4, 0, 1},   {4, 304, 4, 0, 2},   {5, 192, 4, 0, 3},   {6, 174, 4, 0, 4},
    {7, 308, 4, 0, 5},   {8, 117, 4, 0, 6},   {9, 303, 4, 0, 7},   {10, 115, 4, 0, 8},  {11, 122, 4, 0, 9},
    {12, 145, 4, 0, 10}, {13, 126, 4, 0, 11}, {14, 138, 4, 0, 12}, {15, 122, 4, 0, 13}, {16, 145, 4, 0, 14},
    {17, 122, 4, 0, 15}, {18, 197, 4, 0, 16}, {19, 118, 4, 0, 17}, {20, 126, 4, 0, 18}, {45, 129, 4, 2, 2},
    {21, 106, 2, 0, 20}, {22, 128, 2, 1, 0},  {23, 120, 2, 1, 1},  {24, 117, 2, 1, 2},  {25, 118, 2, 1, 3},
    {26, 163, 1, 1, 4},  {27, 139, 1, 1, 5},  {28, 138, 1, 1, 6},  {29, 128, 1, 1, 7},  {30, 144, 1, 1, 8},
    {31, 97, 1, 1, 9},   {32, 127, 1, 1, 10}, {33, 135, 3, 1, 11}, {34, 175, 3, 1, 12}, {35, 141, 3, 1, 13},
    {36, 78, 3, 1, 14},  {37, 130, 3, 1, 15}, {38, 64, 1, 1, 16},  {39, 145, 1, 1, 17}, {40, 152, 3, 1, 18},
    {41, 224, 2, 1, 19}, {42, 109, 2, 1, 20}, {43, 64, 1, 2, 0},   {44, 125, 4, 2, 1},  {46, 152, 4, 2, 3},
    {47, 134, 4, 2, 4},  {48, 141, 4, 2, 5},  {49, 190, 4, 2, 6},  {51, 142, 4, 2, 7},  {50, 127, 4, 2, 8},
    {59, 133, 4, 2, 9},  {60, 106, 4, 2, 10}, {61, 139, 4, 2, 11}, {62, 190, 4, 2, 12}, {63, 301, 4, 2, 13},
    {65, 113, 4, 2, 14},
}};

// The title sprites' parts per atlas page p: 3644 + 4p selected, 3645 + 4p selected and
// focused, 3646 + 4p plain, 3647 + 4p focused and pressed. The locked look is part 3636.
constexpr uint32_t kTitleSpriteParts = 3644, kSoundTracksLockedPart = 3636;
// Origin and spacing of the three-column grid that orvain_music_cell_position lays out.
constexpr float kSoundTracksCellX = 42.667f, kSoundTracksCellStepX = 193.33f, kSoundTracksCellY = 63.052f, kSoundTracksCellStepY = 44.8f;

OrvainSprite sprite(uint32_t part, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    return {{0, 0}, {x0, y0, x1, y1}, part, kSpritePartScale, 0, 0xFFFFFFFF};
}

// Owns the sprites that the spans in cells point to. The spans refer to members of this same
// object, so it has to stay where it was built for as long as cells is used.
struct CellStore {
    // Per track: plain, focused, selected, selected and focused.
    std::array<std::array<OrvainSprite, 4>, OrvainSound::kTracks> titles{};
    std::array<OrvainSprite, 2> locked{};  // plain, focused
    OrvainMusicCells cells{};

    CellStore() {
        for (size_t r = 0; r < titles.size(); ++r) {
            const OrvainTrack& t = kSoundTracksTracks[r];
            const uint32_t base = kTitleSpriteParts + 4u * t.atlas_page;
            // These sheets hold 14 titles per column, unlike the panel's title sheets with 15.
            // Cell 20 falls in column 1, row 6, which gives the corner (536, 440) and the opposite
            // one (1054, 506).
            const auto x0 = int16_t(528 * (t.atlas_cell / 14) + 8), y0 = int16_t(72 * (t.atlas_cell % 14) + 8);
            const auto x1 = int16_t(x0 + 518), y1 = int16_t(y0 + 66);
            // The parts start with the selected pair while the array starts with the plain one,
            // hence the offsets 2, 3, 0, 1.
            titles[r] = {sprite(base + 2, x0, y0, x1, y1), sprite(base + 3, x0, y0, x1, y1),
                         sprite(base, x0, y0, x1, y1), sprite(base + 1, x0, y0, x1, y1)};
            const auto& s = titles[r];
            // The fifth state has no sprite of its own and shares the focused one.
            cells.tracks[r].states = {std::span(&s[0], 1), std::span(&s[1], 1), std::span(&s[2], 1),
                                      std::span(&s[3], 1), std::span(&s[1], 1)};
        }
        locked = {sprite(kSoundTracksLockedPart, 8, 8, 526, 74), sprite(kSoundTracksLockedPart, 8, 80, 526, 146)};
        // Being selected does not change a locked cell: it shows the plain sprite or, when focused
        // or pressed, the focused one.
        cells.locked.states = {std::span(&locked[0], 1), std::span(&locked[1], 1), std::span(&locked[0], 1),
                               std::span(&locked[1], 1), std::span(&locked[1], 1)};
    }
    // A copy's spans would still point into the original's arrays. Deleting the copies also keeps
    // the compiler from adding moves.
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;
};

}  // namespace

const OrvainTrackTable& orvain_tracks() { return kSoundTracksTracks; }

// Scans the table in order and answers the first match: 45 gives 19, 46 gives 44.
int32_t orvain_track_of_bgm(int32_t bgm) {
    for (size_t r = 0; r < kSoundTracksTracks.size(); ++r)
        if (kSoundTracksTracks[r].bgm == bgm) return int32_t(r);
    return -1;
}

int32_t orvain_next_available_track(std::span<const int32_t, OrvainSound::kTracks> availability, int32_t current,
                                    bool forward) {
    constexpr int32_t n = OrvainSound::kTracks;
    int32_t r = current;
    for (int32_t tries = 0; tries < n; ++tries) {
        // Adding n before subtracting keeps the step back from 0 positive: (0 + 56 - 1) % 56 = 55.
        // The last of the 56 tries comes back to the starting track itself.
        r = forward ? (r + 1) % n : (r + n - 1) % n;
        // C++ keeps the sign in %, so a start below -1 can leave r negative, which would be a bad
        // index: -5 forward gives -4, then 52.
        if (r < 0) r += n;
        if (availability[size_t(r)] >= 0) return r;
    }
    return current;
}

const OrvainMusicCells& orvain_music_cell_rects() {
    // Built on the first call and kept until the program ends, so the returned reference and its
    // spans stay valid.
    static const CellStore store;
    return store.cells;
}

// Fills row by row, three to a row: j = 4 is column 1, row 1, at about (236.0, 107.85).
std::array<float, 2> orvain_music_cell_position(int32_t j) {
    return {kSoundTracksCellX + kSoundTracksCellStepX * float(j % 3), kSoundTracksCellY + kSoundTracksCellStepY * float(j / 3)};
}

}  // namespace ostrel::ui
