/*
 * Drives MoviePlayer on a headless renderer from open through start-up, playback, fade-out,
 * looping and replacement to shutdown. Pictures travel from a decoder thread through a bounded
 * frame channel; an update call advances the clock, takes the pictures that are due and uploads
 * the newest to the player's texture, which the tests read back. Some tests play an encoded
 * fixture movie, while FedPlayer swaps in a channel whose sending end the test holds. Start-up
 * finishes on its own time, so tests poll update before checking what depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../audio/audio_test_util.hpp"
#include "../base/blocked_thread.hpp"
#include "base/thread.hpp"
#include "movie/player.hpp"
#include "movie/player_pipes.hpp"
#include "movie_test_util.hpp"
#include "render/renderer.hpp"
#include "testing/gpu_model.hpp"
#include "testing/movie_fixture.hpp"
#include "par/stripes.hpp"
#include "threads/engine_threads.hpp"

namespace ostrel::movie {
namespace {

constexpr std::array<uint8_t, 3> kFirst = {200, 30, 30};
constexpr std::array<uint8_t, 3> kSecond = {30, 30, 200};

// A real 1080p movie: 20 pictures (two colours) and a 440 Hz stereo tone.
const std::string& fixture_movie() {
    // A static local, so the movie is encoded on the first call and later tests reuse the same
    // file.
    static const std::string path = [] {
        testing::MovieFixtureSpec spec;
        spec.frames = 20;
        spec.colours = {kFirst, kSecond};
        return test::scratch_file("real.mp4", testing::encode_fixture_movie(spec)).string();
    }();
    return path;
}

// Reads the texture back and returns R, G and B of pixel (960, 540). The offset assumes tightly
// packed 1920-wide rows of four bytes per pixel.
std::array<uint8_t, 3> centre(render::Renderer& r, const MoviePlayer& p) {
    auto bytes = *r.device().debug_texture_bytes(p.texture->texture);
    const size_t at = (size_t(540) * 1920 + 960) * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2]};
}

// Compares each channel on its own. The tolerance absorbs the small colour changes of lossy video
// coding and YUV conversion, yet stays far below the difference of 170 between the two fixture
// colours in red and blue.
bool near(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b, int tolerance = 8) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

// Covers both ends of the table, 0 and 133, and the numbers just outside it, -1 and 134, which
// must give no name instead of reading past the table.
TEST(MovieFileName, NumbersToNames) {
    const std::pair<int64_t, std::optional<std::string>> cases[] = {
        {0, "titlebg1"},
        {45, "credit06"},
        {46, "prologue_en"},
        {48, "phasetitle_01_00_en"},
        {101, "phasetitle_15_01b_zc"},
        {103, "op2_qirel_en"},
        {106, "prologue_zt"},
        {133, "phasetitle_15_01b_zt"},
        {134, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [n, name] : cases) EXPECT_EQ(movie_file_name(n), name) << n;
}

// A missing file fails inside open itself, so the caller gets no player and needs no tick to learn
// of it.
TEST(MoviePlayer, AMovieThatCannotBeOpenedIsRefusedAtOnce) {
    auto r = testing::headless_renderer(64, 64);
    const std::string path = "/nonexistent/movie/prologue.mp4";
    auto p = MoviePlayer::open(*r, path, false);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().chain(), "opening " + path + ": No such file or directory");
}

// The file exists, so open succeeds and the failure comes out of a later update. Its bytes are all
// 0x5A, the letter Z: the first box reads as type ZZZZ with size 0x5A5A5A5A = 1515870810, far more
// than the 64 bytes there.
TEST(MoviePlayer, StartupFailureFinishesAndIsDoneThreeTicksLater) {
    auto r = testing::headless_renderer(64, 64);
    const std::string path = test::scratch_file("not_a_movie.mp4", std::vector<uint8_t>(64, 0x5A)).string();
    auto p = MoviePlayer::open(*r, path, false);
    ASSERT_TRUE(p);
    ASSERT_TRUE(test::wait_until([&] {
        p->update(*r, 16.0f);
        return p->finished;
    }));
    ASSERT_TRUE(p->last_error);
    // The whole chain, down to the broken box.
    EXPECT_EQ(*p->last_error, "movie " + path + ": opening movie " + path +
                                  ": reading the MP4 headers: mp4 box ZZZZ size 1515870810 exceeds the file");
    EXPECT_FALSE(p->fading_in);
    EXPECT_EQ(p->alpha, 0.0f);
    // Alpha is already 0, so no fade-out has to run first. Two ticks after the finishing one must
    // leave done unset; the third sets it.
    p->update(*r, 16.0f);
    p->update(*r, 16.0f);
    EXPECT_FALSE(p->done);
    p->update(*r, 16.0f);
    EXPECT_TRUE(p->done);
}

TEST(MoviePlayer, PlaysARealMovieWithItsSound) {
    auto r = testing::headless_renderer(64, 64);
    auto p = MoviePlayer::open(*r, fixture_movie(), false);
    ASSERT_TRUE(p);
    p->start_audio();
    // Nothing moves until the start-up and the sound are there.
    EXPECT_FALSE(p->update(*r, 33.0f));
    EXPECT_EQ(p->clock, 0.0f);
    EXPECT_EQ(p->alpha, 0.0f);
    EXPECT_EQ(p->hold_counter, 4);
    std::optional<audio::DecodedSound> sound;
    // Here update returns the decoded sound once, on the tick it arrives. Stopping on finished as
    // well keeps a failed start-up from using up the whole wait.
    ASSERT_TRUE(test::wait_until([&] {
        sound = p->update(*r, 33.0f);
        if (!sound) {
            EXPECT_EQ(p->clock, 0.0f) << "the pictures wait for the sound";
        }
        return sound.has_value() || p->finished;
    }));
    ASSERT_TRUE(sound);
    EXPECT_EQ(p->clock, 33.0f) << "the clock runs from the tick the sound arrives";
    EXPECT_EQ(sound->rate, 48000u);
    std::vector<float> left;
    // Takes 0.1 s to 0.5 s of the left channel at 48000 Hz, skipping the very start of the decoded
    // sound, and measures the 440 Hz tone there.
    for (size_t i = 4800; i < 24000 && i < sound->frames.size(); ++i) left.push_back(sound->frames[i].left);
    EXPECT_GT(audio::test::tone_level(left, 440.0, 48000), 0.2);

    bool saw_first = false, saw_second = false;
    int ticks = 0;
    ASSERT_TRUE(test::wait_until([&] {
        // The real sleep gives the decoder thread time to produce pictures, since the movie clock
        // is moved by the milliseconds passed to update and not by real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p->update(*r, 33.34f);
        ++ticks;
        if (p->frame_shown && !p->finished) {
            const auto c = centre(*r, *p);
            saw_first = saw_first || near(c, kFirst);
            // The second colour counts only once the first has been seen, so this checks the order
            // of the pictures too.
            saw_second = saw_second || (saw_first && near(c, kSecond));
        }
        return p->done;
    }));
    EXPECT_TRUE(saw_first);
    EXPECT_TRUE(saw_second);
    EXPECT_TRUE(p->finished);
    EXPECT_EQ(p->alpha, 0.0f);
    EXPECT_EQ(p->ticks_after_fade_out, 3);
}

// A player whose pictures come from the test.
struct FedPlayer {
    // Opens a real movie, then replaces its pipeline. The 0 ms ticks consume the start-up result
    // first without advancing the clock. They may already have shown a picture, so the counters
    // and flags are reset, and a fresh pool makes idle() count the test's buffers alone. EXPECT is
    // used because gtest's ASSERT macros return from the function, which a constructor does not
    // allow.
    FedPlayer() : r(testing::headless_renderer(64, 64)) {
        auto opened = MoviePlayer::open(*r, fixture_movie(), false);
        EXPECT_TRUE(opened);
        p.emplace(std::move(*opened));
        EXPECT_TRUE(test::wait_until([&] {
            p->update(*r, 0.0f);
            return !p->pipes->startup_receiver;
        }));
        auto [tx, rx] = make_channel<MovieFrame>(kFrameChannelCapacity);
        frames = std::move(tx);
        p->pipes->pipeline = MoviePipeline{std::move(rx), 30.0f};
        p->frame_pool = std::make_shared<MovieFramePool>();
        p->frames_shown = 0;
        p->clock = 0;
        p->frame_shown = false;
        p->hold_counter = 4;
    }
    // Every byte of the picture holds the same value, so shown() can tell which picture was
    // uploaded from the first byte of the texture.
    void send(uint8_t fill) { frames.send(MovieFrame(kMovieFrameBytes, fill)); }
    uint8_t shown() { return (*r->device().debug_texture_bytes(p->texture->texture))[0]; }

    std::unique_ptr<render::Renderer> r;
    std::optional<MoviePlayer> p;
    Sender<MovieFrame> frames;
};

TEST(MoviePlayer, A100MsTickTakesThreePicturesAndUploadsTheNewest) {
    FedPlayer f;
    // At 30 pictures a second, 100 ms makes 100 x 30 / 1000 + 1 = 4 pictures due. With one counted
    // as shown, the tick takes three.
    f.p->frames_shown = 1;
    for (uint8_t fill : {11, 22, 33}) f.send(fill);
    f.p->update(*f.r, 100.0f);
    EXPECT_EQ(f.p->frames_shown, 4u);
    EXPECT_EQ(f.shown(), 33);
    EXPECT_EQ(f.p->frame_pool->idle(), 3u) << "two back unwritten, one after its upload";
    EXPECT_TRUE(f.p->frame_shown);
}

TEST(MoviePlayer, ALaggingDecoderPullsTheClockBack) {
    FedPlayer f;
    f.p->frames_shown = 5;
    f.p->clock = 300.0f;  // due 10
    f.p->update(*f.r, 0.0f);
    // Ten due against five shown is too far behind, so the clock returns to the time of picture 5,
    // about 166.7 ms. A lag of two, checked next, leaves it alone.
    EXPECT_NEAR(f.p->clock, 5 * 1000.0f / 30.0f, 0.01f);
    f.p->frames_shown = 7;
    f.p->clock = 270.0f;  // due 9: only two behind
    f.p->update(*f.r, 0.0f);
    EXPECT_EQ(f.p->clock, 270.0f);
}

TEST(MoviePlayer, HoldCounterCountsDownFromTheFirstUpload) {
    FedPlayer f;
    f.p->update(*f.r, 10.0f);
    EXPECT_EQ(f.p->hold_counter, 4);
    // The clock reaches 20 ms on the next tick, where one picture is due. A count of 0 therefore
    // lets the sent picture be taken.
    f.p->frames_shown = 0;
    f.send(1);
    f.p->update(*f.r, 10.0f);
    ASSERT_TRUE(f.p->frame_shown);
    EXPECT_EQ(f.p->hold_counter, 4);
    // The upload tick itself leaves the counter at 4. The following ticks lower it, and it stays
    // at 0 instead of wrapping.
    for (uint8_t want : {3, 2, 1, 0, 0}) {
        f.p->update(*f.r, 10.0f);
        EXPECT_EQ(f.p->hold_counter, want);
    }
    // Each 10 ms tick adds 0.6 x 0.05 = 0.03, giving 0.15 after the five ticks above. The upload
    // tick adds nothing, or this would be 0.18.
    EXPECT_NEAR(f.p->alpha, 5 * 0.6f * 0.05f, 1e-5f) << "the fade-in runs while a picture is shown";
    f.p->paused = true;
    const float clock = f.p->clock;
    f.p->update(*f.r, 100.0f);
    EXPECT_EQ(f.p->clock, clock);
}

TEST(MoviePlayer, TheEndFinishesOrRestartsALoop) {
    {
        FedPlayer f;
        f.p->frames_shown = 1;
        f.send(77);
        // Dropping the sender closes the channel, but the picture already queued can still be
        // received. The tick takes it and then meets the end, with more pictures due.
        f.frames = {};  // the decoder ends
        f.p->update(*f.r, 100.0f);
        EXPECT_TRUE(f.p->finished);
        EXPECT_EQ(f.shown(), 77) << "the held picture is still uploaded";
    }
    {
        FedPlayer f;
        f.p->looping = true;
        f.p->loop_start = 0.5f;
        f.p->frames_shown = 1;
        f.send(55);
        f.frames = {};
        f.p->update(*f.r, 100.0f);
        EXPECT_FALSE(f.p->finished);
        EXPECT_TRUE(f.p->pipes->startup_receiver.has_value()) << "restarted on the same tick";
        // The loop start of 0.5 s becomes 500 ms on the clock and 0.5 x 30 = 15 pictures counted
        // as shown, so both agree when the new decoding begins there.
        EXPECT_EQ(f.p->clock, 500.0f);
        EXPECT_EQ(f.p->frames_shown, 15u);
        EXPECT_EQ(f.shown(), 55);
    }
}

}  // namespace
}  // namespace ostrel::movie

namespace ostrel::movie {
namespace {

TEST(MoviePlayer, AReplacedPlayerIsStopped) {
    auto r = testing::headless_renderer(64, 64);
    std::optional<MoviePlayer> slot = *MoviePlayer::open(*r, fixture_movie(), false);
    slot->start_audio();
    // Kept before the assignment, because afterwards slot->audio_cancel belongs to the new player.
    const auto cancel = slot->audio_cancel;
    ASSERT_TRUE(cancel);
    // The optional already holds a player, so this runs MoviePlayer's move assignment and not its
    // destructor. That path must stop the old player's work too.
    slot = *MoviePlayer::open(*r, fixture_movie(), true);
    EXPECT_TRUE(cancel->load()) << "the old sound decoding is asked to give up";
    EXPECT_TRUE(slot->looping);
    EXPECT_TRUE(slot->pipes->startup_receiver.has_value());
}

// A player whose pictures are not taken (nobody updates it: a paused game, a host that
// stopped ticking) leaves its decoder waiting for room in the full frame channel, with
// the start-up result still unread or with the pipeline taken. Destroying the player, or
// the engine's stop while the player lives, ends that decoder within a bound.
TEST(MoviePlayer, ADecoderWaitingForRoomEndsWhenThePlayerGoesOrTheEngineStops) {
    enum class End { DestroyPlayer, StopEngine };
    struct Case {
        const char* name;
        bool take_pipeline;
        End end;
    } cases[] = {{"start-up result unread, player destroyed", false, End::DestroyPlayer},
                 {"pipeline taken, player destroyed", true, End::DestroyPlayer},
                 {"pipeline taken, engine stopped with the player alive", true, End::StopEngine}};
    // The decoder thread is found by its name: none of an earlier test may be left.
    ASSERT_TRUE(stop_engine_threads(test::kDeadline));
    par::set_processor_override(1);  // the conversion runs in place: the decoder sleeps only for room
    const auto path = test::scratch_file("unpulled.mp4", testing::write_mp4({test::fake_video(60)}));
    auto r = testing::headless_renderer(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaCodecFaults f;
        f.scripted = true;
        // Records the inputs queued to the codec, which lets the test follow the decoder's
        // progress without taking pictures from it.
        f.queued = std::make_shared<std::vector<QueuedInput>>();
        test::ScopedFaults faults(f);
        // Declared after the faults, so on an early return the player is destroyed while they are
        // still in force.
        std::optional<MoviePlayer> player = *MoviePlayer::open(*r, path, false);
        if (c.take_pipeline) {
            ASSERT_TRUE(test::wait_until([&] {
                player->update(*r, 0.0f);
                return player->pipes->pipeline.has_value();
            }));
        }
        // More pictures were decoded than the channel holds (and the player took): the
        // decoder waits with the next one.
        const size_t taken = size_t(player->frames_shown);
        ASSERT_TRUE(test::wait_until([&] {
            // The decoder thread appends to this list while the test polls it.
            std::lock_guard lock(*f.queued_mutex);
            return f.queued->size() > kFrameChannelCapacity + taken;
        }));
        const std::optional<pid_t> decoder = ostrel::test::find_thread("movie decoder");
        ASSERT_TRUE(decoder) << "no decoder thread";
        // Being blocked is checked before the shutdown starts; otherwise the decoder might end
        // without ever having waited on the full channel.
        ASSERT_TRUE(ostrel::test::wait_until_blocked(*decoder, test::kDeadline)) << "the decoder never waited";

        Result<void> ended;
        if (c.end == End::DestroyPlayer) {
            player.reset();
            ended = join_background_threads(std::chrono::seconds(10));
        } else {
            // The player, and with it the receiving end of the channel, still exists here, so the
            // stop itself has to wake the decoder.
            ended = stop_engine_threads(std::chrono::seconds(10));
        }
        EXPECT_TRUE(ended) << ended.error().chain();
        EXPECT_EQ(background_threads_running(), 0u);
        // Does nothing when the player was destroyed above. After an engine stop it destroys the
        // player, and the join leaves no decoder thread for the next case to find by name.
        player.reset();
        ASSERT_TRUE(join_background_threads(test::kDeadline));
    }
    par::set_processor_override(0);
}

}  // namespace
}  // namespace ostrel::movie
