/*
 * Checks how one language's lines are cut from a script text container. Block n uses entry 2n as a
 * table of big-endian 32-bit offsets and entry 2n + 1 as the text. The tests cover missing
 * entries, odd offsets and line endings, and a round trip over several languages.
 */
#include "format/script_text.hpp"

#include <gtest/gtest.h>

#include "testing/mzp_writer.hpp"
#include "testing/script_text_writer.hpp"

namespace ostrel::format {
namespace script_text_test {
namespace {

std::vector<uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> be32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    return out;
}

TEST(ScriptText, Errors) {
    // With four entries, block 2 lacks its offset table at entry 4; with five, it lacks only the
    // text at entry 5. Doubling the last block number in 64 bits would wrap to 0 and find valid
    // entries, so the reader must reject it instead.
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t block;
        const char* error;
    } cases[] = {
        {b("junk"), 0, "not a mrgd00 container"},
        {testing::write_mzp({b(""), b(""), b(""), b("")}), 2, "missing offset table"},
        {testing::write_mzp({b(""), b(""), b(""), b(""), b("")}), 2, "missing text block"},
        {testing::write_mzp({std::nullopt, b("")}), 0, "missing offset table"},
        {testing::write_mzp({b(""), std::nullopt}), 0, "missing text block"},
        {testing::write_mzp({b(""), b("")}), 0x8000000000000000ull, "missing offset table"},
    };
    for (const auto& c : cases) {
        const auto r = read_script_text(c.bytes, c.block);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST(ScriptText, LineCutting) {
    // A line runs from its offset to the next one, and the last runs to the end of the block.
    // Offsets 5 then 3 run backwards, which gives an empty line, and the last line still starts at
    // 3.
    const auto r = read_script_text(testing::write_mzp({be32s({0, 5, 3}), b("0123456789")}), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lines, (std::vector<std::string>{"01234", "", "3456789"}));

    // Trailing CR/LF in any order go; a leading LF stays; an end beyond the block is cut;
    // a partial trailing offset is ignored; bad UTF-8 becomes U+FFFD.
    auto offsets = be32s({0, 7, 12, 40});
    // One stray byte makes the table 17 bytes long, which still counts as four offsets.
    offsets.push_back(0);
    const auto r2 = read_script_text(testing::write_mzp({offsets, b("abc\r\n\r\n\nx\xFF\n\r\nlast")}), 0);
    ASSERT_TRUE(r2);
    // The text is 17 bytes long: the third line is cut from 40 to 17, and the fourth starts past
    // the end, so it is empty.
    EXPECT_EQ(r2->lines, (std::vector<std::string>{"abc", "\nx\xEF\xBF\xBD", "\nlast", ""}));

    // Three bytes hold no complete offset, so there are no lines, and that is not an error.
    const auto empty = read_script_text(testing::write_mzp({b("abc"), b("text")}), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lines.empty());
}

TEST(ScriptText, EveryLanguageRoundTrips) {
    // Line counts differ between languages, so reading a neighbouring block would show up at once.
    const std::vector<std::vector<std::string>> languages = {
        {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF", "\xE4\xBA\x8C"},
        {"Hello", "", "World"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"\xE5\x93\x88\xE5\x9B\x89", "x"}};
    const auto bytes = testing::write_script_text(languages);
    for (size_t lang = 0; lang < languages.size(); ++lang) {
        const auto r = read_script_text(bytes, lang);
        ASSERT_TRUE(r) << r.error().chain();
        EXPECT_EQ(r->lines, languages[lang]) << lang;
    }
    EXPECT_EQ(read_script_text(bytes, 4).error().chain(), "missing offset table");
}

}  // namespace
}  // namespace script_text_test
}  // namespace ostrel::format
