/*
 * Checks the two gallery tables that are read for variant 2: pages of cells, where a cell lists
 * picture variants with name, width, height and backdrop, and unlock rows that tie a picture
 * number to its flags. A sound document must arrive whole and in file order, and its limits must
 * be accepted. One spoiled value must stop the parse with an error that names its place, while a
 * missing key only warns. The last case opens a sample game and follows listed names from the
 * tables to the decoded texels.
 */
#include "assets/orvain_cg_tables.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/images.hpp"
#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "sample_game_helpers.hpp"
#include "testing/fixtures.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace orvain_cg_tables_test {
namespace {

using Json = nlohmann::json;

// The sample's test opens an asset store, which writes process-wide settings.
class OrvainCgTables : public assets::test::AssetStoreTest {};

// Filters by level and by a word in the text, in logging order, so that warnings about other
// tables do not disturb the comparison.
std::vector<std::string> warnings_naming(const log::CapturingSubscriber& capture, std::string_view word) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn && r.message.find(word) != std::string::npos) out.push_back(r.message);
    return out;
}

// The fixture arrives whole: the title's page shape and variant total, the known
// variants and the sample's pictures at their places, every name once, the unlock rows
// in the file's order.
TEST_F(OrvainCgTables, FixtureIsRead) {
    // The capture has to exist before the parse, or warnings logged while reading would be missed.
    log::ScopedCapture capture;
    const auto tables = parse_title_tables(testing::write_title_tables(), 2);
    ASSERT_TRUE(tables) << tables.error().chain();
    // Both keys begin with this word, so one search covers them.
    EXPECT_TRUE(warnings_naming(capture.capture(), "orvain_cg").empty());
    ASSERT_TRUE(tables->orvain_cg_cells);
    const OrvainCgCells& pages = *tables->orvain_cg_cells;
    ASSERT_EQ(pages.size(), kOrvainCgPages);
    size_t variants = 0;
    std::set<std::string> names;
    for (size_t p = 0; p < pages.size(); ++p) {
        // Pages 0 to 19 hold 20 cells each and page 20 holds one, 401 cells in all.
        EXPECT_EQ(pages[p].size(), p < 20 ? 20u : 1u) << p;
        for (const auto& cell : pages[p]) {
            // No cell is empty, which is what lets front() be called on a cell further down.
            EXPECT_GE(cell.size(), 1u);
            EXPECT_LE(cell.size(), 36u);
            for (const OrvainCgVariant& v : cell) names.insert(v.name);
            variants += cell.size();
        }
    }
    EXPECT_EQ(variants, testing::kOrvainCgFixtureVariants);
    // A set drops repeats, so equal counts mean that no name is listed twice anywhere in the
    // gallery.
    EXPECT_EQ(names.size(), variants);

    using V = std::vector<OrvainCgVariant>;
    EXPECT_EQ(pages[0][0], (V{{"IMG1902", 2100, 1260, 0}}));
    EXPECT_EQ(pages[0][1], (V{{"IMG3484", 1453, 3937, 0},
                              {"IMG3486", 1453, 3937, 0},
                              {"IMG1248", 1453, 3937, 0},
                              {"IMG3485", 1453, 3937, 0},
                              {"IMG1247", 1453, 3937, 0},
                              {"IMG1249", 1453, 3937, 0}}));
    EXPECT_EQ(pages[0][2], (V{{"IMG0101", 1920, 1080, 0}}));
    EXPECT_EQ(pages[0][3], (V{{"IMG0102", 1920, 1080, 0}}));
    // Size and backdrop belong to the variant and not to the cell: the fifth picture here differs
    // from the other four in both.
    EXPECT_EQ(pages[1][0], (V{{"IMG1849", 2906, 3937, 1},
                              {"IMG1850", 2906, 3937, 1},
                              {"IMG1851", 2906, 3937, 1},
                              {"IMG1852", 2906, 3937, 1},
                              {"IMG3605", 3600, 3720, 0}}));
    EXPECT_EQ(pages[20][0], (V{{"IMG3075", 2100, 1260, 0}}));
    // Each sample picture is the first variant of its cell.
    for (const auto& p : testing::kOrvainCgSamplePictures) EXPECT_EQ(pages[p.page][p.cell].front().name, p.name);

    ASSERT_TRUE(tables->orvain_cg_unlock);
    // find returns the address of the table's own row, as the comparison with &r shows, so a
    // result must not outlive the table.
    const OrvainCgUnlockTable& unlock = *tables->orvain_cg_unlock;
    EXPECT_EQ(unlock.rows(), (OrvainCgUnlock{{101, {5}}, {184, {92}}, {433, {31}}, {448, {47}}, {478, {5}}}));
    // The rows are found by picture number.
    for (const OrvainCgUnlockRow& r : unlock.rows()) EXPECT_EQ(unlock.find(r.image_number), &r) << r.image_number;
    // 100 and 102 lie on either side of row 101 and 479 follows the last row: a near number must
    // give null, not a neighbour.
    for (uint32_t none : {0u, 100u, 102u, 479u, 9999u}) EXPECT_EQ(unlock.find(none), nullptr) << none;
}

