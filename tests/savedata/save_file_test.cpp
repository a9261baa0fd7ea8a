#include "savedata/save_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <chrono>
#include <random>
#include <thread>

#include "base/log.hpp"
#include "savedata/layout.hpp"
#include "savedata/settings.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::savedata {
namespace {

namespace fs = std::filesystem;
using testing::ScopedSaveFolder;
using testing::ScopedTitleVariant;

std::vector<uint8_t> to_vector(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(SaveFile, BlankImageHoldsDefaultsAndNothingElse) {
    for (TitleVariant variant : {0, 1, 2}) {
        ScopedTitleVariant title(variant);
        ScopedSaveFolder folder(kLanguageSimplifiedChinese);
        SaveImage blank = SaveImage::new_blank();
        const SaveLayout& l = blank.layout();
        ASSERT_EQ(blank.bytes().size(), l.file_size);
        EXPECT_EQ(blank.u16_at(0), 0);
        EXPECT_EQ(blank.u16_at(2), 1);
        std::vector<uint8_t> block = default_config_block();
        block[l.config_language_offset] = uint8_t(kLanguageSimplifiedChinese);
        block[l.config_language_offset + 1] = 0;
        EXPECT_EQ(to_vector(blank.config_block()), block);
        EXPECT_EQ(blank.language_setting(), kLanguageSimplifiedChinese);
        auto rest = blank.bytes().subspan(l.config_block_offset + l.config_block_size);
        EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; })) << int(variant);
    }
}

TEST(SaveFile, BlankWrittenThenReadIsIdentical) {
    for (TitleVariant variant : {0, 1, 2}) {
        ScopedTitleVariant title(variant);
        ScopedSaveFolder folder;
        SaveImage blank = SaveImage::new_blank();
        uint64_t writes = savedata_write_count();
        ASSERT_TRUE(blank.write_file().has_value());
        EXPECT_EQ(savedata_write_count(), writes + 1);
        EXPECT_FALSE(fs::exists(folder.folder() / "savedata000.tmp"));
        EXPECT_EQ(testing::read_file(folder.save_path()), to_vector(blank.bytes()));
        auto read = SaveImage::read_file(folder.save_path());
        ASSERT_TRUE(read.has_value()) << read.error().chain();
        EXPECT_EQ(to_vector(read->bytes()), to_vector(blank.bytes()));
    }
}

TEST(SaveFile, BytesNoFieldCoversSurviveReadAndWrite) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        ScopedSaveFolder folder;
        SaveImage image = testing::patterned_image(7 + variant);
        testing::write_file(folder.save_path(), to_vector(image.bytes()));
        SaveImage loaded = SaveImage::load();
        EXPECT_EQ(to_vector(loaded.bytes()), to_vector(image.bytes()));
        ASSERT_TRUE(loaded.write_file().has_value());
        EXPECT_EQ(testing::read_file(folder.save_path()), to_vector(image.bytes()));
    }
}

// The files of the folder other than the save file itself.
std::vector<fs::path> set_aside_files(const ScopedSaveFolder& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder.folder()))
        if (entry.path() != folder.save_path()) found.push_back(entry.path());
    return found;
}

