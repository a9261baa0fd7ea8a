/*
 * Checks wave decoding at two levels: the PCM and ADPCM sample decoders on hand-written bytes, and
 * fwav_decode on whole files made by write_fwav. Expected samples are worked out by hand, apart
 * from an ADPCM round trip that is compared with its source signal within a tolerance. The error
 * test damages a valid file in one place per case and compares the message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.hpp"
#include "audio/bfsar.hpp"
#include "testing/byte_writer.hpp"
#include "testing/sound_archive_writer.hpp"

namespace ostrel::audio {
namespace {

using namespace ostrel::testing;

std::string decode_error(const std::vector<uint8_t>& b) {
    auto r = fwav_decode(b);
    return r.has_value() ? "ok" : fmt::format("{:#}", r.error());
}

TEST(Fwav, PcmChannelsAndFrames) {
    // PCM8: signed byte / 128; the tail past the data is 0.
    std::vector<uint8_t> p8 = {0x80, 0x40, 0xFF};
    EXPECT_EQ(pcm8_decode_channel(p8, 4), (std::vector<float>{-1.0f, 0.5f, -1.0f / 128, 0.0f}));
    std::vector<uint8_t> p16 = {0x00, 0x80, 0x00, 0x40, 0x01};
    // Little-endian pairs: 00 80 is -32768 and 00 40 is 16384. The fifth byte is half a sample and
    // is dropped, so the third value is 0.
    EXPECT_EQ(pcm16_decode_channel(p16, 3), (std::vector<float>{-1.0f, 0.5f, 0.0f}));

    WaveParams w;
    w.encoding = WaveEncoding::Pcm16;
    w.channels = {{100, 200}, {300, 400}, {500, 600}};  // the third channel is ignored
    w.frame_count = 4;                                  // longer than the data: silent tail
    w.loop = false;
    w.loop_start = 1;  // no loop flag: no loop, whatever the fields say
    auto s = fwav_decode(write_fwav(w));
    ASSERT_TRUE(s.has_value()) << fmt::format("{:#}", s.error());
    EXPECT_FALSE(s->mono_source);
    EXPECT_FALSE(s->loop.has_value());
    ASSERT_EQ(s->frames.size(), 4u);
    EXPECT_EQ(s->frames[1], (StereoFrame{200 / 32768.0f, 400 / 32768.0f}));
    EXPECT_EQ(s->frames[3], (StereoFrame{}));

    w.encoding = WaveEncoding::Pcm8;
    w.channels = {{0x4000, -0x8000}};
    w.frame_count.reset();
    // loop_start is still 1 from above and now counts. With frame_count reset, the two samples set
    // the length, hence the loop end at 2.
    w.loop = true;
    s = fwav_decode(write_fwav(w));
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->mono_source);
    EXPECT_EQ(s->loop, (std::pair<uint64_t, uint64_t>{1, 2}));
    EXPECT_FLOAT_EQ(s->frames[0].left, 0.5f * 0.70710677f);
    EXPECT_FLOAT_EQ(s->frames[1].right, -0.70710677f);
}

TEST(Fwav, AdpcmDecoding) {
    std::array<int16_t, 16> coefs{};
    coefs[4] = 2048;  // pair 2: (2048, 0)
    // Header 0x23: pair 2, scale 3. Nibble 1 then 0, from history 100.
    std::vector<uint8_t> frame = {0x23, 0x10};
    // Each sample is ((nibble << scale) * 2048 + c1 * h1 + c2 * h2 + 1024) >> 11. The first is (8
    // x 2048 + 2048 x 100 + 1024) >> 11 = 108; the second has nibble 0 and predicts from that 108.
    // The data ends after two samples, so fewer than the 14 asked for come back.
    auto out = dsp_adpcm_decode_channel(frame, 14, coefs, 100, 0);
    EXPECT_EQ(out, (std::vector<float>{108 / 32768.0f, 108 / 32768.0f}));

    // Nibble 8 is -8: with scale 12 and no prediction the sample is -32768.
    std::array<int16_t, 16> zero{};
    out = dsp_adpcm_decode_channel(std::vector<uint8_t>{0x0C, 0x80}, 14, zero, 0, 0);
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.0f}));

    // A full frame gives 14 samples; a lone trailing header byte gives none; N stops early.
    std::vector<uint8_t> data(8 + 1, 0);
    // Nine bytes are one 8-byte frame, a header and seven bytes of two nibbles, plus the next
    // frame's header.
    EXPECT_EQ(dsp_adpcm_decode_channel(data, 100, zero, 0, 0).size(), 14u);
    EXPECT_EQ(dsp_adpcm_decode_channel(data, 5, zero, 0, 0).size(), 5u);

    // Prediction that passes the 32-bit range wraps like the decoder's arithmetic,
    // then clamps.
    std::array<int16_t, 16> big{};
    big[0] = 32767;
    big[1] = 32767;
    out = dsp_adpcm_decode_channel(std::vector<uint8_t>{0x0F, 0x70}, 1, big, 32767, 32767);
    int64_t exact = (int64_t(7) << 15) * 2048 + 2 * int64_t(32767) * 32767 + 1024;
    // The exact sum is 2617115650, above the 32-bit maximum. Wrapped it is -1677851646, which
    // shifted by 11 gives -819264 and clamps to -32768, so the sample is -1. Without the wrap it
    // would clamp to 32767.
    int32_t wrapped = int32_t(uint32_t(uint64_t(exact)));
    EXPECT_EQ(out, (std::vector<float>{float(std::clamp(wrapped >> 11, -32768, 32767)) / 32768.0f}));
}

TEST(Fwav, AdpcmRoundTripKeepsTheSignal) {
    WaveParams w;
    w.encoding = WaveEncoding::Adpcm;
    w.rate = 32000;
    w.coefficients = default_adpcm_coefficients();
    w.channels = {sine_wave(1000, 32000, 3200, 0.5)};
    auto s = fwav_decode(write_fwav(w));
    ASSERT_TRUE(s.has_value()) << fmt::format("{:#}", s.error());
    ASSERT_EQ(s->frames.size(), 3200u);
    // The wave is mono, so dividing by 0.70710677 undoes that gain before the comparison. The
    // limit of 0.01 is about 328 steps of a 16-bit sample.
    double worst = 0;
    for (size_t i = 0; i < 3200; ++i)
        worst = std::max(worst, std::abs(double(s->frames[i].left) / 0.70710677 - w.channels[0][i] / 32768.0));
    EXPECT_LT(worst, 0.01);
}

TEST(Fwav, Errors) {
    WaveParams w;
    w.channels = {{1, 2, 3, 4}};
    const std::vector<uint8_t> good = write_fwav(w);
    auto blocks = *bfsar_read_block_table(good, "FWAV");
    // From the start of this block the encoding is at 8, the sample rate at 12, the frame count at
    // 20 and the channel table at 28. In a channel's info the sample offset is at +4 and the ADPCM
    // info offset at +12.
    const uint64_t info = blocks.at(kBlockWaveInfo).offset;
    const uint64_t channel_table = info + 28;
    const uint64_t channel0 = channel_table + 0x0C;  // one reference, then the channel info

    // A channel count of 0 and a single reference of type 0 both leave no channel and share a
    // message. A count of 1000 needs 8000 bytes of references, more than the file has.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* error;
    } cases[] = {
        {"archive magic", [](auto& b) { b[3] = 'R'; }, "expected FWAV"},
        {"no INFO", [](auto& b) { ByteWriter(b).u16_at(20, 1); }, "FWAV INFO missing"},
        {"no DATA", [](auto& b) { ByteWriter(b).u16_at(32, 1); }, "FWAV DATA missing"},
        {"encoding 3", [&](auto& b) { b[info + 8] = 3; }, "unsupported FWAV encoding 3"},
        {"sample offset past the end", [&](auto& b) { ByteWriter(b).u32_at(channel0 + 4, 0x100000); }, "bad sample offset"},
        {"sample offset before the start", [&](auto& b) { ByteWriter(b).u32_at(channel0 + 4, uint32_t(-0x100000)); },
         "bad sample offset"},
        {"no channels", [&](auto& b) { ByteWriter(b).u32_at(channel_table, 0); }, "FWAV without channels"},
        {"only absent channels", [&](auto& b) { ByteWriter(b).u16_at(channel_table + 4, 0); }, "FWAV without channels"},
        {"channel table cut", [&](auto& b) { ByteWriter(b).u32_at(channel_table, 1000); }, "bfsar: out of range"},
        {"frame count beyond the data", [&](auto& b) { ByteWriter(b).u32_at(info + 20, 0xFFFFFFF0); },
         "FWAV frame count 4294967280 exceeds its data"},
        {"sample rate 0", [&](auto& b) { ByteWriter(b).u32_at(info + 12, 0); }, "FWAV sample rate 0"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        c.patch(b);
        EXPECT_EQ(decode_error(b), c.error) << c.what;
    }

    // ADPCM info that lies outside the file.
    w.encoding = WaveEncoding::Adpcm;
    std::vector<uint8_t> adpcm = write_fwav(w);
    // channel0 was worked out on the first file; using it here relies on this one having the same
    // layout up to that point, again with one channel.
    ByteWriter(adpcm).u32_at(channel0 + 12, 0x100000);
    EXPECT_EQ(decode_error(adpcm), "bfsar: out of range");
}

}  // namespace
}  // namespace ostrel::audio
