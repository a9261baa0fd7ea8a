/*
 * Runs the video side of a movie against a scripted codec, from choosing a decoder to the last
 * picture. spawn_pipeline hands back a channel with one startup result; a successful result holds
 * a second channel, which brings the pictures until the decoder ends. Each made-up sample carries
 * its own luma, so the red of pixel 0 tells which picture arrived. The codec faults, the processor
 * override and the library's threads are shared by the whole process, so each test has to leave
 * them as it found them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../base/blocked_thread.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "movie/decoder.hpp"
#include "movie/startup.hpp"
#include "movie_test_util.hpp"
#include "par/stripes.hpp"
#include "threads/engine_threads.hpp"

namespace ostrel::movie {
namespace {

// Both the creation test and the startup chains expect this text, which names the two codecs tried
// by name.
constexpr const char* kNoSoftware =
    "AMediaCodec software decoder unavailable (c2.android.avc.decoder / OMX.google.h264.decoder)";

MediaCodecFaults scripted() {
    MediaCodecFaults f;
    f.scripted = true;
    return f;
}

// The red value the conversion gives a grey picture of luma y.
uint8_t red_of(uint8_t y) { return uint8_t(std::clamp((4768 * y - 76288) >> 12, 0, 255)); }

struct Played {
    Result<void> started;
    std::vector<uint8_t> reds;  // pixel 0's red of every picture received
};

// Runs the pipeline for a file and collects every picture until the codec thread ends.
Played play(const std::string& path, bool restart, float start_seconds) {
    // A failure to spawn, a startup result that does not come in time and a startup error all end
    // up in started, so a test has one place to look.
    Played out;
    auto rx = spawn_pipeline(path, restart, std::make_shared<MovieFramePool>(), start_seconds, 30.0f);
    if (!rx) return {fail(rx.error()), {}};
    auto result = rx->recv_timeout(test::kDeadline);
    if (!result) return {fail("no startup result"), {}};
    if (!*result) return {fail(std::move(result->error())), {}};
    out.started = {};
    for (;;) {
        auto frame = (*result)->frames.recv_timeout(test::kDeadline);
        // Nothing received means that the channel closed or that the deadline passed; a decoder
        // that hangs therefore shows up as missing pictures, not as a test that never ends.
        if (!frame) break;
        EXPECT_EQ(frame->size(), kMovieFrameBytes);
        out.reds.push_back((*frame)[0]);
    }
    return out;
}

TEST(MovieDecoderCreation, HardwareFirstThenTheSoftwareNames) {
    const CodecParams params{1920, 1080, 30};
    {
        MediaCodecFaults f = scripted();
        // Only the lookup by type fails here, so the decoder must come from a software name.
        f.no_codec_by_type = true;
        test::ScopedFaults faults(f);
        log::ScopedCapture capture;
        auto d = mediacodec_create_hardware(params);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->hardware);
        EXPECT_FALSE(capture.capture().contains(log::Level::Warn, "")) << "no codec by type is no warning";
    }
    {
        MediaCodecFaults f = scripted();
        f.hardware_refuses_color_format = true;
        test::ScopedFaults faults(f);
        auto d = mediacodec_create_hardware(params);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->hardware) << "the configure retry without the colour format stays hardware";
    }
    {
        MediaCodecFaults f = scripted();
        f.no_codec_by_type = true;
        // With the lookup by type and both names failing, nothing is left to try, and the error
        // names the software codecs.
        f.missing_names = {std::string(kSoftwareCodecC2), std::string(kSoftwareCodecOmx)};
        test::ScopedFaults faults(f);
        EXPECT_EQ(mediacodec_create_hardware(params).error().message(), kNoSoftware);
    }
    {
        MediaCodecFaults f = scripted();
        // This fault hits the software codec as well: the first failure is logged as a warning,
        // the fallback is tried, and its failure is what the caller gets.
        f.configure_fails = true;
        test::ScopedFaults faults(f);
        log::ScopedCapture capture;
        EXPECT_EQ(mediacodec_create_hardware(params).error().message(), "AMediaCodec_configure failed: -10000");
        EXPECT_TRUE(capture.capture().contains(
            log::Level::Warn,
            "AMediaCodec hardware decoder init failed, trying software fallback: AMediaCodec_configure failed: -10000"));
    }
    {
        MediaCodecFaults f = scripted();
        // The software codec exists here and fails only at its format. The caller must see that
        // cause, not the message for a missing decoder.
        f.format_new_fails = true;
        f.no_codec_by_type = true;
        test::ScopedFaults faults(f);
        EXPECT_EQ(mediacodec_create_hardware(params).error().message(), "AMediaFormat_new failed");
    }
}

TEST(MovieDecoderGeometry, OutputFormatKeysGiveStrideSliceAndCrop) {
    struct Case {
        const char* name;
        // An empty value leaves the key out of the output format, so the decoder has to fall back
        // on the size it was created with.
        std::optional<int32_t> stride, slice, left, right, bottom;
        uint32_t want_stride, want_slice, x, w, h;
    };
    // The right and bottom crop edges are inclusive: 0 to 1919 is 1920 wide. With left at 1 the
    // range is 1919 wide and the expected width is the even 1918, with x moved down to 0; 4:2:0
    // chroma has one sample for two columns, so an odd edge would split a pair. The third case has
    // a stride of 1000, too short for a line of 1920; the fourth has its left edge beyond its
    // right one.
    const Case cases[] = {
        {"padded buffer", 2048, 1088, std::nullopt, 1919, 1079, 2048, 1088, 0, 1920, 1080},
        {"crop-left 1 clears its lowest bit", std::nullopt, std::nullopt, 1, 1919, 1079, 1920, 1080, 0, 1918, 1080},
        {"a stride below the width is ignored", 1000, 500, std::nullopt, 1919, 1079, 1920, 1080, 0, 1920, 1080},
        {"an invalid crop is the whole picture", std::nullopt, std::nullopt, 100, 50, 1079, 1920, 1080, 0, 1920, 1080},
    };
    for (const Case& c : cases) {
        MediaCodecFaults f = scripted();
        f.stride = c.stride;
        f.slice_height = c.slice;
        f.crop_left = c.left;
        f.crop_right = c.right;
        f.crop_bottom = c.bottom;
        test::ScopedFaults faults(f);
        auto d = mediacodec_create_hardware({1920, 1080, 30});
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->stride, c.want_stride) << c.name;
        EXPECT_EQ(d->slice_height, c.want_slice) << c.name;
        EXPECT_EQ(d->crop_x, c.x) << c.name;
        EXPECT_EQ(d->crop_width, c.w) << c.name;
        EXPECT_EQ(d->crop_height, c.h) << c.name;
    }
}

TEST(MovieDecoderThread, LayoutsAndPaddingDeliverTheSamePictures) {
    const auto path = test::scratch_file("layouts.mp4", testing::write_mp4({test::fake_video(5)}));
    for (int32_t format : {19, 21}) {
        MediaCodecFaults f = scripted();
        f.colour_format = format;
        // Each line has 128 bytes of padding and 8 more lines follow the picture. A conversion
        // that looked for the chroma after 1080 lines instead of 1088 would take padding for
        // colour.
        f.stride = 2048;
        f.slice_height = 1088;
        test::ScopedFaults faults(f);
        Played p = play(path, false, 0);
        ASSERT_TRUE(p.started) << p.started.error().chain();
        EXPECT_EQ(p.reds, (std::vector<uint8_t>{red_of(16), red_of(17), red_of(18), red_of(19), red_of(20)}))
            << "format " << format;
    }
}

TEST(MovieDecoderThread, HardwareFailureMidStreamContinuesInSoftware) {
    testing::Mp4TrackSpec track = test::fake_video(130);
    // Only the first sample is a sync sample, so the software decoder cannot join in at the
    // failure. It has to decode from the start again and drop what was already skipped or
    // delivered.
    track.sync = std::vector<uint32_t>{1};
    const auto path = test::scratch_file("fallback.mp4", testing::write_mp4({track}));
    MediaCodecFaults f = scripted();
    f.hardware_fails_after = 107;  // 7 skipped, then 100 delivered
    test::ScopedFaults faults(f);
    log::ScopedCapture capture;
    // 7/30 s at 30 fps is picture 7. The hardware delivers pictures 7 to 106 and the software
    // continues at 107, which makes 130 - 7 = 123 in all.
    Played p = play(path, true, 7.0f / 30.0f);
    ASSERT_TRUE(p.started) << p.started.error().chain();
    ASSERT_EQ(p.reds.size(), 123u) << "pictures 7..129, none twice";
    // The luma of picture n is 16 + n, so entry k must show 16 + 7 + k. A picture lost or repeated
    // at the switch would shift every later entry.
    for (size_t k = 0; k < p.reds.size(); ++k) ASSERT_EQ(p.reds[k], red_of(uint8_t(16 + 7 + k))) << k;
    EXPECT_TRUE(capture.capture().contains(
        log::Level::Warn,
        "Android AMediaCodec hardware decoding failed, decoding in software: AMediaCodec_dequeueOutputBuffer failed: -10000"));
}

TEST(MovieDecoderThread, PicturesOfAnotherSizeAreDropped) {
    const auto path = test::scratch_file("small.mp4", testing::write_mp4({test::fake_video(3, 1280, 720)}));
    test::ScopedFaults faults(scripted());
    log::ScopedCapture capture;
    Played p = play(path, false, 0);
    ASSERT_TRUE(p.started);
    EXPECT_TRUE(p.reds.empty());
    size_t warnings = 0;
    // The comparison adds 1 for each matching record, so the sum counts the warnings over three
    // dropped pictures.
    for (const auto& r : capture.capture().records()) warnings += r.message == "movie frame is 1280x720, expected 1920x1080";
    EXPECT_EQ(warnings, 1u) << "one warning for the movie, not one per picture";
}

// The engine's stop reaches a decoder whose player still takes pictures: once the stop
// has begun, the decoder converts no picture (a conversion would start the stripe pool
// again after its stop) and ends, so every thread of the library is joined.
TEST(MovieDecoderThread, TheEnginesStopEndsADecoderWhosePlayerStillReads) {
    par::set_processor_override(4);  // the conversion runs on the stripe pool
    const auto path = test::scratch_file("stopped.mp4", testing::write_mp4({test::fake_video(40)}));
    test::ScopedFaults faults(scripted());
    auto rx = spawn_pipeline(path, false, std::make_shared<MovieFramePool>(), 0, 30.0f);
    ASSERT_TRUE(rx);
    auto started = rx->recv_timeout(test::kDeadline);
    ASSERT_TRUE(started && *started);
    Receiver<MovieFrame> frames = std::move((*started)->frames);
    ASSERT_TRUE(frames.recv_timeout(test::kDeadline)) << "the decoder runs";

    // The decoder is blocked on the full channel or still converting: the stop cannot
    // join it yet.
    (void)stop_engine_threads(std::chrono::milliseconds(100));
    // What was converted before the stop still arrives: the channel's pictures and the
    // one the decoder may hold.
    size_t after_stop = 0;
    while (frames.recv_timeout(test::kDeadline)) ++after_stop;
    EXPECT_LE(after_stop, kFrameChannelCapacity + 1) << "39 pictures were left to decode";
    const auto joined = join_background_threads(test::kDeadline);
    EXPECT_TRUE(joined) << joined.error().chain();
    EXPECT_EQ(background_threads_running(), 0u);
    // 0 takes the override away again, so later tests do not run with this processor count.
    par::set_processor_override(0);
}

// The engine's stop reaches a decoder whose pictures nobody takes: it waits for room in
// its full frame channel, and the stop ends that wait, so every thread of the library is
// joined within the stop's deadline. The pictures the channel holds stay readable.
TEST(MovieDecoderThread, TheEnginesStopEndsADecoderWhosePicturesNobodyTakes) {
    // The decoder thread is found by its name: none of an earlier test may be left.
    ASSERT_TRUE(stop_engine_threads(test::kDeadline));
    par::set_processor_override(1);  // the conversion runs in place: the decoder sleeps only for room
    const auto path = test::scratch_file("unread.mp4", testing::write_mp4({test::fake_video(40)}));
    MediaCodecFaults f = scripted();
    // ScopedFaults gets a copy of f, but the record and its mutex are held by pointer, so the test
    // sees what the codec thread writes and must take the lock to read it.
    f.queued = std::make_shared<std::vector<QueuedInput>>();
    test::ScopedFaults faults(f);
    auto rx = spawn_pipeline(path, false, std::make_shared<MovieFramePool>(), 0, 30.0f);
    ASSERT_TRUE(rx);
    auto started = rx->recv_timeout(test::kDeadline);
    ASSERT_TRUE(started && *started);
    Receiver<MovieFrame> frames = std::move((*started)->frames);
    // One picture more than the channel holds was decoded: the decoder waits with it.
    ASSERT_TRUE(test::wait_until([&] {
        std::lock_guard lock(*f.queued_mutex);
        return f.queued->size() > kFrameChannelCapacity;
    }));
    const std::optional<pid_t> decoder = ostrel::test::find_thread("movie decoder");
    ASSERT_TRUE(decoder) << "no decoder thread";
    // The input count alone shows only that the last picture was fed. Waiting until the thread
    // sleeps makes sure that the stop meets a decoder already waiting for room.
    ASSERT_TRUE(ostrel::test::wait_until_blocked(*decoder, test::kDeadline)) << "the decoder never waited";

    const auto stopped = stop_engine_threads(std::chrono::seconds(10));
    EXPECT_TRUE(stopped) << stopped.error().chain();
    EXPECT_EQ(background_threads_running(), 0u);
    {
        std::lock_guard lock(*f.queued_mutex);
        EXPECT_EQ(f.queued->size(), kFrameChannelCapacity + 1) << "the stopped decoder fed nothing more";
    }
    size_t left = 0;
    while (frames.try_recv()) ++left;
    // The picture in the decoder's hand never found room and is gone; only those already in the
    // channel are left.
    EXPECT_EQ(left, kFrameChannelCapacity);
    frames = {};
    const auto joined = join_background_threads(test::kDeadline);
    EXPECT_TRUE(joined) << joined.error().chain();
    // The override is removed only after the threads are joined, so no decoder of this test sees
    // it change.
    par::set_processor_override(0);
}

TEST(MovieStartup, ErrorChains) {
    testing::Mp4TrackSpec hevc = test::fake_video(2);
    // Only the entry type changes; the track keeps its AVC parameter sets, so the refusal has to
    // come from the type.
    hevc.entry_type = testing::mp4_fourcc("hvc1");
    MediaCodecFaults none = scripted();
    none.no_codec_by_type = true;
    none.missing_names = {std::string(kSoftwareCodecC2), std::string(kSoftwareCodecOmx)};
    struct Case {
        const char* name;
        std::string path;
        MediaCodecFaults faults;
        std::string chain;
    };
    const std::string missing = "/nonexistent/m.mp4";
    const auto hevc_path = test::scratch_file("hevc.mp4", testing::write_mp4({hevc})).string();
    const auto good = test::scratch_file("good.mp4", testing::write_mp4({test::fake_video(2)})).string();
    // The outermost part of each chain names the stage: opening the file, or setting up the
    // decoder for a file that did open. The last case uses a good file, so its failure comes from
    // the scripted codec alone.
    const Case cases[] = {
        {"missing file", missing, scripted(),
         "opening movie " + missing + ": opening " + missing + ": No such file or directory"},
        {"HEVC track", hevc_path, scripted(),
         "platform movie decoder failed: reading the AVC configuration: The track does not contain AVC1 configuration"},
        {"no decoder", good, none, std::string("platform movie decoder failed: ") + kNoSoftware},
    };
    for (const Case& c : cases) {
        test::ScopedFaults faults(c.faults);
        Played p = play(c.path, false, 0);
        ASSERT_FALSE(p.started) << c.name;
        // Comparing the whole chain also fixes the order of its parts, from the outer context to
        // the cause.
        EXPECT_EQ(p.started.error().chain(), c.chain) << c.name;
    }
}

}  // namespace
}  // namespace ostrel::movie
