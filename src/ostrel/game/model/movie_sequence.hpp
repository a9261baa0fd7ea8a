#pragma once
// The record of the movie sequence: what a story movie or the opening does around its
// pictures (the covering fade, the skip, the timed sounds), set up when the movie
// starts, stepped with the script and drawn by the frame composition.

#include <array>
#include <cstdint>
#include <optional>

namespace ostrel::game {

// ScreenFade kinds.
inline constexpr uint16_t kFadeMovie = 0;        // a movie without a mark
inline constexpr uint16_t kFadeMarkedMovie = 1;  // sets its bit of movie_flags when it ends
inline constexpr uint16_t kFadeNone = 2;         // no sequence runs

struct ScreenFade {
    uint64_t language = 0;
    uint16_t kind = kFadeNone;
    uint16_t mark_bit = 0;
    int32_t movie = 0;           // the script's movie number; -1 for the opening
    float timer = 0;             // the movie's time in 1/60 s frames
    float progress = 0;          // 0 covered .. 1 the movie shows
    float effect_level = 0;      // the grey of the covering fade
    bool skippable = false;
    bool skip_latched = false;   // a skip the sequence accepted
    bool skip_request = false;   // lasts one step
    bool reset_f36 = false;      // the opening: F36 is cleared at its end, no covering fade
    uint8_t phase = 0;

    bool active() const { return kind != kFadeNone; }
};

// The volume of the story movies' start sound for a music volume s (0..1): a rising
// curve of 100 points (the title's own when its tables give one), interpolated between
// its whole percentages.
float start_sound_volume(float s, const std::optional<std::array<float, 100>>& curve);

// The number of the movie file of story movie m in a text language (0 Japanese, 1
// English, 2 and 3 the two Chinese scripts).
int32_t localized_movie_number(int32_t m, uint64_t language);
// The title-screen movie ("movie/titlebg{}.mp4") of a title-screen stage (G002).
int32_t title_movie_number(int32_t g002);

}  // namespace ostrel::game
