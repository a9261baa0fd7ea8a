/*
 * Checks how an allscr container becomes scene names and scene scripts. Entry 0 holds 32-byte name
 * fields, entries 1 and 2 are skipped over, and scenes start at entry 3, either plain or as
 * scrambled text inside MZX0. The tests assemble containers by hand for errors and odd forms, then
 * use the writer for a round trip, and finally check name lookup.
 */
#include "format/scene_table.hpp"

#include <gtest/gtest.h>

#include "testing/mzp_writer.hpp"
#include "testing/mzx_writer.hpp"
#include "testing/scene_table_writer.hpp"

namespace ostrel::format {
namespace scene_table_test {
namespace {

using Entries = std::vector<std::optional<std::vector<uint8_t>>>;
std::vector<uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }
// Zero-pads a name to the 32-byte field width. The name must not be longer than that, because the
// copy does not check.
std::vector<uint8_t> field(std::string_view name) {
    std::vector<uint8_t> f(32, 0);
    std::copy(name.begin(), name.end(), f.begin());
    return f;
}

TEST(SceneTable, Errors) {
    // A valid MZX0 header followed by a copy command with no output to copy from. The decoder's
    // error must come through unchanged.
    const std::vector<uint8_t> damaged = {'M', 'Z', 'X', '0', 8, 0, 0, 0, 0x01, 0x00};
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {b("mrgd0"), "not a mrgd00 container"},
        {testing::write_mzp({}), "missing scene name table"},
        {testing::write_mzp({std::nullopt, b(""), b(""), b("x")}), "missing scene name table"},
        {testing::write_mzp_raw({{0, 40, 0, 1}}, {}), "missing scene name table"},  // starts beyond the end
        {testing::write_mzp({field("S01"), b(""), b("")}), "no scenes in allscr"},
        {testing::write_mzp({field("S01"), b(""), b(""), damaged}), "MZX back-reference out of range"},
    };
    for (const auto& c : cases) {
        const auto r = read_allscr(c.bytes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST(SceneTable, Names) {
    std::vector<uint8_t> names = field("S01");
    const auto f2 = field("S02"), f3 = field(""), f4 = field("S04");
    names.insert(names.end(), f2.begin(), f2.end());
    names.insert(names.end(), f3.begin(), f3.end());
    names.insert(names.end(), f4.begin(), f4.end());
    auto r = read_allscr(testing::write_mzp({names, b(""), b(""), b("")}));
    ASSERT_TRUE(r);
    // The empty third field ends the list, so S04 is dropped although its field is filled.
    EXPECT_EQ(r->names, (std::vector<std::string>{"S01", "S02"}));
    // The scene count comes from the container's entries, not from the names: two names go with
    // one scene here.
    EXPECT_EQ(r->scenes.size(), 1u);

    // 32 letters without a terminator; a carriage return ends a name; a short last field.
    std::vector<uint8_t> more = b("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
    const auto cr = b("S01\rrest");
    more.insert(more.end(), cr.begin(), cr.end());
    // Pads the second field to its boundary at byte 64, so that END starts the third field and is
    // cut short by the end of the table.
    more.resize(64, 0);
    const auto tail = b("END");
    more.insert(more.end(), tail.begin(), tail.end());
    r = read_allscr(testing::write_mzp({more, b(""), b(""), b("")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->names, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", "S01", "END"}));
}

TEST(SceneTable, SceneForms) {
    const std::string script = "_MSAD(hello);\r\n_WAIT(30);";
    // Scrambling comes before compression, so the reader must decompress first and then
    // unscramble. Plain scenes are returned as stored, without unscrambling.
    const auto scrambled = testing::scramble_scene_script(script);
    const auto r = read_allscr(testing::write_mzp({field("a"), std::nullopt, std::nullopt,
                                                   b("12345"),                      // plain, short
                                                   b("plain script"),               // plain, not MZX0
                                                   std::nullopt,                    // absent
                                                   testing::mzx_compress(scrambled),  // scrambled MZX0
                                                   b("")}));
    ASSERT_TRUE(r) << r.error().chain();
    ASSERT_EQ(r->scenes.size(), 5u);
    EXPECT_EQ(r->scenes[0], b("12345"));
    EXPECT_EQ(r->scenes[1], b("plain script"));
    // An absent entry becomes an empty scene instead of being left out, which keeps the indices of
    // the scenes after it in step with the container.
    EXPECT_TRUE(r->scenes[2].empty());
    EXPECT_EQ(r->scenes[3], b(script));
    EXPECT_TRUE(r->scenes[4].empty());

    // Another key from the title tables.
    const auto other = read_allscr(
        testing::write_mzp({field("a"), b(""), b(""), testing::mzx_compress(testing::scramble_scene_script(script, 0x5A))}),
        0x5A);
    // The same key, 0x5A, is given to the scrambler and the reader; the case above relies on both
    // defaults agreeing.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->scenes[0], b(script));
}

TEST(SceneTable, WriterRoundTrip) {
    const std::vector<std::string> names = {"S01", "s02", "OP"};
    // Four scripts for three names, including an empty one, so a reader that tied the two counts
    // together would fail.
    const std::vector<std::string> scripts = {"_ZM00001(first);", std::string(10000, 'x'), "", "_END_();"};
    for (bool compress : {true, false}) {
        const auto r = read_allscr(testing::write_allscr(names, scripts, {.compress = compress}));
        ASSERT_TRUE(r) << r.error().chain();
        EXPECT_EQ(r->names, names);
        ASSERT_EQ(r->scenes.size(), scripts.size());
        for (size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(r->scenes[i], b(scripts[i])) << i;
    }
}

TEST(SceneTable, IndexByName) {
    const std::vector<std::string> names = {"op", "s01", "S01"};
    // Matching ignores case and the first hit wins, so s01 at index 1 is returned even though
    // index 2 matches exactly.
    EXPECT_EQ(scene_index_by_name(names, "S01"), 1u);
    EXPECT_EQ(scene_index_by_name(names, "OP"), 0u);
    // Neither trailing spaces nor prefixes are forgiven: the lengths must agree.
    EXPECT_FALSE(scene_index_by_name(names, "S01 "));
    EXPECT_FALSE(scene_index_by_name(names, "S0"));
}

}  // namespace
}  // namespace scene_table_test
}  // namespace ostrel::format