// The bounds themselves are taken: 36 variants, a 32-byte name, 65535 pixels, a white
// backdrop, image 9999 and 0, six flags, flag 255.
TEST_F(OrvainCgTables, BoundsAreAccepted) {
    Json doc = Json::parse(testing::write_title_tables());
    // A reference into the document: what is assigned through it is what dump writes out later.
    Json& cell = doc["orvain_cg_cells"][4][7];
    cell = Json::array();
    // Pads the number with zeros to 32 digits, so the names are all at the longest allowed length
    // and still differ. Width 65535 and height 1 take both ends of the size range in one variant.
    for (int v = 0; v < 36; ++v) cell.push_back({fmt::format("{:032}", v), 65535, 1, 1});
    // The rows are out of numeric order on purpose of the check below: rows() must keep 9999
    // before 0, while find must reach both.
    doc["orvain_cg_unlock"] = {{9999, {0, 1, 2, 3, 4, 255}}, {0, {7}}};
    const auto tables = parse_title_tables(doc.dump(), 2);
    ASSERT_TRUE(tables) << tables.error().chain();
    ASSERT_EQ((*tables->orvain_cg_cells)[4][7].size(), 36u);
    EXPECT_EQ((*tables->orvain_cg_cells)[4][7][35], (OrvainCgVariant{fmt::format("{:032}", 35), 65535, 1, 1}));
    EXPECT_EQ(tables->orvain_cg_unlock->rows(), (OrvainCgUnlock{{9999, {0, 1, 2, 3, 4, 255}}, {0, {7}}}));
    // Image number 0 is a real entry and must not be taken for "none".
    EXPECT_EQ(tables->orvain_cg_unlock->find(0), &tables->orvain_cg_unlock->rows()[1]);
    EXPECT_EQ(tables->orvain_cg_unlock->find(9999), &tables->orvain_cg_unlock->rows()[0]);
}