TEST(SaveFile, UnreadableFileIsMovedAsideNeverLostAndReported) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        const uint64_t size = save_layout().file_size;
        // A file of the wrong size, and a folder in the file's place (the tests run as
        // root, so a permission cannot make a file unreadable).
        for (std::optional<uint64_t> actual : {std::optional(size - 1), std::optional(size + 1),
                                               std::optional(uint64_t(0)), std::optional<uint64_t>()}) {
            ScopedSaveFolder folder;
            std::vector<uint8_t> bytes(actual.value_or(0), 0x5A);
            if (actual) {
                testing::write_file(folder.save_path(), bytes);
                auto read = SaveImage::read_file(folder.save_path());
                ASSERT_FALSE(read.has_value());
                EXPECT_EQ(read.error().chain(),
                          fmt::format("{}: {} bytes, expected {}", folder.save_path().string(), *actual, size));
            } else {
                fs::create_directory(folder.save_path());
                testing::write_file(folder.save_path() / "inside", std::string("kept"));
            }

            log::ScopedCapture capture;
            SaveImage loaded = SaveImage::load();
            EXPECT_EQ(to_vector(loaded.bytes()), to_vector(SaveImage::new_blank().bytes()));
            const std::vector<fs::path> aside = set_aside_files(folder);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_TRUE(aside[0].filename().string().starts_with("savedata000.unreadable-")) << aside[0];
            EXPECT_FALSE(fs::exists(folder.save_path()));
            if (actual)
                EXPECT_EQ(testing::read_file(aside[0]), bytes);
            else
                EXPECT_EQ(testing::read_file(aside[0] / "inside"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
            auto records = capture.capture().records();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, log::Level::Warn);
            EXPECT_EQ(records[0].target, "ostrel::savedata");
            EXPECT_NE(records[0].message.find(folder.save_path().string() + " moved aside to " + aside[0].string()),
                      std::string::npos)
                << records[0].message;

            // The next write creates a new file and leaves the one set aside alone.
            ASSERT_TRUE(loaded.write_file().has_value());
            EXPECT_EQ(fs::file_size(folder.save_path()), size);
            EXPECT_EQ(set_aside_files(folder), aside);
        }
    }
}

TEST(SaveFile, MovingAsideNeverReplacesAnEarlierCopy) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    for (int round = 0; round < 3; ++round) {
        testing::write_file(folder.save_path(), std::vector<uint8_t>(static_cast<size_t>(round + 1), 0x11));
        (void)SaveImage::load();
    }
    std::vector<uint64_t> sizes;
    for (const fs::path& p : set_aside_files(folder)) sizes.push_back(fs::file_size(p));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(SaveFile, MissingFileIsBlankQuietlyButAnErrorForTheStrictReader) {
    ScopedTitleVariant title(1);
    ScopedSaveFolder folder;
    log::ScopedCapture capture;
    SaveImage loaded = SaveImage::load();
    EXPECT_EQ(to_vector(loaded.bytes()), to_vector(SaveImage::new_blank().bytes()));
    EXPECT_TRUE(capture.capture().records().empty());

    auto read = SaveImage::read_file(folder.save_path());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().chain(),
              fmt::format("reading {}: {}", folder.save_path().string(), std::system_category().message(ENOENT)));
    // A folder in the file's place cannot be read either.
    fs::create_directory(folder.save_path());
    read = SaveImage::read_file(folder.save_path());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().chain(),
              fmt::format("reading {}: {}", folder.save_path().string(), std::system_category().message(EISDIR)));
}

TEST(SaveFile, UninitialisedSystemAreaIsReplacedAndSlotsKept) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        ScopedSaveFolder folder(kLanguageJapanese);
        SaveImage image = testing::patterned_image(11);
        image.set_u16(kInitialisedMarkerOffset, 0);
        testing::write_file(folder.save_path(), to_vector(image.bytes()));
        auto read = SaveImage::read_file(folder.save_path());
        ASSERT_TRUE(read.has_value());
        const SaveLayout& l = read->layout();
        SaveImage blank = SaveImage::new_blank();
        EXPECT_EQ(to_vector(read->bytes().first(l.system_area_size())),
                  to_vector(blank.bytes().first(l.system_area_size())));
        EXPECT_EQ(to_vector(read->bytes().subspan(l.slot_base)), to_vector(image.bytes().subspan(l.slot_base)));
        EXPECT_EQ(read->u16_at(kInitialisedMarkerOffset), 1);
    }
}

