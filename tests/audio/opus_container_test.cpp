#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.hpp"
#include "audio/codec.hpp"
#include "testing/byte_writer.hpp"
#include "testing/opus_container_writer.hpp"

namespace ostrel::audio {
namespace {

using namespace ostrel::testing;

std::vector<float> sine(double freq, uint32_t rate, size_t frames, uint32_t channels, float amp, bool invert_right) {
    std::vector<float> s(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        float v = amp * float(std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
        s[i * channels] = v;
        if (channels == 2) s[i * channels + 1] = invert_right ? -v : v;
    }
    return s;
}

std::vector<float> left_of(const DecodedSound& d) {
    std::vector<float> l;
    for (auto f : d.frames) l.push_back(f.left);
    return l;
}

TEST(OpusContainer, MonoWholeDecodeKeepsToneAndScales) {
    auto file = write_opus_container({48000, 1, sine(1000, 48000, 24000, 1, 0.5f, false)});
    auto d = opus_container_decode(file.bytes);
    ASSERT_TRUE(d.has_value()) << fmt::format("{:#}", d.error());
    EXPECT_EQ(d->rate, 48000u);
    EXPECT_TRUE(d->mono_source);
    EXPECT_FALSE(d->loop.has_value());
    // Every input frame comes back (the writer pads the pre-skip's worth at the end).
    EXPECT_GE(d->frames.size(), 24000u);
    EXPECT_LT(d->frames.size(), 24000u + 960u + file.pre_skip);
    auto l = left_of(*d);
    std::span<const float> body(l.data() + 2400, 19200);
    EXPECT_NEAR(test::zero_crossing_frequency(body, 48000), 1000.0, 2.0);
    EXPECT_NEAR(test::tone_level(body, 1000, 48000), 0.5 * 0.70710677, 0.02);
    EXPECT_EQ(d->frames[5000].left, d->frames[5000].right);
}

TEST(OpusContainer, StereoAt24kScalesBy068) {
    auto file = write_opus_container({24000, 2, sine(500, 24000, 12000, 2, 0.5f, true)});
    auto d = opus_container_decode(file.bytes);
    ASSERT_TRUE(d.has_value()) << fmt::format("{:#}", d.error());
    EXPECT_EQ(d->rate, 24000u);
    EXPECT_FALSE(d->mono_source);
    auto l = left_of(*d);
    std::vector<float> r;
    for (auto f : d->frames) r.push_back(-f.right);
    std::span<const float> lb(l.data() + 1200, 9600), rb(r.data() + 1200, 9600);
    EXPECT_NEAR(test::tone_level(lb, 500, 24000), 0.5 * 0.68, 0.02);
    EXPECT_NEAR(test::tone_level(rb, 500, 24000), 0.5 * 0.68, 0.02);

    // Six declared channels decode through a two-channel decoder alike.
    auto six = file.bytes;
    six[9] = 6;
    auto d6 = opus_container_decode(six);
    ASSERT_TRUE(d6.has_value());
    EXPECT_EQ(d6->frames, d->frames);
}

TEST(OpusContainer, WindowsMatchTheWholeTrack) {
    const uint32_t rate = 24000;
    auto file = write_opus_container({rate, 2, sine(440, rate, 3 * rate, 2, 0.4f, false)});
    auto whole = opus_container_decode(file.bytes);
    ASSERT_TRUE(whole.has_value());

    // A window at the start needs no pre-roll: it is the whole track's first frames.
    auto first = opus_container_decode_window(file.bytes, 0, rate);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first, 0u);
    ASSERT_EQ(first->second.frames.size(), size_t(rate));
    EXPECT_TRUE(std::equal(first->second.frames.begin(), first->second.frames.end(), whole->frames.begin()));

    // A later window skips packets but decodes about a second ahead, so it settles on
    // the same samples.
    const uint64_t start = 50000;
    auto later = opus_container_decode_window(file.bytes, start, start + 10000);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->first, start);
    ASSERT_EQ(later->second.frames.size(), 10000u);
    double worst = 0;
    for (size_t i = 0; i < 10000; ++i)
        worst = std::max(worst, double(std::abs(later->second.frames[i].left - whole->frames[start + i].left)));
    EXPECT_LT(worst, 1e-3);