// A malformed table stops the start-up with its fault; sizes of 0 are refused.
TEST_F(OrvainCgTables, MalformedTablesAreErrors) {
    // Each case changes a good document in one place and names the full error that has to follow.
    struct Case {
        std::function<void(Json&)> edit;
        std::string error;
    };
    // The written return type matters: without it the lambda would return a copy, and the edits
    // would never reach the document.
    const auto cells = [](Json& d) -> Json& { return d["orvain_cg_cells"]; };
    const auto unlock = [](Json& d) -> Json& { return d["orvain_cg_unlock"]; };
    // The cases go from the outside in: page count, cell count, variant count, then the fields.
    // Page 3 expects 20 cells and page 20 expects 1, so both shapes are tried. 37 variants, 33
    // bytes, 65536 pixels, image 10000, seven flags and flag 256 each lie one step above the
    // limit. Messages quote the value as JSON, so the text "2100" keeps its quotes and the number
    // 2100.5 has none. The last edit gives row 4 the number of row 1, and a repeated picture
    // number is refused.
    const Case cases[] = {
        {[&](Json& d) { cells(d) = Json::object(); }, "orvain_cg_cells is not a list of 21 pages"},
        {[&](Json& d) { cells(d).erase(20); }, "orvain_cg_cells is not a list of 21 pages"},
        {[&](Json& d) { cells(d)[6] = 3; }, "orvain_cg_cells is not a list of 21 pages"},
        {[&](Json& d) { cells(d)[3].erase(19); }, "orvain_cg_cells page 3 holds 19 cells, expected 20"},
        {[&](Json& d) { cells(d)[20].push_back(cells(d)[20][0]); },
         "orvain_cg_cells page 20 holds 2 cells, expected 1"},
        {[&](Json& d) { cells(d)[0][5] = Json::array(); },
         "orvain_cg_cells page 0 cell 5: not a list of 1 to 36 variants"},
        {[&](Json& d) { cells(d)[0][5] = Json(37, {"IMG5000", 8, 8, 0}); },
         "orvain_cg_cells page 0 cell 5: not a list of 1 to 36 variants"},
        {[&](Json& d) { cells(d)[0][1][2].erase(3); },
         "orvain_cg_cells page 0 cell 1: variant 2 is not [name, width, height, backdrop]"},
        {[&](Json& d) { cells(d)[0][1][2][1] = 0; },
         "orvain_cg_cells page 0 cell 1: variant 2 width 0 is not a number from 1 to 65535"},
        {[&](Json& d) { cells(d)[2][9][0][2] = 0; },
         "orvain_cg_cells page 2 cell 9: variant 0 height 0 is not a number from 1 to 65535"},
        {[&](Json& d) { cells(d)[2][9][0][2] = 65536; },
         "orvain_cg_cells page 2 cell 9: variant 0 height 65536 is not a number from 1 to 65535"},
        {[&](Json& d) { cells(d)[0][0][0][1] = "2100"; },
         "orvain_cg_cells page 0 cell 0: variant 0 width \"2100\" is not a number from 1 to 65535"},
        {[&](Json& d) { cells(d)[0][0][0][1] = 2100.5; },
         "orvain_cg_cells page 0 cell 0: variant 0 width 2100.5 is not a number from 1 to 65535"},
        {[&](Json& d) { cells(d)[0][0][0][3] = 2; },
         "orvain_cg_cells page 0 cell 0: variant 0 backdrop 2 is not 0 or 1"},
        {[&](Json& d) { cells(d)[0][0][0][0] = ""; },
         "orvain_cg_cells page 0 cell 0: variant 0 name \"\" is not a string of 1 to 32 bytes"},
        {[&](Json& d) { cells(d)[0][0][0][0] = std::string(33, 'A'); },
         "orvain_cg_cells page 0 cell 0: variant 0 name \"" + std::string(33, 'A') +
             "\" is not a string of 1 to 32 bytes"},
        {[&](Json& d) { cells(d)[0][0][0][0] = 1902; },
         "orvain_cg_cells page 0 cell 0: variant 0 name 1902 is not a string of 1 to 32 bytes"},
        {[&](Json& d) { unlock(d) = Json::object(); }, "orvain_cg_unlock is not a list of rows"},
        {[&](Json& d) { unlock(d)[1] = {184}; }, "orvain_cg_unlock row 1: not [image number, [flag, ...]]"},
        {[&](Json& d) { unlock(d)[1][0] = "184"; },
         "orvain_cg_unlock row 1: image number \"184\" is not a number from 0 to 9999"},
        {[&](Json& d) { unlock(d)[1][0] = 10000; },
         "orvain_cg_unlock row 1: image number 10000 is not a number from 0 to 9999"},
        {[&](Json& d) { unlock(d)[2][0] = -1; },
         "orvain_cg_unlock row 2: image number -1 is not a number from 0 to 9999"},
        {[&](Json& d) { unlock(d)[2][1] = Json::array(); },
         "orvain_cg_unlock row 2: flags are not a list of 1 to 6 numbers"},
        {[&](Json& d) { unlock(d)[2][1] = {1, 2, 3, 4, 5, 6, 7}; },
         "orvain_cg_unlock row 2: flags are not a list of 1 to 6 numbers"},
        {[&](Json& d) { unlock(d)[3][1] = {31, 256}; },
         "orvain_cg_unlock row 3: flag 256 is not a number from 0 to 255"},
        {[&](Json& d) { unlock(d)[3][1] = {"31"}; },
         "orvain_cg_unlock row 3: flag \"31\" is not a number from 0 to 255"},
        {[&](Json& d) { unlock(d)[4][0] = 184; }, "orvain_cg_unlock lists image 184 twice"},
    };
    Json fixture = {{"schema_version", 1}};
    // Merges the two gallery tables into a document that otherwise has only its version, which
    // keeps faults of other tables out of the result.
    fixture.update(testing::orvain_cg_fixture());
    for (const Case& c : cases) {
        // A new copy for each case, so that one edit cannot reach the next.
        Json doc = fixture;
        c.edit(doc);
        const auto r = parse_title_tables(doc.dump(), 2);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }

    // At start-up the fault is named with its file.
    testing::TempDir data;
    // Points the loader at the temporary directory. It is cleared again right after the load,
    // before an ASSERT can leave the test.
    set_resource_search_path({data.path()});
    Json doc = fixture;
    // Page 7, cell 13, variant 20, field 1, which is the width. The fixture's cell needs at least
    // 21 variants: indexing past the end of a JSON array fills it with nulls, and the error would
    // then be about the variant's shape.
    doc["orvain_cg_cells"][7][13][20][1] = 0;
    testing::write_file(data.path() / "title_tables_orvain.json", doc.dump());
    const auto loaded = load_title_tables_for_variant(2);
    set_resource_search_path({});
    ASSERT_FALSE(loaded);
    // Only the loader puts the file name in front; the cases above go through the parser and have
    // the bare message.
    EXPECT_EQ(loaded.error().chain(),
              "title_tables_orvain.json: orvain_cg_cells page 7 cell 13: variant 20 width 0 is not a number from 1 "
              "to 65535");
}

