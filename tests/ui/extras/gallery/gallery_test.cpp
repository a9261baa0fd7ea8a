// The gallery table: its two title-table keys, which rows and layers the player may
// look at, the lookup of one layer, and the gallery's hit rectangles.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/asset_store.hpp"
#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "gallery/gallery_table.hpp"
#include "game/staging/image_seen.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/gallery_fixture.hpp"
#include "testing/sample_game_stage.hpp"
#include "testing/title_tables_writer.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/gallery_pages.hpp"
#include "ui/input/routes.hpp"

namespace ostrel::ui {
namespace {

using Json = nlohmann::json;
using test::UiFixture;
using Rows = std::vector<std::vector<uint64_t>>;

// Defaults make a valid entry in the table's order of name, thumbnail, width, flag and height, so
// a test can spoil one field by passing just that argument.
Json layer(const char* name, int thumbnail = 1, int width = 2106, int flag = 0, int height = 1266) {
    return Json::array({name, thumbnail, width, flag, height});
}

// Wraps one key in an otherwise minimal document. Gallery keys left out do not fail the parse, so
// an error comes from the value passed here.
Result<TitleTables> parse_with(const char* key, Json value, unsigned variant = 0) {
    return parse_title_tables(Json{{"schema_version", 1}, {key, std::move(value)}}.dump(), variant);
}

// Every row's visible layers, as the gallery's opening walks them.
Rows pages(const game::Game& game, bool all_open) {
    // The walk yields a page for a row with nothing to show as well, as an empty vector, so an
    // index into the result is the row number. An empty result from next_gallery_page ends the
    // loop.
    GalleryPageIterator it{&game, all_open, 0, kGalleryRows};
    Rows rows;
    while (auto page = next_gallery_page(it)) rows.push_back(std::move(*page));
    return rows;
}

// An image of the game's image table with its own seen bit (its index), marked seen.
void see_image(game::Game& game, const std::string& name, uint64_t index) {
    // The table index doubles as the seen bit, so two images that must be told apart need
    // different indexes. An entry already under this name is overwritten.
    game.assets->image_index[name] = index;
    game::bitset_test_and_set(game.seen_bits, index);
}

// A first-title game with the tables the sample games carry: the fixture gallery rows
// and the character pictures' seen ids (unit tests open the games without title tables).
struct GalleryFixture : UiFixture {
    // The game is already open when the tables go in, so they are moved straight into its assets.
    // Just the gallery and the name ids are replaced; the other title tables stay as the base
    // fixture left them.
    explicit GalleryFixture(unsigned variant = 0) : UiFixture(variant) {
        auto tables = parse_title_tables(testing::write_title_tables(), variant);
        EXPECT_TRUE(tables) << tables.error().chain();
        TitleTables& own = env.game->assets->title_tables;
        own.gallery = std::move(tables->gallery);
        own.image_name_ids = std::move(tables->image_name_ids);
        // The ids are optional in the parsed tables, and the loop below writes through them, so an
        // empty set must exist first. Ids from the stage then overwrite parsed ones of the same
        // name.
        if (!own.image_name_ids) own.image_name_ids.emplace();
        for (const auto& [name, id] : testing::stage_image_name_ids()) own.image_name_ids->ids[name] = id;
    }
};

// Returns the messages in the order they were logged, so callers can compare the whole list,
// including its length. Other warnings raised by the same parse are dropped.
std::vector<std::string> gallery_warnings(log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.capture().records())
        // The first title's gallery keys; the second title's gallery has keys of its own.
        if (r.level == log::Level::Warn && r.message.find("table gallery_") != std::string::npos)
            out.push_back(r.message);
    return out;
}

// Pins the fixture rows that the later tests lean on: row 0 with one layer, row 4 with five layers
// and IMG1694 as its layer 1, row 457 with two, and row 2 not given. If the writer's rows change,
// this test fails first and explains the rest.
TEST(GalleryTable, TheTitleTablesWriterCarriesTheFixtureRows) {
    GalleryFixture f;
    const GalleryTables& t = f.env.game->assets->title_tables.gallery;
    ASSERT_TRUE(t.rows && t.alternates);
    ASSERT_EQ(t.rows->size(), 458u);
    // The packed name is compared with one built by gallery_image_name, and name_view turns it
    // back into text further down.
    EXPECT_EQ(t.rows->at(0), (GalleryRow{0, {{*gallery_image_name("IMG1685"), 758, 2106, 0, 1266}}}));
    EXPECT_EQ(t.rows->at(testing::GalleryFixtureRows::category_15).category, 15);
    EXPECT_EQ(t.rows->at(4).layers.size(), 5u);
    EXPECT_EQ(name_view(t.rows->at(4).layers[1].name), "IMG1694");
    EXPECT_EQ(t.rows->at(457).layers.size(), 2u);
    EXPECT_EQ(t.rows->at(2), GalleryRow{});  // null: a row not given
    ASSERT_EQ(t.alternates->size(), 1u);
    EXPECT_EQ(t.alternates->front().names, std::vector<std::string>{testing::kGalleryAlternatePicture});
}

TEST(GalleryTable, MalformedTablesFailTheStart) {
    // One message covers every fault within a row, so the cases below differ in their input and
    // share this text. The row number is part of it, which is why a bad second entry needs a
    // message of its own.
    const std::string row0 = "gallery_rows row 0 is not null or a [category 0-19, layers] pair of 1 to 65 layers [IMG "
                             "and four digits, thumbnail, width, flag 0-1, height] of 16-bit numbers";
    const std::string alt0 = "gallery_alternates row 0 is not an [IMG and four digits, one or two names of 1 to 32 "
                             "characters] pair";
    // Builds a list holding a single row, so the fault is reported for row 0.
    const auto row = [](Json category, Json layers) { return Json::array({Json::array({category, layers})}); };
    // Json::array is spelled out because nlohmann reads a braced list of pairs that start with a
    // string as an object. Plain braces around an image name and its names would give an object,
    // not a list of one pair.
    const auto alt = [](Json image, Json names) { return Json::array({Json::array({image, names})}); };
    struct Case {
        const char* key;
        Json value;
        std::string error;
    };
    // Json(n, value) makes an array of n copies, which puts the size cases one past the limit: 459
    // rows against 458, 66 layers against 65, 106 alternates against 105. The 459 rows are all
    // null, which is valid for a row, so the count alone is at fault. The numbers also step just
    // outside: category 20 and -1, thumbnail 65536, flag 2, a name of 33 characters.
    const Case cases[] = {
        {"gallery_rows", 3, "gallery_rows is not a list"},
        {"gallery_rows", Json(459, nullptr), "gallery_rows has more than 458 rows"},
        {"gallery_rows", row(0, Json(66, layer("IMG0001"))), row0},
        {"gallery_rows", row(0, Json::array()), row0},
        {"gallery_rows", row(20, Json::array({layer("IMG0001")})), row0},
        {"gallery_rows", row(-1, Json::array({layer("IMG0001")})), row0},
        {"gallery_rows", row(0, Json::array({layer("IMX0001")})), row0},
        {"gallery_rows", row(0, Json::array({layer("IMG001")})), row0},
        {"gallery_rows", row(0, Json::array({layer("IMG000A")})), row0},
        {"gallery_rows", row(0, Json::array({layer("IMG0001", 65536)})), row0},
        {"gallery_rows", row(0, Json::array({layer("IMG0001", 1, 2106, 2)})), row0},
        {"gallery_rows", row(0, Json::array({Json::array({"IMG0001", 1, 2, 0})})), row0},
        {"gallery_rows", Json::array({nullptr, 5}),
         "gallery_rows row 1 is not null or a [category 0-19, layers] pair of 1 to 65 layers [IMG and four digits, "
         "thumbnail, width, flag 0-1, height] of 16-bit numbers"},
        {"gallery_alternates", Json(106, Json::array({"IMG0001", Json::array({"KRS_S_01_02_A01"})})),
         "gallery_alternates has more than 105 rows"},
        {"gallery_alternates", alt("IMG0001", Json::array({"A", "B", "C"})), alt0},
        {"gallery_alternates", alt("IMG0001", Json::array()), alt0},
        {"gallery_alternates", alt("KRS_S_01_02_A01", Json::array({"IMG0001"})), alt0},
        {"gallery_alternates", alt("IMG0001", Json::array({""})), alt0},
        {"gallery_alternates", alt("IMG0001", Json::array({std::string(33, 'X')})), alt0},
    };
    for (const Case& c : cases) {
        const auto tables = parse_with(c.key, c.value);
        ASSERT_FALSE(tables) << c.error;
        EXPECT_EQ(tables.error().message(), c.error);
    }
    // The start names the file.
    testing::TempDir data;
    // The search path is shared by the whole process, so it points at the temporary directory just
    // for the one load.
    set_resource_search_path({data.path()});
    testing::write_file(data.path() / "title_tables_japanese.json",
                        Json{{"schema_version", 1}, {"gallery_rows", row(20, Json::array({layer("IMG0001")}))}}.dump());
    const auto loaded = load_title_tables_for_variant(0);
    // Reset before the assertion, because a failing ASSERT returns from the test at once and would
    // leave later tests with this path.
    set_resource_search_path({});
    ASSERT_FALSE(loaded);
    // The loader adds the file name in the error chain, while the parse cases above compare the
    // bare message.
    EXPECT_EQ(loaded.error().chain(), "title_tables_japanese.json: " + row0);
}

TEST(GalleryTable, MissingKeysWarnOnTheFirstTitleAndLeaveEveryRowEmpty) {
    for (const unsigned variant : {0u, 2u}) {
        // A fresh capture for each variant keeps the warnings of one parse out of the other's
        // list.
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(R"({"schema_version": 1})", variant);
        ASSERT_TRUE(tables);
        // A missing key leaves the optional unset rather than holding an empty list; the parse
        // itself still succeeds.
        EXPECT_FALSE(tables->gallery.rows || tables->gallery.alternates);
        const std::vector<std::string> expected =
            variant == 2 ? std::vector<std::string>{}
                         : std::vector<std::string>{
                               "title_tables_japanese.json: title table gallery_rows missing; every gallery row is "
                               "empty",
                               "title_tables_japanese.json: title table gallery_alternates missing; only an image's "
                               "own sighting unlocks it"};
        EXPECT_EQ(gallery_warnings(capture), expected) << variant;
    }
    UiFixture f;
    game::Game& game = *f.env.game;
    // Clears both keys, so the walk and the layer lookup below run with no table at all, even with
    // everything open.
    game.assets->title_tables.gallery = {};
    const Rows open = pages(game, true);
    EXPECT_EQ(open, Rows(458));  // the first title's own rows 222, 285 and 327 too
    EXPECT_FALSE(gallery::gallery_layer(game, 285, 0));
}

// Which layers each row shows; the list always has 458 rows.
TEST(GalleryTable, VisibleLayersByCategorySightingAndTheAllOpenBit) {
    using testing::GalleryFixtureRows;
    // Each case lists just the rows that show something, as pairs of row number and visible layer
    // indexes.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, uint64_t>> seen;  // images with their seen bits
        std::vector<uint64_t> known;                         // bits of the known-node set
        std::vector<uint64_t> seen_ids;                      // seen bits of character pictures
        bool all_open;
        std::vector<std::pair<uint64_t, std::vector<uint64_t>>> rows;  // every other row is empty
    };
    // Layers are named by their index in the row, so hidden ones leave gaps: two sightings in row
    // 4 give {0, 3}. The alternate's picture shows layer 1 there without IMG1694 itself being
    // seen. A category 15 row needs bit 275 or 276 on top of its sighting, and the last case sets
    // 274 and 277 to check the neighbours: the row stays hidden even with all open.
    const Case cases[] = {
        {"nothing seen", {}, {}, {}, false, {}},
        {"IMG4193 seen: the first title's row 285", {{"IMG4193", 1500}}, {}, {}, false, {{285, {4}}}},
        {"two layers of a row", {{"IMG1692", 1400}, {"IMG1691", 1401}}, {}, {}, false, {{4, {0, 3}}}},
        {"the alternate's picture seen", {}, {}, {testing::kCharacterPictureSeenId}, false, {{4, {1}}}},
        {"all open", {}, {}, {}, true,
         {{0, {0}}, {4, {0, 1, 2, 3, 4}}, {222, {0, 1, 2, 3, 4, 5, 6}}, {285, {0, 1, 2, 3, 4, 5}},
          {327, {0, 1, 2, 3, 4, 5, 6, 7}}, {457, {0, 1}}}},
        {"category 15 with bit 275", {{"IMG1686", 1402}}, {275}, {}, false, {{GalleryFixtureRows::category_15, {0}}}},
        {"category 15 with bit 276", {{"IMG1686", 1402}}, {276}, {}, false, {{GalleryFixtureRows::category_15, {0}}}},
        {"category 15 with neither", {{"IMG1686", 1402}}, {274, 277}, {}, true,
         {{0, {0}}, {4, {0, 1, 2, 3, 4}}, {222, {0, 1, 2, 3, 4, 5, 6}}, {285, {0, 1, 2, 3, 4, 5}},
          {327, {0, 1, 2, 3, 4, 5, 6, 7}}, {457, {0, 1}}}},
    };
    for (const Case& c : cases) {
        // Seen and known bits are set and never cleared, so every case starts from a new game.
        GalleryFixture f;
        game::Game& game = *f.env.game;
        for (const auto& [name, bit] : c.seen) see_image(game, name, bit);
        for (const uint64_t bit : c.known) game::bitset_test_and_set(game.ending_bits, bit);
        for (const uint64_t bit : c.seen_ids) game::bitset_test_and_set(game.seen_bits, bit);
        // Starts with 458 empty rows and fills in the named ones, so a row that shows a layer
        // unexpectedly fails the comparison too.
        Rows expected(458);
        for (const auto& [row, layers] : c.rows) expected[row] = layers;
        EXPECT_EQ(pages(game, c.all_open), expected) << c.name;
    }
}

