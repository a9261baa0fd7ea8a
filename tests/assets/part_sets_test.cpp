/*
 * Exercises the asset store's reading of the UI and parts archives, from raw entry bytes to
 * textures, name lists and number tables. The helpers build small archives in memory, write them
 * into a sample game's folder and open a store on it, so the files must exist before the store
 * does. Some tests use the sample game as it comes; others replace its UI archive to reach
 * malformed, short or absent entries. Failures are checked through the returned error, an empty
 * result or a captured log warning, depending on the call.
 */
#include <gtest/gtest.h>

#include "assets/images.hpp"
#include "base/log.hpp"
#include "render/renderer.hpp"
#include "sample_game_helpers.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/gpu_model.hpp"

namespace ostrel::assets::test {
namespace {

// Each image is 4 x 4 RGBA8, so 4 x 4 x 4 = 64 bytes of pixels. The order of the names is the
// order of the images, and the alias tests depend on those positions.
std::vector<uint8_t> atlas(const std::vector<std::string>& names) {
    std::vector<testing::BntxWriterTexture> textures;
    for (const auto& name : names)
        textures.push_back({name, format::BntxFormat::Rgba8, 4, 4, 1, std::vector<uint8_t>(64, 0x80), false});
    return testing::write_bntx(textures);
}

// Keeps the set's order, so comparing the result checks the position of each alias as well as its
// presence.
std::vector<std::string> names_of(const PartSet& set) {
    std::vector<std::string> names;
    for (const auto& [name, texture] : set) names.push_back(name);
    return names;
}

// A first-title folder whose UI archive holds only the given entries.
struct UiGame {
    // Takes the entries by value because one may be appended. The archive has to be written before
    // open_ok, which reads the folder.
    explicit UiGame(std::vector<testing::ArchiveWriterEntry> entries, unsigned variant = 0) : game(variant) {
        const std::string sysmes = variant == 1 ? "SYSMES_TEXT_ML" : "SYSMES_TEXT";
        // Adds a four-byte message table only where the test brings none, so a test's own table is
        // never doubled under the same name.
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == sysmes; }))
            entries.push_back({sysmes, {1, 0, 0, 0}});
        // Only variant 1 has its own archive and message entry names; variant 2 shares those of
        // variant 0.
        testing::write_archive_files(game.dir.path(), variant == 1 ? "w_allui" : "allui",
                                     testing::write_archive(entries));
        store = game.open_ok(0);
    }
    // Declared before the store, so the store is destroyed first.
    SampleGame game;
    std::unique_ptr<AssetStore> store;
};

TEST_F(AssetStoreTest, PartSetAliases) {
    SampleGame game(1);
    auto store = game.open_ok(1);
    auto renderer = testing::headless_renderer(64, 64);
    const auto set = store->load_part_set(*renderer, store->localized_name("TITLE_PARTS"));
    ASSERT_TRUE(set) << set.error().chain();
    EXPECT_EQ(names_of(*set), (std::vector<std::string>{"logo_en", "button_en", "cursor", "logo_ja", "button_ja",
                                                         "logo", "button"}));
    // Aliases share the texture of the atlas entry at their position.
    EXPECT_EQ((*set)[3].second, (*set)[0].second);
    // The names run in three groups: the atlas's own (0 to 2), the Japanese ones (3 and 4) and the
    // bare ones (5 and 6). Index 6 is button, which therefore shares the texture of button_en at
    // index 1.
    EXPECT_EQ((*set)[6].second, (*set)[1].second);
    // Without this check the two equalities above would also hold if all entries shared one
    // texture.
    EXPECT_NE((*set)[0].second, (*set)[1].second);

    // The Japanese atlas itself has no Japanese atlas step, only suffix aliases.
    const auto ja = store->load_part_set(*renderer, "title_parts_ja");
    ASSERT_TRUE(ja);
    EXPECT_EQ(names_of(*ja), (std::vector<std::string>{"logo_ja", "button_ja", "cursor", "logo", "button"}));

    EXPECT_EQ(store->load_part_set(*renderer, "NOPE_PARTS").error().chain(), "NOPE_PARTS not in allui");
}