// Missing on the second title: one warning each, and no tables. The first title has no
// gallery of this kind.
TEST_F(OrvainCgTables, MissingKeysWarnOnTheSecondTitleOnly) {
    for (const unsigned variant : {0u, 1u, 2u}) {
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(R"({"schema_version": 1})", variant);
        // The parse succeeds without the tables: absence leaves them unset, whereas a table that
        // is present but malformed is an error.
        ASSERT_TRUE(tables);
        EXPECT_FALSE(tables->orvain_cg_cells);
        EXPECT_FALSE(tables->orvain_cg_unlock);
        const std::string file = title_tables_file_name(variant);
        const std::vector<std::string> expected =
            variant != 2 ? std::vector<std::string>{}
                         : std::vector<std::string>{
                               file + ": title table orvain_cg_cells missing; every gallery cell is empty and locked",
                               file + ": title table orvain_cg_unlock missing; no gallery picture opens by its unlock "
                                      "flags"};
        // The search word is "orvain_cg" and not "orvain", because this title's file name contains
        // the shorter word and would match warnings about other tables as well.
        EXPECT_EQ(warnings_naming(capture.capture(), "orvain_cg"), expected) << variant;
    }
}

// The orvain sample carries the tables and its two pictures where the gallery looks: the
// HD archive (solid, of their colour) and the image table (their seen bits). The other
// listed names have no picture.
TEST_F(OrvainCgTables, SampleCarriesTheTablesAndPictures) {
    testing::SampleGame game(2);
    // The store reads its title tables while it opens, so the path must lead to the sample's
    // directory by then. Afterwards the tables are in the store and the path can be cleared.
    set_resource_search_path({game.dir.path()});
    const auto store = game.open_ok();
    set_resource_search_path({});
    ASSERT_TRUE(store->title_tables.orvain_cg_cells);
    ASSERT_TRUE(store->title_tables.orvain_cg_unlock);
    // Being listed in a cell does not mean that a picture exists: IMG1902 is the first cell's only
    // variant and has no image in the sample.
    EXPECT_FALSE(store->has_image("IMG1902"));
    EXPECT_FALSE(store->has_image(fmt::format("IMG{}", testing::kOrvainCgFirstGeneratedNumber)));
    for (const auto& p : testing::kOrvainCgSamplePictures) {
        EXPECT_EQ((*store->title_tables.orvain_cg_cells)[p.page][p.cell].front().name, p.name);
        EXPECT_TRUE(store->has_image(p.name)) << p.name;
        // A picture in an archive is not enough; it also needs its record in the image table,
        // which is a separate lookup.
        EXPECT_TRUE(store->image_index_of(p.name)) << p.name;
        // This list has the high-definition archive first. No grade and no language band are asked
        // for, so the texture comes back as stored.
        const auto decoded = assets::decode_image_entry(store->archives_with_images(), p.name, {}, std::nullopt);
        ASSERT_TRUE(decoded) << p.name << ": " << decoded.error().chain();
        const auto& texture = std::get<assets::BntxImage>(decoded->value).texture;
        EXPECT_EQ(texture.width, testing::kOrvainCgSamplePictureTexels);
        EXPECT_EQ(texture.height, testing::kOrvainCgSamplePictureTexels);
        // Moves on four bytes, one texel, at a time and compares each with the picture's colour,
        // so a single wrong texel fails the test.
        for (size_t i = 0; i < texture.data.size(); i += 4)
            ASSERT_TRUE(std::equal(p.colour.begin(), p.colour.end(), texture.data.begin() + ptrdiff_t(i))) << p.name;
    }
}

}  // namespace
}  // namespace orvain_cg_tables_test
}  // namespace ostrel