// An alternative character picture counts in any of the four poses; a name that is a
// gallery image, or too short to have a pose, counts only as written.
TEST(GalleryTable, AlternativePicturesCountInEveryPose) {
    struct Case {
        std::string alternative;
        const char* seen;  // the one picture seen
        bool visible;
    };
    // The letter written in the alternative does not limit the match: KRS_X_01_02_A01 gets no id
    // of its own below, yet the sighting of the L picture counts for it.
    const Case cases[] = {
        {"KRS_A_01_02_A01", "KRS_S_01_02_A01", true},
        {"KRS_A_01_02_A01", "KRS_M_01_02_A01", true},
        {"KRS_A_01_02_A01", "KRS_A_01_02_A01", true},
        {"KRS_A_01_02_A01", nullptr, false},
        {"KRS_X_01_02_A01", "KRS_L_01_02_A01", true},
        {"IMG0_A", "IMG0_S", false},                   // a gallery image has no poses
        {"KRS_A", "KRS_S", false},                     // five bytes: no pose letter
    };
    for (const Case& c : cases) {
        GalleryFixture f;
        game::Game& game = *f.env.game;
        // Each picture its own bit, so only the one seen counts.
        auto& ids = game.assets->title_tables.image_name_ids->ids;
        // The four poses get ids 2800 to 2803 in the order A, L, M, S. Seeing the S picture
        // therefore sets a different bit from the A picture named as the alternative, and the
        // layer can show only if the other poses are tried.
        uint32_t id = 2800;
        for (const std::string& name : {std::string("KRS_A_01_02_A01"), std::string("KRS_L_01_02_A01"),
                                        std::string("KRS_M_01_02_A01"), std::string("KRS_S_01_02_A01")})
            ids[name] = id++;
        // These two names must resolve to a seen bit, or the cases expecting a hidden layer would
        // pass without any sighting. They can share one index because a case looks at one of them
        // at most.
        for (const char* name : {"IMG0_S", "KRS_S"}) game.assets->image_index[name] = 1600;
        if (c.seen) {
            const auto seen_id = game::PersistentRecords::image_seen_id(game, c.seen);
            ASSERT_TRUE(seen_id) << c.seen;
            game::bitset_test_and_set(game.seen_bits, *seen_id);
        }
        // Replaces the whole list, so the fixture's own alternate cannot unlock the layer. The
        // name under test comes second, behind one that is not seen, which shows that both names
        // are tried.
        game.assets->title_tables.gallery.alternates =
            std::vector<GalleryAlternate>{{*gallery_image_name("IMG1694"), {"NONE", c.alternative}}};
        EXPECT_EQ(pages(game, false)[4], c.visible ? std::vector<uint64_t>{1} : std::vector<uint64_t>{})
            << c.alternative << " " << (c.seen ? c.seen : "-");
    }
}