TEST_F(AssetStoreTest, PartSetEdgeCases) {
    // Pairs the two atlases by position: 0 is a in both, so nothing is added; 1, 2 and 3 add b_ja,
    // c and d; 4 would add e, but SET_EN has only four images, so e is dropped.
    UiGame ui({{"SET_EN", atlas({"a", "button_ja", "button", "x_JA"})},
               {"SET_JA", atlas({"a", "b_ja", "c", "d", "e"})},
               {"PLAIN", atlas({"only_ja"})},
               {"BAD_EN", {1, 2, 3}}});
    auto renderer = testing::headless_renderer(64, 64);
    log::ScopedCapture capture;
    const auto set = ui.store->load_part_set(*renderer, "SET_EN");
    ASSERT_TRUE(set);
    // Position 1 gets the Japanese alias b_ja, whose suffix alias b follows; button_ja
    // has its plain twin already; x_JA is not a lower-case suffix.
    EXPECT_EQ(names_of(*set), (std::vector<std::string>{"a", "button_ja", "button", "x_JA", "b_ja", "c", "d", "b"}));
    // Differing image counts are only warned about; the set above was still returned.
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "SET_EN: 4 images, the Japanese atlas 5"));

    // No "_": no Japanese atlas; the suffix alias still comes.
    const auto plain = ui.store->load_part_set(*renderer, "PLAIN");
    ASSERT_TRUE(plain);
    EXPECT_EQ(names_of(*plain), (std::vector<std::string>{"only_ja", "only"}));
    // Three bytes are no BNTX, and the load fails instead of giving an empty set.
    EXPECT_FALSE(ui.store->load_part_set(*renderer, "BAD_EN"));
}

TEST_F(AssetStoreTest, BorderParts) {
    SampleGame game(0);
    const auto store = game.open_ok();
    const auto rows = load_border_parts(*store);
    ASSERT_TRUE(rows) << rows.error().chain();
    ASSERT_EQ(rows->size(), 2u);
    // The size is half the width plus one: 16 / 2 + 1 = 9 here, and 32 / 2 + 1 = 17 for the next
    // row.
    EXPECT_EQ((*rows)[0].size(), 9u);   // 16 texels wide
    EXPECT_EQ((*rows)[1].size(), 17u);  // 32 texels wide
    EXPECT_EQ((*rows)[0], (std::vector<uint8_t>{0, 16, 32, 48, 64, 80, 96, 112, 128}));

    // The archive still holds the default message table, so the store opens and the error comes
    // from the border lookup.
    UiGame none({});
    EXPECT_EQ(load_border_parts(*none.store).error().chain(), "BORDER_PARTS not in allui");
    // A border texture too short for its middle row.
    std::vector<testing::BntxWriterTexture> flat{
        {"flat", format::BntxFormat::Rgba8, 16, 4, 1, std::vector<uint8_t>(16 * 4 * 4), false}};
    UiGame short_border({{"BORDER_PARTS", testing::write_bntx(flat)}});
    EXPECT_FALSE(load_border_parts(*short_border.store));
}