    // A window past the end is empty; a data size past the end of the file is cut there.
    auto past = opus_container_decode_window(file.bytes, 10 * rate, 11 * rate);
    ASSERT_TRUE(past.has_value());
    EXPECT_TRUE(past->second.frames.empty());
    auto big_size = file.bytes;
    ByteWriter(big_size).u32_at(0x24, 0x7FFFFFFF);
    EXPECT_EQ(opus_container_decode(big_size)->frames, whole->frames);

    // A file cut inside a packet yields what was decoded before it.
    auto cut = file.bytes;
    cut.resize(cut.size() / 2);
    auto partial = opus_container_decode(cut);
    ASSERT_TRUE(partial.has_value());
    EXPECT_GT(partial->frames.size(), 0u);
    EXPECT_LT(partial->frames.size(), whole->frames.size());
    EXPECT_TRUE(std::equal(partial->frames.begin(), partial->frames.end(), whole->frames.begin()));
}

TEST(OpusContainer, Errors) {
    auto file = write_opus_container({48000, 1, std::vector<float>(960, 0.0f)});
    auto error_of = [](std::vector<uint8_t> b) {
        auto r = opus_container_decode(b);
        return r.has_value() ? std::string("ok") : fmt::format("{:#}", r.error());
    };
    EXPECT_EQ(error_of({0x01, 0x00}), "truncated");
    EXPECT_EQ(error_of({0x01, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "truncated");
    EXPECT_EQ(error_of({0x02, 0x00, 0x00, 0x80}), "not a Nintendo Opus file");
    auto b = file.bytes;
    ByteWriter(b).u32_at(16, uint32_t(b.size() - 2));
    EXPECT_EQ(error_of(b), "truncated");
    b = file.bytes;
    ByteWriter(b).u32_at(16, uint32_t(b.size() - 4));  // the data chunk id fits, its size does not
    ByteWriter(b).u32_at(b.size() - 4, 0x80000004u);
    EXPECT_EQ(error_of(b), "truncated");
    b = file.bytes;
    b[0x20] = 0x05;
    EXPECT_EQ(error_of(b), "Nintendo Opus data chunk missing");
    b = file.bytes;
    ByteWriter(b).u32_at(12, 44100);
    EXPECT_TRUE(error_of(b).starts_with("opus_decoder_create failed: ")) << error_of(b);
    // A code-3 packet that declares no frames is malformed.
    b.assign(file.bytes.begin(), file.bytes.begin() + 0x28);
    for (uint8_t x : {0, 0, 0, 2, 0, 0, 0, 0, 0x03, 0x00}) b.push_back(x);
    ByteWriter(b).u32_at(0x24, 10);
    EXPECT_TRUE(error_of(b).starts_with("opus_decode_float failed: ")) << error_of(b);
    // An empty packet has no sample count: the pre-roll of a late window reports it.
    b.assign(file.bytes.begin(), file.bytes.begin() + 0x28);
    for (uint8_t x : {0, 0, 0, 0, 0, 0, 0, 0}) b.push_back(x);
    ByteWriter(b).u32_at(0x24, 8);
    auto late = opus_container_decode_window(b, 100000, 110000);
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().message().starts_with("opus_packet_get_nb_samples failed: ")) << late.error().message();
}

TEST(OpusContainer, EndInsideAPacketHeaderWhileSkippingPreRollIsTruncated) {
    const uint32_t rate = 24000;
    auto file = write_opus_container({rate, 1, std::vector<float>(3 * rate, 0.0f)});
    // Cut three bytes into the header of the tenth packet, well before the window's pre-roll ends.
    uint64_t pos = load_u32le(file.bytes.data() + 16) + 8;
    for (int k = 0; k < 9; ++k) pos += 8 + load_u32be(file.bytes.data() + pos);
    auto cut = file.bytes;
    cut.resize(size_t(pos + 3));
    auto late = opus_container_decode_window(cut, 2 * rate, 3 * rate);
    ASSERT_FALSE(late.has_value()) << late->second.frames.size() << " frames";
    EXPECT_EQ(late.error().chain(), "truncated");
}

}  // namespace
}  // namespace ostrel::audio
