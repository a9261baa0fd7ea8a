/*
 * Exercises how game data files are found and opened: names are checked, matched without regard to
 * letter case, looked up in a modification folder before the game folder, and then mapped or read.
 * The tests build small trees in temporary folders and compare paths, contents or full error
 * texts. No state passes from one test to the next.
 */
#include "assets/data_paths.hpp"

#include <gtest/gtest.h>

#include "assets/files.hpp"
#include "testing/fixtures.hpp"

namespace ostrel::assets {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Each bad name goes through all three entry points and must give the same text from each, so none
// of them can skip the check. "a/.." is refused although it only comes back to the starting
// folder.
TEST(DataPaths, RefusesNamesLeavingTheFolder) {
    struct Case {
        // A std::string keeps its length, which the NUL case needs: a C string "a\0b" would end
        // after "a" and pass as a good name.
        std::string name;
        const char* error;
    } cases[] = {
        {"/etc/passwd", "refused absolute path /etc/passwd"},
        {"../secret", "refused path ../secret leaving its folder"},
        {"a/../../b", "refused path a/../../b leaving its folder"},
        {"a/..", "refused path a/.. leaving its folder"},
        {std::string("a\0b", 3), "refused path with a NUL byte"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto checked = checked_relative_path(c.name);
        ASSERT_FALSE(checked) << c.error;
        EXPECT_EQ(checked.error().chain(), c.error);
        const auto resolved = resolve_path_ignore_case(dir.path(), fs::path(c.name));
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().chain(), c.error);
        const auto data = resolve_data_path(dir.path(), dir.path(), c.name);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().chain(), c.error);
    }
    // Dots count only as a whole path part: "." is accepted, and "b..c" and "..d" are ordinary
    // names.
    EXPECT_TRUE(checked_relative_path("a/./b..c/..d"));
}

TEST(DataPaths, ResolvesIgnoringCase) {
    TempDir dir;
    write_file(dir.path() / "Sound" / "BGM" / "Track01.opus", std::string("x"));
    write_file(dir.path() / "Fonts" / "\xC3\x89t\xC3\xA9.ttf", std::string("y"));  // "Été.ttf"
    // A failed lookup is reported here and an absent file becomes nullopt, so the nullopt
    // comparisons below mean "no match" and not "error".
    const auto r = [&](const char* rel) {
        const auto p = resolve_path_ignore_case(dir.path(), rel);
        EXPECT_TRUE(p);
        return p ? *p : std::nullopt;
    };
    EXPECT_EQ(r("Sound/BGM/Track01.opus"), dir.path() / "Sound/BGM/Track01.opus");
    EXPECT_EQ(r("sound/bgm/TRACK01.OPUS"), dir.path() / "Sound/BGM/Track01.opus");
    EXPECT_EQ(r("./sound/./bgm/track01.opus"), dir.path() / "Sound/BGM/Track01.opus");
    EXPECT_EQ(r("FONTS/\xC3\x89T\xC3\x89.TTF"), dir.path() / "Fonts/\xC3\x89t\xC3\xA9.ttf");  // Unicode case
    // The last part may match a folder as well as a file.
    EXPECT_EQ(r("sound/bgm"), dir.path() / "Sound/BGM");
    EXPECT_EQ(r("sound/bgm/track02.opus"), std::nullopt);
    EXPECT_EQ(r("sound/bgm/track01.opus/x"), std::nullopt);  // a file cannot be listed
    EXPECT_EQ(r("nothing/here"), std::nullopt);

    EXPECT_TRUE(file_names_match_ignore_case("abc", "ABC"));
    EXPECT_TRUE(file_names_match_ignore_case("\xC4\xB0x", "i\xCC\x87X"));  // U+0130 lower-cases to i + U+0307
    EXPECT_FALSE(file_names_match_ignore_case("abc", "abd"));
}

// Names match in any letter case, and w_allpac.nam wins when both marker files are there. Folders
// with those names do not count, and without a marker the variant is 0.
TEST(DataPaths, DetectsTheTitleVariant) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        TitleVariant variant;
    } cases[] = {
        {{}, {}, 0},
        {{"allpac.nam"}, {}, 0},
        {{"w_allpac.nam"}, {}, 1},
        {{"W_ALLPAC.NAM"}, {}, 1},
        {{"jallpac.nam"}, {}, 2},
        {{"JAllPac.Nam"}, {}, 2},
        {{"w_allpac.nam", "jallpac.nam"}, {}, 1},
        {{"jallpac.nam"}, {"w_allpac.nam"}, 2},
        {{}, {"jallpac.nam"}, 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) write_file(dir.path() / f, std::string("n"));
        for (const auto& d : c.dirs) fs::create_directories(dir.path() / d);
        EXPECT_EQ(detect_title_variant(dir.path()), c.variant) << ::testing::PrintToString(c.files);
    }
}

TEST(DataPaths, ModificationFolderComesFirst) {
    TempDir game, mod;
    write_file(game.path() / "UI" / "allui.hed", std::string("game"));
    write_file(game.path() / "allpac.hed", std::string("game"));
    write_file(mod.path() / "ui" / "ALLUI.HED", std::string("mod"));
    fs::create_directories(mod.path() / "allpac.hed");  // a folder is no replacement

    // Gives the file's text or the error's text, so one string shows which folder the file came
    // from.
    const auto read = [&](const char* name, const std::optional<fs::path>& over) {
        const auto p = resolve_data_path(game.path(), over, name);
        EXPECT_TRUE(p);
        const auto bytes = read_whole_file(*p);
        return bytes ? std::string(bytes->begin(), bytes->end()) : bytes.error().chain();
    };
    EXPECT_EQ(read("ui/allui.hed", mod.path()), "mod");
    EXPECT_EQ(read("ui/allui.hed", std::nullopt), "game");
    EXPECT_EQ(read("ALLPAC.HED", mod.path()), "game");
    // A name found nowhere is not an error yet: the path in the game folder comes back, and the
    // failure appears when it is read.
    EXPECT_EQ(*resolve_data_path(game.path(), mod.path(), "missing.bin"), game.path() / "missing.bin");
    EXPECT_EQ(read("missing.bin", mod.path()), "No such file or directory (os error 2)");
}

TEST(Files, MapAndRead) {
    TempDir dir;
    write_file(dir.path() / "empty.mrg", std::vector<uint8_t>{});
    write_file(dir.path() / "data.mrg", std::string("0123456789"));
    // POSIX mmap refuses a length of zero, so an empty file is an edge case that must still
    // succeed, with size 0.
    const auto empty = map_file_readonly(dir.path() / "empty.mrg");
    ASSERT_TRUE(empty) << empty.error().chain();
    EXPECT_EQ(empty->size(), 0u);
    auto data = map_file_readonly(dir.path() / "data.mrg");
    ASSERT_TRUE(data);
    MappedFile moved = std::move(*data);
    EXPECT_EQ(std::string(moved.bytes().begin(), moved.bytes().end()), "0123456789");
    EXPECT_EQ(map_file_readonly(dir.path() / "none").error().chain(), "No such file or directory (os error 2)");
    // On Linux a folder can be opened read-only and only reading it fails with error 21; mapping
    // has to report the same text.
    EXPECT_EQ(map_file_readonly(dir.path()).error().chain(), "Is a directory (os error 21)");
    EXPECT_EQ(read_whole_file(dir.path()).error().chain(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace ostrel::assets
