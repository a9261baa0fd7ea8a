/*
 * Plays a movie from the game's tick: background threads decode, and update polls their channels
 * without waiting for them. open spawns the picture pipeline and start_audio a separate sound
 * worker; update takes the start-up result, then the sound, and only after both runs the clock
 * that says how many pictures are due. frames_shown and clock must describe the same movie time,
 * so restart_at and the start-up step keep them matched. A closed picture channel leads to a
 * restart or to finished, after which the ticks fade out and then set done.
 */
#include "movie/player.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <cmath>
#include <limits>

#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "base/thread.hpp"
#include "movie/player_pipes.hpp"
#include "render/renderer.hpp"

namespace ostrel::movie {

namespace {

constexpr const char* kLogMovie = "ostrel::movie";
// The hold counter's value until a picture is shown.
constexpr uint8_t kHoldTicks = 4;
// Ticks after the fade-out before the movie is done.
constexpr uint8_t kDoneTicks = 3;
// Fade lengths count ticks of 1/60 s: out takes 30, in takes 1 / 0.05 = 20.
constexpr float kFadeOutTicks = 30.0f;
constexpr float kFadeInPerTick = 0.05f;
// Pictures the player may fall behind before its clock is pulled back.
constexpr uint64_t kLagPictures = 2;

// Rounds to a picture count without an undefined cast. The negated test sends NaN as well as zero
// and negatives to 0; the upper bound converts to 2^64, so whatever passes it fits.
uint64_t saturating_frames(double v) {
    const double r = std::round(v);
    if (!(r > 0)) return 0;
    if (r >= double(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
    return uint64_t(r);
}

constexpr std::array<const char*, 46> kMovieNames = {
    "titlebg1",          "titlebg2",          "titlebg3",          "titlebg4",          "prologue",
    "op1_vae",           "op2_qirel",         "phaseout",          "phasetitle_01_00",  "phasetitle_02_00",
    "phasetitle_03_00",  "phasetitle_04_00",  "phasetitle_05_00",  "phasetitle_05_01",  "phasetitle_06_00",
    "phasetitle_06_01",  "phasetitle_07_00",  "phasetitle_07_01",  "phasetitle_08_00",  "phasetitle_08_01",
    "phasetitle_09_00",  "phasetitle_09_01",  "phasetitle_10_00",  "phasetitle_10_01",  "phasetitle_10_02",
    "phasetitle_11_00",  "phasetitle_11_01",  "phasetitle_12_00",  "phasetitle_12_01",  "phasetitle_13_00",
    "phasetitle_13_01",  "phasetitle_14_00",  "phasetitle_14_01",  "phasetitle_15_01a", "phasetitle_15_01b",
    "ed01_vae",          "ed02_qirel",        "ed03_qirel",        "QL_CI",             "credit00",
    "credit01",          "credit02",          "credit03",          "credit04",          "credit05",
    "credit06"};

// entry indexes kMovieNames unchecked, so the ranges in movie_file_name must keep it within 0 to
// 45.
std::string language_form(int64_t entry, const char* suffix) {
    return fmt::format("{}_{}", kMovieNames[size_t(entry)], suffix);
}

}  // namespace

Result<MoviePlayer> MoviePlayer::open(render::Renderer& renderer, const std::string& path, bool looping) {
    // A movie that cannot be opened is the caller's to report; what fails after this point
    // (not an MP4, no AVC track, the decoder) is the player's own failure.
    if (const UniqueFd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); !probe)
        return fail(Error(std::strerror(errno)).add_context(fmt::format("opening {}", path)));
    auto pool = std::make_shared<MovieFramePool>();
    // The zero frame rate is never used: with restart false the start-up thread measures the rate
    // from the file.
    auto receiver = TRY(spawn_pipeline(path, false, pool, 0.0f, 0.0f));
    MoviePlayer p;
    p.frame_pool = std::move(pool);
    p.ends().startup_receiver = std::move(receiver);
    p.texture = renderer.create_dynamic_texture(kMovieWidth, kMovieHeight, false, "movie");
    p.path = path;
    p.looping = looping;
    return p;
}

MoviePlayer::MoviePlayer() = default;

// Defined here, as the destructor is, because unique_ptr needs the complete Pipes, which the
// header only declares.
MoviePlayer::MoviePlayer(MoviePlayer&&) noexcept = default;

MoviePlayer::~MoviePlayer() { stop(); }

MoviePlayer& MoviePlayer::operator=(MoviePlayer&& other) noexcept {
    // Self-assignment must leave before stop, which would release the pipeline about to be kept.
    // stop in turn must run before audio_cancel is overwritten, or the old sound worker would not
    // be told to quit. Members are moved by hand, so a new field needs its own line here.
    if (this == &other) return *this;
    stop();
    pipes = std::move(other.pipes);
    path = std::move(other.path);
    last_error = std::move(other.last_error);
    frame_pool = std::move(other.frame_pool);
    texture = std::move(other.texture);
    audio_cancel = std::move(other.audio_cancel);
    frames_shown = other.frames_shown;
    pictures_written = other.pictures_written;
    frame_rate = other.frame_rate;
    clock = other.clock;
    alpha = other.alpha;
    loop_start = other.loop_start;
    finished = other.finished;
    looping = other.looping;
    paused = other.paused;
    frame_shown = other.frame_shown;
    fading_in = other.fading_in;
    done = other.done;
    runs_in_background = other.runs_in_background;
    ticks_after_fade_out = other.ticks_after_fade_out;
    hold_counter = other.hold_counter;
    return *this;
}

void MoviePlayer::start_audio() {
    if (auto previous = std::exchange(audio_cancel, nullptr)) previous->store(true);
    auto [tx, rx] = make_channel<MovieAudio>(1);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The worker owns copies of the path and the cancel flag and never touches the player, which
    // may therefore be moved or destroyed meanwhile. The epoch is read on the calling thread, so
    // it dates from this call and not from when the worker gets to run.
    auto spawned = spawn_background("ostrel-movie-audio", [tx = std::move(tx), file = path, cancel,
                                                           epoch = movie_decoding_epoch()]() mutable {
        MovieAudio result = NoSound{};
        try {
            // An exception becomes an Error message, so the waiting player still gets an answer
            // and goes on without sound.
            result = movie_decode_aac_track(file, *cancel, epoch);
        } catch (const std::exception& e) {
            result = Error(e.what());
        }
        tx.send(std::move(result));
    });
    if (!spawned) {
        LOG_WARN(kLogMovie, "movie audio worker: {:#}", spawned.error());
        return;
    }
    ends().audio_receiver = std::move(rx);
    audio_cancel = std::move(cancel);
}

// finished sends the next updates down the fade-out path, so a movie that failed before showing
// anything (alpha 0) is done three ticks later.
void MoviePlayer::fail_start(std::string message) {
    last_error = std::move(message);
    stop();
    finished = true;
    fading_in = false;
}

std::optional<audio::DecodedSound> MoviePlayer::update(render::Renderer& renderer, float dt_ms) {
    // 60 ticks a second: 16.67 ms gives about 1, 33.3 ms about 2, so fades keep their length at
    // other tick rates.
    const float ticks = 0.06f * dt_ms;
    // 1. A finished movie fades out, then counts its last ticks.
    if (finished) {
        // The tick that brings alpha to 0 is not counted; the three calls after it are, whatever
        // their dt_ms. The test on done stops the counter there, before it could wrap.
        if (alpha > 0) {
            alpha = std::max(alpha + ticks / -kFadeOutTicks, 0.0f);
        } else if (!done) {
            ++ticks_after_fade_out;
            done = ticks_after_fade_out >= kDoneTicks;
        }
        return std::nullopt;
    }
    // Leaving before the clock moves makes a paused movie resume where it stood. A finished one
    // has already returned above, so pausing does not hold up its fade-out.
    if (paused) return std::nullopt;

    // 3. The start-up result.
    if (pipes && pipes->startup_receiver) {
        RecvStatus status = RecvStatus::Ok;
        auto result = pipes->startup_receiver->try_recv(&status);
        // Still starting: the clock stands still, so a slow start skips no pictures. An empty
        // result with another status means the worker ended without an answer.
        if (!result && status == RecvStatus::Empty) return std::nullopt;
        pipes->startup_receiver.reset();
        if (!result) {
            fail_start(fmt::format("movie {}: {}", path, "movie startup worker stopped"));
            return std::nullopt;
        }
        // The outer optional says that a message came, the inner Result whether the start
        // succeeded.
        if (!*result) {
            fail_start(fmt::format("movie {}: {:#}", path, result->error()));
            return std::nullopt;
        }
        frame_rate = (*result)->frame_rate;
        // The pipeline's first picture is the one at the start time, so the count begins there: a
        // clock of 2000 ms at 30 pictures a second gives 60. It is computed again here because
        // only now is the rate certain.
        frames_shown = saturating_frames(double(clock) / 1000.0 * double(frame_rate));
        pipes->pipeline = std::move(**result);
    }

    // 4. The pictures wait for the sound.
    std::optional<audio::DecodedSound> sound;
    if (pipes && pipes->audio_receiver) {
        RecvStatus status = RecvStatus::Ok;
        auto message = pipes->audio_receiver->try_recv(&status);
        // Returning here holds the clock too, so sound and pictures begin on the same tick. A
        // channel closed without a message lets the movie run silent.
        if (!message && status == RecvStatus::Empty) return std::nullopt;
        pipes->audio_receiver.reset();
        if (message) {
            audio_cancel.reset();
            if (auto* error = std::get_if<Error>(&*message))
                LOG_WARN(kLogMovie, "{}: {:#}", path, *error);
            else if (auto* decoded = std::get_if<audio::DecodedSound>(&*message))
                sound = std::move(*decoded);
        }
    }

    // 5. Hold and fade-in.
    if (frame_shown) {
        // Counts down from 4 to 0 once a picture is up. frame_shown is set at the end of a tick,
        // so the count and the fade-in start on the tick after the first upload.
        hold_counter = uint8_t(std::max(int(hold_counter) - 1, 0));
        if (fading_in) alpha = std::min(alpha + ticks * kFadeInPerTick, 1.0f);
    } else {
        hold_counter = kHoldTicks;
    }

    // 6. The number of pictures due by now.
    clock += dt_ms;
    // The added 1 makes the first picture due at time 0: at 30 a second, 50 ms gives trunc(1.5) +
    // 1 = 2. The cap of max - 1 leaves room for that 1, and 1.8e19 lies below 2^64, so the cast is
    // defined.
    const double due_f = std::trunc(double(clock) / 1000.0 * double(frame_rate));
    const uint64_t due = (due_f > 0 ? (due_f >= 1.8e19 ? std::numeric_limits<uint64_t>::max() - 1 : uint64_t(due_f))
                                    : 0) + 1;

    // 7. Take the due pictures; only the newest is kept.
    std::optional<MovieFrame> held;
    bool ended = false;
    while (frames_shown < due) {
        // Without a pipeline, as after stop, the movie counts as ended.
        if (!pipes || !pipes->pipeline) {
            ended = true;
            break;
        }
        RecvStatus status = RecvStatus::Ok;
        auto frame = pipes->pipeline->frames.try_recv(&status);
        if (frame) {
            // A picture overtaken within the same tick goes back to the pool without being
            // uploaded.
            if (held) frame_pool->give_back(std::move(*held));
            ++frames_shown;
            held = std::move(*frame);
            if (frames_shown >= due) break;
            continue;
        }
        if (status == RecvStatus::Empty) {
            // The decoder is behind. With 10 shown and 13 due at 30 a second, the clock goes back
            // to 333 ms, so the movie slows down instead of rushing later; with 12 due it is left
            // to catch up.
            if (frames_shown + kLagPictures < due) clock = float(double(frames_shown) * 1000.0 / double(frame_rate));
            break;
        }
        ended = true;
        break;
    }
    // 8. The end of the pictures.
    if (ended) {
        if (looping)
            restart_at(loop_start);
        else
            finished = true;
    }
    // 9. One upload per tick.
    if (held) {
        renderer.write_dynamic_texture(*texture, {0, 0, kMovieWidth, kMovieHeight}, 4, *held);
        frame_pool->give_back(std::move(*held));
        frame_shown = true;
        ++pictures_written;
    }
    return sound;
}

// stop also drops a pending sound, so start_audio has to come after this call. alpha and
// frame_shown stay as they are, so a loop does not fade in again.
void MoviePlayer::restart_at(float seconds) {
    stop();
    auto receiver = spawn_pipeline(path, true, frame_pool, seconds, frame_rate);
    if (!receiver) {
        fail_start(fmt::format("movie restart {}: {:#}", path, receiver.error()));
        return;
    }
    ends().startup_receiver = std::move(*receiver);
    clock = 1000.0f * seconds;
    frames_shown = saturating_frames(double(frame_rate) * double(seconds));
}

void MoviePlayer::stop() {
    // The worker shares ownership of the flag, so setting it and letting go is enough. Calling
    // stop again, or on a player moved from, does nothing.
    if (auto cancel = std::exchange(audio_cancel, nullptr)) cancel->store(true);
    if (!pipes) return;
    pipes->audio_receiver.reset();
    pipes->startup_receiver.reset();
    pipes->pipeline.reset();
}

MoviePlayer::Pipes& MoviePlayer::ends() {
    if (!pipes) pipes = std::make_unique<Pipes>();
    return *pipes;
}

// Each test gives only an upper bound; the lower one comes from the test before it, so their order
// matters. The offsets map 48-74, 75-101 and 107-133 onto entries 8-34, and 102-103 and 104-105
// onto 5-6: 75 - 67 = 8 gives "phasetitle_01_00_zc".
std::optional<std::string> movie_file_name(int64_t n) {
    if (n < 0) return std::nullopt;
    if (n <= 45) return std::string(kMovieNames[size_t(n)]);
    if (n == 46) return language_form(4, "en");
    if (n == 47) return language_form(4, "zc");
    if (n <= 74) return language_form(n - 40, "en");
    if (n <= 101) return language_form(n - 67, "zc");
    if (n <= 103) return language_form(n - 97, "en");
    if (n <= 105) return language_form(n - 99, "zc");
    if (n == 106) return language_form(4, "zt");
    if (n <= 133) return language_form(n - 99, "zt");
    return std::nullopt;
}

}  // namespace ostrel::movie
