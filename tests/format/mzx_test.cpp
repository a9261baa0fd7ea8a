/*
 * Checks the MZX0 decoder against hand-written command bytes, then against the test encoder. A
 * command's low two bits choose repeat, copy, ring or literal, and its upper six bits hold a word
 * count less one or, for ring, a slot; words are two bytes. Tests build input from a declared size
 * and raw commands, and the round trip adds up encoder statistics to prove that every command kind
 * was used.
 */
#include "format/mzx.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "testing/mzx_writer.hpp"

namespace ostrel::format {
namespace {

// The declared size is stored little-endian in bytes 4 to 7, and commands start at byte 8. It is
// passed separately so that it can disagree with what the commands produce.
std::vector<uint8_t> stream(uint32_t declared, std::vector<uint8_t> commands) {
    std::vector<uint8_t> b = {'M', 'Z', 'X', '0', uint8_t(declared), uint8_t(declared >> 8), uint8_t(declared >> 16),
                              uint8_t(declared >> 24)};
    b.insert(b.end(), commands.begin(), commands.end());
    return b;
}

// Failure is recorded without stopping the test, and an empty vector is returned so that the
// caller's comparison can still run.
std::vector<uint8_t> decode(const std::vector<uint8_t>& b) {
    auto r = mzx_decompress(b);
    EXPECT_TRUE(r) << r.error().chain();
    return r ? *r : std::vector<uint8_t>{};
}

TEST(Mzx, Errors) {
    // A copy's second byte is the distance in words less one. 0x01 0x00 reaches one word back
    // before anything has been produced; 0x05 0x01 reaches two words back when only one exists.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{'M', 'Z', 'X', '0', 1, 0, 0}, "not an MZX0 stream"},
        {{'M', 'Z', 'X', '1', 1, 0, 0, 0, 0}, "not an MZX0 stream"},
        {stream(16, {0x01, 0x00}), "MZX back-reference out of range"},
        // one word produced, then a copy from two words back
        {stream(16, {0x03, 0x41, 0x42, 0x05, 0x01}), "MZX back-reference out of range"},
    };
    for (const auto& c : cases) {
        const auto r = mzx_decompress(c.bytes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST(Mzx, CommandSemantics) {
    // Worked examples: 0x07 is a literal of 2 words, 0x06 emits ring slot 1, and 0x0D 0x00 copies
    // 4 words from one word back, rereading its own output. In the short literal case 0x0F asks
    // for 4 words but only one is whole, so the leftover 0x00 is then run as a repeat command.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> out;
    } cases[] = {
        {"declared size 0", stream(0, {0x03, 1, 2}), {}},
        {"header only", stream(100, {}), {}},
        {"first repeat emits the zero word", stream(100, {0x00}), {0, 0}},
        {"literals then ring", stream(100, {0x07, 0x41, 0x42, 0x43, 0x44, 0x06}), {0x41, 0x42, 0x43, 0x44, 0x43, 0x44}},
        {"overlapping copy", stream(100, {0x03, 0x61, 0x62, 0x0D, 0x00}), {0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62}},
        {"copy sets the last word", stream(100, {0x07, 1, 2, 3, 4, 0x01, 0x01, 0x00}), {1, 2, 3, 4, 1, 2, 1, 2}},
        {"copy byte at the end stops", stream(100, {0x03, 0x61, 0x62, 0x01}), {0x61, 0x62}},
        {"odd declared size cuts a word", stream(5, {0x0B, 1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5}},
        {"literal with one byte left", stream(100, {0x03, 9, 9, 0x03, 7}), {9, 9}},
        {"short literal resumes after the word read", stream(100, {0x0F, 1, 2, 0x00}), {1, 2, 1, 2}},
        {"repeat stops at the declared size", stream(4, {0x03, 5, 6, 0xFC}), {5, 6, 5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.out) << c.what;
}

TEST(Mzx, LastWordClearedEvery4096Words) {
    std::vector<uint8_t> cmds;
    // 64 commands of 64 words make exactly 4096 words, each holding its command and word number,
    // so a word in the output can be traced to its origin.
    for (int c = 0; c < 64; ++c) {
        cmds.push_back(0xFF);  // 64 literal words
        for (int w = 0; w < 64; ++w) {
            cmds.push_back(uint8_t(c + 1));
            cmds.push_back(uint8_t(w + 1));
        }
    }
    cmds.push_back(0x04);  // repeat x2: the last word was cleared
    // The ring has 64 slots, so word 4032 was the last literal stored in slot 0. Finding it
    // unchanged also shows that the two repeated words were not stored in the ring.
    cmds.push_back(0x02);  // ring word 0 still holds the 4033rd literal
    const auto out = decode(stream(1 << 20, cmds));
    ASSERT_EQ(out.size(), 4096u * 2 + 6);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 6, out.end()), (std::vector<uint8_t>{0, 0, 0, 0, 64, 1}));

    // 4095 words do not clear it yet.
    std::vector<uint8_t> short_cmds(cmds.begin(), cmds.end() - 2);
    // The last literal command sits 129 bytes from the end, one command byte plus 64 words. It
    // must be patched before the erase below, which moves the end by two bytes.
    short_cmds[short_cmds.size() - 129] = 0xFB;  // last literal command: 63 words
    short_cmds.erase(short_cmds.end() - 2, short_cmds.end());
    short_cmds.push_back(0x00);
    const auto kept = decode(stream(1 << 20, short_cmds));
    ASSERT_EQ(kept.size(), 4095u * 2 + 2);
    EXPECT_EQ(kept[kept.size() - 2], 64);
    EXPECT_EQ(kept[kept.size() - 1], 63);
}

TEST(Mzx, ForgedDeclaredSizeGivesTheShortResult) {
    // 0xFC repeats 64 words, 128 bytes. The output ends where the commands end, far below the
    // declared size.
    const auto out = decode(stream(0xFFFFFFFF, {0xFC}));
    EXPECT_EQ(out.size(), 128u);
}

// Builds repeatable script-like data: the mt19937 sequence is fixed by the C++ standard, and plain
// remainders avoid library-dependent distributions. Stray random bytes shift the word alignment,
// and zero runs of up to 299 bytes give the encoder something to repeat.
std::vector<uint8_t> script_like(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"_MSAD(", "_ZM0001(", "_SELR(1,2);", "\r\n", "_WAIT(30);", "  ", "text", "_JUMP(260);"};
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
        if (rng() % 5 == 0) out.push_back(uint8_t(rng()));
        if (rng() % 17 == 0) out.insert(out.end(), rng() % 300, 0);
    }
    out.resize(size);
    return out;
}

TEST(Mzx, EncoderRoundTrip) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs = {{}, {1}, {1, 2, 3}, script_like(20000, 1), script_like(9001, 2)};
    std::vector<uint8_t> random(5000);
    for (auto& b : random) b = uint8_t(rng());
    inputs.push_back(random);
    std::vector<uint8_t> runs;  // long runs across many clear intervals
    // The runs total 108860 bytes, or 54430 words, which crosses the 4096-word clear 13 times. Odd
    // lengths make some runs begin in the middle of a word.
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), 2000 + i * 37, uint8_t(i % 3));
    inputs.push_back(runs);

    testing::MzxStats total;
    for (const auto& in : inputs) {
        testing::MzxStats st;
        const auto packed = testing::mzx_compress(in, &st);
        const auto out = mzx_decompress(packed);
        ASSERT_TRUE(out) << out.error().chain();
        EXPECT_EQ(*out, in) << "input of " << in.size() << " bytes";
        total.repeats += st.repeats;
        total.copies += st.copies;
        total.ring_hits += st.ring_hits;
        total.literals += st.literals;
    }
    // The totals span all inputs, since a small one cannot use every command. A zero here would
    // mean that the round trips above left one command kind untested.
    EXPECT_GT(total.repeats, 0u);
    EXPECT_GT(total.copies, 0u);
    EXPECT_GT(total.ring_hits, 0u);
    EXPECT_GT(total.literals, 0u);
}

}  // namespace
}  // namespace ostrel::format
