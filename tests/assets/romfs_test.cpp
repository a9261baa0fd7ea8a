/*
 * Checks how the game's data folder and its modification folder are found, how a file name is
 * resolved between the two, and when a modification counts as a translation. Each case builds a
 * small tree in a temporary folder, runs locate_romfs_folders on it and compares the folders or
 * paths that result. The located value feeds the later steps: file_path looks through its folders,
 * and detect_translation_mod takes it together with the title variant. Names are matched without
 * regard to case, while the paths returned keep the spelling found on disk.
 */
#include "assets/romfs.hpp"

#include <gtest/gtest.h>

#include "testing/fixtures.hpp"
#include "testing/script_text_writer.hpp"

namespace ostrel::assets {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The content does not matter, only that a file of this name exists. Paths with subfolders are
// passed directly, so write_file has to create the parents.
void touch(const fs::path& p) { write_file(p, std::string("x")); }

TEST(Romfs, PicksTheDataFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        std::optional<std::string> subpath;  // none: no location
    } cases[] = {
        {"game folder wins", {"allscr.mrg", "romfs/allscr.mrg"}, {}, ""},
        {"romfs in any case", {"RomFS/script_text.mrg"}, {}, "RomFS"},
        {"assets when romfs has no marker", {"romfs/readme.txt", "assets/jallpac.nam"}, {}, "assets"},
        {"sound archive marker", {"ostrel1.bfsar"}, {}, ""},
        {"second sound archive marker", {"Assets/ORVAIN.BFSAR"}, {}, "Assets"},
        {"a directory is no marker", {}, {"allscr.mrg"}, std::nullopt},
        {"nothing", {"mod_assets/allscr.mrg"}, {}, std::nullopt},
    };
    // A new temporary folder for each case keeps the markers of one from deciding the next.
    for (const auto& c : cases) {
        TempDir game;
        for (const auto& f : c.files) touch(game.path() / f);
        for (const auto& d : c.dirs) fs::create_directories(game.path() / d);
        const auto loc = locate_romfs_folders(game.path(), std::nullopt);
        // Both sides must agree before either is dereferenced: a case with no subpath expects no
        // location at all.
        ASSERT_EQ(loc.has_value(), c.subpath.has_value()) << c.what;
        if (loc) {
            EXPECT_EQ(loc->romfs_subpath, *c.subpath) << c.what;
            // Joining an empty subpath would add a trailing separator, and the path would no
            // longer equal game.path(), so that case compares the game folder itself.
            EXPECT_EQ(loc->romfs_dir, c.subpath->empty() ? game.path() : game.path() / *c.subpath) << c.what;
        }
    }
}

TEST(Romfs, PicksTheModificationFolder) {
    {
        TempDir game;
        touch(game.path() / "romfs/allscr.mrg");
        fs::create_directories(game.path() / "romfs/mod_assets");
        const auto loc = locate_romfs_folders(game.path(), std::nullopt);
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->mod_dir, game.path() / "romfs/mod_assets");
        // The subpath is relative to the game folder, not to the data folder, so it keeps its
        // romfs part.
        EXPECT_EQ(loc->mod_subpath, "romfs/mod_assets");

        fs::create_directories(game.path() / "MOD_ASSETS");  // the game folder's one is preferred
        const auto top = locate_romfs_folders(game.path(), std::nullopt);
        EXPECT_EQ(top->mod_dir, game.path() / "MOD_ASSETS");
        EXPECT_EQ(top->mod_subpath, "MOD_ASSETS");
    }
    {
        TempDir game, elsewhere;
        touch(game.path() / "allscr.mrg");
        fs::create_directories(game.path() / "mod_assets");
        // The host's folder goes before the mod_assets in the game folder. It lies outside the
        // game folder, so it has no subpath.
        const auto loc = locate_romfs_folders(game.path(), elsewhere.path());
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->mod_dir, elsewhere.path());
        EXPECT_EQ(loc->mod_subpath, std::nullopt);

        // A host folder inside the game folder does get a subpath, just as if it had been found
        // there.
        const auto inside = locate_romfs_folders(game.path(), game.path() / "mod_assets");
        EXPECT_EQ(inside->mod_subpath, "mod_assets");

        // A host folder that is not a directory is ignored.
        touch(elsewhere.path() / "file");
        const auto ignored = locate_romfs_folders(game.path(), elsewhere.path() / "file");
        EXPECT_EQ(ignored->mod_dir, game.path() / "mod_assets");
    }
    {
        TempDir game;  // no modification folder at all
        touch(game.path() / "jallpac.nam");
        const auto loc = locate_romfs_folders(game.path(), std::nullopt);
        ASSERT_TRUE(loc);
        // Having no modification folder is normal: the location is still found, and both fields
        // stay empty.
        EXPECT_FALSE(loc->mod_dir);
        EXPECT_FALSE(loc->mod_subpath);
    }
}

