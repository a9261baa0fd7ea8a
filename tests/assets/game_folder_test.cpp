// A whole game folder per title variant, written by the writers and read back the
// way the start-up reads it: folder location, variant, bundle, archives, scene table,
// script text of every language and every scene's commands.
#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "assets/romfs.hpp"
#include "format/script_text.hpp"
#include "globals/engine_globals.hpp"
#include "assets/title_resources.hpp"
#include "testing/archive_writer.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/fixtures.hpp"
#include "testing/scene_script_writer.hpp"
#include "testing/scene_table_writer.hpp"
#include "testing/script_text_writer.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The variant also serves as the index into the bundle file names below, so it has to stay within
// 0 to 2.
struct VariantFolder {
    TitleVariant variant;
    std::vector<std::string> archives;  // base names of the variant's archive triples
};

TEST(GameFolder, EveryVariantReadsBack) {
    // The archive names decide the variant that is detected: w_allpac marks 1, jallpac marks 2,
    // and neither means 0. Some archives keep the same name across variants, such as allpachd in 0
    // and 1.
    const VariantFolder variants[] = {
        {0, {"allui", "allpac", "allpacml", "allpachd", "allpaccg"}},
        {1, {"w_allui", "w_allpac", "w_allpacml", "allpachd", "w_allpaccg"}},
        {2, {"allui", "jallpac", "allpacml", "jallpachd", "allpachdml"}},
    };
    // The search path outlives the folders made here and each round replaces it, so the value from
    // before is kept and put back after the last round.
    const auto saved = resource_search_path();
    for (const auto& v : variants) {
        TempDir game;
        const fs::path romfs = game.path() / "romfs";
        fs::create_directories(romfs);

        std::vector<std::string> names, scripts;
        for (int s = 0; s < 4; ++s) {
            testing::SceneScriptWriter w;
            w.label(fmt::format("S{}_START", s)).command("BGLD", {"BG001"});
            // Message numbers run on from scene to scene: scene 0 has 00000 to 00002 and scene 2
            // has 00006 to 00008.
            for (int m = 0; m < 3; ++m) w.message(fmt::format("{:05}", s * 3 + m), "line");
            w.command("SELR", {"1", "2"}).command("JUMP", {"260"}).label("END", "ZLEND").command("END_");
            names.push_back(fmt::format("S{:02}", s));
            scripts.push_back(w.text());
        }
        testing::write_file(romfs / "allscr.mrg", testing::write_allscr(names, scripts));
        // The languages have 2, 2, 1 and 3 lines with different text, so reading the wrong
        // language cannot pass unnoticed.
        const std::vector<std::vector<std::string>> languages = {
            {"\xE3\x81\x82", "\xE3\x81\x84"}, {"one", "two"}, {"\xE4\xB8\x80"}, {"\xE5\xA3\xB9", "x", "y"}};
        testing::write_file(romfs / "Script_Text.mrg", testing::write_script_text(languages));
        // Each archive gets a plain entry of 3000 bytes and one of 9000 bytes written with the
        // extra flag; its entry names include the archive's own name, so a mix-up of archives
        // would show.
        for (const auto& a : v.archives)
            testing::write_archive_files(romfs, a,
                                         testing::write_archive({{a + "_FIRST.bntx", std::vector<uint8_t>(3000, 1)},
                                                                 {"PACKED", std::vector<uint8_t>(9000, 2), true}}));
        const char* bundle_names[] = {"exe_tables_japanese.oxt", "exe_tables_overseas.oxt", "exe_tables_orvain.oxt"};
        testing::write_file(romfs / bundle_names[v.variant], testing::write_exe_bundle_for_build(v.variant));

        // The search starts one level above the data, so the romfs folder has to be found, and no
        // modification folder is given.
        const auto loc = assets::locate_romfs_folders(game.path(), std::nullopt);
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->romfs_subpath, "romfs");
        const TitleVariant variant = assets::detect_title_variant(loc->romfs_dir);
        EXPECT_EQ(variant, v.variant);

        // Has to come before the bundle is loaded, because that call gets only the variant and no
        // folder.
        set_resource_search_path({loc->romfs_dir});
        const auto bundle = load_exe_tables_for_variant(variant);
        ASSERT_TRUE(bundle) << bundle.error().chain();
        const auto tables = format::read_exe_tables(*bundle);
        ASSERT_TRUE(tables) << tables.error().chain();
        EXPECT_EQ(tables->build_index, variant);

        for (const auto& a : v.archives) {
            const auto archive = assets::Archive::open(loc->romfs_dir, loc->mod_dir, a);
            ASSERT_TRUE(archive) << a << ": " << archive.error().chain();
            // The entry was written as _FIRST.bntx, so the lookup ignores both letter case and the
            // extension.
            EXPECT_EQ((*archive)->find_entry(a + "_first"), 0u);
            EXPECT_EQ((*archive)->read_entry(*(*archive)->find_entry("packed"))->size(), 9000u);
        }

        const auto allscr = assets::read_whole_file(*loc->file_path("allscr.mrg"));
        ASSERT_TRUE(allscr);
        auto scene_table = format::read_allscr(*allscr);
        ASSERT_TRUE(scene_table) << scene_table.error().chain();
        EXPECT_EQ(scene_table->names, names);
        // The file was written as Script_Text.mrg, so this also needs the lookup that ignores
        // letter case.
        const auto text_bytes = assets::read_whole_file(*loc->file_path("script_text.mrg"));
        ASSERT_TRUE(text_bytes);
        for (size_t lang = 0; lang < languages.size(); ++lang)
            EXPECT_EQ(format::read_script_text(*text_bytes, lang)->lines, languages[lang]);

        // The scene table is moved into the store, so its names have to be compared before this
        // line.
        assets::AssetStore store(loc->romfs_dir, loc->mod_dir, std::move(*scene_table));
        for (size_t s = 0; s < scripts.size(); ++s) {
            const auto scene = store.parsed_scene(s);
            ASSERT_TRUE(scene);
            // Labels take up a place in the list: 0 is the start label, 1 BGLD, 2 to 4 the
            // messages, 5 SELR, 6 JUMP, 7 the END label and 8 END_. That makes nine, and the
            // indexes below follow from it.
            ASSERT_EQ(scene->commands.size(), 9u);
            EXPECT_EQ(scene->label_index(fmt::format("S{}_START", s)), 0u);
            EXPECT_EQ(scene->label_index("END"), 7u);
            EXPECT_EQ(scene->commands[2].kind, vm::CommandKind::Message);
            EXPECT_EQ(scene->commands[6].code, vm::command_code("JUMP"));
        }
    }
    set_resource_search_path(saved);
}

}  // namespace
}  // namespace ostrel
