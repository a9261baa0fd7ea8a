/*
 * Opens whole sample games through the asset store and checks what the store holds, which
 * process-wide settings the opening installs, and how missing or malformed files are reported.
 * Most tests build a game in its own folder, change or remove a file, and only then open it,
 * because the opening is what reads the files. Later tests switch languages on an open store and
 * list failed cache entries. Locale, search path and installed tables outlive a store, so tests
 * that set them must mind what the next one finds.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "assets/sounds.hpp"
#include "audio/decoded_sound.hpp"
#include "linebreak/text_globals.hpp"
#include "sample_game_helpers.hpp"
#include "testing/archive_writer.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/sample_orvain_story.hpp"
#include "testing/scene_table_writer.hpp"
#include "testing/sound_archive_writer.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel::assets::test {
namespace {

using testing::write_file;

// 1 reloaded, 0 nothing to do, -1 an error.
int change(AssetStore& store, int16_t language) {
    const auto r = store.set_language(language);
    return r ? int(*r) : -1;
}

// Variant 1 puts w_ in front of the name and variant 2 a j, but allpacml keeps its plain name in
// variant 2, so the prefix cannot be added blindly.
TEST(ArchiveNames, PerVariant) {
    EXPECT_EQ(archive_name_for_variant(0, "allpac"), "allpac");
    EXPECT_EQ(archive_name_for_variant(1, "allpac"), "w_allpac");
    EXPECT_EQ(archive_name_for_variant(1, "allui"), "w_allui");
    EXPECT_EQ(archive_name_for_variant(2, "allpac"), "jallpac");
    EXPECT_EQ(archive_name_for_variant(2, "allpacml"), "allpacml");
}

class OpenTest : public AssetStoreTest, public ::testing::WithParamInterface<unsigned> {};

// Runs once per variant and compares the store with the facts the sample game recorded while it
// was built. It also checks the engine-wide settings, which code without a store at hand reads.
TEST_P(OpenTest, EachSampleGameOpens) {
    const unsigned variant = GetParam();
    SampleGame game(variant);
    const auto store = game.open_ok(0);
    EXPECT_EQ(store->variant, variant);
    EXPECT_EQ(store->language, 0u);
    EXPECT_EQ(store->language_count, game.facts.language_count);
    EXPECT_EQ(store->scene_table.names, game.facts.scene_names);
    ASSERT_FALSE(store->text_lines.lines.empty());
    // The first line of scene 0: the second title's story opens it.
    EXPECT_EQ(store->text_lines.lines[0],
              variant == 2 ? std::string(ostrel::testing::kOrvainStoryFirstLineJa) : "[ja] Welcome to the sample game.");
    EXPECT_TRUE(store->sound_archive);
    EXPECT_TRUE(store->image_index_of("img0001"));
    EXPECT_EQ(is_second_title(), variant == 2);
    EXPECT_EQ(is_multi_language_edition(), variant == 1);
    EXPECT_EQ(text_language(), 0u);
    EXPECT_TRUE(installed_line_break_tables());
    // The tables in force must be the ones this store took from the executable, not some left by
    // an earlier opening.
    EXPECT_EQ(installed_line_break_tables(), store->exe_tables.line_breaks);
    // These are logical names in a fixed order: variant 1 opens w_allpac on disk but still reports
    // allpac. The lists differ only in the last archive.
    const std::vector<std::string> with_cg{"allscr.mrg", "allpac", "allui", "sar", "allpaccg"};
    const std::vector<std::string> with_hd{"allscr.mrg", "allpac", "allui", "sar", "allpachd"};
    EXPECT_EQ(store->open_archive_names(), variant == 2 ? with_hd : with_cg);
    EXPECT_TRUE(store->texture_cache.empty());
    EXPECT_TRUE(store->recent_textures.empty());
    // The first title's archive set never holds the second title's multi-language HD archive.
    EXPECT_FALSE(store->allpachdml);
    EXPECT_EQ(bool(store->allpaccg), variant != 2);
}

// Values 0, 1 and 2 are the variants handed to GetParam; without this line the parameterised test
// would have no cases to run.
INSTANTIATE_TEST_SUITE_P(Variants, OpenTest, ::testing::Values(0u, 1u, 2u));

TEST_F(AssetStoreTest, OpenFailsForEachMissingRequiredFile) {
    struct Case {
        unsigned variant;
        const char* remove;
        const char* error;
    };
    // The verb shows how a file is used: index and script files are read, while .mrg archive data
    // and the sound archive are mapped. Names carry the variant's prefix, as in w_allui and
    // jallpac. Each text stops before the system's own message, which is not part of the check.
    const Case cases[] = {
        {0, "allscr.mrg", "reading allscr.mrg: "},
        {0, "script_text.mrg", "reading script_text.mrg: "},
        {0, "ostrel1.bfsar", "mapping ostrel1.bfsar: "},
        {2, "orvain.bfsar", "mapping orvain.bfsar: "},
        {0, "allui.hed", "reading allui.hed: "},
        {1, "w_allui.mrg", "mapping w_allui.mrg: "},
        {0, "allpac.hed", "reading allpac.hed: "},
        {2, "jallpac.mrg", "mapping jallpac.mrg: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remove);
        // A new game for each case keeps a file removed by one case from failing the next.
        SampleGame game(c.variant);
        std::filesystem::remove(game.path(c.remove));
        const auto store = game.open();
        ASSERT_FALSE(store);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(store.error().chain().rfind(c.error, 0), 0u) << store.error().chain();
    }
}

TEST_F(AssetStoreTest, OpenFailsOnBadContent) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // A well-formed container with the INFO and FILE blocks but no STRG, so the reader gets past
    // the signature and fails on the absent block.
    const auto no_strg = testing::write_block_file("FSAR", {{0x2001, "INFO", std::vector<uint8_t>(64)},
                                                            {0x2002, "FILE", std::vector<uint8_t>(8)}});
    const Case cases[] = {
        {"ostrel1.bfsar", {'N', 'O', 'P', 'E'}, "expected FSAR"},
        {"ostrel1.bfsar", no_strg, "no STRG"},
        {"allscr.mrg", {'x'}, ""},
        {"script_text.mrg", {'x'}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SampleGame game(0);
        write_file(game.path(c.file), c.bytes);
        const auto store = game.open();
        ASSERT_FALSE(store);
        // An empty text means that only the failure matters, not its wording.
        if (*c.error) {
            EXPECT_EQ(store.error().chain(), c.error);
        }
        // The readers' own errors come without a context of the store.
        EXPECT_EQ(store.error().chain().find("reading "), std::string::npos);
    }

    SampleGame game(0);
    // The empty bundle parses without error, so the failure below comes from the store finding no
    // tables it can use, not from the bundle reader.
    const auto other_build = format::read_exe_table_bundle(testing::write_exe_bundle_raw({}, {}));
    ASSERT_TRUE(other_build);
    const auto store = AssetStore::open(game.dir.path(), std::nullopt, *other_build, 0);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().message().rfind("unsupported executable build", 0), 0u);
}

TEST_F(AssetStoreTest, OptionalArchivesMayBeMissing) {
    SampleGame game(0);
    // All three files go, so the archive is absent as a whole. Removing a single file of a
    // required archive is an error in the test above.
    for (const char* ext : {".hed", ".nam", ".mrg"}) std::filesystem::remove(game.path(std::string("allpaccg") + ext));
    const auto store = game.open_ok();
    EXPECT_FALSE(store->allpaccg);
    EXPECT_EQ(store->open_archive_names(), (std::vector<std::string>{"allscr.mrg", "allpac", "allui", "sar"}));
}

TEST_F(AssetStoreTest, LanguageCountFromSystemMessages) {
    struct Case {
        std::vector<uint8_t> entry;
        uint64_t count;
    };
    // Entries behind an NX header keep their exact length (plain ones fill sectors).
    const Case cases[] = {
        {{3, 0, 0, 0, 0, 0, 0, 0}, 3},
        {{0, 0, 0, 0}, 1},  // a count of 0 is raised to 1
        {{7, 0, 0}, 1},     // shorter than a word
    };
    for (const auto& c : cases) {
        SampleGame game(2);
        // Packing keeps the three-byte entry at three bytes. Stored plainly it would be padded to
        // a sector, and the short case would not be tested.
        testing::write_archive_files(game.dir.path(), "allui", testing::write_archive({{"SYSMES_TEXT", c.entry, true}}));
        EXPECT_EQ(game.open_ok(0)->language_count, c.count);
    }
}

TEST_F(AssetStoreTest, SetLanguage) {
    SampleGame game(1);
    auto store = game.open_ok(1);
    EXPECT_EQ(store->language, 1u);
    EXPECT_EQ(text_language(), 1u);
    EXPECT_EQ(store->text_lines.lines[0], "[en] Welcome to the sample game.");
    EXPECT_EQ(store->localized_name("TITLE_PARTS"), "TITLE_PARTS_EN");

    EXPECT_EQ(change(*store, 1), 0);  // already current
    // The new language differs from the current one, so the text is loaded again; lines and name
    // suffix must both follow it.
    EXPECT_EQ(change(*store, 3), 1);
    EXPECT_EQ(store->text_lines.lines[0], "[zt] Welcome to the sample game.");
    EXPECT_EQ(store->localized_name("X"), "X_ZT");

    // Out of range and negative languages take the variant's default (the locale's).
    set_system_locale_override(std::string("zh-cn"));
    // 9 is out of range, so the zh-cn locale decides and gives 2. The store was at 3, which makes
    // this a real change.
    EXPECT_EQ(change(*store, 9), 1);
    EXPECT_EQ(store->language, 2u);
    // -1 leads to the same default, 2, which is now current, so nothing is reloaded.
    EXPECT_EQ(change(*store, -1), 0);

    // A language block the script text lacks fails and keeps the store as it was.
    store->language_count = 6;
    const auto failed = store->set_language(5);
    ASSERT_FALSE(failed);
    // Language and lines must still agree after the failure, so neither may change before the new
    // text has loaded.
    EXPECT_EQ(store->language, 2u);
    EXPECT_EQ(store->text_lines.lines[0], "[zc] Welcome to the sample game.");
}

TEST_F(AssetStoreTest, DefaultLanguageOutOfRangeFallsBackToTheFirst) {
    SampleGame game(2);
    // The count is cut to 2, leaving just languages 0 and 1 valid. Padding does no harm here,
    // since only the leading word is checked.
    testing::write_archive_files(game.dir.path(), "allui",
                                 testing::write_archive({{"SYSMES_TEXT", {2, 0, 0, 0, 0, 0, 0, 0}}}));
    set_system_locale_override(std::string("zh-tw"));  // traditional Chinese, block 3
    const auto store = game.open_ok(-1);
    EXPECT_EQ(store->language_count, 2u);
    // The locale asks for 3, which is not below the count of 2, so the default itself is out of
    // range and language 0 is used.
    EXPECT_EQ(store->language, 0u);
    EXPECT_EQ(store->localized_name("TITLE_PARTS"), "TITLE_PARTS_JA");
    // The first title's Japanese edition: a language beyond the count is Japanese.
    SampleGame japanese(0);
    EXPECT_EQ(japanese.open_ok(2)->language, 0u);
}

TEST_F(AssetStoreTest, MissingListings) {
    SampleGame game(0);
    auto store = game.open_ok();
    // A null entry records a texture that could not be found. The names go in from 39 down to 0,
    // so a list that starts at IMG000 shows sorted order rather than insertion order.
    for (int i = 39; i >= 0; --i) store->texture_cache_insert(fmt::format("IMG{:03}", i), nullptr);
    // An entry with a texture behind it is not missing and must stay out of the list.
    store->texture_cache_insert("PRESENT", std::make_shared<const ImageTexture>());
    // Of the 40 missing names the limit lets through the 32 lowest, IMG000 to IMG031.
    const auto missing = store->missing_texture_names(32);
    ASSERT_EQ(missing.size(), 32u);
    EXPECT_EQ(missing.front(), "IMG000");
    EXPECT_EQ(missing.back(), "IMG031");
    store->sound_cache["b"] = nullptr;
    store->sound_cache["a"] = nullptr;
    store->sound_cache["c"] = std::make_shared<const audio::DecodedSound>();
    // The limit of 1 leaves a, which sorts before b although it was added later; c holds a sound
    // and does not count.
    EXPECT_EQ(store->missing_sound_names(1), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace ostrel::assets::test

namespace ostrel::assets::test {
namespace {

// The scene scripts are unscrambled with the key the variant's title tables name.
TEST_F(AssetStoreTest, SceneScriptsUseTheTitleTablesKey) {
    SampleGame game(0);
    // This first opening supplies the scripts in plain form, both to scramble again under another
    // key and to compare with at the end.
    const auto plain = AssetStore::open(game.dir.path(), std::nullopt, game.bundle, -1);
    ASSERT_TRUE(plain) << plain.error().chain();
    const std::vector<uint8_t> script0 = (*plain)->scene_table.scenes.at(0);

    testing::AllscrOptions options;
    // 0x5A is the 90 in the JSON below, which has to be written in decimal. The two must stay
    // equal, or the scripts come out garbled.
    options.xor_key = 0x5A;
    std::vector<std::string> scripts;
    for (const auto& s : (*plain)->scene_table.scenes) scripts.emplace_back(s.begin(), s.end());
    testing::write_file(game.path("allscr.mrg"), testing::write_allscr(game.facts.scene_names, scripts, options));
    testing::write_file(game.path("title_tables_japanese.json"),
                        std::string(R"({"schema_version": 1, "settings": {"scene_script_xor_key": 90}})"));

    set_resource_search_path({game.dir.path()});
    const auto keyed = game.open();
    // The search path is process-wide, so it is put back before the assertion, which would leave
    // the test at once on failure.
    set_resource_search_path({});
    ASSERT_TRUE(keyed) << keyed.error().chain();
    EXPECT_EQ((*keyed)->scene_table.scenes.at(0), script0);
    EXPECT_EQ((*keyed)->scene_table.names, game.facts.scene_names);
}

// The store reads the variant's title tables once and holds them; the grade and motion
// tables go engine-wide; a broken file fails the opening and names the file.
TEST_F(AssetStoreTest, TitleTablesAreReadOnceWhenTheStoreOpens) {
    SampleGame game(2);
    testing::TitleTablesParams params;
    // One row, loop start 300 for id 273, so the installed table can be compared whole.
    params.motion_loop_starts = {{273, 300}};
    params.voice_names = {"@1_0", "vce_1_0_0012 1000041"};
    testing::write_file(game.path("title_tables_orvain.json"), testing::write_title_tables(params));
    set_resource_search_path({game.dir.path()});
    const auto store = game.open();
    ASSERT_TRUE(store) << store.error().chain();
    EXPECT_EQ((*store)->title_tables.variant, 2);
    // The number in a voice line is read as hexadecimal: the text 1000041 becomes 0x1000041.
    EXPECT_EQ(voice_id_from_name((*store)->title_tables.voices, "vce_1_0_0012"), 0x1000041);
    EXPECT_EQ(motion::installed_motion_loop_starts(true), (motion::LoopStartTable{{273, 300}}));
    // The writer's grade rows hold nothing but nulls, yet the table still counts as installed.
    EXPECT_TRUE(grade::has_grade_presets(true));

    // The object is left unclosed, so the parser fails. Its own wording follows the checked prefix
    // and is left out of the comparison.
    testing::write_file(game.path("title_tables_orvain.json"), std::string("{\"schema_version\": 1,"));
    const auto broken = game.open();
    set_resource_search_path({});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().chain().starts_with("title_tables_orvain.json: title tables are not JSON: "))
        << broken.error().chain();
    // The first opening installed these tables for the whole process, so they are removed here to
    // keep them from reaching later tests.
    grade::install_grade_presets(true, std::nullopt);
    motion::install_motion_loop_starts(true, std::nullopt);
}

}  // namespace
}  // namespace ostrel::assets::test
