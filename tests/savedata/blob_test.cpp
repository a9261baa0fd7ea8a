// The console form of a saved position: the main blob's blank form and code tables,
// the display block's blank form, and the slot record's nested position.

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "savedata/display_block.hpp"
#include "savedata/layout.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::savedata {
namespace {

using testing::ScopedTitleVariant;

constexpr TitleVariant kVariants[] = {0, 1, 2};

TEST(FlagCodeTables, SizesAndTheSlotMark) {
    const FlagCodeTables& first = flag_code_tables_for(false);
    EXPECT_EQ(first.values.size(), 38u);
    EXPECT_EQ(first.bits.size(), 42u);
    EXPECT_EQ(first.bytes.size(), 274u);
    EXPECT_EQ(first.bits[39], kSavedFromSlotCode);
    EXPECT_EQ(first.values.back(), 1122);
    EXPECT_EQ(first.bytes.back(), 1121);
    const FlagCodeTables& second = flag_code_tables_for(true);
    EXPECT_EQ(second.values.size(), 35u);
    EXPECT_EQ(second.bits.size(), 17u);
    EXPECT_EQ(second.bytes.size(), 291u);
    EXPECT_EQ(std::ranges::count(second.bytes, 10), 2);
    EXPECT_EQ(std::ranges::count(second.bits, kSavedFromSlotCode), 0);
    // The tables fit their places in the blob.
    for (bool t : {false, true}) {
        const MainBlobLayout& l = main_blob_layout_for(t);
        const FlagCodeTables& c = flag_code_tables_for(t);
        EXPECT_LE(l.value_variables + 2 * c.values.size(), l.bit_variables);
        EXPECT_LE(c.bits.size(), 8 * kBitVariableBytes);
        EXPECT_LE(l.byte_variables + c.bytes.size(), l.voice_id);
    }
}

TEST(MainBlob, BlankFormOfEachTitle) {
    for (TitleVariant v : kVariants) {
        ScopedTitleVariant title(v);
        const MainBlob b = MainBlob::blank();
        const MainBlobLayout& l = b.layout();
        SCOPED_TRACE(int(v));
        EXPECT_EQ(b.bytes().size(), v == 2 ? 14'528u : 15'016u);
        EXPECT_EQ(b.i16(l.music_number), -1);
        EXPECT_EQ(b.i16(l.music_volume), v == 2 ? 255 : 0);
        EXPECT_EQ(b.i32(l.voice_id), -1);
        EXPECT_EQ(b.i64(l.command_offset), 0);
        for (uint32_t c = 0; c < kSeChannelCount; ++c) {
            EXPECT_EQ(b.i16(l.se_codes + 2 * c), -1);
            EXPECT_EQ(b.u8(l.se_volumes + c), 100);
            EXPECT_EQ(b.u8(l.se_flags + c), 0);
        }
        const std::vector<uint8_t> record{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        for (uint32_t n = 0; n < kSoundRecordCount; ++n)
            EXPECT_TRUE(std::ranges::equal(b.span(b.sound_record(n, 0), kSoundRecordSize), record)) << n;
        const DisplayStateBlock display = DisplayStateBlock::blank();
        EXPECT_TRUE(std::ranges::equal(b.span(l.display_first, uint32_t(display.bytes().size())), display.bytes()));
        EXPECT_TRUE(std::ranges::equal(b.span(l.display_second, uint32_t(display.bytes().size())), display.bytes()));
        EXPECT_EQ(b.u8(l.text), 0);
        EXPECT_FALSE(MainBlob::from_bytes(std::vector<uint8_t>(l.size - 1)));
        EXPECT_THROW((void)b.i16(l.size - 1), InternalError);
    }
}

// A code in several tables reads its bit over its byte over its value, and of two equal
// codes in one table the later one.
TEST(MainBlob, ReadCodeValuesPrecedence) {
    ScopedTitleVariant title(2);
    MainBlob b = MainBlob::blank();
    const MainBlobLayout& l = b.layout();
    const FlagCodeTables& t = flag_code_tables();
    const auto value_at = [&](int16_t code) { return uint32_t(std::ranges::find(t.values, code) - t.values.begin()); };
    b.set_i16(l.value_variables + 2 * value_at(10), 500);
    b.set_i16(l.value_variables + 2 * value_at(991), 1234);
    b.set_i16(l.value_variables + 2 * value_at(0), -3);
    const auto first10 = uint32_t(std::ranges::find(t.bytes, 10) - t.bytes.begin());
    const auto second10 = uint32_t(std::find(t.bytes.begin() + first10 + 1, t.bytes.end(), 10) - t.bytes.begin());
    b.set_u8(l.byte_variables + first10, 7);
    b.set_u8(l.byte_variables + second10, 200);
    ASSERT_TRUE(b.set_code_bit(991));
    EXPECT_FALSE(b.set_code_bit(kSavedFromSlotCode));
    const auto values = b.read_code_values();
    const auto of = [&](int16_t code) {
        const auto it = std::ranges::find(values, code, &std::pair<int16_t, int16_t>::first);
        return it == values.end() ? std::optional<int16_t>() : it->second;
    };
    EXPECT_EQ(of(10), 200);
    EXPECT_EQ(of(991), 1);
    EXPECT_EQ(of(0), -3);
    EXPECT_EQ(of(500), 0);
    // Every code once.
    std::vector<int16_t> codes;
    for (const auto& [code, value] : values) codes.push_back(code);
    std::ranges::sort(codes);
    EXPECT_EQ(std::ranges::adjacent_find(codes), codes.end());
}

// The plain reading of the code tables: each entry in turn, a code met again keeping the
// later value, the first meeting fixing its place.
std::vector<std::pair<int16_t, int16_t>> plain_code_values(const MainBlob& b) {
    const MainBlobLayout& l = b.layout();
    const FlagCodeTables& t = flag_code_tables_for(l.second_title);
    std::vector<std::pair<int16_t, int16_t>> out;
    const auto put = [&](int16_t code, int16_t value) {
        const auto it = std::ranges::find(out, code, &std::pair<int16_t, int16_t>::first);
        if (it != out.end())
            it->second = value;
        else
            out.emplace_back(code, value);
    };
    for (size_t i = 0; i < t.values.size(); ++i) put(t.values[i], b.i16(l.value_variables + uint32_t(2 * i)));
    for (size_t i = 0; i < t.bytes.size(); ++i) put(t.bytes[i], int16_t(b.u8(l.byte_variables + uint32_t(i))));
    for (size_t i = 0; i < t.bits.size(); ++i)
        put(t.bits[i], int16_t((b.u8(l.bit_variables + uint32_t(i / 8)) >> (i % 8)) & 1));
    return out;
}

TEST(MainBlob, ReadCodeValuesAgreesWithThePlainReadingOnRandomBlobs) {
    std::mt19937 rng(42);
    for (TitleVariant v : kVariants) {
        ScopedTitleVariant title(v);
        SCOPED_TRACE(int(v));
        for (int round = 0; round < 20; ++round) {
            MainBlob b = MainBlob::blank();
            for (uint8_t& byte : b.bytes()) byte = uint8_t(rng());
            EXPECT_EQ(b.read_code_values(), plain_code_values(b));
        }
    }
}

TEST(MainBlob, SoundNamesMatchIgnoringCase) {
    const std::vector<std::string> table{"SE01001", "SEED01", "se01001"};
    EXPECT_EQ(sound_name_code(table, "se01001"), 0);
    EXPECT_EQ(sound_name_code(table, "SEed01"), 1);
    EXPECT_EQ(sound_name_code(table, "SE0100"), std::nullopt);
    EXPECT_EQ(sound_name_code(table, ""), std::nullopt);
    EXPECT_EQ(sound_name_code(std::vector<std::string>{"SE", ""}, ""), 1);
    EXPECT_EQ(sound_name_of(table, 1), "SEED01");
    EXPECT_EQ(sound_name_of(table, 3), std::nullopt);
    EXPECT_EQ(sound_name_of(table, -1), std::nullopt);
}

// Names of one family that differ in case and in their first, middle or last letter,
// some longer than the index takes: the plain search against a loop over the table, the
// indexed look-up against the plain search, over tables that alternate (each one looked
// up in again after others).
TEST(MainBlob, SoundNameCodesAgreeWithAPlainSearchOnRandomTables) {
    std::mt19937 rng(7);
    const auto random_name = [&] {
        static constexpr char kLetters[] = "sSeEaA01";
        std::string name(rng() % 16 == 0 ? size_t(60 + rng() % 8) : size_t(rng() % 4), 'x');
        for (char& c : name) c = kLetters[rng() % 8];
        return name;
    };
    std::vector<std::vector<std::string>> tables(8);
    for (auto& table : tables) {
        table.resize(rng() % 40);
        for (auto& name : table) name = random_name();
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string>& table = tables[rng() % tables.size()];
        for (int query = 0; query < 20; ++query) {
            const std::string name =
                rng() % 3 == 0 && !table.empty() ? ascii::upper(table[rng() % table.size()]) : random_name();
            std::optional<int16_t> plain;
            for (size_t i = 0; i < table.size() && !plain; ++i)
                if (ascii::iequals(table[i], name)) plain = int16_t(i);
            EXPECT_EQ(sound_name_code(table, name), plain) << name;
            EXPECT_EQ(sound_name_code_indexed(table, name), plain) << name;
        }
    }
}

TEST(DisplayStateBlock, BlankFormOfEachTitle) {
    for (TitleVariant v : kVariants) {
        ScopedTitleVariant title(v);
        SCOPED_TRACE(int(v));
        const DisplayStateBlock b = DisplayStateBlock::blank();
        const DisplayBlockLayout& l = b.layout();
        EXPECT_EQ(b.bytes().size(), v == 2 ? 6'336u : 6'584u);
        EXPECT_EQ(b.i16(l.header, 0), -1);
        for (uint32_t i = 0; i < kDisplaySlots; ++i) {
            EXPECT_EQ(b.i16(l.image, i), -1);
            EXPECT_EQ(b.u8(l.layer_byte, i), 255);
            EXPECT_EQ(b.i16(l.constant_a, i), 1000);
            EXPECT_EQ(b.i16(l.constant_b, i), 1000);
            EXPECT_EQ(b.i16(l.first_scale, i), 1000);
            EXPECT_EQ(b.i16(l.parent_link, i), -1);
            EXPECT_EQ(b.i16(l.motion_word, i), -1);
            EXPECT_EQ(b.f32(l.factor_pair, i, kFactorPairEntry, 4), 1.0f);
            EXPECT_EQ(b.i16(l.layer_record, i, kLayerRecordEntry, 6), -1);
            EXPECT_EQ(b.u8(l.layer_record, i, kLayerRecordEntry, 8), 255);
            EXPECT_EQ(b.i16(l.opacity, i), 0);
        }
        // Constant B sets only its first 40 entries.
        EXPECT_EQ(b.i16(l.constant_b + 2 * kDisplaySlots, 0), 0);
        EXPECT_EQ(b.u8(l.end_byte, 0), 120);
        EXPECT_EQ(b.u8(l.display_value, 0), 0);
        if (v == 2) {
            EXPECT_EQ(b.i16(6'212, 0), 320);
            EXPECT_EQ(b.i16(6'214, 0), 224);
        }
        EXPECT_THROW((void)b.i16(l.image, kDisplaySlots), InternalError);
        EXPECT_FALSE(DisplayStateBlock::from_bytes(std::vector<uint8_t>(l.size + 1)));
    }
}

TEST(DisplayStateBlock, SceneFlagsAndKindCodes) {
    for (uint64_t scene : {6, 11, 59, 135, 137, 247}) EXPECT_EQ(display_scene_flag(scene), 0) << scene;
    for (uint64_t scene : {0, 5, 12, 136, 139, 248}) EXPECT_EQ(display_scene_flag(scene), 1) << scene;
    EXPECT_EQ(display_kind_code(2, false), 3);
    EXPECT_EQ(display_kind_code(3, false), 1);
    EXPECT_EQ(display_kind_code(11, true), 9);
    EXPECT_EQ(display_kind_code(21, true), 6);
    EXPECT_EQ(display_kind_code(32, true), 6);
    EXPECT_EQ(display_kind_code(33, true), 3);
    EXPECT_EQ(display_kind_code(0, true), 3);
}

// The nested position: the stored bytes over a blank blob, its text emptied.
TEST(SaveSlotRecord, SecondBlobOverABlankBlobWithoutText) {
    for (TitleVariant v : kVariants) {
        ScopedTitleVariant title(v);
        SCOPED_TRACE(int(v));
        const SaveLayout& l = save_layout();
        MainBlob nested = MainBlob::blank();
        std::ranges::fill(nested.span(nested.layout().text, 4), uint8_t('x'));
        nested.set_i16(nested.layout().scene_number, 42);
        const MainBlob main_blob = MainBlob::blank();
        const std::vector<uint8_t> main(main_blob.bytes().begin(), main_blob.bytes().end());
        std::vector<uint8_t> record =
            SaveSlotRecord::build(main, std::span<const uint8_t>(nested.bytes()), 1'000'000);
        const auto second = SaveSlotRecord::second_blob(record);
        ASSERT_TRUE(second);
        const auto back = MainBlob::from_bytes(*second);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->i16(back->layout().scene_number), 42);
        EXPECT_EQ(back->u8(back->layout().text), 0);
        // Past the stored bytes the blob is blank.
        const MainBlob blank = MainBlob::blank();
        EXPECT_TRUE(std::ranges::equal(back->bytes().subspan(l.second_blob_size), blank.bytes().subspan(l.second_blob_size)));

        // No flag, a negative flag, or a record of another title: none.
        record[4] = 0;
        EXPECT_FALSE(SaveSlotRecord::second_blob(record));
        std::ranges::fill(std::span(record).subspan(4, 4), uint8_t(0xFF));
        EXPECT_FALSE(SaveSlotRecord::second_blob(record));
        record[4] = 1;
        record[5] = record[6] = record[7] = 0;
        record[0] = 0x11;
        EXPECT_FALSE(SaveSlotRecord::second_blob(record));
    }
}

}  // namespace
}  // namespace ostrel::savedata
