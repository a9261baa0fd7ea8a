// Folder listings that fail part-way: readdir is wrapped in this test program so that
// a test can make one read of a listing fail just before a chosen entry.
#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "assets/data_paths.hpp"
#include "testing/fixtures.hpp"

namespace {

// The entry before which the next listing fails once (nullptr: none).
std::atomic<const char*> fail_before_entry{nullptr};

template <typename Entry>
Entry* read_with_fault(Entry* (*real)(DIR*), DIR* dir) {
    // The entry held back by the failure, returned by the next read of its listing.
    static DIR* held_dir = nullptr;
    static Entry* held = nullptr;
    if (held != nullptr && held_dir == dir) {
        held_dir = nullptr;
        return std::exchange(held, nullptr);
    }
    held = nullptr;
    Entry* entry = real(dir);
    const char* armed = fail_before_entry.load();
    if (entry != nullptr && armed != nullptr && std::strcmp(entry->d_name, armed) == 0) {
        fail_before_entry = nullptr;
        held_dir = dir;
        held = entry;
        errno = EIO;
        return nullptr;
    }
    return entry;
}

}  // namespace

extern "C" struct dirent* readdir(DIR* dir) {
    static auto real = reinterpret_cast<struct dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
    return read_with_fault(real, dir);
}

extern "C" struct dirent64* readdir64(DIR* dir) {
    static auto real = reinterpret_cast<struct dirent64* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir64"));
    return read_with_fault(real, dir);
}

namespace ostrel::assets {
namespace {

namespace fs = std::filesystem;

TEST(FolderListing, AnEntryThatCannotBeReadIsSkippedAndTheListingGoesOn) {
    testing::TempDir dir;
    for (int i = 0; i < 20; ++i) testing::write_file(dir.path() / "Fonts" / fmt::format("font{:02}.ttf", i), std::string("x"));

    fail_before_entry = "font07.ttf";
    EXPECT_EQ(folder_entries(dir.path() / "Fonts").size(), 20u);
    EXPECT_EQ(fail_before_entry.load(), nullptr);  // the failure did happen

    // The letter-case resolver lists the folder to match the name.
    fail_before_entry = "font13.ttf";
    const auto found = resolve_path_ignore_case(dir.path(), "fonts/FONT13.TTF");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, dir.path() / "Fonts" / "font13.ttf");
    EXPECT_EQ(fail_before_entry.load(), nullptr);

    EXPECT_TRUE(folder_entries(dir.path() / "none").empty());
}

}  // namespace
}  // namespace ostrel::assets