TEST(SaveFile, UnsetLanguageTakesTheDefaultAndTheOverrideWins) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        ScopedSaveFolder folder(kLanguageTraditionalChinese);
        SaveImage image = testing::patterned_image(3);
        for (uint16_t unset : {uint16_t(0xFFFF), uint16_t(0x8000)}) {
            image.set_language_setting(unset);
            testing::write_file(folder.save_path(), to_vector(image.bytes()));
            EXPECT_EQ(SaveImage::read_file(folder.save_path())->language_setting(), kLanguageTraditionalChinese);
            EXPECT_EQ(SaveImage::load().language_setting(), kLanguageTraditionalChinese);
        }
        image.set_language_setting(kLanguageEnglish);
        testing::write_file(folder.save_path(), to_vector(image.bytes()));
        EXPECT_EQ(SaveImage::load().language_setting(), kLanguageEnglish);
        set_language_override(kLanguageJapanese);
        EXPECT_EQ(SaveImage::load().language_setting(), kLanguageJapanese);
        // Also over a missing file.
        fs::remove(folder.save_path());
        EXPECT_EQ(SaveImage::load().language_setting(), kLanguageJapanese);
    }
}

TEST(SaveFile, WithoutASaveFolderNothingIsWrittenRelativeToTheWorkingFolder) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    set_savedata_root(std::nullopt);
    fs::path cwd = fs::current_path();
    fs::current_path(folder.folder());
    auto path = save_file_path();
    auto written = SaveImage::new_blank().write_file();
    fs::current_path(cwd);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().chain(), "no save folder has been set");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().chain(), "no save folder has been set");
    EXPECT_EQ(savedata_root(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(folder.folder()));
}

// An image writes to the save file of the folder set when it was made, not to the one
// set at the write: a worker a session left behind never writes into the next
// session's folder. An image made under no folder writes nowhere.
TEST(SaveFile, AnImageWritesToTheFolderItWasMadeIn) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder first;
    const SaveImage made_first = SaveImage::load();
    set_savedata_root(std::nullopt);
    const SaveImage made_without = SaveImage::new_blank();
    {
        ScopedSaveFolder second;
        const SaveImage made_second = SaveImage::new_blank();
        ASSERT_TRUE(made_first.write_file().has_value());
        EXPECT_TRUE(fs::exists(first.save_path()));
        EXPECT_TRUE(fs::is_empty(second.folder())) << "written into the folder set at the write";
        const auto refused = made_without.write_file();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().chain(), "no save folder has been set");
        EXPECT_TRUE(fs::is_empty(second.folder()));
        ASSERT_TRUE(made_second.write_file().has_value());
        EXPECT_TRUE(fs::exists(second.save_path()));
    }
}

TEST(SaveFile, UncreatableFolderIsTheSystemErrorAlone) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    testing::write_file(folder.folder() / "plain", std::string("file"));
    set_savedata_root(folder.folder() / "plain" / "sub" / "savedata000");
    auto written = SaveImage::new_blank().write_file();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().layers().size(), 1u);
    EXPECT_EQ(written.error().chain(), std::system_category().message(ENOTDIR));
    EXPECT_EQ(testing::read_file(folder.folder() / "plain"), std::vector<uint8_t>({'f', 'i', 'l', 'e'}));
}

TEST(SaveFile, TemporaryPathReplacesTheExtension) {
    EXPECT_EQ(temporary_save_path("/a/savedata000"), fs::path("/a/savedata000.tmp"));
    EXPECT_EQ(temporary_save_path("/a/save.bin"), fs::path("/a/save.tmp"));
}

TEST(SaveFile, SaveFileInFolderIgnoresLetterCase) {
    testing::TempDir dir;
    EXPECT_EQ(save_file_in_folder(dir.path()), dir.path() / "savedata000");
    fs::create_directory(dir.path() / "SAVEDATA000");  // a folder is no save file
    EXPECT_EQ(save_file_in_folder(dir.path()), dir.path() / "savedata000");
    testing::write_file(dir.path() / "SaveData000", std::string("x"));
    EXPECT_EQ(save_file_in_folder(dir.path()), dir.path() / "SaveData000");
    testing::write_file(dir.path() / "savedata000", std::string("x"));
    EXPECT_EQ(save_file_in_folder(dir.path()), dir.path() / "savedata000");
}

