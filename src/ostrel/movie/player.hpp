#pragma once
// The movie player the game holds while a movie plays. Opening starts the decoding
// pipeline on its own threads; once per game tick `update` advances the movie clock,
// uploads the newest due picture into the 1920x1080 "movie" texture, fades the picture
// in and out, restarts a looping movie or finishes, and hands the decoded movie sound
// to its caller once.

#include <atomic>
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

class MovieFramePool;

class MoviePlayer {
public:
    // Starts the pipeline and creates the "movie" texture. The start-up thread's own
    // failures arrive later, through update.
    static Result<MoviePlayer> open(render::Renderer& renderer, const std::string& path, bool looping);

    MoviePlayer(MoviePlayer&&) noexcept;
    // A player replaced by another is stopped first, as a released one is.
    MoviePlayer& operator=(MoviePlayer&& other) noexcept;
    // Releasing the player stops it.
    ~MoviePlayer();

    // Starts decoding the movie's sound on "ostrel-movie-audio"; the pictures wait for it.
    void start_audio();
    // One tick of dt_ms milliseconds; the movie's decoded sound on the tick it arrives.
    std::optional<audio::DecodedSound> update(render::Renderer& renderer, float dt_ms);
    // Restarts the pictures from a movie time (the sound is the caller's).
    void restart_at(float seconds);
    // Asks the audio thread to give up and releases every channel end and the pipeline.
    void stop();

    // The channel ends from the decoding threads and the running pipeline
    // (movie/player_pipes.hpp); none in a player moved from.
    struct Pipes;
    std::unique_ptr<Pipes> pipes;
    std::string path;
    std::optional<std::string> last_error;
    std::shared_ptr<MovieFramePool> frame_pool;
    std::shared_ptr<render::GpuTexture> texture;
    std::shared_ptr<std::atomic<bool>> audio_cancel;
    uint64_t frames_shown = 0;
    // Pictures uploaded into the texture since the opening: a frame that shows the movie
    // changes with it.
    uint64_t pictures_written = 0;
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
    // Set by whoever shows the movie while the game is paused, so that it keeps playing.
    bool runs_in_background = false;
    uint8_t ticks_after_fade_out = 0;
    uint8_t hold_counter = 4;

private:
    MoviePlayer();
    void fail_start(std::string message);
    // The pipes, made on first use: at the opening, or again when a player moved from
    // is restarted.
    Pipes& ends();
};

// Movie number to file name (no folder, no extension); none for an unknown number.
std::optional<std::string> movie_file_name(int64_t n);

}  // namespace ostrel::movie
