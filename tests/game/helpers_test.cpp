// Variable names, the random generator, the script-text helpers and the wait's debug
// form.

#include <gtest/gtest.h>

#include "game/model/script_vars.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/tinymt.hpp"
#include "game/model/wait_state.hpp"

namespace ostrel::game {
namespace {

// Checks small helpers that turn script names, text, numbers and clock times into keys, cuts,
// indices and strings, comparing results with literal expected values. Most tests walk boundary
// inputs such as a cut inside a character, a number too long to read or a sum past 32 bits.
// ScriptVars is tested on top of the name rule, since its reads and writes go through the same
// normalised key. The tests share no state, so each can change alone.
TEST(ScriptVars, NameNormalisation) {
    struct Case {
        const char* name;
        // Added to the number of a C name, which becomes an F name: C847 with 10 gives F857.
        int32_t f823;
        // Numbers are padded to three places but never cut, so F1234 stays whole. An eleven-digit
        // number counts as 0, which is why C12345678901 with 7 gives F007.
        const char* key;
    } cases[] = {
        {"f5", 0, "F005"},      {"F005", 0, "F005"},         {"F0005", 0, "F005"},   {"G12", 0, "G012"},
        {"z1", 0, "Z001"},      {"F", 0, "F"},               {"C", 0, "C"},          {"x5", 0, "X5"},
        {"F1A", 0, "F1A"},      {"F12345678901", 0, "F000"}, {"F1234", 0, "F1234"},  {"C12", 0, "F012"},
        {"c5", 10, "F015"},     {"C847", 10, "F857"},        {"C5", -20, "F-15"},    {"C12345678901", 7, "F007"},
        {"C1", 2147483647, "F-2147483648"},                  {"\xc3\xa9t\xc3\xa9", 0, "\xc3\xa9T\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_var_name(c.name, c.f823), c.key) << c.name;
}

TEST(ScriptVars, ReadsAndWritesThroughTheNormalisedName) {
    ScriptVars vars;
    EXPECT_EQ(vars.var("F5"), 0);
    vars.assign("F005", 7);
    EXPECT_EQ(vars.var("f5"), 7);
    vars.assign("F0005", 9);
    EXPECT_EQ(vars.var("F5"), 9);
    // F005, F0005 and f5 must share one entry; a second one would let a script read a stale value.
    EXPECT_EQ(vars.size(), 1u);
    vars.assign("F823", -20);
    // 5 + -20 = -15, so the value lands under F-15.
    vars.assign("C5", 3);
    EXPECT_EQ(vars.get("F-15"), 3);
}

TEST(TinyMT32, ReferenceOutputsAndSeeds) {
    TinyMT32State a = tinymt32_init(1);
    EXPECT_EQ(a.next_u32(), 2545341989u);
    EXPECT_EQ(a.next_u32(), 981918433u);
    EXPECT_EQ(a.next_u32(), 3715302833u);
    TinyMT32State b = tinymt32_init(12345), c = tinymt32_init(12345);
    for (int i = 0; i < 100; ++i) {
        const float f = b.next_float();
        EXPECT_EQ(f, c.next_float());
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    // An all-zero state would step only to itself and yield one constant forever, so no seed may
    // produce it.
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_NE(tinymt32_init(seed).status, (std::array<uint32_t, 4>{})) << seed;
}

TEST(TinyMT32, ClockSeed) {
    const auto at = [](int64_t s, int64_t ns) { return s * 1'000'000'000 + ns; };
    EXPECT_EQ(clock_seed(at(0, 0)), 0u);
    EXPECT_EQ(clock_seed(at(1, 5000)), 1000005u);
    EXPECT_EQ(clock_seed(at(2, 999)), 2000000u) << "nanoseconds below a microsecond are dropped";
    // Wraps at 32 bits: 5000 s = 5e9 us.
    EXPECT_EQ(clock_seed(at(5000, 0)), uint32_t(5000000000ull));
    EXPECT_NE(clock_seed(at(1700000000, 0)), clock_seed(at(1700000001, 0)));
    // A time before the epoch gives 0 instead of wrapping to a large seed.
    EXPECT_EQ(clock_seed(at(-1, 0)), 0u);
}

TEST(TextHelpers, MarkersAndCuts) {
    // An @ at the very end has no marker letter after it, so it stays in the text and the head
    // counts as complete.
    EXPECT_EQ(text_until_marker("abc@").head, "abc@");
    EXPECT_TRUE(text_until_marker("abc@").complete);
    EXPECT_EQ(text_until_marker("@nrest").head, "");
    EXPECT_FALSE(text_until_marker("@nrest").complete);
    EXPECT_EQ(text_until_marker("ab@ecd@n").head, "ab");

    const auto head = join_message_head("tail@nmore", "pre ");
    EXPECT_EQ(head.text, "pre tail");
    EXPECT_TRUE(head.marker_found);
    EXPECT_EQ(head.marker, 'n');
    // 760 + 20 bytes: cut to 767, and one byte less when byte 767 splits a character.
    EXPECT_EQ(join_message_head(std::string(20, 'b'), std::string(760, 'a')).text.size(), 767u);
    const std::string three = "\xe3\x81\x82";
    // The first three-byte character fills bytes 765 to 767, so a cut at 767 would keep two of its
    // bytes; the cut moves back to 765.
    EXPECT_EQ(join_message_head(three + three, std::string(765, 'a')).text.size(), 765u);
    EXPECT_FALSE(join_message_head("plain", "").marker_found);

    EXPECT_EQ(clamp_stored_text(std::string(600, 'x')).size(), 510u);
    // The limit of 510 would keep one byte of the character that starts at 509, so the whole
    // character goes.
    EXPECT_EQ(clamp_stored_text(std::string(509, 'x') + three).size(), 509u);
}

TEST(TextHelpers, DollarReferences) {
    std::vector<std::string> lines(13);
    lines[1] = "one";
    lines[12] = "twelve";
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"a$12b", "atwelveb"}, {"$$", "$$"},         {"$1$1", "oneone"},    {"$99999x", "x"},
        {"end$", "end$"},      {"$0001", "one"},      {"$99999999999999999999999", "$99999999999999999999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_expand_variables(lines, c.text), c.expanded) << c.text;
}

TEST(TextHelpers, ReadMarkCodesGroupsAndBits) {
    // After two skipped characters come three hex digits and then two: 1A3 is 419 and F2 is 242.
    EXPECT_EQ(parse_code_list("ZM1A3F2"), (ReadMarkCode{419, 242}));
    EXPECT_EQ(parse_code_list("xx1a3f2tail"), (ReadMarkCode{419, 242}));
    EXPECT_EQ(parse_code_list("ZM1A3F"), std::nullopt);
    EXPECT_EQ(parse_code_list("ZM1G3F2"), std::nullopt);

    EXPECT_EQ(scene_code_index("a10_0001", false), 2u);
    EXPECT_EQ(scene_code_index("a10_0001", true), 0u);
    EXPECT_EQ(scene_code_index("A10", true), 1u);
    EXPECT_EQ(scene_code_index("M12", false), 23u);
    EXPECT_EQ(scene_code_index("B9", false), 0u);
    EXPECT_EQ(scene_code_index("A10\x81", false), 0u);  // byte 3 inside a character
    EXPECT_EQ(voice_group_option_bit(4, false), 9u);
    EXPECT_EQ(voice_group_option_bit(0, true), 14u);
    EXPECT_EQ(voice_group_option_bit(15, true), std::nullopt);

    std::vector<uint64_t> bits;
    EXPECT_FALSE(bitset_test_and_set(bits, 130));
    // Bit 130 is bit 2 of word 2 (130 / 64), so the set grows to three words; the call returns the
    // bit's earlier value.
    EXPECT_EQ(bits.size(), 3u);
    EXPECT_TRUE(bitset_test_and_set(bits, 130));
    EXPECT_TRUE(bitset_test(bits, 130));
    EXPECT_FALSE(bitset_test(bits, 5000));

    EXPECT_EQ(script_blend_mode(1, false), 1);
    EXPECT_EQ(script_blend_mode(1, true), 26);
    EXPECT_EQ(script_blend_mode(26, true), 24);
    EXPECT_EQ(script_blend_mode(30, false), 26);
    EXPECT_EQ(script_blend_mode(0, false), 25);
    EXPECT_EQ(script_blend_mode(31, true), 25);
    // INT32_MIN has no positive counterpart in 32 bits, so negating it before printing would
    // overflow.
    EXPECT_EQ(int_to_decimal_string(INT32_MIN), "-2147483648");
    EXPECT_EQ(int_to_decimal_string(42), "42");
}

TEST(WaitState, DebugAndDocumentForms) {
    // A whole float keeps its ".0" in this form.
    EXPECT_EQ(wait_debug_text(WaitState::time(1200.0f, false)), "Time { left: 1200.0, click: false }");
    EXPECT_EQ(wait_debug_text(WaitState::time(16.666666f, true)), "Time { left: 16.666666, click: true }");
    EXPECT_EQ(wait_debug_text(WaitState::layer_wait(3, 8)), "Layer(3, 8)");
    EXPECT_EQ(wait_debug_text(WaitState::message(true)), "Message { voice: true }");
    EXPECT_EQ(wait_debug_text(WaitState::of(WaitKind::TeaTime)), "TeaTime");
    EXPECT_EQ(wait_debug_text(WaitState{}), "Halt");
    EXPECT_EQ(wait_document_name(WaitKind::TeaTime), "teatime");
    EXPECT_EQ(wait_document_name(WaitKind::None), "");
}

}  // namespace
}  // namespace ostrel::game
