// The built plug-in library as a host sees it: loaded with dlopen, reached only
// through its exported functions and the descriptor.

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvostrel/qvostrel.h"
#include "qvostrel/version.hpp"
#include "testing/fixtures.hpp"

namespace {

using ostrel::kVersionText;

// Checks a built shared object the way a host meets it: dlopen once, look up the exports by name,
// then work through them and the descriptor's function pointers. library() holds the handle and
// pointers for the whole process, and the PluginLibrary fixture lets a test body run after every
// lookup has succeeded. One test parses the ELF file itself instead of loading it. The others
// compare return codes, output buffers and the process last error, a text that calls share, so the
// order of calls inside a test matters.
struct Library {
    void* handle = nullptr;
    const PluginDescriptor* (*engine_plugin)() = nullptr;
    int32_t (*abi_version)() = nullptr;
    const char* (*version)() = nullptr;
    // decltype does not evaluate its operand, so naming the function here takes the signature from
    // the header without needing the symbol at link time. A changed signature in the header then
    // breaks the calls below at compile time.
    decltype(&qvostrel_inspect_game) inspect_game = nullptr;
    decltype(&qvostrel_inspect_savedata) inspect_savedata = nullptr;
    decltype(&qv_android_copy_text_layout_v1) copy_text_layout = nullptr;
};

// Loaded once and never unloaded, as a host does.
const Library& library() {
    // A function-local static is initialised once, at the first call, even with several threads.
    // The lambda fills the record before it becomes const.
    static const Library lib = [] {
        Library l;
        // RTLD_NOW resolves every undefined function at load time, so a missing dependency fails
        // here and not at the first call. RTLD_LOCAL keeps the library's symbols out of the global
        // scope, so the handle is the way to reach them.
        l.handle = dlopen(OSTREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // The remaining pointers stay null. Returning before any dlsym also keeps the dlopen error
        // for the dlerror() call in SetUp, because a failing dlsym would replace it.
        if (l.handle == nullptr) return l;
        l.engine_plugin = reinterpret_cast<decltype(l.engine_plugin)>(dlsym(l.handle, "qv_android_engine_plugin_v1"));
        l.abi_version = reinterpret_cast<decltype(l.abi_version)>(dlsym(l.handle, "qvostrel_abi_version"));
        l.version = reinterpret_cast<decltype(l.version)>(dlsym(l.handle, "qvostrel_version"));
        l.inspect_game = reinterpret_cast<decltype(l.inspect_game)>(dlsym(l.handle, "qvostrel_inspect_game"));
        l.inspect_savedata =
            reinterpret_cast<decltype(l.inspect_savedata)>(dlsym(l.handle, "qvostrel_inspect_savedata"));
        l.copy_text_layout =
            reinterpret_cast<decltype(l.copy_text_layout)>(dlsym(l.handle, "qv_android_copy_text_layout_v1"));
        return l;
    }();
    return lib;
}

class PluginLibrary : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests use the
    // pointers and the descriptor without checking them again.
    void SetUp() override {
        const Library& lib = library();
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        ASSERT_NE(lib.engine_plugin, nullptr);
        ASSERT_NE(lib.abi_version, nullptr);
        ASSERT_NE(lib.version, nullptr);
        ASSERT_NE(lib.inspect_game, nullptr);
        ASSERT_NE(lib.inspect_savedata, nullptr);
        ASSERT_NE(lib.copy_text_layout, nullptr);
        descriptor = lib.engine_plugin();
        ASSERT_NE(descriptor, nullptr);
    }
    // A null handle selects the process last error and not that of one session; these tests create
    // no session.
    const char* last_error() const { return descriptor->last_error(nullptr); }

    const PluginDescriptor* descriptor = nullptr;
};

// The 8-byte word of the descriptor at `offset`, read as raw bytes so the check does
// not depend on the header's field names.
uint64_t descriptor_word(const PluginDescriptor* d, size_t offset) {
    uint64_t word = 0;
    // Copying the bytes avoids reading the pointer through an unrelated type. The caller must keep
    // offset + 8 within the record, as the slot loop below does.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(d) + offset, sizeof word);
    return word;
}

TEST_F(PluginLibrary, DescriptorIsOneFilledRecord) {
    // A second call must hand out the same address, so the descriptor is one shared record and not
    // a copy made for each call.
    EXPECT_EQ(library().engine_plugin(), descriptor);
    EXPECT_EQ(descriptor->descriptor_version, 2u);
    EXPECT_EQ(descriptor->reserved, 0u);
    ASSERT_NE(descriptor->engine_id, nullptr);
    EXPECT_STREQ(descriptor->engine_id, "ostrel");
    EXPECT_STREQ(library().version(), kVersionText);
    // The same static text, not merely an equal one.
    EXPECT_EQ(descriptor->version_text, library().version());
    EXPECT_EQ(descriptor->abi_word_1, 1u);
    EXPECT_EQ(descriptor->abi_word_2, 1u);
    EXPECT_EQ(library().abi_version(), 1);
}

TEST_F(PluginLibrary, SlotsAreSetOnlyForProvidedEntryPoints) {
    // Slots that stay null in every build.
    const std::set<size_t> always_null = {0x70, 0x78, 0x80, 0xB8, 0xC0, 0xC8, 0xD0, 0x108, 0x110};
    // Every other slot is an entry point of this library: 22 set, 9 null.
    size_t set_count = 0;
    // The slots run from 0x20 to the end of the record in steps of 8. With 22 set and 9 null there
    // are 31 of them, so the record ends at 0x20 + 31 * 8 = 0x118, just after the last null slot
    // at 0x110.
    for (size_t offset = 0x20; offset < sizeof(PluginDescriptor); offset += 8) {
        const bool set = descriptor_word(descriptor, offset) != 0;
        EXPECT_EQ(set, !always_null.contains(offset)) << "slot 0x" << std::hex << offset;
        // A bool adds 0 or 1. The total also catches a record that has grown by a filled slot,
        // which the comparison for each slot would accept.
        set_count += set;
    }
    EXPECT_EQ(set_count, 22u);
}

// The defined symbols of the dynamic symbol table of an ELF64 shared object.
std::vector<std::string> exported_symbols(const std::vector<uint8_t>& file) {
    std::vector<std::string> names;
    Elf64_Ehdr eh;
    // Input that is too short or not ELF64 gives an empty list, which then differs from the
    // expected names.
    if (file.size() < sizeof eh) return names;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
    // The offset is compared with the file size first, so the subtraction on the next line cannot
    // wrap. Dividing the rest by the entry size avoids a product that could overflow.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > file.size() ||
        (file.size() - eh.e_shoff) / sizeof(Elf64_Shdr) < eh.e_shnum)
        return names;
    // Copies one section header out of the raw bytes. The index must be below e_shnum, the count
    // that was just checked against the file size.
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    // Written without off + size, which could wrap around for large values; the first comparison
    // makes the subtraction in the second one valid.
    auto in_file = [&](uint64_t off, uint64_t size) { return off <= file.size() && size <= file.size() - off; };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sym = section(i);
        // For a symbol table, sh_link is the index of its string table, so it is range-checked
        // before section() reads that header.
        if (sym.sh_type != SHT_DYNSYM || sym.sh_entsize != sizeof(Elf64_Sym) || sym.sh_link >= eh.e_shnum) continue;
        const Elf64_Shdr str = section(sym.sh_link);
        if (!in_file(sym.sh_offset, sym.sh_size) || !in_file(str.sh_offset, str.sh_size)) continue;
        const char* strings = reinterpret_cast<const char*>(file.data() + str.sh_offset);
        // Entry 0 of an ELF symbol table is a reserved empty symbol, so the walk starts at 1. The
        // division drops an incomplete entry at the end.
        for (size_t k = 1; k < sym.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym s;
            std::memcpy(&s, file.data() + sym.sh_offset + k * sizeof s, sizeof s);
            // Undefined entries are imports and local ones cannot be linked against, so neither
            // counts as an export. A name offset outside the string table is skipped before it is
            // used.
            if (s.st_shndx == SHN_UNDEF || ELF64_ST_BIND(s.st_info) == STB_LOCAL || s.st_name >= str.sh_size)
                continue;
            // strnlen stops at the end of the string table, so a last name without a terminator
            // does not read past it.
            names.emplace_back(strings + s.st_name, strnlen(strings + s.st_name, str.sh_size - s.st_name));
        }
    }
    // The table has no alphabetical order, so sorting makes the comparison exact; the expected
    // list has to be written in sorted order too.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PluginExports, ExactlyTheSixPublicFunctions) {
    const std::vector<std::string> names = exported_symbols(ostrel::testing::read_file(OSTREL_PLUGIN_PATH));
    const std::vector<std::string> expected = {"qv_android_copy_text_layout_v1", "qv_android_engine_plugin_v1",
                                               "qvostrel_abi_version",           "qvostrel_inspect_game",
                                               "qvostrel_inspect_savedata",      "qvostrel_version"};
    // Whole lists are compared, so an additional export fails the test just as a missing one does.
    EXPECT_EQ(names, expected);
}

