/*
 * Builds MP4 files in memory with write_mp4, parses them and checks the tables, start plans and
 * errors that result. Many tests compare the bytes at a parsed offset with the bytes the writer
 * was given, which proves the sample tables right without repeating their arithmetic. Damaged
 * files are made by changing a few bytes of a good one, so one fault is tested at a time. Sample
 * numbers in the file's tables and in the reading cursor start at 1, while the start plan counts
 * from 0.
 */
#include <algorithm>
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "movie/mp4.hpp"
#include "movie/startup.hpp"
#include "movie_test_util.hpp"

namespace ostrel::movie {
namespace {

using testing::mp4_fourcc;
using testing::Mp4TrackSpec;
using testing::write_mp4;

Mp4Track parsed_video(const Mp4TrackSpec& spec) {
    auto movie = parse_mp4(write_mp4({spec}));
    EXPECT_TRUE(movie) << movie.error().chain();
    return movie->tracks.at(0);
}

// Numbers start at 1, as in a sync table: every(60, 600) gives 1, 61, 121 and so on up to 541.
std::vector<uint32_t> every(uint32_t step, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t s = 1; s <= n; s += step) out.push_back(s);
    return out;
}

TEST(Mp4StartPlan, KeySampleAndSkipCount) {
    struct Case {
        const char* name;
        Mp4TrackSpec track;
        float start_seconds;
        StartPlan plan;
    };
    // With decode times 0 to 5 the offsets give the presentation times 1, 4, 2, 3, 6 and 5, which
    // the last check of this test expects.
    Mp4TrackSpec b_frames = test::fake_video(6);
    b_frames.composition_offsets = {1, 3, 0, 0, 2, 0};  // decode 0..5, presentation I P B B ..
    b_frames.sync = std::vector<uint32_t>{1};
    Mp4TrackSpec every60 = test::fake_video(600);
    every60.sync = every(60, 600);
    Mp4TrackSpec sparse = test::fake_video(600);
    sparse.sync = std::vector<uint32_t>{1, 241, 361};
    Mp4TrackSpec no_stss = test::fake_video(20);
    Mp4TrackSpec short_track = test::fake_video(10);
    short_track.sync = std::vector<uint32_t>{1, 6};
    // A plan holds the start frame, the last sync sample not after it, and the difference to skip.
    // At 10 s and 30 fps the start is frame 300. Sync numbers 1, 241 and 361 are frames 0, 240 and
    // 360, so decoding begins at 240 and skips 60. For 100 s the start is held at the last frame,
    // 9; sync number 6 is frame 5, which leaves 4 to skip.
    const Case cases[] = {
        {"B-frames from the start", b_frames, 0.0f, {0, 0, 0}},
        {"10 s with a sync sample every 60", every60, 10.0f, {300, 300, 0}},
        {"10 s with sync samples at 240 and 360", sparse, 10.0f, {300, 240, 60}},
        {"no sync table: every sample is one", no_stss, 0.4f, {12, 12, 0}},
        {"past the end: the last frame", short_track, 100.0f, {9, 5, 4}},
        {"negative start: frame 0", short_track, -3.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const StartPlan p = plan_start(parsed_video(c.track), c.start_seconds, 30.0f);
        EXPECT_EQ(p.start_frame, c.plan.start_frame) << c.name;
        EXPECT_EQ(p.key_sample, c.plan.key_sample) << c.name;
        EXPECT_EQ(p.skip, c.plan.skip) << c.name;
    }
    // With B-frames the presentation order differs from decode order.
    EXPECT_EQ(movie_sample_times(parsed_video(b_frames)), (std::vector<int64_t>{1, 4, 2, 3, 6, 5}));
}

TEST(Mp4FrameRate, WholeFramesPerSecond) {
    struct Case {
        const char* name;
        uint32_t timescale;
        uint32_t delta;
        uint32_t samples;
        std::optional<uint64_t> duration;
        float rate;
    };
    // 300 samples of 1001 ticks at 30000 per second last 10.01 s, which is 29.97 per second and is
    // cut to 29, not rounded. A duration or timescale of 0 allows no division, so the rate falls
    // back to 30.
    const Case cases[] = {
        {"30 fps", 30, 1, 90, std::nullopt, 30.0f},
        {"29.97 fps gives 29", 30000, 1001, 300, std::nullopt, 29.0f},
        {"a 0 duration gives 30", 30, 1, 10, 0, 30.0f},
        {"a timescale of 0 gives 30", 0, 1, 10, 1000, 30.0f},
    };
    for (const Case& c : cases) {
        Mp4TrackSpec t = test::fake_video(c.samples);
        t.timescale = c.timescale;
        // One delta for each sample, so the table's total agrees with the sample count.
        t.deltas.assign(c.samples, c.delta);
        t.duration = c.duration;
        EXPECT_EQ(video_frame_rate(parsed_video(t)), c.rate) << c.name;
    }
}

TEST(Mp4Parser, ReadsTheFactsOfBothTracks) {
    Mp4TrackSpec video = test::fake_video(3);
    // The field holds the size less one, so 1 means NAL lengths of 2 bytes. co64 makes the writer
    // store chunk offsets of 64 bits, which the byte comparison below then tests.
    video.length_size_minus_one = 1;
    video.co64 = true;
    Mp4TrackSpec sound;
    sound.id = 7;
    sound.handler = mp4_fourcc("soun");
    sound.entry_type = mp4_fourcc("mp4a");
    // The bits are 00010 for object type 2, 0011 for frequency index 3, 0010 for 2 channels and
    // three zeros. The checks below expect these fields and the same two bytes when the
    // configuration is written out again.
    sound.asc = {0x11, 0x90};  // AAC-LC, 48 kHz, stereo
    sound.samples = {{1, 2, 3}};
    sound.edits = std::vector<uint64_t>{1500, 500};
    const auto file = write_mp4({video, sound}, 600);
    auto movie = parse_mp4(file);
    ASSERT_TRUE(movie) << movie.error().chain();
    EXPECT_EQ(movie->timescale, 600u);
    const Mp4Track* v = movie->track_by_handler(mp4_fourcc("vide"));
    ASSERT_TRUE(v && v->avc && v->avc->has_config);
    EXPECT_EQ(v->avc->width, 1920);
    EXPECT_EQ(v->avc->length_size_minus_one, 1);
    EXPECT_EQ(v->avc->sps, video.sps);
    EXPECT_EQ(v->sample_count(), 3u);
    // Offsets count from the start of the file. The last sample is checked, as its place depends
    // on the sizes of those before it.
    EXPECT_TRUE(std::equal(video.samples[2].begin(), video.samples[2].end(), file.begin() + int64_t(v->offsets[2])));
    const Mp4Track* s = movie->track_by_id(7);
    ASSERT_TRUE(s && s->mp4a && s->mp4a->config);
    EXPECT_EQ(s->mp4a->config->object_type, 2);
    EXPECT_EQ(s->mp4a->config->frequency_index, 3);
    EXPECT_EQ(s->mp4a->config->channel_config, 2);
    EXPECT_EQ(audio_specific_config(*s->mp4a->config), (std::vector<uint8_t>{0x11, 0x90}));
    // The edits of 1500 and 500 are added up and stay in ticks of the movie's timescale of 600.
    EXPECT_EQ(s->edit_duration, 2000u);
}

TEST(Mp4Parser, BrokenFilesAreErrorsNeverOverreads) {
    const auto good = write_mp4({test::fake_video(4)});
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* error;
    };
    // A box starts with its 4-byte size and then its type, so the search begins at byte 4 and the
    // result is 4 before the match: the place where a case can overwrite the size.
    auto find = [](const std::vector<uint8_t>& f, const char* type) {
        for (size_t i = 4; i + 4 <= f.size(); ++i)
            if (std::equal(type, type + 4, f.begin() + int64_t(i))) return i - 4;
        return size_t(0);
    };
    // MP4 numbers are big-endian: the highest byte is stored first.
    auto store32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
    };
    // From the start of stsz, 8 bytes of header and 4 of version and flags come first, so the
    // common sample size is at 12 and the count at 16. In stco the count is at 12 and the first
    // offset at 16. The common size case gives 4 x 65536 = 262,144 bytes, far more than the file
    // has. The cut header has no expected text: only the refusal counts.
    const Case cases[] = {
        {"no movie box", [&](auto& f) { f.resize(find(f, "moov")); }, "mp4 moov box missing"},
        {"box beyond the file", [&](auto& f) { store32(f, find(f, "moov"), 0x7fffffff); }, "mp4 box moov size 2147483647 exceeds the file"},
        {"child beyond its parent", [&](auto& f) { store32(f, find(f, "trak"), 0x7fffff); }, "mp4 box trak size 8388607 exceeds its parent"},
        {"stsz count beyond its box", [&](auto& f) { store32(f, find(f, "stsz") + 16, 1000); }, "mp4 stsz entry count 1000 exceeds its box"},
        {"sample count above the ceiling", [&](auto& f) { store32(f, find(f, "stsz") + 16, kMaxMp4Samples + 1); },
         "mp4 track holds 1048577 samples, more than 1048576"},
        {"chunk offset outside the file", [&](auto& f) { store32(f, find(f, "stco") + 16, 0xfffffff0u); },
         "mp4 sample 1 of track 1 lies outside the file"},
        {"samples of one size larger than the file", [&](auto& f) { store32(f, find(f, "stsz") + 12, 0x10000); },
         "mp4 track 1 holds 4 samples of 65536 bytes, more than the file"},
        {"header cut short", [&](auto& f) { f.resize(f.size() - 3); }, nullptr},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so no damage carries over to the next.
        auto file = good;
        c.damage(file);
        auto r = parse_mp4(file);
        ASSERT_FALSE(r) << c.name;
        if (c.error) {
            EXPECT_EQ(r.error().message(), c.error) << c.name;
        }
    }
}

