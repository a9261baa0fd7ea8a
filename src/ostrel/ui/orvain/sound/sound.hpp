#pragma once
// The second title's music room (its record and entry points are in
// ui/model/orvain_sound.hpp): the track table, the track cells' sprites and the
// track stepping the page and its drawing share.

#include <array>
#include <cstdint>
#include <span>

#include "ui/model/orvain_objects.hpp"
#include "ui/model/orvain_sound.hpp"

namespace ostrel::ui {

// One music track: its BGM id, its length in seconds, its label colour (1..4) and the
// place of its title in the title atlases.
struct OrvainTrack {
    int32_t bgm = 0;
    int32_t length_s = 0;
    uint8_t colour = 1;
    uint8_t atlas_page = 0;
    uint8_t atlas_cell = 0;
};

using OrvainTrackTable = std::array<OrvainTrack, OrvainSound::kTracks>;
const OrvainTrackTable& orvain_tracks();

// The track that plays a BGM, or -1.
int32_t orvain_track_of_bgm(int32_t bgm);

// The next (forward) or previous track whose availability entry is not negative,
// wrapping between 55 and 0; `current` when none is within 56 tries.
int32_t orvain_next_available_track(std::span<const int32_t, OrvainSound::kTracks> availability, int32_t current,
                                    bool forward);

// The track cells' sprite lists, made once: each track's title in its five states, and
// the one locked look of unavailable tracks and empty slots.
struct OrvainMusicCells {
    std::array<OrvainStateSprites, OrvainSound::kTracks> tracks{};
    OrvainStateSprites locked{};
};
const OrvainMusicCells& orvain_music_cell_rects();

// Where track cell j (0..20) of a page stands in the layout space.
std::array<float, 2> orvain_music_cell_position(int32_t j);

}  // namespace ostrel::ui
