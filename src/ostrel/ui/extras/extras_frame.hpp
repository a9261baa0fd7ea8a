#pragma once
// What the extras screens' per-frame step keeps between frames (the tab record, the
// CG view's caption and return record, the music room's hover mark and end fade), and
// the movie the movie list plays for a row in the player's language.

#include <cstdint>
#include <optional>

#include "ui/model/screen.hpp"

namespace ostrel::ui {

// The CG view's caption: fading in, holding, fading out, each on its own timer.
struct CgCaption {
    static constexpr uint8_t kOff = 0, kFadingIn = 1, kHolding = 2, kFadingOut = 3;
    uint8_t state = kOff;
    float timer = 0;  // seconds in the state
    float value = 0;
};

// Where the gallery stood before a CG view opened, for its return; category 2 is none.
struct CgReturnRecord {
    static constexpr uint8_t kNone = 2;
    uint8_t category = kNone;
    uint64_t row = 0;
    float scroll = 0;
    SavedFocus focus;
};

// A single pass of the music room fading out at its end.
struct MusicEndFade {
    float seconds = 0;  // left of the fade
    uint64_t track = 0;
};

struct ExtrasFrameState {
    // The tab the extras tab column's light shows; none while the column has no focus.
    std::optional<uint64_t> tab;
    CgCaption caption;
    CgReturnRecord cg_return;
    // Runs up to 1.5 s; the return record is cleared once it has reached 0.5 s.
    float cg_return_timer = 1.5f;
    std::optional<MusicEndFade> end_fade;
};

// The movie number of movie-list row `row` (0..2) in `language` (0 ja, 1 en, 2 zc,
// 3 zt; any other plays the Japanese one). A row above 2 is an internal failure.
int64_t extras_movie_number(uint64_t row, uint64_t language);

}  // namespace ostrel::ui