TEST(GalleryTable, LayerLookupReplacementRowsOffsetsAndLanguageBands) {
    using gallery::GalleryLayerInfo;
    GalleryFixture f;
    game::Game& game = *f.env.game;
    auto& rows = *game.assets->title_tables.gallery.rows;
    rows[3] = GalleryRow{0, {{*gallery_image_name("IMG2303"), 5, 3840, 0, 2160}}};
    // Gives row 285 a single layer of another image. The first title must still answer with its
    // own row there, so this entry shows up only in the second title's lookup further down.
    rows[285] = GalleryRow{0, {{*gallery_image_name("IMG0400"), 250, 5760, 0, 3240}}};
    const auto name = [](const char* n) { return *gallery_image_name(n); };
    struct Case {
        uint64_t row, layer;
        std::optional<GalleryLayerInfo> info;
    };
    // The two numbers after the thumbnail are the offsets, then come width and height. Row 285
    // answers layer 4 although the table gives it one layer, and layer 6 is one past the six of
    // the replacement row. Layer 7 is the last of the eight in row 327.
    const Case cases[] = {
        {0, 0, GalleryLayerInfo{name("IMG1685"), 758, 0, 0, 2106, 1266}},
        {0, 1, std::nullopt},  // layer index = count
        {458, 0, std::nullopt},
        {3, 0, GalleryLayerInfo{name("IMG2303"), 5, 900, 516, 3840, 2160}},
        {285, 4, GalleryLayerInfo{name("IMG4193"), 1978, 0, 0, 5760, 3240}},
        {285, 6, std::nullopt},
        {222, 3, GalleryLayerInfo{name("IMG3999"), 1784, 0, 0, 3130, 1266}},
        {327, 7, GalleryLayerInfo{name("IMG3420"), 1272, 0, 0, 4468, 2514}},
        {2, 0, std::nullopt},  // a row the file does not give
    };
    for (const Case& c : cases) EXPECT_EQ(gallery::gallery_layer(game, c.row, c.layer), c.info) << c.row;

    // The second title's data shows the table's own rows there.
    GalleryFixture second(2);
    (*second.env.game->assets->title_tables.gallery.rows)[285] = rows[285];
    // With variant 2 the same row comes from the table: layer 0 is IMG0400, and layer 1 does not
    // exist because the table's row has one layer.
    EXPECT_EQ(gallery::gallery_layer(*second.env.game, 285, 0),
              (GalleryLayerInfo{name("IMG0400"), 250, 0, 0, 5760, 3240}));
    EXPECT_FALSE(gallery::gallery_layer(*second.env.game, 285, 1));

    // Only the multi-language edition stacks language bands.
    GalleryFixture overseas(1);
    for (const char* n : {"IMG2581", "IMG4026", "IMG1736"}) {
        EXPECT_TRUE(gallery::gallery_image_has_language_bands(*overseas.env.game, n)) << n;
        EXPECT_FALSE(gallery::gallery_image_has_language_bands(game, n)) << n;
    }
    EXPECT_FALSE(gallery::gallery_image_has_language_bands(*overseas.env.game, "IMG1685"));
    // Begins with a name that does have bands, so the match must cover the whole name and not a
    // prefix.
    EXPECT_FALSE(gallery::gallery_image_has_language_bands(*overseas.env.game, "IMG25810"));
}