// Samples of several sizes in chunks of several lengths, empty ones among them: each
// sample's byte range is where the writer put its bytes.
TEST(Mp4Parser, ChunkRunsPlaceEverySample) {
    // Each list adds up to 5 samples, and a 0 is a chunk without any. For 2, 0, 3 the first chunk
    // holds samples 1 and 2, and the third holds samples 3 to 5.
    const std::vector<std::vector<uint32_t>> layouts = {
        {5}, {1, 1, 1, 1, 1}, {2, 0, 3}, {0, 0, 4, 1}, {3, 2, 0, 0},
    };
    for (const auto& chunks : layouts) {
        Mp4TrackSpec video = test::fake_video(0);
        // Sample i has i bytes of the value 0xa0 + i. Sizes and contents all differ, so an offset
        // that is wrong by even one byte fails the comparison.
        for (uint8_t i = 1; i <= 5; ++i) video.samples.push_back(std::vector<uint8_t>(i, uint8_t(0xa0 + i)));
        video.chunk_lengths = chunks;
        const auto file = write_mp4({video});
        auto movie = parse_mp4(file);
        SCOPED_TRACE(::testing::Message() << "chunk lengths " << ::testing::PrintToString(chunks));
        ASSERT_TRUE(movie) << movie.error().chain();
        const Mp4Track& t = movie->tracks.at(0);
        ASSERT_EQ(t.sample_count(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_EQ(t.sizes[i], i + 1);
            EXPECT_TRUE(std::equal(video.samples[i].begin(), video.samples[i].end(), file.begin() + int64_t(t.offsets[i])))
                << "sample " << i + 1 << " at " << t.offsets[i];
        }
    }

    // Entries out of chunk order are refused.
    Mp4TrackSpec video = test::fake_video(3);
    video.chunk_lengths = {1, 1, 1};
    auto file = write_mp4({video});
    // The string literal ends in a zero byte that the file need not have after the type, so the
    // search leaves it out.
    const auto at = std::search(file.begin(), file.end(), std::begin("stsc"), std::end("stsc") - 1) - file.begin();
    // The steps pass the type, the version and flags, the entry count and the first entry of 12
    // bytes; 3 more reach the low byte of a big-endian number. The entries then start at chunks 1,
    // 4 and 3, so the third is the one refused.
    file[size_t(at) + 4 + 4 + 4 + 12 + 3] = 4;  // the second entry's first chunk: 2 becomes 4
    auto r = parse_mp4(file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "mp4 stsc entry 3 starts at chunk 3, before the previous entry");
}

// A movie box of tens of thousands of chunks, each with its own sample-to-chunk entry
// and all but the last empty, costs work in proportion to its size: the processor time
// of the parse is far below what one step per chunk and entry pair would take.
TEST(Mp4Parser, ManyChunksAndRunsCostLinearWork) {
    constexpr uint32_t kChunks = 60000;
    Mp4TrackSpec video = test::fake_video(1);
    video.chunk_lengths = std::vector<uint32_t>(kChunks, 0);
    // The only sample sits in the last chunk, so the parser has to get past all the empty ones to
    // place it.
    video.chunk_lengths->back() = 1;
    const auto file = write_mp4({video});
    // Each chunk costs 12 bytes in stsc and 4 in its offset table. The size proves that the writer
    // did not merge equal entries, which would leave nothing to measure.
    ASSERT_GT(file.size(), size_t(kChunks) * 16);
    auto thread_cpu = [] {
        timespec ts{};
        // This clock counts the processor time of this thread alone, so other work on the machine
        // does not add to the result.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    const auto start = thread_cpu();
    auto movie = parse_mp4(file);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(thread_cpu() - start);
    ASSERT_TRUE(movie) << movie.error().chain();
    const Mp4Track& t = movie->tracks.at(0);
    ASSERT_EQ(t.sample_count(), 1u);
    EXPECT_TRUE(std::equal(video.samples[0].begin(), video.samples[0].end(), file.begin() + int64_t(t.offsets[0])));
    EXPECT_LT(spent.count(), 500) << "3.6e9 steps would take seconds; a single pass takes milliseconds";
}

TEST(Mp4Opening, ErrorsOfOpeningAndReading) {
    auto missing = movie_open_mp4("/nonexistent/movie.mp4");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "opening /nonexistent/movie.mp4");
    // The box claims 9 bytes in a file of 8, so its end lies one byte outside. message() gives
    // only the outer context, not this cause.
    const auto junk = test::scratch_file("junk.mp4", {0, 0, 0, 9, 'f', 'r', 'e', 'e'});
    EXPECT_EQ(movie_open_mp4(junk).error().message(), "reading the MP4 headers");
    Mp4TrackSpec sound = test::fake_video(1);
    sound.handler = mp4_fourcc("soun");
    sound.entry_type = mp4_fourcc("mp4a");
    const auto no_video = test::scratch_file("novideo.mp4", write_mp4({sound}));
    EXPECT_EQ(movie_open_mp4(no_video).error().message(), "no video track");

    const auto ok = test::scratch_file("ok.mp4", write_mp4({test::fake_video(2)}));
    auto opened = movie_open_mp4(ok);
    ASSERT_TRUE(opened);
    EXPECT_EQ(mp4_track_by_id(opened->reader, 9).error().message(), "missing mp4 track");
    // The cursor is a copy with its own position: each read moves it on by one sample.
    TrackSampleCursor cursor = opened->video;
    EXPECT_EQ((*mp4_read_sample_locked(cursor))->bytes, test::fake_sample(16));
    EXPECT_EQ((*mp4_read_sample_locked(cursor))->decode_time, 1u);
    // The result has two layers: the outer one is success or an error, the inner one is empty at
    // the end. Reaching the end is a success.
    EXPECT_FALSE(*mp4_read_sample_locked(cursor)) << "the end";
    cursor.next = 1;
    // The cursor now expects a sample that the tables lack. Samples 1 and 2 still read well; the
    // third must be an error, not a quiet end.
    cursor.last = 3;  // one more than the tables know
    ASSERT_TRUE(mp4_read_sample_locked(cursor));
    ASSERT_TRUE(mp4_read_sample_locked(cursor));
    auto past = mp4_read_sample_locked(cursor);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().chain(), "reading sample 3 of track 1: mp4 sample 3 missing");
}

TEST(Mp4AvcConfiguration, EntryErrors) {
    EXPECT_EQ(avc_config_from_entry(std::nullopt).error().message(), "The track does not contain AVC1 configuration");
    AvcEntry e;
    e.has_config = true;
    e.length_size_minus_one = 3;
    EXPECT_EQ(avc_config_from_entry(e)->nal_length_size, 4);
    // 4 would mean NAL lengths of 5 bytes, and a length has at most 4.
    e.length_size_minus_one = 4;
    EXPECT_EQ(avc_config_from_entry(e).error().message(), "Invalid AVC NAL length size");
}

}  // namespace
}  // namespace ostrel::movie
