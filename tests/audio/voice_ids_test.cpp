#include "assets/voice_ids.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// Fixture rows in the tables' formats; the titles' real rows are title data.
const std::vector<std::string> kFirstLines = {"A01_0001_0001_1", "B02_X_0002_1A", "C03_0003_0003_2"};
const std::vector<std::string> kSecondLines = {
    "@1_0\r",
    "vce_1_0_0012 1000041",
    "vce_1_0_0013, +1000042",
    "vce_1_0_0013_a 1000043\r",
    "not an entry",
    "@2_5",
    "VCE_2_5_0100_1 10024fD",
    "vce_2_5_0101 1000041",  // an id listed twice: its first line wins
};

TEST(VoiceIds, FirstTitleTable) {
    auto t = parse_first_title_voice_table(kFirstLines);
    EXPECT_EQ(voice_name_from_id(t, 0x1000083), "A01_0001_0001_1");
    EXPECT_EQ(voice_name_from_id(t, 0x1000085), "C03_0003_0003_2");
    EXPECT_EQ(voice_name_from_id(t, 0x1000082), std::nullopt);
    EXPECT_EQ(voice_name_from_id(t, 0x1000086), std::nullopt);
    EXPECT_EQ(voice_name_from_id(t, -1), std::nullopt);
    EXPECT_EQ(voice_id_from_name(t, "b02_x_0002_1a"), 0x1000084);
    EXPECT_EQ(voice_id_from_name(t, "B02_X_0002_1"), -1);
}

TEST(VoiceIds, SecondTitleTable) {
    auto t = parse_second_title_voice_table(kSecondLines);
    ASSERT_EQ(t.groups.size(), 2u);
    EXPECT_EQ(t.groups[0].name, "1_0");
    EXPECT_EQ(t.groups[0].entries.size(), 3u);

    EXPECT_EQ(voice_name_from_id(t, 0x1000041), "vce_1_0_0012");
    EXPECT_EQ(voice_name_from_id(t, 0x1000042), "vce_1_0_0013");  // trailing comma removed
    EXPECT_EQ(voice_name_from_id(t, 0x10024FD), "VCE_2_5_0100_1");
    EXPECT_EQ(voice_name_from_id(t, 0x1000044), std::nullopt);

    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"vce_1_0_0012", 0x1000041},    // key before "_dddd"
        {"vce_1_0_0013", 0x1000042},    // matches the entry written with a comma
        {"vce_1_0_0013_a", 0x1000043},  // "_x" take suffix
        {"VCE_2_5_0100_1", 0x10024FD},
        {"VCE_2_5_0100_12", 0x0},       // "_xy" suffix: the group exists, no entry starts so
        {"vce_2_5_0100_1", 0},          // the entry match keeps the letter case as passed
        {"vce_1_0_0099", 0},            // group exists, no entry
        {"vce_1_0_0012b", 0x0},         // letter suffix: key "1_0", no entry starts with it
        {"vce_9_9_0001", -1},           // no such group
        {"vce_1_0_ 012", -1},           // the four characters give a negative number
        {"vce_", -1},                   // shorter than 5 bytes
        {"", -1},
        {"vce__1", -1},                 // 6 bytes, the rest starting with "_"
        {"vce_12_3", -1},               // "_" third from the end with too short a rest
        {"vce_1_0", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(voice_id_from_name(t, c.name), c.id) << c.name;
}

TEST(VoiceIds, JsonLinesAndTheTitlesTable) {
    auto lines = voice_table_lines_from_json(nlohmann::json(kFirstLines));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, kFirstLines);
    EXPECT_EQ(voice_table_lines_from_json(nlohmann::json::object()).error().message(),
              "voice_names is not an array of strings");
    EXPECT_EQ(voice_table_lines_from_json(nlohmann::json::parse("[\"a\", 3]")).error().message(),
              "voice_names is not an array of strings");

    // One title's table answers in that title's form, whatever the lines would mean to the other.
    const VoiceTable first = build_voice_table(false, kFirstLines);
    EXPECT_EQ(voice_id_from_name(first, "a01_0001_0001_1"), 0x1000083);
    EXPECT_EQ(voice_name_from_id(first, 0x1000084), "B02_X_0002_1A");
    const VoiceTable second = build_voice_table(true, kSecondLines);
    EXPECT_EQ(voice_id_from_name(second, "vce_1_0_0013"), 0x1000042);
    EXPECT_EQ(voice_name_from_id(second, 0x1000041), "vce_1_0_0012");
    EXPECT_EQ(voice_name_from_id(second, 0x1000083), std::nullopt);
    EXPECT_EQ(voice_name_from_id(build_voice_table(true, {}), 0x1000041), std::nullopt);
    EXPECT_EQ(voice_id_from_name(build_voice_table(false, {}), "A01_0001_0001_1"), -1);
}

}  // namespace
}  // namespace ostrel