TEST_F(PluginLibrary, InspectionFailuresLeaveTheirReasonInTheLastError) {
    const Library& lib = library();
    const PluginDescriptor* d = descriptor;
    static const uint8_t save[3] = {1, 2, 3};
    // The rows that pass a buffer share this one, so the single check after the loop shows that
    // none of those failed inspections wrote into it.
    char out[64] = "untouched";
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t expected;
        const char* error;
    };
    // Neighbouring rows leave different texts, so each row also shows that an
    // inspection replaces the previous process last error.
    const Case cases[] = {
        {"export game, no folder", [&] { return lib.inspect_game("/nonexistent", out, sizeof out); }, 0, ""},
        {"slot savedata, null bytes", [&] { return d->inspect_savedata(nullptr, 4, nullptr, out, sizeof out); }, 0,
         "empty save file"},
        {"slot game, null everything", [&] { return d->inspect_game(nullptr, nullptr, nullptr, 0); }, 0, ""},
        {"export savedata, zero count", [&] { return lib.inspect_savedata(save, 0, nullptr, out, sizeof out); }, 0,
         "empty save file"},
        {"export savedata", [&] { return lib.inspect_savedata(save, sizeof save, "/game", out, sizeof out); }, 0,
         "Invalid Ostrel save file size (3 bytes; expected 4091904 for Corvale or 4175872 for Orvain of the Still Hours)."},
        {"slot savedata, options with a game root",
         [&] { return d->inspect_savedata(nullptr, 0, R"({"game_root":"/g"})", out, sizeof out); }, 0,
         "empty save file"},
        {"slot savedata, options not JSON",
         [&] { return d->inspect_savedata(save, sizeof save, "not json", nullptr, 0); }, 0,
         "Invalid Ostrel save file size (3 bytes; expected 4091904 for Corvale or 4175872 for Orvain of the Still Hours)."},
    };
    for (const Case& c : cases) {
        // The call has to come before last_error(), which reads what this row left behind. An
        // empty expected text after a row with a message shows that the old text was cleared.
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_STREQ(last_error(), c.error) << c.name;
    }
    EXPECT_STREQ(out, "untouched");
}