// The gallery opens with all 458 rows kept; its list and targets name the rows that
// show anything; a one-image group opens the CG viewer.
TEST(GalleryTable, OpeningListsTheRowsThatShowAnything) {
    GalleryFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    // Must be set before the gallery opens. No picture is marked seen in this test, yet the rows
    // listed below are the same ones as in the all-open case, without the category 15 row.
    game::bitset_test_and_set(game.ending_bits, 557);
    ui.screen = Screen::Title{};
    ui.run_action(game, *f.env.renderer, UiAction::of(UiAction::OpenGallery));
    ASSERT_TRUE(ui.screen.is<Screen::Gallery>());
    EXPECT_EQ(ui.extras_screen->gallery.groups.size(), 458u);
    const std::vector<uint64_t> shown(ui.extras_screen->gallery_index_list(ui).begin(),
                                      ui.extras_screen->gallery_index_list(ui).end());
    EXPECT_EQ(shown, (std::vector<uint64_t>{0, 4, 222, 285, 327, 457}));
    const auto targets = hit_targets(ui, game);
    // Six cells for the six listed rows come first, then six more targets.
    ASSERT_EQ(targets.size(), 6u + 6u);
    // The action carries the row number, not the position in the list: the sixth cell opens row
    // 457.
    EXPECT_EQ(targets[5].action, UiAction::with_u64(UiAction::CgItem, 457));
    EXPECT_EQ(targets[6].action, UiAction::of(UiAction::OpenGallery));
    ui.run_action(game, *f.env.renderer, targets[0].action);
    EXPECT_EQ(ui.screen, Screen(Screen::CgView{0, 0}));
}