TEST(SaveFile, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    // A non-empty folder in the save file's place cannot be replaced by a file.
    fs::create_directory(folder.save_path());
    testing::write_file(folder.save_path() / "keep", std::string("old"));
    uint64_t writes = savedata_write_count();
    auto written = SaveImage::new_blank().write_file();
    ASSERT_FALSE(written.has_value());
    fs::path tmp = folder.folder() / "savedata000.tmp";
    EXPECT_EQ(written.error().message(), fmt::format("renaming {} to {}", tmp.string(), folder.save_path().string()));
    EXPECT_EQ(written.error().layers().size(), 2u);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(testing::read_file(folder.save_path() / "keep"), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(savedata_write_count(), writes);
}

TEST(SaveFile, FailedTemporaryWriteKeepsTheOldFile) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    SaveImage old_image = testing::patterned_image(5);
    ASSERT_TRUE(old_image.write_file().has_value());
    // The temporary file cannot be opened while a folder holds its name.
    fs::path tmp = folder.folder() / "savedata000.tmp";
    fs::create_directory(tmp);
    auto written = SaveImage::new_blank().write_file();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().chain(),
              fmt::format("writing {}: {}", tmp.string(), std::system_category().message(EISDIR)));
    EXPECT_EQ(testing::read_file(folder.save_path()), to_vector(old_image.bytes()));
}

TEST(SaveFile, WriteCutShortLeavesNoTemporaryAndTheOldFile) {
    ScopedTitleVariant title(0);
    ScopedSaveFolder folder;
    SaveImage old_image = testing::patterned_image(9);
    ASSERT_TRUE(old_image.write_file().has_value());
    // In a child, a file size limit makes the write fail halfway through the image.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            1'000'000, 1'000'000
        };
        setrlimit(RLIMIT_FSIZE, &limit);
        auto written = SaveImage::new_blank().write_file();
        bool ok =
            !written.has_value() &&
            written.error().chain() == fmt::format("writing {}: {}", temporary_save_path(folder.save_path()).string(),
                                                   std::system_category().message(EFBIG));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(folder.folder() / "savedata000.tmp"));
    EXPECT_EQ(testing::read_file(folder.save_path()), to_vector(old_image.bytes()));
}

TEST(SaveFile, WriteAllRepeatsInterruptedAndShortWrites) {
    std::vector<uint8_t> data(10, 1);
    std::vector<uint8_t> sink;
    int calls = 0;
    auto result = detail::write_all(data, [&](const uint8_t* p, size_t n) -> ssize_t {
        if (++calls == 2) {
            errno = EINTR;
            return -1;
        }
        size_t take = std::min<size_t>(n, 3);
        sink.insert(sink.end(), p, p + take);
        return ssize_t(take);
    });
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(sink, data);

    result = detail::write_all(data, [](const uint8_t*, size_t) -> ssize_t { return 0; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), "failed to write whole buffer");

    result = detail::write_all(data, [](const uint8_t*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), std::system_category().message(ENOSPC));
}

// A child rewrites the file in a loop with two alternating images and is killed at a
// random moment; the file must always be exactly one whole image.
TEST(SaveFile, KilledWriterLeavesTheOldOrTheNewImage) {
    ScopedTitleVariant title(2);
    ScopedSaveFolder folder;
    SaveImage first = testing::patterned_image(21);
    SaveImage second = testing::patterned_image(22);
    ASSERT_TRUE(first.write_file().has_value());
    std::vector<uint8_t> first_bytes = to_vector(first.bytes());
    std::vector<uint8_t> second_bytes = to_vector(second.bytes());
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 6; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (uint64_t i = 0;; ++i) {
                if (!(i % 2 ? first : second).write_file()) _exit(1);
                if (i == 0 && write(ready[1], "x", 1) != 1) _exit(1);
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);  // one write finished
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15'000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
        std::vector<uint8_t> on_disk = testing::read_file(folder.save_path());
        EXPECT_TRUE(on_disk == first_bytes || on_disk == second_bytes) << "round " << round;
    }
    // A temporary file left by the kill is simply replaced by the next write.
    ASSERT_TRUE(first.write_file().has_value());
    EXPECT_FALSE(fs::exists(folder.folder() / "savedata000.tmp"));
}

}  // namespace
}  // namespace ostrel::savedata