// A save image of the first title with slot 3 in use (multi-language tag, a date, scene 2
// and a preview with characters that JSON escapes).
std::vector<uint8_t> first_title_save() {
    // This is the size the inspection's error text gives for Corvale; three bytes were refused
    // above for not matching it.
    std::vector<uint8_t> bytes(4'091'904, 0);
    bytes[2] = 1;
    // Record 3 begins at 6,144 + 87,552 = 93,696.
    const size_t record = 6'144 + 3 * 29'184;
    // 1010 is 0x03F2 and is stored low byte first: F2, then 03.
    bytes[record] = 1010 & 0xFF;
    bytes[record + 1] = 1010 >> 8;
    bytes[record + 2] = 1;
    bytes[record + 32] = 2;
    // The year is stored low byte first, followed by month, day, hour, minute and second: 7 March
    // 2021, 18:05:09. Counted as UTC that is the timestamp 1615140309 expected below.
    const uint8_t stamp[7] = {2021 & 0xFF, 2021 >> 8, 3, 7, 18, 5, 9};
    std::memcpy(&bytes[record + 28'984], stamp, sizeof stamp);
    const char preview[] = "say \"hi\"\\";
    // The copy leaves out the terminator, since the image is already zero behind the text. Each
    // quote and the backslash gain a backslash in the JSON.
    std::memcpy(&bytes[record + 8 + 13'956], preview, sizeof preview - 1);
    return bytes;
}

TEST_F(PluginLibrary, SaveInspectionDocumentAndBufferRules) {
    const Library& lib = library();
    const std::vector<uint8_t> save = first_title_save();
    const std::string expected =
        R"({"family":"corvale","system_initialized":true,"manual_count":1,"auto_count":0,"quick_count":0,)"
        R"("slots":[{"slot":3,"number":4,"kind":"manual","timestamp":1615140309,"year":2021,"month":3,"day":7,)"
        R"("hour":18,"minute":5,"second":9,"saved_at":"2021/03/07 18:05","scene_index":2,"scene_name":"SCENE 2",)"
        R"("preview":"say \"hi\"\\"}]})";
    // Eight spare bytes of 'x' show whether a call writes past the room it needs.
    std::vector<char> out(expected.size() + 8, 'x');
    const auto untouched = out;
    // Null buffer or capacity 0: discarded, success. Length alone: -2, nothing written.
    EXPECT_EQ(lib.inspect_savedata(save.data(), save.size(), nullptr, nullptr, 100), 1);
    EXPECT_EQ(lib.inspect_savedata(save.data(), save.size(), nullptr, out.data(), 0), 1);
    // A capacity equal to the text length has no room for the terminating NUL.
    EXPECT_EQ(lib.inspect_savedata(save.data(), save.size(), nullptr, out.data(), expected.size()), -2);
    EXPECT_EQ(out, untouched);
    EXPECT_STREQ(last_error(), "");
    // Length + 1, through the export and through the descriptor (a blank or non-UTF-8
    // game folder is no game folder, and options without "game_root" give none).
    const auto check = [&](int32_t status, const char* how) {
        EXPECT_EQ(status, 1) << how << ": " << last_error();
        // Reading up to the first NUL also proves that the terminator was written; otherwise the
        // 'x' bytes would follow the text.
        EXPECT_EQ(std::string(out.data()), expected) << how;
        // The NUL stands at index expected.size(), so this is the first byte beyond the given
        // capacity.
        EXPECT_EQ(out[expected.size() + 1], 'x') << how;
        // Puts the 'x' bytes back, so that the next call cannot pass on text left by this one.
        out = untouched;
    };
    check(lib.inspect_savedata(save.data(), save.size(), "  \t", out.data(), expected.size() + 1), "blank");
    check(lib.inspect_savedata(save.data(), save.size(), "\xff\xfe", out.data(), expected.size() + 1), "not UTF-8");
    check(descriptor->inspect_savedata(save.data(), save.size(), "{}", out.data(), expected.size() + 1), "slot");
}

TEST_F(PluginLibrary, TextLayoutCopyWithNullHandleFailsWithoutSideEffects) {
    // A failing inspection first leaves a known text, so a change made by the layout call would
    // show.
    EXPECT_EQ(library().inspect_savedata(nullptr, 0, nullptr, nullptr, 0), 0);
    // Copied into a string, so the last comparison does not set one buffer against itself.
    const std::string before = last_error();
    // An arbitrary marker value that must survive the failed call.
    uint64_t digest = 77;
    char out[8] = "keep";
    EXPECT_EQ(library().copy_text_layout(nullptr, &digest, out, sizeof out), -1);
    EXPECT_EQ(digest, 77u);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(std::string(last_error()), before);
}

}  // namespace
