#include "inspect/save_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "savedata/layout.hpp"
#include "savedata/slots.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"
#include "testing/scene_table_writer.hpp"
#include "testing/script_text_writer.hpp"

namespace ostrel::inspect {
namespace save_file_test {
namespace {

using savedata::SaveLayout;

constexpr size_t kPreviewOffset[2] = {13'956, 14'016};

void store_u16le(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
}

// A save image of one title with chosen slots in use.
struct Image {
    const SaveLayout& layout;
    std::vector<uint8_t> bytes;

    explicit Image(bool second_title) : layout(savedata::save_layout_for(second_title)), bytes(layout.file_size, 0) {}

    std::span<uint8_t> record(uint32_t slot) {
        return std::span(bytes).subspan(layout.slot_offset(slot), layout.slot_record_size);
    }

    void use(uint32_t slot, uint16_t tag, savedata::SaveTimestamp stamp = {2021, 3, 7, 18, 5, 9}, uint16_t scene = 0,
             std::string_view preview = "") {
        auto r = record(slot);
        store_u16le(r.data(), tag);
        store_u16le(r.data() + 2, 1);
        stamp.write(r.subspan(layout.timestamp_offset));
        store_u16le(r.data() + 32, scene);
        set_preview(slot, preview);
    }
    void set_preview(uint32_t slot, std::string_view text) {
        auto r = record(slot).subspan(layout.main_blob_offset + kPreviewOffset[layout.second_title ? 1 : 0], 600);
        std::fill(r.begin(), r.end(), 0);
        std::memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
    }
    void set_language(uint16_t language) { store_u16le(bytes.data() + layout.language_field_offset(), language); }
};

constexpr uint16_t kTagMulti = 1010;
constexpr uint16_t kTagJapanese = 1030;
constexpr uint16_t kTagSecond = 1000;

std::string error_of(const Result<SaveInspection>& r) { return r ? std::string("no error") : r.error().chain(); }

// A game folder holding only what the save inspection reads.
void write_game(const std::filesystem::path& dir, unsigned variant, const std::vector<std::string>& scene_names,
                const std::vector<std::vector<std::string>>& lines) {
    std::filesystem::create_directories(dir);
    testing::write_file(dir / (variant == 2   ? "jallpac.nam"
                               : variant == 1 ? "w_allpac.nam"
                                              : "allpac.nam"),
                        std::string("x"));
    std::vector<std::string> scripts(std::max<size_t>(scene_names.size(), 1), "");
    testing::write_file(dir / "allscr.mrg", testing::write_allscr(scene_names, scripts));
    testing::write_file(dir / "script_text.mrg", testing::write_script_text(lines));
}

TEST(SaveFileInspection, SizeAndTitleChecks) {
    testing::TempDir dir;
    write_game(dir.path() / "orvain", 2, {"S000"}, {{"a"}});
    Image first(false);
    first.use(3, kTagMulti);
    std::vector<uint8_t> longer = first.bytes;
    longer.push_back(0);
    EXPECT_EQ(error_of(inspect_save_file(longer, std::nullopt)),
              "Invalid Ostrel save file size (4091905 bytes; expected 4091904 "
              "for Corvale or 4175872 for Orvain of "
              "the Still Hours).");
    EXPECT_EQ(error_of(inspect_save_file(first.bytes, dir.path() / "orvain")),
              "This save file belongs to Corvale, which is incompatible with the "
              "installed ORVAIN OF THE STILL HOURS "
              "game.");
    Image second(true);
    write_game(dir.path() / "overseas", 1, {"S000"}, {{"a"}});
    EXPECT_EQ(error_of(inspect_save_file(second.bytes, dir.path() / "overseas")),
              "This save file belongs to Orvain of the Still Hours, which is "
              "incompatible with the installed CORVALE "
              "-An ember of silent ash- game.");
    // Without a game folder, or with a folder that holds no data, the file is
    // inspected.
    for (const auto& folder : {std::optional<std::filesystem::path>{}, std::optional(dir.path() / "nothing")}) {
        auto r = inspect_save_file(first.bytes, folder);
        ASSERT_TRUE(r) << error_of(r);
        EXPECT_EQ(r->family, "corvale");
        ASSERT_EQ(r->slots.size(), 1u);
        EXPECT_EQ(r->slots[0].scene_name, "SCENE 0");
    }
}

TEST(SaveFileInspection, SlotKindsNumbersAndTags) {
    Image first(false);
    first.use(5, kTagJapanese);
    first.use(6, kTagMulti);
    first.use(100, kTagMulti);
    first.use(138, kTagMulti);
    first.use(139, kTagMulti);
    first.record(7)[0] = 0x55;  // tag without in-use word: skipped
    auto r = inspect_save_file(first.bytes, std::nullopt);
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_FALSE(r->system_initialized);
    struct Want {
        uint32_t slot, number;
        const char* kind;
    };
    const Want want[] = {{5, 6, "manual"}, {6, 7, "manual"}, {100, 1, "auto"}, {138, 39, "auto"}, {139, 1, "quick"}};
    ASSERT_EQ(r->slots.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(r->slots[i].slot, want[i].slot);
        EXPECT_EQ(r->slots[i].number, want[i].number) << want[i].slot;
        EXPECT_EQ(r->slots[i].kind, want[i].kind) << want[i].slot;
    }
    EXPECT_EQ(r->manual_count, 2u);
    EXPECT_EQ(r->auto_count, 2u);
    EXPECT_EQ(r->quick_count, 1u);

    Image second(true);
    store_u16le(second.bytes.data() + savedata::kInitialisedMarkerOffset, 1);
    second.use(122, kTagSecond);
    second.use(121, 4242);  // in use outside the kinds: neither listed nor checked
    second.use(130, 7);
    r = inspect_save_file(second.bytes, std::nullopt);
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_TRUE(r->system_initialized);
    EXPECT_EQ(r->family, "orvain");
    ASSERT_EQ(r->slots.size(), 1u);
    EXPECT_EQ(r->slots[0].kind, "auto");
    EXPECT_EQ(r->slots[0].number, 1u);
    second.use(4, kTagMulti);
    EXPECT_EQ(error_of(inspect_save_file(second.bytes, std::nullopt)),
              "Save slot 4 has unrecognized record magic 1010.");
}

TEST(SaveFileInspection, Dates) {
    struct Case {
        savedata::SaveTimestamp stamp;
        const char* error;
        uint64_t timestamp;
        const char* saved_at;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, nullptr, 0, ""},
        {{2021, 3, 7, 18, 5, 9}, nullptr, 1615140309, "2021/03/07 18:05"},
        {{2021, 4, 31, 10, 0, 0}, nullptr, 1619863200, "2021/05/01 10:00"},
        {{1989, 12, 31, 0, 0, 0}, "Save slot 2 has invalid date 1989-12-31.", 0, ""},
        {{2201, 1, 1, 0, 0, 0}, "Save slot 2 has invalid date 2201-01-01.", 0, ""},
        {{2000, 13, 1, 0, 0, 0}, "Save slot 2 has invalid date 2000-13-01.", 0, ""},
        {{2000, 1, 0, 0, 0, 0}, "Save slot 2 has invalid date 2000-01-00.", 0, ""},
        {{2000, 0, 32, 0, 0, 0}, "Save slot 2 has invalid date 2000-00-32.", 0, ""},
    };
    for (const Case& c : cases) {
        Image image(false);
        image.use(2, kTagMulti, c.stamp);
        auto r = inspect_save_file(image.bytes, std::nullopt);
        if (c.error != nullptr) {
            EXPECT_EQ(error_of(r), c.error);
            continue;
        }
        ASSERT_TRUE(r) << error_of(r);
        const SaveSlotSummary& s = r->slots.at(0);
        EXPECT_EQ(s.timestamp, c.timestamp) << c.saved_at;
        EXPECT_EQ(s.saved_at, c.saved_at);
        EXPECT_EQ(s.stored, c.stamp);
    }
}

TEST(SaveFileInspection, SceneNamesAndPreviewReferences) {
    testing::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back(fmt::format("S{:03}", i));
    std::vector<std::string> lines;
    for (int i = 0; i < 13; ++i) lines.push_back(fmt::format("line {}", i));
    std::vector<std::string> twelve(lines.begin(), lines.begin() + 12);
    // Language block 1 (the save's language) has 13 lines, block 0 twelve.
    write_game(dir.path() / "game", 0, names, {twelve, lines});
    write_game(dir.path() / "broken", 0, names, {twelve});
    testing::write_file(dir.path() / "broken" / "allscr.mrg", std::string("not an archive"));

    struct Case {
        const char* game;
        uint16_t language;
        std::string preview;
        uint16_t scene;
        std::string want_preview;
        std::string want_scene;
    };
    const std::string max64 = "$18446744073709551615";
    const Case cases[] = {
        {"game", 1, "$12", 299, "line 12", "S299"},
        {"game", 0, "$12", 65535, "$12", "SCENE 65535"},        // block 0 has twelve lines
        {"game", 0x8001, "$11$0", 1, "line 11line 0", "S001"},  // top bit: language 0
        {"game", 7, "$11", 1, "line 11", "S001"},               // undecodable block: block 0
        {"game", 1, "$x $ a$$3", 0, "$x $ a$line 3", "S000"},
        {"game", 1, max64 + " $99999999999999999999", 0, max64 + " $99999999999999999999", "S000"},
        {"broken", 1, "$3", 2, "line 3", "SCENE 2"},  // unreadable scenes; no text block 1: block 0
        {"none", 1, "$3", 2, "$3", "SCENE 2"},
        {"game", 1, "  first  \r\n\n   second\t\n ", 0, "first second", "S000"},
        {"game", 1, " \n \r\n\t", 0, "", "S000"},
    };
    for (const Case& c : cases) {
        Image image(false);
        image.set_language(c.language);
        image.use(0, kTagJapanese, {2021, 1, 1, 0, 0, 0}, c.scene, c.preview);
        auto r = inspect_save_file(image.bytes, dir.path() / c.game);
        ASSERT_TRUE(r) << error_of(r);
        EXPECT_EQ(r->slots.at(0).preview, c.want_preview) << c.preview;
        EXPECT_EQ(r->slots.at(0).scene_name, c.want_scene) << c.preview;
        EXPECT_EQ(r->slots.at(0).scene_index, c.scene);
    }
}

TEST(SaveFileInspection, SecondTitleReadsTheConfigBlockLanguage) {
    testing::TempDir dir;
    write_game(dir.path(), 2, {"S000"}, {{"zero"}, {"one"}});
    Image image(true);
    store_u16le(image.bytes.data() + 26, 0);
    image.set_language(1);  // file offset 40
    ASSERT_EQ(image.layout.language_field_offset(), 40u);
    image.use(0, kTagSecond, {2021, 1, 1, 0, 0, 0}, 0, "$0");
    auto r = inspect_save_file(image.bytes, dir.path());
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ(r->slots.at(0).preview, "one");
}

TEST(SaveFileInspection, PreviewRegionWithoutNul) {
    Image image(false);
    std::string text(511, 'a');
    text += "\xE3\x81";  // a three-byte character cut after 512 bytes
    image.use(0, kTagMulti, {2021, 1, 1, 0, 0, 0}, 0, text);
    auto r = inspect_save_file(image.bytes, std::nullopt);
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ(r->slots.at(0).preview, std::string(511, 'a') + "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace save_file_test
}  // namespace ostrel::inspect
