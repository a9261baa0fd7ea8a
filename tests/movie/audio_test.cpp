/*
 * Writes small generated movies to scratch files, decodes their sound with movie_decode_aac_track
 * and checks which of three results comes back: decoded sound, NoSound or an Error. Two things end
 * a decode with NoSound here besides a movie without sound: the caller's cancel flag, and a stop
 * made after the epoch passed in was read. The decode helper reads the epoch at the call, so stops
 * made by earlier tests do not touch it; the last test passes its own.
 */
#include <gtest/gtest.h>

#include "../audio/audio_test_util.hpp"
#include "movie/audio.hpp"
#include "movie/codec_thread.hpp"
#include "movie/decoder.hpp"
#include "movie_test_util.hpp"
#include "testing/movie_fixture.hpp"

namespace ostrel::movie {
namespace {

// A movie whose pictures are small: only its sound matters here.
std::string sound_movie(const char* name, uint32_t channels, uint32_t rate, uint32_t frames,
                        std::vector<uint64_t> edits = {}) {
    testing::MovieFixtureSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.frames = frames;
    spec.channels = channels;
    spec.sample_rate = rate;
    spec.edits = std::move(edits);
    return test::scratch_file(name, testing::encode_fixture_movie(spec)).string();
}

MovieAudio decode(const std::string& path, bool cancelled = false) {
    // The flag is set before the decode begins, so true tests a cancel already made, not one that
    // arrives midway.
    std::atomic<bool> cancel{cancelled};
    return movie_decode_aac_track(path, cancel, movie_decoding_epoch());
}

TEST(MovieAudio, MonoTrackIsCopiedToBothSides) {
    MovieAudio a = decode(sound_movie("mono.mp4", 1, 44100, 30));
    auto* s = std::get_if<audio::DecodedSound>(&a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate, 44100u);
    EXPECT_FALSE(s->mono_source);
    EXPECT_FALSE(s->loop);
    // 30 pictures at 30 fps last one second, 44,100 frames. This has to be an assertion, as the
    // loop below reads up to frame 39,999.
    ASSERT_GT(s->frames.size(), 40000u);
    for (const auto& f : s->frames) ASSERT_EQ(f.left, f.right);
    std::vector<float> left;
    for (size_t i = 10000; i < 40000; ++i) left.push_back(s->frames[i].left);
    EXPECT_NEAR(audio::test::zero_crossing_frequency(left, 44100), 440.0, 2.0);
}

TEST(MovieAudio, EditListCutsTheEnd) {
    // 64 pictures at 30 fps: 102,400 frames of sound at 48 kHz, 100 packets and more.
    const std::string long_edit = sound_movie("edit_long.mp4", 2, 48000, 64, {100000});
    const std::string short_edit = sound_movie("edit_short.mp4", 2, 48000, 64, {2000});
    const std::string no_edit = sound_movie("edit_none.mp4", 2, 48000, 64);
    // An Error or NoSound counts as 0 frames, so a failed decode fails the length checks instead
    // of dereferencing null.
    auto frames = [](const MovieAudio& a) {
        auto* s = std::get_if<audio::DecodedSound>(&a);
        return s ? s->frames.size() : size_t(0);
    };
    const size_t whole = frames(decode(no_edit));
    EXPECT_GE(whole, 102400u);
    EXPECT_EQ(frames(decode(long_edit)), whole) << "4,800,000 allowed: nothing is cut";
    // The edit duration counts milliseconds: 2000 gives 2 s, and 2 x 48,000 is 96,000 frames. That
    // is 93.75 AAC packets of 1,024 frames, so the cut must fall inside a packet.
    EXPECT_EQ(frames(decode(short_edit)), 96000u);
}

TEST(MovieAudio, NoSoundAndErrors) {
    EXPECT_EQ(std::get<Error>(decode(sound_movie("six.mp4", 6, 48000, 10))).message(), "unsupported AAC channel count 6");
    EXPECT_TRUE(std::holds_alternative<NoSound>(decode(sound_movie("silent.mp4", 0, 48000, 5))));
    EXPECT_TRUE(std::holds_alternative<NoSound>(decode(sound_movie("cancel.mp4", 2, 48000, 5), true)));
    EXPECT_EQ(std::get<Error>(decode("/nonexistent/a.mp4")).chain(),
              "opening /nonexistent/a.mp4: No such file or directory");

    // The made-up video track becomes a sound track through its handler and entry type; its own id
    // keeps it apart from the video track in the same file.
    testing::Mp4TrackSpec sound = test::fake_video(2);
    sound.id = 2;
    sound.handler = testing::mp4_fourcc("soun");
    sound.entry_type = testing::mp4_fourcc("Opus");
    const auto not_aac = test::scratch_file("opus.mp4", testing::write_mp4({test::fake_video(2), sound}));
    EXPECT_EQ(std::get<Error>(decode(not_aac)).message(), "no mp4a atom");
    sound.entry_type = testing::mp4_fourcc("mp4a");  // no esds: no configuration, no rate
    const auto bare = test::scratch_file("bare.mp4", testing::write_mp4({test::fake_video(2), sound}));
    EXPECT_EQ(std::get<Error>(decode(bare)).message(), "AAC sample rate missing");
}

// The engine's stop ends the sound decode of a movie started before it, as it ends the
// codec threads; a movie started after the stop decodes its sound as usual.
TEST(MovieAudio, TheEnginesStopEndsTheDecodeOfAnEarlierMovie) {
    const std::string path = sound_movie("stopped.mp4", 2, 48000, 30);
    std::atomic<bool> cancel{false};
    const uint64_t started = movie_decoding_epoch();
    ASSERT_TRUE(stop_movie_decoding(std::chrono::seconds(10)));
    // cancel is still false, so only the old epoch can give NoSound. The next call differs in
    // nothing but its epoch.
    EXPECT_TRUE(std::holds_alternative<NoSound>(movie_decode_aac_track(path, cancel, started)));
    MovieAudio later = movie_decode_aac_track(path, cancel, movie_decoding_epoch());
    ASSERT_TRUE(std::holds_alternative<audio::DecodedSound>(later));
    EXPECT_GT(std::get<audio::DecodedSound>(later).frames.size(), 40000u);
}

}  // namespace
}  // namespace ostrel::movie