TEST_F(AssetStoreTest, SystemMessages) {
    SampleGame game(1);
    const auto store = game.open_ok(0);
    EXPECT_EQ(store->system_message_list(0), game.facts.system_messages);
    EXPECT_EQ(store->system_message_list(1), game.facts.system_messages);  // "M<n>" in every language
    // A language without a table gives an empty list, not an error.
    EXPECT_TRUE(store->system_message_list(9).empty());
    // Each language reads its own table.
    UiGame two({{"SYSMES_TEXT", testing::write_system_messages({{"a0", "a1"}, {"b0", "b1"}})}}, 2);
    EXPECT_EQ(two.store->system_message_list(1), (std::vector<std::string>{"b0", "b1"}));

    // Long enough to reach index 217 and the 1499 limit, where variant 0 departs from the order in
    // the file.
    std::vector<std::string> many;
    for (int i = 0; i < 1500; ++i) many.push_back(fmt::format("m{}", i));
    const auto entry = testing::write_system_messages({many});
    for (unsigned variant : {0u, 2u}) {
        UiGame ui({{"SYSMES_TEXT", entry}}, variant);
        const auto list = ui.store->system_message_list(0);
        if (variant == 0) {
            // m217 is taken out and put last, so m218 to m1498 each move up one place: index 217
            // holds m218 and 1497 holds m1498. m1499 is left out, which makes 1499 strings from
            // 1500.
            ASSERT_EQ(list.size(), 1499u);
            EXPECT_EQ(list[216], "m216");
            EXPECT_EQ(list[217], "m218");
            EXPECT_EQ(list[1497], "m1498");
            EXPECT_EQ(list[1498], "m217");
        } else {
            // Variant 2 keeps all 1500 strings in file order.
            EXPECT_EQ(list, many);
        }
    }

    // A string offset one past the end of the entry empties the whole list.
    auto bad = testing::write_system_messages({{"a", "b"}});
    const size_t slot = 16 + 8 + 8;  // the second string's offset
    // Valid offsets end at size - 1, so the size itself is the smallest one outside the entry.
    const uint64_t past = bad.size();
    // Stores the offset low byte first: the lowest 8 bits go to slot, the highest to slot + 7.
    for (int i = 0; i < 8; ++i) bad[slot + size_t(i)] = uint8_t(past >> (8 * i));
    // With padding after the entry, this offset could fall inside it and the test would prove
    // nothing.
    UiGame broken({{"SYSMES_TEXT", bad, true}});  // NX: the entry keeps its exact length
    EXPECT_TRUE(broken.store->system_message_list(0).empty());
}

TEST_F(AssetStoreTest, ControllerHelpAndThumbnailNames) {
    SampleGame game(1);
    const auto store = game.open_ok(1);
    const auto uvs = store->controller_help_uvs();
    ASSERT_EQ(uvs.size(), 3u);
    // Records 3..5 (offsets 32, 40, 48): values record x 16 + field x 4.
    EXPECT_EQ(uvs[0], (std::array<uint16_t, 4>{48, 52, 56, 60}));
    // Record 5 starts at 5 x 16 = 80 and its four fields step by 4, up to 92. Each record takes 8
    // bytes, four 16-bit values.
    EXPECT_EQ(uvs[2], (std::array<uint16_t, 4>{80, 84, 88, 92}));

    EXPECT_EQ(store->cg_thumbnail_name(0), "THUMCG001");
    EXPECT_EQ(store->cg_thumbnail_name(1), "THUMCG002");
    // Indices count from 0 while the names count from 001. An index past the end or below zero
    // gives no name.
    EXPECT_FALSE(store->cg_thumbnail_name(2));
    EXPECT_FALSE(store->cg_thumbnail_name(-1));
    SampleGame second(2);
    EXPECT_FALSE(second.open_ok()->cg_thumbnail_name(0));
    UiGame none({});
    EXPECT_TRUE(none.store->controller_help_uvs().empty());
}

TEST_F(AssetStoreTest, PartsArchiveTextures) {
    SampleGame game(0);
    const auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    log::ScopedCapture capture;
    // The parts archive is not there yet, so the call gives nothing and logs the reason.
    EXPECT_FALSE(store->parts_texture(*renderer, 0));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "parts #0: reading parts.hed"));
    testing::write_archive_files(game.dir.path(), "parts",
                                 testing::write_archive({{"P0", atlas({"p0"})}, {"P1", testing::write_bntx({})}}));
    // The same store and number now succeed, so the earlier failure must not be remembered.
    const auto texture = store->parts_texture(*renderer, 0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 4u);
    // P1 is a well-formed BNTX without images: there is no texture to return, and the warning says
    // so.
    EXPECT_FALSE(store->parts_texture(*renderer, 1));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "parts #1: empty BNTX"));
}

}  // namespace
}  // namespace ostrel::assets::test