// Paging the viewer keeps its zoom and pan between pictures of one canvas size and
// starts any other fitted, as it does a picture the table lacks.
TEST(GalleryTable, ViewerPagingCarriesZoomAndPanBetweenPicturesOfOneSize) {
    GalleryFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    // Fills the groups by hand instead of opening the gallery, so no sightings are needed. The
    // image number in CgView is a position in the group, not a layer index: {222, 2} is layer 3.
    ui.extras_screen->gallery.groups.assign(kGalleryRows, {});
    ui.extras_screen->gallery.groups[222] = {0, 1, 3};  // all 3130 x 1266
    ui.extras_screen->gallery.groups[285] = {0};        // 5760 x 3240
    ui.extras_screen->gallery.groups[2] = {0};          // a row the file does not give
    struct Case {
        Screen::CgView from;
        int32_t direction;
        Screen::CgView to;
        bool carried;
    };
    // Paging past either end of a group moves to the nearest group that has pictures, skipping the
    // empty rows between. Forward it lands on the first picture, backward on the last, so {285, 0}
    // by -1 gives {222, 2}.
    const Case cases[] = {
        {{222, 0}, +1, {222, 1}, true},
        {{222, 2}, -1, {222, 1}, true},
        {{222, 2}, +1, {285, 0}, false},
        {{285, 0}, -1, {222, 2}, false},
        {{222, 0}, -1, {2, 0}, false},
        {{2, 0}, +1, {222, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from.group << "/" << c.from.image << " by " << c.direction);
        ui.screen = c.from;
        ui.extras_screen->gallery.view_state = GalleryState::kShowing;
        ui.extras_screen->gallery.view_zoom = 2.5f;
        ui.extras_screen->gallery.view_pan = {40, -12};
        ui.extras_screen->gallery.view_ui_hidden = 1;  // the help bar half way in: (2 x 0.25)^2
        ui.extras_screen->gallery.view_hide_timer = 0.25f;
        cg_view_page(ui, game, c.direction);
        EXPECT_EQ(ui.screen, Screen(c.to));
        // The outgoing picture keeps its old zoom and help bar level in every case, also when the
        // new picture starts fitted.
        EXPECT_EQ(ui.extras_screen->gallery.leaving.zoom, 2.5f);
        EXPECT_FLOAT_EQ(ui.extras_screen->gallery.leaving.hide_level, 0.25f);
        // Zoom 0 with no pan stands for the fitted start.
        EXPECT_EQ(ui.extras_screen->gallery.view_zoom, c.carried ? 2.5f : 0.0f);
        EXPECT_EQ(ui.extras_screen->gallery.view_pan,
                  c.carried ? (std::array<float, 2>{40, -12}) : (std::array<float, 2>{}));
    }
}

// Cells follow the list's scroll (truncated) and are clipped to the band 109-1014; a
// cell scrolled out keeps its position with no height. The tab column follows.
TEST(GalleryTable, HitTargetsOfAGroupPage) {
    struct Case {
        size_t items;
        float scroll;
        size_t index;
        float x, y, height;
    };
    // Cells sit six to a row, 240 apart across and 139 down. Index 13 is row 2, column 1: x is 392
    // + 240 = 632, and y is 109 + 278 - 139 = 248 once scroll 139.9 is cut to 139. Index 36 starts
    // at 109 + 6 x 139 = 943, leaving 1014 - 943 = 71 of its 130.5. With scroll 20, index 0 loses
    // its top 20 and keeps 110.5.
    const Case cases[] = {
        {14, 139, 0, 392, 109, 0},        {14, 139, 5, 1592, 109, 0},    {14, 139, 6, 392, 109, 130.5f},
        {14, 139.9f, 13, 632, 248, 130.5f}, {40, 0, 36, 392, 943, 71},  {40, 20, 0, 392, 109, 110.5f},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Gallery{};
        ui.extras_screen->gallery.groups.assign(458, {});
        // The layer number repeated here has no effect on the rectangles; the number of items is
        // what lays out the page.
        ui.extras_screen->gallery.groups[7].assign(c.items, 3);
        ui.extras_screen->gallery.page = GalleryState::ChosenGroup{7, 0};
        ui.extras_screen->gallery.scroll = c.scroll;
        const auto targets = hit_targets(ui, *f.env.game);
        // Cells scrolled out of view still have an entry, so a target's index equals its item's
        // position and the tab column starts right after the last item.
        ASSERT_EQ(targets.size(), c.items + 6);
        const HitTarget& t = targets[c.index];
        EXPECT_EQ(t.x, c.x) << c.items << " " << c.index;
        EXPECT_EQ(t.y, c.y) << c.items << " " << c.index;
        EXPECT_EQ(t.width, 231.0f);
        EXPECT_EQ(t.height, c.height) << c.items << " " << c.index;
        // Inside a group the action carries the item's position on the page, whereas in the list
        // of groups it carries the row number.
        EXPECT_EQ(t.action, UiAction::with_u64(UiAction::CgItem, c.index));
        EXPECT_EQ(targets[c.items].action, UiAction::of(UiAction::OpenGallery));
        // The first tab stays at 160 whatever the scroll, since the scroll moves the cells alone.
        EXPECT_EQ(targets[c.items].y, 160);
    }
}

}  // namespace
}  // namespace ostrel::ui