TEST(Romfs, FilePath) {
    TempDir game;
    write_file(game.path() / "romfs/allui.hed", std::string("data"));
    write_file(game.path() / "romfs/allscr.mrg", std::string("data"));
    write_file(game.path() / "mod_assets/ALLUI.HED", std::string("mod"));
    // A folder bearing a data file's name must not hide the real file in romfs.
    fs::create_directories(game.path() / "mod_assets/allscr.mrg");
    const auto loc = locate_romfs_folders(game.path(), std::nullopt);
    ASSERT_TRUE(loc);
    // Both folders hold this file; the modification's copy wins, although its name is in capitals.
    EXPECT_EQ(*loc->file_path("allui.hed"), game.path() / "mod_assets/ALLUI.HED");
    EXPECT_EQ(*loc->file_path("allscr.mrg"), game.path() / "romfs/allscr.mrg");
    // A file found in neither folder still gives a path in the data folder, not an error.
    EXPECT_EQ(*loc->file_path("none.bin"), game.path() / "romfs/none.bin");
    // A name that climbs out of the folder is refused, with an error that quotes it.
    EXPECT_EQ(loc->file_path("../allui.hed").error().chain(), "refused path ../allui.hed leaving its folder");
}

TEST(Romfs, TranslationModification) {
    // Puts the latin lines first, fills up to 64 lines, then adds at_end more. lines_with(4, 0) is
    // 4 latin lines and 60 fillers; lines_with(0, 30) is 64 fillers and then 30 lines outside the
    // sample.
    const auto lines_with = [](size_t latin, size_t at_end) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < latin; ++i) lines.push_back("This line has plenty of letters");
        while (lines.size() < 64) lines.push_back("\xE3\x81\x82 12345 abcdefghijk");  // 11 letters
        for (size_t i = 0; i < at_end; ++i) lines.push_back("Another line beyond the sample");
        return lines;
    };
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // files created in the modification folder
        std::optional<std::vector<std::string>> script;
        TitleVariant variant;
        bool expected;
    } cases[] = {
        {"marker file", {"corvaline"}, std::nullopt, 0, true},
        {"marker folder in capitals", {"CORVALINE/"}, std::nullopt, 0, true},
        {"second marker", {"Pellam.hku"}, std::nullopt, 0, true},
        {"other variants", {"corvaline"}, std::nullopt, 1, false},
        {"second title", {"corvaline"}, std::nullopt, 2, false},
        {"no script text", {}, std::nullopt, 0, false},
        {"three latin lines", {}, lines_with(3, 10), 0, false},
        {"four latin lines", {}, lines_with(4, 0), 0, true},
        {"latin lines after the 64th", {}, lines_with(0, 30), 0, false},
    };
    for (const auto& c : cases) {
        TempDir game;
        touch(game.path() / "allscr.mrg");
        const fs::path mod = game.path() / "mod_assets";
        // Made even when the case lists no entries, so that the location has a modification folder
        // to examine.
        fs::create_directories(mod);
        for (const auto& e : c.entries) {
            // A trailing slash in the table asks for a folder; it is cut off before the folder is
            // created.
            if (e.back() == '/') fs::create_directories(mod / e.substr(0, e.size() - 1));
            else touch(mod / e);
        }
        // The mixed-case name also checks that the script is found whatever its case.
        if (c.script) write_file(mod / "Script_Text.mrg", testing::write_script_text({*c.script}));
        const auto loc = locate_romfs_folders(game.path(), std::nullopt);
        ASSERT_TRUE(loc);
        EXPECT_EQ(detect_translation_mod(*loc, c.variant), c.expected) << c.what;
    }
    TempDir bare;
    touch(bare.path() / "allscr.mrg");
    // Without a modification folder the answer is no, even on the variant that can have a
    // translation.
    EXPECT_FALSE(detect_translation_mod(*locate_romfs_folders(bare.path(), std::nullopt), 0));
    write_file(bare.path() / "mod_assets/script_text.mrg", std::string("not a container"));
    // A script that cannot be parsed counts as no translation and is not treated as a failure.
    EXPECT_FALSE(detect_translation_mod(*locate_romfs_folders(bare.path(), std::nullopt), 0));
}

TEST(Romfs, RelativeText) {
    // Equal paths give an empty text, which differs from nullopt, the answer for a path outside
    // the base.
    EXPECT_EQ(relative_text("/a/b", "/a/b"), "");
    EXPECT_EQ(relative_text("/a/b/", "/a/b/c/d"), "c/d");
    // A shared text prefix is not enough: /a/bc begins with /a/b but is not inside it.
    EXPECT_EQ(relative_text("/a/b", "/a/bc"), std::nullopt);
    EXPECT_EQ(relative_text("/a/b", "/x"), std::nullopt);
    // Backslashes come out as forward slashes.
    EXPECT_EQ(relative_text("/a", "/a/x\\y"), "x/y");
}

}  // namespace
}  // namespace ostrel::assets
