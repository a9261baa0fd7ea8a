/*
 * Runs inspect_game_folder on sample games written into temporary folders and checks what it
 * reports. A test places a sample of one variant, changes, removes or renames files in it, then
 * compares either the returned facts or the text of the error chain. Three outcomes are told
 * apart: a finished inspection, an error, and an empty optional for a path that holds no game. The
 * last test goes one level lower and feeds damaged copies of a sound archive to its header probe.
 */
#include "inspect/game_folder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/bfsar.hpp"
#include "testing/archive_writer.hpp"
#include "testing/byte_writer.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/scene_table_writer.hpp"

namespace ostrel::inspect {
namespace game_folder_test {
namespace {

namespace fs = std::filesystem;

const fs::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A sample game of `variant` in `dir`; the message-font folders need the DejaVu font.
testing::SampleGameFacts sample(const fs::path& dir, unsigned variant) {
    // Thrown rather than asserted: a gtest ASSERT needs a function returning void, and this one
    // returns the facts. The exception still fails the calling test, with the missing font named.
    if (!fs::exists(kFont)) throw std::runtime_error("the sample games need " + kFont.string() + " (fonts-dejavu-core)");
    return testing::place_sample_game(dir, variant);
}

// Folds the three outcomes into one string, so a test that expects an error and gets a success
// fails with a readable word instead of dereferencing an empty result.
std::string error_of(const Result<std::optional<GameInspection>>& r) {
    if (!r) return r.error().chain();
    return *r ? "an inspection" : "none";
}

// remove_all on a path that does not exist is no error, so this works whichever of the four
// folders the sample has.
void remove_font_folders(const fs::path& dir) {
    for (const char* name : {"ja", "en", "zc", "zt"}) fs::remove_all(dir / name);
}

TEST(GameFolderInspection, SampleGames) {
    struct Case {
        unsigned variant;
        const char* title;
        const char* build;
        const char* ui;
    };
    const Case cases[] = {
        {0, "Corvale -An ember of silent ash-", "japanese", "allui.hed"},
        {1, "CORVALE -An ember of silent ash-", "overseas", "w_allui.hed"},
        {2, "ORVAIN OF THE STILL HOURS", "orvain", "allui.hed"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const auto facts = sample(dir.path(), c.variant);
        auto r = inspect_game_folder(dir.path());
        // Both layers are checked, in this order: the result must hold a value before its optional
        // may be looked at, and the double dereference below needs both.
        ASSERT_TRUE(r && *r) << error_of(r);
        const GameInspection& g = **r;
        EXPECT_EQ(g.title, c.title);
        EXPECT_EQ(g.build, c.build);
        EXPECT_EQ(g.romfs_subpath, "");
        EXPECT_EQ(g.mod_subpath, std::nullopt);
        EXPECT_FALSE(g.has_mod_assets);
        EXPECT_FALSE(g.corvaline_detected);
        EXPECT_FALSE(g.has_system_font);
        EXPECT_EQ(g.languages, facts.language_count) << c.variant;
        EXPECT_EQ(g.scene_count, facts.scene_names.size());
        EXPECT_EQ(g.first_scene, facts.scene_names.front());
        EXPECT_EQ(g.width, 1920u);
        EXPECT_EQ(g.height, 1080u);
        // Vector equality fixes the order too: scene archive, script text, then the header of the
        // UI archive, whose name differs for variant 1.
        EXPECT_EQ(g.identity_paths, (std::vector<std::string>{"allscr.mrg", "script_text.mrg", c.ui}));
    }
}

TEST(GameFolderInspection, NoGameFolderIsNone) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "file", std::string("x"));
    fs::create_directories(dir.path() / "empty");
    for (const fs::path& p : {dir.path() / "file", dir.path() / "empty", dir.path() / "missing"})
        EXPECT_EQ(error_of(inspect_game_folder(p)), "none") << p;
}

TEST(GameFolderInspection, FirstFailingStepNamesItsFileAndCause) {
    struct Case {
        const char* what;
        unsigned variant;
        std::function<void(const fs::path&)> change;
        std::string prefix;  // the step's message and the ": " before the cause
        std::string whole;   // when the whole text is fixed
    };
    // Each case fills in either `prefix` or `whole`. Variant 9 stands for no sample at all, so
    // that folder holds nothing but the file its change writes.
    const Case cases[] = {
        {"only jallpac.nam", 9, [](const fs::path& d) { testing::write_file(d / "jallpac.nam", std::string("x")); },
         "missing or unreadable allscr.mrg in game folder: ", ""},
        {"allscr undecodable", 0, [](const fs::path& d) { testing::write_file(d / "allscr.mrg", std::string("junk")); },
         "invalid allscr.mrg scene archive: ", ""},
        {"no script text", 0, [](const fs::path& d) { fs::remove(d / "script_text.mrg"); },
         "missing or unreadable script_text.mrg in game folder: ", ""},
        {"script text undecodable", 0,
         [](const fs::path& d) { testing::write_file(d / "script_text.mrg", std::string("junk")); },
         "invalid script_text.mrg text table: ", ""},
        {"no w_allui.hed", 1, [](const fs::path& d) { fs::remove(d / "w_allui.hed"); },
         "missing or unreadable w_allui (.hed/.nam/.mrg) UI archive: reading w_allui.hed: ", ""},
        {"no jallpac.mrg", 2, [](const fs::path& d) { fs::remove(d / "jallpac.mrg"); },
         "missing or unreadable jallpac (.hed/.nam/.mrg) image archive: mapping jallpac.mrg: ", ""},
        {"no sound archive", 2, [](const fs::path& d) { fs::remove(d / "orvain.bfsar"); },
         "missing or unreadable orvain.bfsar sound archive: ", ""},
        {"not FSAR", 0, [](const fs::path& d) { testing::write_file(d / "ostrel1.bfsar", std::string("RSAF....")); }, "",
         "invalid ostrel1.bfsar sound archive: expected FSAR"},
        {"no font folders", 0, remove_font_folders, "",
         "missing message font directory (ja/ or en/) inside the romfs folder"},
        {"empty ja and en", 0,
         [](const fs::path& d) {
             // Neither folder holds a file directly: ja is empty and EN has just a subdirectory.
             // The upper case is not what makes EN fail, since a folder named En with a font in it
             // is accepted in the next test.
             remove_font_folders(d);
             fs::create_directories(d / "ja");
             fs::create_directories(d / "EN" / "sub");
         },
         "", "missing message font directory (ja/ or en/) inside the romfs folder"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        if (c.variant <= 2) sample(dir.path(), c.variant);
        c.change(dir.path());
        const std::string error = error_of(inspect_game_folder(dir.path()));
        if (!c.whole.empty()) {
            EXPECT_EQ(error, c.whole) << c.what;
        } else {
            // The size check demands some cause after the prefix; the wording of that cause is
            // left open.
            EXPECT_TRUE(error.starts_with(c.prefix) && error.size() > c.prefix.size()) << c.what << ": " << error;
        }
    }
}

TEST(GameFolderInspection, LanguagesFontsAndNames) {
    // Replaces the whole UI archive with the given entries. The name allui fits because every case
    // here starts from variant 0.
    const auto ui_with = [](const fs::path& d, std::vector<testing::ArchiveWriterEntry> entries) {
        testing::write_archive_files(d, "allui", testing::write_archive(entries));
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::function<void(const GameInspection&)> check;
    };
    // The language count comes from the start of SYSMES_TEXT: a leading 4 gives four languages,
    // while leading zeros or a missing entry give 1.
    const Case cases[] = {
        {"no system messages", [&](const fs::path& d) { ui_with(d, {{"OTHER", {1, 2, 3, 4}}}); },
         [](const GameInspection& g) { EXPECT_EQ(g.languages, 1u); }},
        {"zero languages", [&](const fs::path& d) { ui_with(d, {{"SYSMES_TEXT", {0, 0, 0, 0, 9}}}); },
         [](const GameInspection& g) { EXPECT_EQ(g.languages, 1u); }},
        {"four languages", [&](const fs::path& d) { ui_with(d, {{"SYSMES_TEXT", {4, 0, 0, 0}}}); },
         [](const GameInspection& g) { EXPECT_EQ(g.languages, 4u); }},
        {"only zt with one file",
         [](const fs::path& d) {
             // The empty check is enough, as the assertion in the loop already demands a
             // successful inspection. A one-byte font.ttf passes, so the contents are not parsed
             // as a font here.
             remove_font_folders(d);
             testing::write_file(d / "zt" / "font.ttf", std::string("x"));
         },
         [](const GameInspection&) {}},
        {"fonts only in the modification folder",
         [](const fs::path& d) {
             remove_font_folders(d);
             testing::write_file(d / "mod_assets" / "En" / "font.ttf", std::string("x"));
         },
         [](const GameInspection& g) {
             EXPECT_TRUE(g.has_mod_assets);
             EXPECT_EQ(g.mod_subpath, "mod_assets");
         }},
        {"system font", [](const fs::path& d) { testing::write_file(d / "nintendo_udsg-r_std_003.bfttf", std::string("x")); },
         [](const GameInspection& g) { EXPECT_TRUE(g.has_system_font); }},
        {"empty name list",
         [](const fs::path& d) { testing::write_file(d / "allscr.mrg", testing::write_allscr({}, {"x", "y"})); },
         [](const GameInspection& g) {
             // Two scenes without names: the count follows the scenes, and the first scene falls
             // back to its index as text.
             EXPECT_EQ(g.first_scene, "0");
             EXPECT_EQ(g.scene_count, 2u);
         }},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        sample(dir.path(), 0);
        c.change(dir.path());
        auto r = inspect_game_folder(dir.path());
        ASSERT_TRUE(r && *r) << c.what << ": " << error_of(r);
        c.check(**r);
    }
}

TEST(GameFolderInspection, DataInARomfsFolderKeepsTheLetterCaseOnDisk) {
    testing::TempDir dir;
    sample(dir.path() / "ROMFS", 1);
    // Just one file changes its case, so the expected paths show that each keeps its own spelling
    // on disk rather than the name it was looked up by.
    fs::rename(dir.path() / "ROMFS" / "allscr.mrg", dir.path() / "ROMFS" / "AllScr.MRG");
    auto r = inspect_game_folder(dir.path());
    ASSERT_TRUE(r && *r) << error_of(r);
    EXPECT_EQ((*r)->romfs_subpath, "ROMFS");
    EXPECT_EQ((*r)->identity_paths,
              (std::vector<std::string>{"ROMFS/AllScr.MRG", "ROMFS/script_text.mrg", "ROMFS/w_allui.hed"}));
}

TEST(GameFolderInspection, SoundArchiveProbeWordsAMissingTable) {
    testing::TempDir dir;
    sample(dir.path() / "game", 0);
    const std::vector<uint8_t> good = testing::read_file(dir.path() / "game" / "ostrel1.bfsar");
    auto blocks = audio::bfsar_read_block_table(good, "FSAR");
    ASSERT_TRUE(blocks.has_value());
    // The 8 skips the head of the INFO block, so the fields below count from its body.
    const uint64_t info_body = blocks->at(audio::kBlockInfo).offset + 8;
    const auto probe = [&](const std::vector<uint8_t>& bytes) {
        testing::write_file(dir.path() / "a.bfsar", bytes);
        auto mapped = assets::map_file_readonly(dir.path() / "a.bfsar");
        if (!mapped) return mapped.error().chain();
        auto r = probe_sound_archive_header(std::move(*mapped));
        return r ? std::string("ok") : r.error().chain();
    };
    EXPECT_EQ(probe(good), "ok");
    // The table references lie 8 bytes apart and the identifiers rise by one with each: field 24
    // is reference 24 / 8 = 3, hence 0x2103. Overwriting an identifier with 0x9999 makes that
    // table impossible to find, and the error must name it.
    for (const auto& [field, text] : {std::pair{0, "INFO table 0x2100 missing"}, std::pair{24, "INFO table 0x2103 missing"},
                                      std::pair{48, "INFO table 0x2106 missing"}}) {
        std::vector<uint8_t> b = good;
        testing::ByteWriter(b).u16_at(info_body + field, 0x9999);
        EXPECT_EQ(probe(b), text);
    }
    // A fresh copy, so the damage from the loop does not carry over. The INFO block is recognised
    // by the 16 bits at byte 32.
    std::vector<uint8_t> b = good;
    testing::ByteWriter(b).u16_at(32, 0x7777);
    EXPECT_EQ(probe(b), "no INFO");
    // Ten bytes end before the change at byte 32, so this tests a truncated header alone.
    b.resize(10);
    EXPECT_EQ(probe(b), "bfsar: out of range");
}

}  // namespace
}  // namespace game_folder_test
}  // namespace ostrel::inspect
