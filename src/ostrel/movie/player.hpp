#pragma once
// The movie player the game holds while a movie plays. Movie decoding is not built
// yet: opening a movie fails, so the game never holds a player; the fields are the ones
// the game and the screens read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/decoded_sound.hpp"
#include "base/error.hpp"

namespace ostrel::render {
class Renderer;
struct GpuTexture;
}  // namespace ostrel::render

namespace ostrel::movie {

class MoviePlayer {
public:
    // Fails "movie playback is not built".
    static Result<MoviePlayer> open(render::Renderer& renderer, const std::string& path, bool looping);

    void start_audio() {}
    // One tick; the movie's decoded sound once it is ready.
    std::optional<audio::DecodedSound> update(render::Renderer&, float) { return std::nullopt; }
    void restart_at(float) {}
    void stop() {}

    std::string path;
    std::optional<std::string> last_error;
    std::shared_ptr<render::GpuTexture> texture;
    uint64_t frames_shown = 0;
    float frame_rate = 30.0f;
    float clock = 0;
    float alpha = 0;
    float loop_start = 0;
    bool finished = false;
    bool looping = false;
    bool paused = false;
    bool frame_shown = false;
    bool fading_in = true;
    bool done = false;
    uint8_t ticks_after_fade_out = 0;
    uint8_t hold_counter = 4;
};

}  // namespace ostrel::movie
