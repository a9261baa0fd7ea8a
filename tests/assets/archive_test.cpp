/*
 * Checks the archive reader against small archives written into temporary folders. An archive is
 * three files sharing a base name: .hed for the index, .nam for the names and .mrg for the data.
 * The tests look rows up by name, read them by number, and then remove, empty, cut or replace
 * single files to pin down the exact error text or the fallback.
 */
#include "assets/archive.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "testing/archive_writer.hpp"
#include "testing/fixtures.hpp"

namespace ostrel::assets {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<uint8_t> bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Rows 0 and 1 share a name once the extension and letter case are set aside, and rows 3 and 4
// differ in case alone, so the row numbers show which one a lookup or read picks.
TEST(Archive, OpensFindsAndReads) {
    TempDir game;
    testing::write_archive_files(game.path(), "allpac",
                                 testing::write_archive({{"bg001.bntx", bytes(100, 1)},
                                                         {"BG001", bytes(10, 2)},
                                                         {"TITLE_PARTS", bytes(40000, 3), true},
                                                         {"NOFILE.EXISTS", bytes(5, 4)},
                                                         {"nofile.exists", bytes(5, 5)}}));
    const auto a = Archive::open(game.path(), std::nullopt, "allpac");
    ASSERT_TRUE(a) << a.error().chain();
    const Archive& ar = **a;
    EXPECT_EQ(ar.name(), "allpac");
    ASSERT_EQ(ar.entries().size(), 5u);
    // Lookup ignores case and the stored extension, and the first of two equal names wins. The key
    // itself is not stripped, so asking with the extension finds nothing.
    EXPECT_EQ(ar.find_entry("bg001"), 0u);
    EXPECT_EQ(ar.find_entry("Bg001"), 0u);
    EXPECT_FALSE(ar.find_entry("bg001.bntx"));
    EXPECT_FALSE(ar.find_entry("NOFILE"));
    EXPECT_EQ(ar.find_entry("title_parts"), 2u);
    // The whole entry can be compared because it was written packed, which keeps its exact length.
    // A stored entry reads back as full sectors, so row 4 is checked by its first byte.
    EXPECT_EQ(*ar.read_entry(2), bytes(40000, 3));
    EXPECT_EQ(ar.read_entry(4)->at(0), 5);
    // The marker name counts as missing in upper case only: row 4, with the same name in lower
    // case, reads normally.
    EXPECT_EQ(ar.read_entry(3).error().chain(), "missing archive entry");
    EXPECT_EQ(ar.read_entry(5).error().chain(), "missing archive entry");

    // Worker and loader threads read one archive at the same time.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A matching read adds 1, so four threads of 20 reads must reach 80. Counting keeps
            // the assertion itself out of the threads.
            for (int i = 0; i < 20; ++i) good += *ar.read_entry(2) == bytes(40000, 3);
        });
    // The threads hold references to the archive and the counter, so they must end before the
    // total is read and the locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 80);
}

TEST(Archive, OpenErrorsAndMissingNames) {
    TempDir game;
    const auto files = testing::write_archive({{"a", bytes(10, 1)}, {"b", bytes(10, 2)}});
    const auto open = [&](const char* base) { return Archive::open(game.path(), std::nullopt, base); };

    // The names and data files are there but the index is not, so the error must name the index.
    write_file(game.path() / "x.nam", files.nam);
    write_file(game.path() / "x.mrg", files.mrg);
    EXPECT_EQ(open("x").error().chain(), "reading x.hed: No such file or directory (os error 2)");

    write_file(game.path() / "x.hed", files.hed);
    fs::remove(game.path() / "x.mrg");
    EXPECT_EQ(open("x").error().chain(), "mapping x.mrg: No such file or directory (os error 2)");

    // No names file: every name is empty, only the empty key finds row 0.
    write_file(game.path() / "x.mrg", files.mrg);
    fs::remove(game.path() / "x.nam");
    const auto nameless = open("x");
    ASSERT_TRUE(nameless);
    EXPECT_FALSE((*nameless)->find_entry("a"));
    // Both rows now have the empty name, and the first match wins again.
    EXPECT_EQ((*nameless)->find_entry(""), 0u);
    EXPECT_EQ((*nameless)->read_entry(1)->at(0), 2);

    // An empty index and an empty data file make an empty archive, not a failure.
    write_file(game.path() / "e.hed", std::vector<uint8_t>{});
    // mmap refuses a length of zero, so an empty data file cannot simply be mapped like the
    // others.
    write_file(game.path() / "e.mrg", std::vector<uint8_t>{});
    const auto empty = open("e");
    ASSERT_TRUE(empty) << empty.error().chain();
    EXPECT_TRUE((*empty)->entries().empty());
    EXPECT_EQ((*empty)->read_entry(0).error().chain(), "missing archive entry");

    // The index is the file named in the refusal, as it is in the first error above.
    EXPECT_EQ(open("../x").error().chain(), "refused path ../x.hed leaving its folder");
}

TEST(Archive, DataFileCutShortWhileOpenFailsTheReadsPastItsEnd) {
    TempDir game;
    testing::write_archive_files(game.path(), "allpac",
                                 testing::write_archive({{"first", bytes(3000, 1)},
                                                         {"packed", bytes(40000, 2), true},
                                                         {"last", bytes(5000, 3)}}));
    const auto a = Archive::open(game.path(), std::nullopt, "allpac");
    ASSERT_TRUE(a) << a.error().chain();
    const Archive& ar = **a;
    // The offset comes from the opened index, so the cut follows the writer's layout. Adding 20
    // keeps the start of the packed entry but loses its tail.
    const uint64_t second = ar.entries()[1].offset;
    // The file is cut inside the packed entry, after the archive opened: a mapped read
    // of the lost pages would end the process.
    fs::resize_file(game.path() / "allpac.mrg", second + 20);
    // Entries before the cut still read whole (a stored entry reads as its sectors).
    const auto first = ar.read_entry(0);
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(std::vector<uint8_t>(first->begin(), first->begin() + 3000), bytes(3000, 1));
    const auto damaged = [&](size_t row) {
        const auto read = ar.read_entry(row);
        return read ? std::string("read") : read.error().chain();
    };
    // Row 1 begins before the cut and runs past it; row 2 lies wholly behind it. Both must give an
    // error, not a short result.
    for (size_t row : {1, 2}) EXPECT_EQ(damaged(row), "allpac.mrg is damaged or was changed while the game ran") << row;
    // Row 0 was read a moment ago and must now fail, so the file's present length has to count for
    // each read.
    fs::resize_file(game.path() / "allpac.mrg", 0);
    EXPECT_EQ(damaged(0), "allpac.mrg is damaged or was changed while the game ran");
}

// The replacement is chosen per file and without regard to case: ALLPAC.NAM stands in for
// allpac.nam, while index and data still come from the game folder.
TEST(Archive, ModificationFolderReplacesSingleFiles) {
    TempDir game, mod;
    const auto original = testing::write_archive({{"orig", bytes(10, 1)}});
    const auto renamed = testing::write_archive({{"MODDED", bytes(10, 9)}});
    testing::write_archive_files(game.path(), "allpac", original);
    write_file(mod.path() / "ALLPAC.NAM", renamed.nam);  // only the names file
    const auto a = Archive::open(game.path(), mod.path(), "allpac");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)->find_entry("modded"), 0u);
    EXPECT_FALSE((*a)->find_entry("orig"));
    EXPECT_EQ((*a)->read_entry(0)->at(0), 1);  // data from the game folder
}

}  // namespace
}  // namespace ostrel::assets
