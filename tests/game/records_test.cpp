// The player's records between the game and the save file's system area.

#include <algorithm>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "game/snapshot/records.hpp"
#include "game/model/text_helpers.hpp"
#include "sound/sound_system.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace {

// Byte offset of G variable k: each takes a 16-bit word, so G110 lies 220 bytes into the block.
uint64_t g_word(const savedata::SaveImage& image, uint32_t k) { return image.layout().global_vars_offset + 2ull * k; }

// The first title keeps three flag sets and a 16-bit value in G words, which never
// reach the file as numbers; other G variables are clamped numbers.
TEST(Records, FirstTitleFlagWordsAndGlobalNumbers) {
    test::GameFixture f(0);
    Game& game = *f.game;
    savedata::SaveImage image = savedata::SaveImage::new_blank();
    // G110 is one of the flag words, so this number must not reach the file; the word read back
    // below holds node bits instead.
    game.vars.set("G110", 999);
    game.vars.set("G020", 100'000);
    game.vars.set("G499", -5);
    // Shares its number with G020 but not its letter, so it must leave word 20 alone.
    game.vars.set("F020", 3);
    game.extras_flags = 0xA5A5;
    game.node_bits.clear();
    // Bit n of a set goes to bit n % 16 of word first + n / 16. With the node set starting at
    // G110, bit 17 is bit 1 of G111, and bit 575, the last, is bit 15 of G145.
    bitset_test_and_set(game.node_bits, 3);
    bitset_test_and_set(game.node_bits, 17);
    bitset_test_and_set(game.node_bits, 575);
    bitset_test_and_set(game.ending_bits, 16 * 35);
    bitset_test_and_set(game.edge_bits, 703);
    game.store_records(image);
    EXPECT_EQ(image.u16_at(g_word(image, 110)), 1u << 3);
    EXPECT_EQ(image.u16_at(g_word(image, 111)), 1u << 1);
    EXPECT_EQ(image.u16_at(g_word(image, 145)), 0x8000);
    // The ending set starts at G300: bit 560 is 35 whole words on, so it is bit 0 of G335.
    EXPECT_EQ(image.u16_at(g_word(image, 335)), 1);
    // The edge set starts at G400: 703 is 43 x 16 + 15, the top bit of G443.
    EXPECT_EQ(image.u16_at(g_word(image, 443)), 0x8000);
    EXPECT_EQ(image.u16_at(g_word(image, 5)), 0xA5A5);
    EXPECT_EQ(image.i16_at(g_word(image, 20)), 32'767);
    EXPECT_EQ(image.i16_at(g_word(image, 499)), -5);
    // Storing also marks the system area as initialised.
    EXPECT_EQ(image.u16_at(savedata::kInitialisedMarkerOffset), 1);

    // Back into a game: the sets and the value come from the words.
    game.node_bits.clear();
    game.extras_flags = 0;
    game.load_records(image);
    // 36 words of 16 bits make 576 bits, which fill nine 64-bit elements.
    EXPECT_EQ(game.node_bits.size(), 9u);
    EXPECT_TRUE(bitset_test(game.node_bits, 17));
    EXPECT_TRUE(bitset_test(game.node_bits, 575));
    EXPECT_TRUE(bitset_test(game.ending_bits, 560));
    EXPECT_TRUE(bitset_test(game.edge_bits, 703));
    EXPECT_EQ(game.extras_flags, 0xA5A5);
    // Word 110 holds 8 in the file, yet no variable comes of it: flag words are not loaded as
    // numbers.
    EXPECT_EQ(game.vars.get("G110"), 0);
    EXPECT_EQ(game.vars.get("G020"), 32'767);
}

// Loading replaces every G variable of the game by the file's non-zero words; other
// variables stay.
TEST(Records, LoadingReplacesTheGlobalVariables) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        Game& game = *f.game;
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        image.set_i16(g_word(image, 21), 12);
        image.set_i16(g_word(image, 299), -3);
        // G050 has a zero word in the file and has to vanish, not keep its 5. G021 has to be
        // overwritten, and F050 shows that only G variables are cleared.
        game.vars.set("G050", 5);
        game.vars.set("G021", 1);
        game.vars.set("F050", 6);
        game.load_records(image);
        EXPECT_FALSE(game.vars.contains("G050"));
        EXPECT_EQ(game.vars.get("G021"), 12);
        EXPECT_EQ(game.vars.get("G299"), -3);
        EXPECT_EQ(game.vars.get("F050"), 6);
        size_t globals = 0;
        // Counting them all proves that the zero words created no variables of their own.
        game.vars.for_each([&](std::string_view name, int32_t) { globals += name.starts_with('G'); });
        EXPECT_EQ(globals, 2u);
    }
}

// Seen image 3199 is bit 7 of byte 399, heard track 0 bit 0 of byte 400; the second
// title's heard tracks up to 991 survive a load and a store.
TEST(Records, SeenAndHeardBits) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        Game& game = *f.game;
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        const auto& l = image.layout();
        game.seen_bits.clear();
        game.heard_bits.clear();
        bitset_test_and_set(game.seen_bits, 3199);
        bitset_test_and_set(game.seen_bits, 3200);  // past the seen images: not stored
        bitset_test_and_set(game.heard_bits, 0);
        game.store_records(image);
        EXPECT_EQ(image.bytes()[l.record_bits_offset + 399], 0x80);
        EXPECT_EQ(image.bytes()[l.record_bits_offset + 400], 0x01);
        // Just the two bytes checked above may be set, so nothing else spilled into the record
        // bits.
        EXPECT_EQ(std::ranges::count_if(image.bytes().subspan(l.record_bits_offset, l.record_bits_size),
                                        [](uint8_t b) { return b != 0; }),
                  2);

        // The highest heard track tried for each variant. Track 1047 is bit 4247, the top bit of
        // byte 530; track 991 is bit 4191, the top bit of byte 523.
        const uint32_t last = variant == 2 ? 991 : 1047;
        for (uint32_t track : {700u, last}) {
            const uint64_t bit = 3200 + track;
            // Added to the byte rather than assigned, so the bits stored above stay in place for
            // the load.
            image.bytes()[l.record_bits_offset + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        game.load_records(image);
        EXPECT_TRUE(bitset_test(game.heard_bits, 700));
        EXPECT_TRUE(bitset_test(game.heard_bits, last));
        EXPECT_TRUE(bitset_test(game.seen_bits, 3199));
        // Bit 3200 is set in the file, but there it belongs to heard track 0. Loading must split
        // the block at that point and not hand it to the seen images.
        EXPECT_FALSE(bitset_test(game.seen_bits, 3200));
        // A fresh image, so each bit that matches below was written from the game and not left
        // over from the first store.
        savedata::SaveImage again = savedata::SaveImage::new_blank();
        game.store_records(again);
        EXPECT_TRUE(std::ranges::equal(again.bytes().subspan(l.record_bits_offset, l.record_bits_size),
                                       image.bytes().subspan(l.record_bits_offset, l.record_bits_size)));
    }
}

TEST(Records, ReadMarksAndSettings) {
    test::GameFixture f(1);
    Game& game = *f.game;
    savedata::SaveImage image = savedata::SaveImage::new_blank();
    const auto& l = image.layout();
    game.read_marks[0] = 1;
    // The last of the 4020 marks. A value with two bits set shows that the whole byte is kept, not
    // just a yes or no.
    game.read_marks[4019] = 0x81;
    game.settings.value_a = 20;
    game.store_records(image);
    EXPECT_EQ(image.bytes()[l.read_marks_offset], 1);
    EXPECT_EQ(image.bytes()[l.read_marks_offset + 4019], 0x81);
    EXPECT_EQ(image.u16_at(l.config_block_offset + 14), 20);
    // Wipes both in the game, so the values checked next can only come from the file.
    game.read_marks.assign(4'020, 0);
    game.settings = savedata::GameSettings::defaults();
    game.load_records(image);
    EXPECT_EQ(game.read_marks[4019], 0x81);
    EXPECT_EQ(game.settings.value_a, 20.0f);
    // One byte short: storing demands the exact length and throws InternalError otherwise.
    game.read_marks.resize(4'019);
    EXPECT_THROW(game.store_records(image), InternalError);
}

// The first title keeps its two sound levels (music and sound effects) x 100 and their
// mutes in the option bits; the second title's block goes through its curves.
TEST(Records, SoundLevelsOfEachTitle) {
    {
        test::GameFixture f(0);
        Game& game = *f.game;
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        const uint64_t block = image.layout().config_block_offset;
        image.set_i16(block + 4, 70);
        image.set_i16(block + 8, 25);
        image.bytes()[block + 100] = 1;
        game.load_records(image);
        EXPECT_FLOAT_EQ(game.sound->bgm_volume, 0.7f);
        EXPECT_FLOAT_EQ(game.sound->se_volume_setting, 0.25f);
        EXPECT_TRUE(game.sound->bgm_mute);
        EXPECT_FALSE(game.sound->se_mute);
        game.sound->bgm_volume = 0.125f;
        game.store_records(image);
        // 0.125 x 100 is 12.5, which is rounded to 13 and not cut to 12. The music level is
        // written to two places, +4 and +48.
        EXPECT_EQ(image.i16_at(block + 4), 13);
        EXPECT_EQ(image.i16_at(block + 48), 13);
        EXPECT_EQ(image.i16_at(block + 8), 25);
        // The mute came in with the load and has to survive the store, though only the volume was
        // changed in between.
        EXPECT_EQ(image.bytes()[block + 100], 1);
    }
    {
        test::GameFixture f(2);
        Game& game = *f.game;
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        image.set_i16(image.layout().config_block_offset + 24, 255);  // sound effects at full curve
        // Set beforehand so that the load has something to undo: the blank block carries no mute.
        game.sound->bgm_mute = true;
        game.load_records(image);
        EXPECT_FLOAT_EQ(game.sound->se_volume_setting, 1.0f);
        EXPECT_FALSE(game.sound->bgm_mute);
    }
}

// A damaged first-title file's sound levels are held to 0..100.
TEST(Records, FirstTitleSoundLevelsAreClamped) {
    // 101 lies just past the limit and 100 right on it; the extremes of the 16-bit range check
    // that a wild value ends at 0 or 1.
    const struct {
        int16_t music, effects;
        float bgm, se;
    } cases[] = {{32767, -5, 1.0f, 0.0f}, {101, 100, 1.0f, 1.0f}, {-32768, 0, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        test::GameFixture f(0);
        Game& game = *f.game;
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        const uint64_t block = image.layout().config_block_offset;
        image.set_i16(block + 4, c.music);
        image.set_i16(block + 8, c.effects);
        game.load_records(image);
        EXPECT_FLOAT_EQ(game.sound->bgm_volume, c.bgm) << c.music;
        EXPECT_FLOAT_EQ(game.sound->se_volume_setting, c.se) << c.effects;
    }
}

TEST(Records, FlagWordPackingAndNumberedVariables) {
    // No game is built here, so the title that decides the image's layout has to be set by itself.
    testing::ScopedTitleVariant title(0);
    savedata::SaveImage image = savedata::SaveImage::new_blank();
    const std::vector<uint64_t> bits{0x0123456789ABCDEFull, 0xFFFF000000000001ull};
    pack_flag_words(image, 300, 36, bits);
    // The low 16 bits go first: the first element fills G300 to G303 from 0xCDEF up to 0x0123, and
    // the second one G304 to G307.
    EXPECT_EQ(image.u16_at(g_word(image, 300)), 0xCDEF);
    EXPECT_EQ(image.u16_at(g_word(image, 303)), 0x0123);
    EXPECT_EQ(image.u16_at(g_word(image, 307)), 0xFFFF);
    EXPECT_EQ(image.u16_at(g_word(image, 308)), 0);  // past the set
    std::vector<uint64_t> back = unpack_flag_words(image, 300, 36);
    // The size follows the 36 words asked for, not the two elements packed, so the rest come back
    // as zeros.
    ASSERT_EQ(back.size(), 9u);
    EXPECT_EQ(back[0], bits[0]);
    EXPECT_EQ(back[1], bits[1]);
    EXPECT_EQ(back[8], 0u);

    ScriptVars vars;
    vars.set("F005", 70'000);
    vars.set("F1122", -40'000);
    // The number 5 finds "F005", padded to three digits, while 1122 is used as it is. Values are
    // clamped to 16 bits, and an unset variable reads as 0.
    EXPECT_EQ(lookup_numbered_variable(vars, 5), 32'767);
    EXPECT_EQ(lookup_numbered_variable(vars, 1122), -32'768);
    EXPECT_EQ(lookup_numbered_variable(vars, 6), 0);
    // With false, word 5 and the node set up to 145 are flags and 146 is the first number after
    // that set; with true, word 5 is a number as well.
    EXPECT_FALSE(global_word_holds_number(5, false));
    EXPECT_FALSE(global_word_holds_number(145, false));
    EXPECT_TRUE(global_word_holds_number(146, false));
    EXPECT_TRUE(global_word_holds_number(5, true));
}

}  // namespace
}  // namespace ostrel::game
