// The first title's image-name map in the title tables.

#include "assets/image_name_ids.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace image_name_ids_test {
namespace {

// An empty result means that nothing was logged at warning level, which the tests below use as
// proof that no key was missed.
std::vector<std::string> warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn) out.push_back(r.message);
    return out;
}

// The accepted form is three capitals, a pose letter, two groups of two digits, then a capital
// with two digits, joined by underscores. Most refused names break one part of it, such as one
// digit in place of two or an extra letter at the end.
TEST(ImageNameIds, NamesOfCharacterPictures) {
    const std::pair<const char*, bool> cases[] = {
        {"KRS_A_01_02_A01", true},  {"ABC_S_99_00_Z99", true},  {"KRS_B_01_02_A01", false},  // pose letter
        {"krs_A_01_02_A01", false}, {"KRS_A_1_02_A01", false},  {"KRS_A_01_02_A1", false},
        {"KRS_A_01_02_101", false}, {"KRS_A_01_02_A01X", false}, {"KR1_A_01_02_A01", false},
        {"KRS-A_01_02_A01", false}, {"", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(is_character_picture_name(name), ok) << name;
}

TEST(ImageNameIds, ReadAndValidated) {
    const auto doc = nlohmann::json::parse(R"({"image_name_ids": {"KRS_A_01_02_A01": 2701, "KRS_M_01_02_A01": 2917,
                                                                  "ABC_L_00_00_B12": 2750}})");
    const auto ids = image_name_ids_from_json(doc);
    // Two levels are checked: the outer one says that reading did not fail, the inner one that the
    // map was there.
    ASSERT_TRUE(ids && *ids) << (ids ? "" : ids.error().chain());
    EXPECT_EQ((*ids)->find("KRS_A_01_02_A01"), 2701u);
    EXPECT_EQ((*ids)->find("KRS_M_01_02_A01"), 2917u);
    // A well-formed name that is not in the map gives nullopt, not an id of 0.
    EXPECT_EQ((*ids)->find("KRS_L_01_02_A01"), std::nullopt);
    // A document without the key is no error: the result is a success that holds no map.
    EXPECT_FALSE(*image_name_ids_from_json(nlohmann::json::object()));

    // Both ends of 2701..2917 are accepted above, so 2700 and 2918 test the nearest values
    // outside. The text "2750" and 2750.5 would fit by size and are refused for their kind.
    const std::pair<const char*, const char*> errors[] = {
        {R"([1])", "image_name_ids is not an object"},
        {R"({"KRS_A_01_02_A0": 2701})", "image_name_ids name KRS_A_01_02_A0 is not a character picture name"},
        {R"({"KRS_A_01_02_A01": 2700})", "image_name_ids id of KRS_A_01_02_A01 is not a number in 2701..2917"},
        {R"({"KRS_A_01_02_A01": 2918})", "image_name_ids id of KRS_A_01_02_A01 is not a number in 2701..2917"},
        {R"({"KRS_A_01_02_A01": "2750"})", "image_name_ids id of KRS_A_01_02_A01 is not a number in 2701..2917"},
        {R"({"KRS_A_01_02_A01": 2750.5})", "image_name_ids id of KRS_A_01_02_A01 is not a number in 2701..2917"},
    };
    for (const auto& [table, error] : errors) {
        nlohmann::json d;
        d["image_name_ids"] = nlohmann::json::parse(table);
        const auto r = image_name_ids_from_json(d);
        ASSERT_FALSE(r) << table;
        EXPECT_EQ(r.error().chain(), error);
    }
}

// The first title warns once without the map; the second title has none to miss.
TEST(ImageNameIds, InTheTitleTables) {
    testing::TitleTablesParams params;
    params.image_name_ids = {{"KRS_A_01_02_A01", 2760}};
    // When the map is present it is read for all three variants, not just for the first title.
    for (unsigned variant : {0u, 1u, 2u}) {
        params.se_names = testing::fixture_se_names(variant == 2);  // so no other key is missing
        // A new capture for each round keeps the warnings of one variant from being counted for
        // the next.
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(testing::write_title_tables(params), variant);
        ASSERT_TRUE(tables) << tables.error().chain();
        ASSERT_TRUE(tables->image_name_ids);
        EXPECT_EQ(tables->image_name_ids->find("KRS_A_01_02_A01"), 2760u);
        EXPECT_TRUE(warnings(capture.capture()).empty());
    }
    // Starts from the complete document and removes one key, so a warning can only be about that
    // key.
    nlohmann::json doc = nlohmann::json::parse(testing::write_title_tables());
    doc.erase("image_name_ids");
    for (unsigned variant : {0u, 2u}) {
        // Variant 2 expects its own list of names here; with the other list its warnings could
        // hide what this round checks.
        doc["se_names"] = testing::fixture_se_names(variant == 2);
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(doc.dump(), variant);
        ASSERT_TRUE(tables);
        EXPECT_FALSE(tables->image_name_ids);
        const std::vector<std::string> expected =
            variant == 0 ? std::vector<std::string>{"title_tables_japanese.json: title table image_name_ids missing; "
                                                    "character pictures mark no seen images"}
                         : std::vector<std::string>{};
        EXPECT_EQ(warnings(capture.capture()), expected) << variant;
    }
    // The id is within range, so only the name can be at fault. A bad map makes the whole parse
    // fail, while a missing one costs no more than a warning.
    doc["image_name_ids"] = {{"NOT_A_NAME", 2701}};
    EXPECT_EQ(parse_title_tables(doc.dump(), 0).error().chain(),
              "image_name_ids name NOT_A_NAME is not a character picture name");
}

}  // namespace
}  // namespace image_name_ids_test
}  // namespace ostrel
