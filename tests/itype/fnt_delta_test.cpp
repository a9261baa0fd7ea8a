// The engine's compressed delta streams (extension call 252, coded; 253, runs),
// written by a small encoder of both bit streams.

#include <gtest/gtest.h>

#include <string>

#include "fnt_rig.hpp"

namespace ostrel::itype {
namespace {

using namespace fntrig;

// The bit string as 16-bit words in push order: the first word ends on top.
std::vector<int32_t> stream_words(std::string bits) {
    while (bits.size() % 16) bits.push_back('0');
    std::vector<int32_t> words;
    for (size_t at = bits.size(); at >= 16; at -= 16) words.push_back(int32_t(std::stoul(bits.substr(at - 16, 16), nullptr, 2)));
    return words;
}

// Values below the stream, to show what the streams leave on the stack.
const std::vector<int32_t> kBelow = {77};

std::vector<int32_t> coded(const std::string& bits, std::vector<int32_t> header) {
    std::vector<int32_t> s = kBelow;
    for (int32_t w : stream_words(bits)) s.push_back(w);
    s.insert(s.end(), header.begin(), header.end());
    s.push_back(252);
    return s;
}

std::vector<int32_t> runs(const std::string& bits, int32_t d0, int32_t step, int32_t h1, int32_t h2 = 0,
                          std::vector<int32_t> skipped = {}) {
    std::vector<int32_t> s = kBelow;
    for (int32_t w : stream_words(bits)) s.push_back(w);
    s.insert(s.end(), skipped.begin(), skipped.end());
    for (int32_t v : {h2, h1, step, d0, 253}) s.push_back(v);
    return s;
}

std::vector<int32_t> moved_x(const FntMachine& m) {
    std::vector<int32_t> d;
    GlyphOutline base = square_zone();
    for (size_t i = 0; i < 8; ++i) d.push_back(m.zone[1]->cur_x[i] - base.cur_x[i]);
    return d;
}

TEST(CodedDeltas, TableIsAPrefixCodeOf190Entries) { EXPECT_EQ(coded_delta_table_size(), 190u); }

TEST(CodedDeltas, Cases) {
    // Codes: 01100 next delta 1, 01001 point 1, 010001 point 2, 000 edge 1, 1000 next
    // band 1, 11011 skip 1, 01011 run 2, 011111 whole 1, 00101 contours (1, 1), 011101 end.
    struct Case {
        const char* name;
        uint16_t ppem;
        std::string bits;
        std::vector<int32_t> header;
        std::vector<int32_t> moved;  // x movement of points 0..7
    };
    const Case cases[] = {
        {"0x0A01: D = 1, next delta makes 2", 5, "01100" "01001" "011101", {0x0A01}, {2, 0, 0, 0, 0, 0, 0, 0}},
        {"0x8A01: -1 steps over 0 to +1", 5, "01100" "01001" "011101", {0x8A01}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"0x8A01 without a step", 5, "01001" "011101", {0x8A01}, {-1, 0, 0, 0, 0, 0, 0, 0}},
        {"0x8000 takes the start value whole", 5, "01001" "011101", {3, 0x8000}, {192, 0, 0, 0, 0, 0, 0, 0}},
        {"point at P = 5 moves point 0", 5, "01001" "010001" "011101", {0x0A01}, {1, 1, 0, 0, 0, 0, 0, 0}},
        {"point at P = 6: c still grows", 6, "01001" "010001" "011101", {0x0A01}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"edge then end", 5, "000" "011101", {0x0A01}, {1, 1, 0, 0, 0, 0, 0, 0}},
        {"next band then run of 2", 6, "1000" "01011" "011101", {0x0A01}, {1, 1, 0, 0, 0, 0, 0, 0}},
        {"skip then point", 5, "11011" "01001" "011101", {0x0A01}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"whole outline, phantom points excluded", 5, "011111" "011101", {0x0A01}, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"contours", 5, "00101" "011101", {0x0A01}, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"shift 15 from k = 9", 5, "01001" "011101", {0x0901}, {32768, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Rig rig(c.ppem);
        auto m = rig.machine({0x7F}, coded(c.bits, c.header));
        ASSERT_FALSE(m->run()) << c.name;
        EXPECT_EQ(moved_x(*m), c.moved) << c.name;
        EXPECT_EQ(m->stack, kBelow) << c.name;  // the end pops the partly read word
        EXPECT_EQ(m->zone[1]->touch[1], c.moved[1] ? 1 : 0) << c.name;
    }
}

TEST(CodedDeltas, Failures) {
    Rig rig(5);
    // No end code: the words run out.
    EXPECT_TRUE(rig.machine({0x7F}, coded("01001", {0x0A01}))->run());
    // The one 16-bit pattern without an entry.
    EXPECT_TRUE(rig.machine({0x7F}, coded("0110101001011111" "011101", {0x0A01}))->run());
    // A header with nothing below it.
    EXPECT_TRUE(rig.machine({0x7F}, {0x0A01, 252})->run());
    // An edge at a point that does not exist.
    EXPECT_TRUE(rig.machine({0x7F}, coded("11010" "000" "011101", {0x0A01}))->run());
    EXPECT_FALSE(rig.machine({0x7F}, coded("11011" "000" "011101", {0x0A01}))->run());
    // Contours beyond the glyph's.
    EXPECT_TRUE(rig.machine({0x7F}, coded("001111" "011101", {0x0A01}))->run());
}

TEST(RunDeltas, Cases) {
    struct Case {
        const char* name;
        uint16_t ppem;
        std::string bits;
        int32_t band;
        std::vector<int32_t> moved;
    };
    const Case cases[] = {
        {"01 10 shifts point c and moves c by 2", 9, "0110" "0110" "00100", 9, {8, 0, 8, 0, 0, 0, 0, 0}},
        {"10 111 000 shifts eight points and moves c by 8", 9, "10111000" "0110" "00100", 9, {8, 8, 8, 8, 8, 8, 8, 8}},
        {"10 001 001: two points after one, c moves by 4", 9, "10001001" "0110" "00100", 9, {0, 8, 8, 0, 8, 0, 0, 0}},
        {"first section above P ends at its next-section code", 9, "0110" "110" "0110", 10, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"next section reaches P", 10, "0110" "110" "01011" "00100", 9, {0, 0, 8, 0, 0, 0, 0, 0}},
        {"repeat 4 applies to the next delta", 9, "00101" "11" "111" "0110" "00100", 9, {72, 0, 0, 0, 0, 0, 0, 0}},
        {"repeat 5, then back to 1", 9, "00101" "00" "111" "111" "0110" "00100", 9, {104, 0, 0, 0, 0, 0, 0, 0}},
        {"repeat 10 - b and 8 - b", 9, "00101" "01" "0" "1" "111" "0110" "00100", 9, {152, 0, 0, 0, 0, 0, 0, 0}},
        {"repeat 11", 9, "00101" "10" "1" "111" "0110" "00100", 9, {184, 0, 0, 0, 0, 0, 0, 0}},
        {"next delta: D += step", 9, "111" "0110" "00100", 9, {24, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Rig rig(c.ppem);
        auto m = rig.machine({0x7F}, runs(c.bits, 8, 16, c.band));
        ASSERT_FALSE(m->run()) << c.name;
        EXPECT_EQ(moved_x(*m), c.moved) << c.name;
        EXPECT_TRUE(m->stack.empty()) << c.name;
    }
    // A jump ahead: drop one word and start at bit 3 of the next, in the section of 9 px.
    Rig rig(9);
    auto m = rig.machine({0x7F}, runs("000" "0110" "00100", 8, 16, 5 | (3 << 9), (9 << 10) | 1, {0xFFFF}));
    ASSERT_FALSE(m->run());
    EXPECT_EQ(moved_x(*m), (std::vector<int32_t>{8, 0, 0, 0, 0, 0, 0, 0}));
    // A skip of 16 leaves point 16 to shift, which the glyph lacks.
    Rig skip(9);
    EXPECT_TRUE(skip.machine({0x7F}, runs("000" "0110" "00100", 8, 16, 9))->run());
    // Running out of words fails.
    Rig short_rig(9);
    EXPECT_TRUE(short_rig.machine({0x7F}, {1, 0, 9, 16, 8, 253})->run());
}

}  // namespace
}  // namespace ostrel::itype
