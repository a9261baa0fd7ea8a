/*
 * Checks the two steps that bring an MP4 sample into the codec. convert_avc_sample turns
 * length-prefixed NAL units into start-code units and inserts parameter sets; what it has inserted
 * or seen is remembered in the AvcConfig, so the samples of a case must go through one config in
 * order. mediacodec_queue_sample then splits bytes over the codec's input buffers; it runs against
 * a scripted codec that records each input or refuses it.
 */
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "movie/avc_feed.hpp"
#include "movie/codec_thread.hpp"
#include "movie/decoder.hpp"
#include "movie_test_util.hpp"

namespace ostrel::movie {
namespace {

using Bytes = std::vector<uint8_t>;

// The low five bits of a unit's first byte are its type: 7 for this SPS, 8 for the PPS, and below
// 5 for an IDR slice and 1 for a non-IDR slice.
const Bytes kSps = {0x67, 0x64, 0x00, 0x28};
const Bytes kPps = {0x68, 0xee, 0x3c};

AvcConfig fresh(uint8_t length_size = 4) {
    AvcConfig c;
    c.sps = {kSps};
    c.pps = {kPps};
    c.nal_length_size = length_size;
    return c;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes sc(const Bytes& unit) { return cat({{0, 0, 1}, unit}); }
// The size goes into the last length byte alone, so a unit may have at most 255 bytes. The prefix
// fits only a config whose nal_length_size is 4.
Bytes len4(const Bytes& unit) { return cat({{0, 0, 0, uint8_t(unit.size())}, unit}); }

TEST(AvcSampleConversion, ParameterSetsAreInsertedAsTheStreamNeedsThem) {
    // The byte after the header starts with first_mb_in_slice in Exp-Golomb code: 0x88 begins with
    // a 1 bit, which means 0 and so a new picture, while 0x08 begins with zeros and means a later
    // slice.
    const Bytes idr = {0x65, 0x88, 0x84, 0x21};
    const Bytes idr_second_slice = {0x65, 0x08, 0x84};  // first_mb_in_slice not 0
    const Bytes non_idr = {0x41, 0x9a, 0x02};
    struct Case {
        const char* name;
        std::vector<Bytes> samples;
        Bytes last_output;
    };
    const Case cases[] = {
        {"fresh configuration: SPS and PPS before the IDR", {len4(idr)}, cat({sc(kSps), sc(kPps), sc(idr)})},
        {"the stream's own SPS and PPS: nothing inserted",
         {cat({len4(kSps), len4(kPps), len4(idr)})},
         cat({sc(kSps), sc(kPps), sc(idr)})},
        {"second slice of the same IDR picture: nothing inserted",
         {cat({len4(idr), len4(idr_second_slice)})},
         cat({sc(kSps), sc(kPps), sc(idr), sc(idr_second_slice)})},
        {"a length of 0 is skipped", {cat({Bytes{0, 0, 0, 0}, len4(non_idr)})}, sc(non_idr)},
        {"only an SPS in the stream: the PPS list is inserted",
         {cat({len4(kSps), len4(idr)})},
         cat({sc(kSps), sc(kPps), sc(idr)})},
        {"an IDR after non-IDR pictures gets the sets again",
         {len4(idr), len4(non_idr), len4(idr)},
         cat({sc(kSps), sc(kPps), sc(idr)})},
        {"once the stream carried both, nothing is inserted again",
         {cat({len4(kSps), len4(kPps), len4(idr)}), len4(idr)},
         sc(idr)},
    };
    for (const Case& c : cases) {
        AvcConfig config = fresh();
        Bytes out;
        // out is reused and compared with the last sample's units alone, so each conversion has to
        // replace what the one before left there.
        for (const Bytes& s : c.samples) ASSERT_TRUE(convert_avc_sample(config, s, out)) << c.name;
        EXPECT_EQ(out, c.last_output) << c.name;
    }
}

TEST(AvcSampleConversion, BrokenSamplesGiveTheirErrors) {
    struct Case {
        Bytes sample;
        uint8_t length_size;
        const char* error;
    };
    // In the first sample a unit of 2 bytes leaves one byte where a 2-byte length is due. The
    // second promises 9 bytes and has 2. The third has an IDR header but no byte for
    // first_mb_in_slice.
    const Case cases[] = {
        {{0, 2, 0x41, 0x9a, 0x07}, 2, "Truncated AVC NAL length"},
        {{0, 0, 0, 9, 0x41, 0x9a}, 4, "AVC NAL payload exceeds MP4 sample size"},
        {{0, 0, 0, 1, 0x65}, 4, "Truncated AVC IDR slice header"},
    };
    for (const Case& c : cases) {
        AvcConfig config = fresh(c.length_size);
        Bytes out;
        auto r = convert_avc_sample(config, c.sample, out);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().message(), c.error);
    }
}

// A started scripted decoder of small pictures (dropped, never sent).
struct Rig {
    // The comma expression switches the script on before the faults are copied. faults is the
    // first member, so it is installed before the decoder is created and removed after the decoder
    // is destroyed.
    explicit Rig(MediaCodecFaults f) : faults((f.scripted = true, f)) {
        decoder = std::move(*mediacodec_create_hardware({64, 64, 30}));
        auto [tx, rx] = make_channel<MovieFrame>(kFrameChannelCapacity);
        sink.frames = std::move(tx);
        sink.pool = std::make_shared<MovieFramePool>();
        frames = std::move(rx);
    }
    test::ScopedFaults faults;
    MediaCodecDecoder decoder;
    FrameSink sink;
    Receiver<MovieFrame> frames;
};

TEST(AvcQueueing, LargeSamplesAreSplitAndTimesClampedAtZero) {
    auto queued = std::make_shared<std::vector<QueuedInput>>();
    MediaCodecFaults f;
    f.input_capacity = 64 * 1024;
    f.queued = queued;
    // The capture starts before the rig, so it also sees what is logged while the decoder is
    // created.
    log::ScopedCapture capture;
    Rig rig(f);
    ASSERT_TRUE(mediacodec_queue_sample(rig.decoder, Bytes(300 * 1024, 7), 45, rig.sink));
    // 300 KiB over buffers of 64 KiB makes four full ones and a rest of 44 KiB. All five carry the
    // sample's one time: 45 ticks at 30 per second are 1.5 s.
    ASSERT_EQ(queued->size(), 5u);
    for (const QueuedInput& q : *queued) EXPECT_EQ(q.time_us, 1'500'000u);
    EXPECT_EQ((*queued)[4].size, 300u * 1024 - 4 * 64 * 1024);
    ASSERT_TRUE(mediacodec_queue_sample(rig.decoder, Bytes{}, 45, rig.sink));
    EXPECT_EQ(queued->size(), 5u) << "an empty sample queues nothing";
    // -30 ticks would be -1 s, but the recorded time is unsigned, so a negative time must become
    // 0.
    ASSERT_TRUE(mediacodec_queue_sample(rig.decoder, Bytes{1, 2}, -30, rig.sink));
    EXPECT_EQ(queued->back().time_us, 0u);
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "movie frame is 64x64, expected 1920x1080"));
}

TEST(AvcQueueing, CodecRefusalsGiveTheirErrors) {
    struct Case {
        MediaCodecFaults faults;
        const char* error;
    };
    MediaCodecFaults none, null_buffer, refused;
    none.no_input_buffer = true;
    null_buffer.null_input_buffer = true;
    refused.queue_status = -38;
    const Case cases[] = {
        {none, "AMediaCodec_dequeueInputBuffer timed out after 200 retries"},
        {null_buffer, "AMediaCodec_getInputBuffer returned null"},
        {refused, "AMediaCodec_queueInputBuffer failed: -38"},
    };
    for (const Case& c : cases) {
        // A new rig for each case installs only that case's fault and takes it away at the end of
        // the round.
        Rig rig(c.faults);
        auto r = mediacodec_queue_sample(rig.decoder, Bytes{1, 2, 3}, 0, rig.sink);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().message(), c.error);
    }
}

}  // namespace
}  // namespace ostrel::movie
