// Positions in save slots: the main blob's encoding and decoding, the display block's
// capture and rebuild, and whole records through the save file on each title.

#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "game/snapshot/display_state.hpp"
#include "game/snapshot/records.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"
#include "testing/savedata_fixtures.hpp"
#include "testing/title_tables_writer.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace slot_codec_test {
namespace {

using savedata::DisplayStateBlock;
using savedata::MainBlob;
using savedata::SoundRecordField;
using test::replace_scene;

const vm::ScriptCommand& command_of(Game& game, uint64_t scene, uint64_t pc) {
    return game.assets->parsed_scene(scene)->commands.at(pc);
}

MainBlob encode(Game& game, const GameSnapshot& s) {
    const auto bytes = s.encode_blob(game);
    EXPECT_TRUE(bytes);
    return bytes ? *MainBlob::from_bytes(*bytes) : MainBlob::blank();
}

GameSnapshot decode(Game& game, const MainBlob& blob, int64_t seconds = 0) {
    auto s = GameSnapshot::decode_blob(game, blob.bytes(), seconds);
    EXPECT_TRUE(s);
    return s ? std::move(*s) : GameSnapshot{};
}

// Unit tests open the sample games without the resource search path, so the title
// tables keep their defaults: the sound names are set here.
const std::vector<std::string>& with_sound_names(Game& game) {
    game.assets->title_tables.se_names = testing::fixture_se_names(game.second_title());
    return game.assets->title_tables.se_names;
}

SavedLayer image_layer(const std::string& name) {
    SavedLayer l;
    l.empty = false;
    l.name = name;
    return l;
}

// A choice open at command 5 after an IF__ and a SELR is stored at command 3 with wait
// field 12; it loads back there with wait kind 0 and no choice. Save-point kinds 6 and 7
// keep their command.
TEST(SlotCodec, ChoiceRunsStoreTheirFirstCommand) {
    test::GameFixture f(1);
    testing::SceneScriptWriter w;
    w.command("WKST", {"F1", "0", "1"}).command("WKST", {"F2", "0", "1"}).command("WTIN");
    w.command("IF__", {"F1", "eq", "1", "X"}).command("SELR", {"0", "a"}).command("SELD", {"F3"});
    replace_scene(*f.game, 1, w);
    GameSnapshot s;
    s.scene_index = 1;
    s.pc = 5;
    s.kind = 5;
    s.choice = SavedChoice{"F3", {{0, "a"}}};
    MainBlob blob = encode(*f.game, s);
    const auto& l = blob.layout();
    EXPECT_EQ(blob.i16(l.wait_field), 12);
    EXPECT_EQ(blob.i64(l.command_offset), int64_t(command_of(*f.game, 1, 3).offset) - 1);
    EXPECT_EQ(blob.i64(l.next_offset), int64_t(command_of(*f.game, 1, 4).offset));
    EXPECT_EQ(blob.i16(l.scene_code_word), -1);
    GameSnapshot back = decode(*f.game, blob);
    EXPECT_EQ(back.pc, 3u);
    EXPECT_EQ(back.kind, 0u);
    EXPECT_FALSE(back.choice);

    s.pc = 0;
    EXPECT_FALSE(s.encode_blob(*f.game));  // a choice at the first command
    s.choice.reset();
    s.pc = 6;
    EXPECT_FALSE(s.encode_blob(*f.game));  // past the scene's end
    s.pc = 5;
    s.kind = 7;
    blob = encode(*f.game, s);
    EXPECT_EQ(blob.i16(l.wait_field), 7);
    // The last command: its offset + name length + 3.
    EXPECT_EQ(blob.i64(l.next_offset), int64_t(command_of(*f.game, 1, 5).offset + 4 + 3));
    back = decode(*f.game, blob);
    EXPECT_EQ(back.pc, 5u);
    EXPECT_EQ(back.kind, 7u);
    s.scene_index = 999;
    EXPECT_FALSE(s.encode_blob(*f.game));
}

// Offsets that match no command: the adjusted offset, then the next command; past every
// command the blob is invalid, as is an unknown scene.
TEST(SlotCodec, DecodingLocatesTheCommand) {
    test::GameFixture f(0);
    GameSnapshot s;
    s.scene_index = f.facts.control_flow_scene;
    s.pc = 2;
    MainBlob blob = encode(*f.game, s);
    const auto& l = blob.layout();
    const auto& c2 = command_of(*f.game, s.scene_index, 2);
    blob.set_i64(l.command_offset, int64_t(c2.offset) - 2);  // between commands 1 and 2
    EXPECT_EQ(decode(*f.game, blob).pc, 2u);
    blob.set_i64(l.command_offset, 1'000'000);
    EXPECT_FALSE(GameSnapshot::decode_blob(*f.game, blob.bytes(), 0));
    blob.set_i64(l.command_offset, INT64_MAX);
    EXPECT_FALSE(GameSnapshot::decode_blob(*f.game, blob.bytes(), 0));
    blob.set_i64(l.command_offset, int64_t(c2.offset) - 1);
    blob.set_i16(l.scene_number, 9'999);
    EXPECT_FALSE(GameSnapshot::decode_blob(*f.game, blob.bytes(), 0));
    blob.set_i16(l.scene_number, -1);
    EXPECT_FALSE(GameSnapshot::decode_blob(*f.game, blob.bytes(), 0));
    EXPECT_FALSE(GameSnapshot::decode_blob(*f.game, blob.bytes().first(100), 0));
}

// Sound effects by name code (names in any case), channels 0..19 only, volume bytes
// that read back signed and write back unchanged, music volumes per title, the text cut.
TEST(SlotCodec, SoundMusicAndText) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        const auto& names = with_sound_names(*f.game);
        GameSnapshot s;
        s.scene_index = 0;
        s.loops = {{ascii::lower(names[5]), 2, 0.5f}, {names[6], 20, 1.0f}, {"NOSUCHSE", 3, 1.0f}};
        // The per-channel volume list has the last word over the loops' volumes.
        s.channel_volumes.assign(20, 100);
        s.channel_volumes[2] = 50;
        s.channel_volumes[7] = 200;
        s.channel_pans.assign(20, 0);
        s.channel_pans[2] = -300;
        s.pending_se = {
            {names[9], 4, 1500, 3, 12, -200, 250, 1, 4, 80, -20},
            {std::nullopt, 6, -1, 0, 2, 10, 20, 1, 2, 30, 40},
            {names[9], -1, 0, 0, 1, 0, 0, 0, 1, 0, 0},
            {names[9], 20, 0, 0, 1, 0, 0, 0, 1, 0, 0},
        };
        s.music_present = 1;
        s.music_id = 40'000;
        s.music_volume = 0.5f;
        s.message_text = std::string(600, 'a');
        MainBlob blob = encode(*f.game, s);
        const auto& l = blob.layout();
        EXPECT_EQ(blob.i16(l.se_codes + 4), 5);
        EXPECT_EQ(blob.u8(l.se_volumes + 2), 50);
        EXPECT_EQ(blob.u8(l.se_flags + 2), 1);
        EXPECT_EQ(blob.i16(l.se_codes + 6), -1);  // unknown names are dropped
        EXPECT_EQ(blob.u8(l.se_flags + 3), 0);
        EXPECT_EQ(blob.u8(l.se_volumes + 7), 200);
        EXPECT_EQ(blob.i16(l.se_extra + 4), -300);
        EXPECT_EQ(blob.i16(l.music_number), 32'767);
        EXPECT_EQ(blob.i16(l.music_volume), variant == 2 ? 128 : 50);
        EXPECT_EQ(blob.u8(l.text + 509), 'a');
        EXPECT_EQ(blob.u8(l.text + 510), 0);
        const auto rec = [&](uint32_t n, uint32_t field) { return blob.sound_record(n, field); };
        EXPECT_EQ(blob.i16(rec(4, SoundRecordField::count_word)), 12);
        EXPECT_EQ(blob.i16(rec(4, SoundRecordField::name_code)), 9);
        EXPECT_EQ(blob.i32(rec(4, SoundRecordField::first_value)), 1500);
        EXPECT_EQ(blob.u8(rec(4, SoundRecordField::byte_b)), 256 - 20);
        EXPECT_EQ(blob.i16(rec(4, SoundRecordField::word_b)), 250);
        EXPECT_EQ(blob.i32(rec(4, SoundRecordField::second_value)), 3);
        // Kind 2 keeps neither the flag nor byte B and word B.
        EXPECT_EQ(blob.i16(rec(6, SoundRecordField::name_code)), -1);
        EXPECT_EQ(blob.u8(rec(6, SoundRecordField::flag)), 0xFF);
        EXPECT_EQ(blob.i16(rec(6, SoundRecordField::word_b)), -1);
        for (uint32_t n : {0u, 19u}) EXPECT_EQ(blob.u8(rec(n, SoundRecordField::kind)), 0) << n;

        GameSnapshot back = decode(*f.game, blob);
        ASSERT_EQ(back.loops.size(), 1u);
        EXPECT_EQ(back.loops[0], (SavedLoop{names[5], 2, 0.5f}));
        EXPECT_EQ(back.channel_volumes.size(), 20u);
        EXPECT_EQ(back.channel_volumes[7], -56);
        EXPECT_EQ(back.channel_loops[2], 1);
        EXPECT_EQ(back.channel_pans[2], -300);
        ASSERT_EQ(back.pending_se.size(), 2u);
        EXPECT_EQ(back.pending_se[0], s.pending_se[0]);
        SavedSeCommand kind2 = s.pending_se[1];
        kind2.loop = 0;
        kind2.target_volume = -1;
        kind2.target_pan = -1;
        EXPECT_EQ(back.pending_se[1], kind2);
        EXPECT_EQ(back.music_present, 1u);
        EXPECT_EQ(back.music_id, 32'767);
        EXPECT_NEAR(back.music_volume, 0.5f, 0.003f);
        EXPECT_EQ(back.music_volume_recorded, 1);
        EXPECT_EQ(back.message_text, std::string(510, 'a'));
        // The volume byte 200 goes back as it came.
        EXPECT_EQ(encode(*f.game, back).u8(l.se_volumes + 7), 200);
        // A raw music word wins over the volume.
        back.recorded_music_volume = 77;
        EXPECT_EQ(encode(*f.game, back).i16(l.music_volume), 77);
    }
}

// Voice, message reference and text expansion, and the flag variables of the tables.
TEST(SlotCodec, ReferencesAndVariables) {
    test::GameFixture f(0);
    testing::SceneScriptWriter w;
    w.message("12A07", "").command("WTIN");
    replace_scene(*f.game, 1, w);
    GameSnapshot s;
    s.scene_index = 1;
    s.pc = 0;
    s.voice_group = 0x1234;
    s.vars = {{"F000", 70'000}, {"F991", 3}, {"F1122", 10'015}, {"F298", 300}, {"F5000", 9}, {"F1118", 0}};
    s.message_text = "$0";
    MainBlob blob = encode(*f.game, s);
    const auto& l = blob.layout();
    EXPECT_EQ(blob.i16(l.message_number), 0x12A);
    EXPECT_EQ(blob.i16(l.message_sub), 0x07);
    EXPECT_EQ(blob.u8(l.scene_code_byte), 0x34);
    EXPECT_EQ(blob.u8(l.scene_code_byte + 1), 0x34);
    EXPECT_EQ(blob.i16(l.scene_code_word), 0x1234);
    EXPECT_EQ(blob.i32(l.voice_id), -1);
    GameSnapshot back = decode(*f.game, blob, 77);
    EXPECT_EQ(back.read_mark, (SavedReadMark{0x12A, 7}));
    EXPECT_EQ(back.voice_group, 0x34);
    EXPECT_EQ(back.timestamp, 77);
    EXPECT_EQ(back.scene_name, f.facts.scene_names[1]);
    EXPECT_EQ(back.last_line_text, f.game->assets->text_lines.lines.at(0));
    std::map<std::string, int32_t> vars(back.vars.begin(), back.vars.end());
    EXPECT_EQ(vars, (std::map<std::string, int32_t>{{"F000", 32'767}, {"F991", 1}, {"F1122", 10'015}, {"F298", 44}}));
    // A stored reference wins over the command's.
    s.read_mark = SavedReadMark{5, 2};
    EXPECT_EQ(encode(*f.game, s).i16(l.message_number), 5);
}

// The flag variables written for random variable lists agree with looking each code's
// key up in the variables set in turn: spellings that are not the key (F5, F0005, f005)
// stay out, a name listed twice keeps its later value, values clamp to 16 bits.
TEST(SlotCodec, FlagVariablesAgreeWithThePlainLookupOnRandomLists) {
    std::mt19937 rng(11);
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        const savedata::FlagCodeTables& t = savedata::flag_code_tables();
        static constexpr const char* kSpellings[] = {"F{:03}", "F{:03}", "F{:03}", "F{}", "F{:04}", "f{:03}"};
        for (int round = 0; round < 20; ++round) {
            GameSnapshot s;
            s.scene_index = 0;
            for (int k = 0; k < 300; ++k) {
                const auto& list = k % 3 == 0 ? t.values : k % 3 == 1 ? t.bytes : t.bits;
                const uint32_t code = rng() % 4 == 0 ? rng() % 1200 : uint32_t(list[rng() % list.size()]);
                const int32_t value = int32_t(rng() % 140'001) - 70'000;
                s.vars.emplace_back(fmt::format(fmt::runtime(kSpellings[rng() % 6]), code), rng() % 2 ? value : value % 3);
            }
            ScriptVars named;
            for (const auto& [name, value] : s.vars) named.set(name, value);
            const MainBlob blob = encode(*f.game, s);
            const auto& l = blob.layout();
            for (size_t i = 0; i < t.values.size(); ++i)
                ASSERT_EQ(blob.i16(l.value_variables + uint32_t(2 * i)),
                          lookup_numbered_variable(named, uint32_t(t.values[i]))) << "value code " << t.values[i];
            for (size_t i = 0; i < t.bytes.size(); ++i)
                ASSERT_EQ(blob.u8(l.byte_variables + uint32_t(i)),
                          uint8_t(lookup_numbered_variable(named, uint32_t(t.bytes[i])))) << "byte code " << t.bytes[i];
            for (size_t i = 0; i < t.bits.size(); ++i)
                ASSERT_EQ((blob.u8(l.bit_variables + uint32_t(i / 8)) >> (i % 8)) & 1,
                          lookup_numbered_variable(named, uint32_t(t.bits[i])) != 0 ? 1 : 0) << "bit code " << t.bits[i];
        }
    }
}

// The variables decoded from blobs of random flag words, with the stage and the text
// left blank: every code of the tables not 0, named F and at least three digits, in the
// tables' order of first meeting.
TEST(SlotCodec, DecodedVariablesAgreeWithThePlainNamingOnRandomBlobs) {
    std::mt19937 rng(5);
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        GameSnapshot s;
        s.scene_index = 0;
        MainBlob blob = encode(*f.game, s);
        const auto& l = blob.layout();
        const uint32_t end = l.byte_variables + uint32_t(savedata::flag_code_tables().bytes.size());
        for (int round = 0; round < 20; ++round) {
            for (uint32_t at = l.value_variables; at < end; ++at)
                blob.set_u8(at, rng() % 3 == 0 ? uint8_t(0) : uint8_t(rng()));
            std::vector<std::pair<std::string, int32_t>> plain;
            for (const auto& [code, value] : blob.read_code_values())
                if (value != 0) plain.emplace_back(fmt::format("F{:03}", code), value);
            const GameSnapshot back = decode(*f.game, blob);
            std::vector<std::pair<std::string, int32_t>> got;
            for (const auto& [name, value] : back.vars) got.emplace_back(name, value);
            ASSERT_EQ(got, plain);
        }
    }
}

// An empty stage is the blank block but for the display value and the scene flag; fills
// are the images WHITE and BLACK; opacity is alpha x 255 + 0.001 truncated.
TEST(DisplayBlock, CaptureOfEmptyAndFilledStages) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        auto& images = f.game->assets->exe_tables.images;
        const uint64_t white = images.size(), black = white + 1;
        images.push_back({"WHITE", {8, 8}});
        images.push_back({"BLACK", {8, 8}});
        f.game->assets->image_index["WHITE"] = white;
        f.game->assets->image_index["BLACK"] = black;

        const std::vector<SavedLayer> none(40);
        const std::vector<stage::SlotMemo> unset(40);
        DisplayStateBlock empty = capture_display_block(*f.game, none, unset, 9, 136);
        DisplayStateBlock expected = DisplayStateBlock::blank();
        expected.set_u8(expected.layout().display_value, 0, 9);
        if (variant == 2) expected.set_i16(expected.layout().scene_flag, 0, 1);
        EXPECT_EQ(empty, expected);
        if (variant == 2) {
            EXPECT_EQ(capture_display_block(*f.game, none, unset, 9, 135).i16(expected.layout().scene_flag, 0), 0);
        }

        std::vector<SavedLayer> layers(3);
        for (auto& l : layers) {
            l.empty = false;
            l.fill.flag = 1;
        }
        layers[0].fill.value = {1, 1, 1};
        layers[0].alpha = 0.5f;
        layers[1].fill.value = {1, 0, 0};
        layers[1].alpha = 1.0f;
        layers[2] = image_layer("IMG0002");
        const DisplayStateBlock b = capture_display_block(*f.game, layers, unset, 0, 0);
        const auto& l = b.layout();
        EXPECT_EQ(b.i16(l.image, 0), int16_t(white));
        EXPECT_EQ(b.i16(l.image, 1), int16_t(black));
        EXPECT_EQ(b.i16(l.opacity, 0), 127);
        EXPECT_EQ(b.i16(l.opacity, 1), 255);
        EXPECT_EQ(b.f32(l.width, 2), 48.0f);  // the image's own size
        EXPECT_EQ(b.i16(l.image, 3), -1);
    }
}

// The side list of cleared slots: flag byte, state and position.
TEST(DisplayBlock, SideListEntriesOfSlotsWithoutLayers) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        std::vector<stage::SlotMemo> memos(40);
        memos[4] = {-12, 30, 5, 1, 1};
        memos[5] = {7, 0, 0, 0, 0};
        const DisplayStateBlock b = capture_display_block(*f.game, {}, memos, 0, 0);
        const auto& l = b.layout();
        EXPECT_EQ(b.i16(l.opacity, 4), 255);
        EXPECT_EQ(b.u8(l.layer_byte, 4), 5);
        EXPECT_EQ(b.u8(l.layer_bits, 4), 0x40);
        EXPECT_EQ(b.i16(l.layer_record, 4, savedata::kLayerRecordEntry, 2), -12);
        EXPECT_EQ(b.i16(l.layer_record, 4, savedata::kLayerRecordEntry, 4), 30);
        if (variant == 2) {
            EXPECT_EQ(b.i16(l.title2_words, 4), 255);
        }
        EXPECT_EQ(b.i16(l.opacity, 5), 0);
        EXPECT_EQ(b.u8(l.layer_byte, 5), 255);
        const RebuiltStage back = rebuild_stage(*f.game, b);
        EXPECT_EQ(back.slot_memos[4], memos[4]);
        EXPECT_EQ(back.slot_memos[5], (stage::SlotMemo{7, 0, 0, 0, 0}));
        EXPECT_EQ(back.slot_memos[6], stage::SlotMemo{});
        EXPECT_TRUE(back.layers[4].empty);
    }
}

// A stage of every carried field comes back within its stored precision; indices the
// block holds are checked.
TEST(DisplayBlock, LayersRoundTripAndBadIndicesStayOut) {
    for (unsigned variant : {0u, 1u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        std::optional<uint32_t> motion;
        for (uint32_t id = 1; id < 4096 && !motion; ++id)
            if (f.game->motion.has_keys(id)) motion = id;
        SavedLayer a = image_layer("IMG0001");
        a.group_parent = 3;
        a.base_parent = 39;
        a.x = 300;
        a.y = -150;
        a.scale_x = 1.25f;
        a.scale_y = 0.5f;
        a.alpha = 0.2f;
        a.rotation = 12.34f;
        a.priority = 7;
        a.size_override = std::array<float, 2>{100, 50};
        a.origin = std::array<float, 2>{-20, 11};
        a.tint = {1, Rgb{1.0f, 0.0f, 0.2f}};
        a.clip = {1, SavedClip{{10, 20, 300, 400}, 16}};
        a.clip_shape = 2;
        a.clip_angle = -32'768;
        a.brightness = {1, 0.75f};
        a.contrast = {1, 1.5f};
        a.blend = {1, 12};
        a.blend_code = 3;
        a.stage_words = {1, 0xFFFFFFFF};
        a.stage_extra = 0x0123456789ABCDEFull;
        a.offset = {-5, 6};
        a.group_alpha_only = 1;
        a.tail_byte = 9;
        a.shader_kind = 4;
        a.grade_preset = 17;
        a.layer_kind = 1;
        a.noise_variant = 2;
        if (variant != 2) {
            a.shake[0] = {3, 60, 2, {10, 20, 1, 2, 3, 4}};
            a.shake[1] = {1, -1, 1, {5, 6, 7, 8, 9, 10}};
        } else {
            a.shake[0] = {3, 60, 2, {10, 20, 1, 2, 0, 0}};  // the sway has four words
        }
        if (variant == 2) a.fade_saved = 1;
        if (motion) a.motion = {1, SavedMotion{*motion, 0x00010002}};
        std::vector<SavedLayer> layers(40);
        layers[6] = a;
        const DisplayStateBlock b = capture_display_block(*f.game, layers, std::vector<stage::SlotMemo>(40), 0, 0);
        RebuiltStage back = rebuild_stage(*f.game, b);
        SavedLayer got = back.layers[6];
        // Within the stored precision.
        EXPECT_NEAR(got.alpha, 0.2f, 1.0f / 255);
        EXPECT_NEAR(got.rotation, 12.34f, 0.005f);
        EXPECT_NEAR(got.tint.value[2], 0.2f, 0.5f / 255);
        got.alpha = a.alpha;
        got.rotation = a.rotation;
        got.tint.value[2] = a.tint.value[2];
        EXPECT_EQ(got, a);
        EXPECT_EQ(capture_display_block(*f.game, back.layers, back.slot_memos, 0, 0), b);

        // Indices out of range: no layer, no links, no unknown motion.
        DisplayStateBlock bad = b;
        const auto& l = bad.layout();
        bad.set_i16(l.image, 6, int16_t(f.game->assets->exe_tables.images.size()));
        EXPECT_TRUE(rebuild_stage(*f.game, bad).layers[6].empty);
        bad = b;
        bad.set_i16(l.parent_link, 6, 40);
        bad.set_i16(l.second_title ? l.title2_words + 160 : l.second_link, 6, -2);
        bad.set_i16(l.motion_word, 6, 0x0FFF);
        got = rebuild_stage(*f.game, bad).layers[6];
        EXPECT_FALSE(got.base_parent);
        EXPECT_FALSE(got.group_parent);
        if (!f.game->motion.has_keys(4096)) {
            EXPECT_FALSE(got.motion.present());
        }
    }
}

// The second title keeps a layer's kind number twice: whole in the kind byte and less one
// in a byte of its own group; a layer without a kind leaves both blank. The kind comes
// back from the block, and capturing what came back gives the same bytes.
TEST(DisplayBlock, SecondTitleKindBytes) {
    test::GameFixture f(2);
    struct Case {
        uint32_t layer_kind;
        int32_t variant;
        uint8_t kind_byte, own_byte;
    };
    for (const Case c : {Case{1, 1, 1, 0}, Case{1, 2, 2, 1}, Case{1, 12, 12, 11}, Case{1, 0, 0, 255},
                         Case{0, 5, 0, 0}}) {
        SCOPED_TRACE(fmt::format("kind {} variant {}", c.layer_kind, c.variant));
        SavedLayer a = image_layer("IMG0001");
        a.layer_kind = c.layer_kind;
        a.noise_variant = c.variant;
        a.fade_saved = 1;
        std::vector<SavedLayer> layers(40);
        layers[9] = a;
        const DisplayStateBlock b = capture_display_block(*f.game, layers, std::vector<stage::SlotMemo>(40), 0, 0);
        const auto& l = b.layout();
        ASSERT_EQ(l.title2_kind, 4'564u);
        EXPECT_EQ(b.u8(l.kind_byte, 9), c.kind_byte);
        EXPECT_EQ(b.u8(l.title2_kind, 9), c.own_byte);
        EXPECT_EQ(b.u8(l.title2_kind, 8), 0);
        const RebuiltStage back = rebuild_stage(*f.game, b);
        EXPECT_EQ(back.layers[9].layer_kind, c.layer_kind);
        if (c.layer_kind != 0) {
            EXPECT_EQ(back.layers[9].noise_variant, c.variant);
        }
        EXPECT_EQ(capture_display_block(*f.game, back.layers, back.slot_memos, 0, 0), b);
    }
}

// Hand-made positions through slot records and the save file on each title: what comes
// back equals what went in apart from the form's documented losses, and encoding the
// decoded position again gives the same record.
TEST(SlotCodec, RecordsRoundTripThroughTheSaveFile) {
    for (unsigned variant : {0u, 1u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        testing::ScopedSaveFolder folder;
        Game& game = *f.game;
        const auto& names = with_sound_names(game);

        GameSnapshot s;
        s.scene_index = f.facts.control_flow_scene;
        s.scene_name = f.facts.scene_names[s.scene_index];
        s.pc = 4;
        s.read_mark = SavedReadMark{0x2F, 3};
        s.vars = {{"F000", 4}, {"F991", 1}, {"F1122", 10'015}, {"F023", 200}};
        s.layers.resize(40);
        s.layers[0] = image_layer("IMG0001");
        s.layers[0].x = 240;
        s.layers[0].y = 135;
        s.layers[0].alpha = 1.0f;
        s.layers[3] = image_layer("IMG0003");
        s.layers[3].priority = 2;
        s.layers[3].base_parent = 0;
        s.slot_memos.resize(40);
        s.slot_memos[9] = {4, 8, 3, 1, 0};
        s.loops = {{names[1], 5, 0.8f}};
        s.message_text = "Hello, 世界";
        s.channel_volumes.assign(20, 100);
        s.channel_volumes[5] = 80;
        s.channel_loops.assign(20, 0);
        s.channel_loops[5] = 1;
        s.channel_pans.assign(20, 0);
        // Kind 1 keeps no target volume or pan: the blank's -1 stands for them.
        s.pending_se = {{names[2], 1, 500, 2, 3, 0, -1, 1, 1, 90, -1}};
        s.scene_index = f.facts.control_flow_scene;
        s.timestamp = 1'709'211'909;  // 2024-02-29 13:05:09
        s.music_present = 1;
        s.music_id = 12;
        s.music_volume = 0.4f;
        s.kind = 6;
        s.voice_group = 3;
        s.effect_request = 5;
        s.parent = std::make_unique<GameSnapshot>();
        s.parent->scene_index = 5;
        s.parent->pc = 1;
        s.parent->message_text = "dropped";

        const auto record = encode_save_slot(game, s);
        ASSERT_TRUE(record);
        savedata::SaveImage image = savedata::SaveImage::new_blank();
        ASSERT_TRUE(image.write_slot(7, *record));
        ASSERT_TRUE(image.write_file());
        const auto read = savedata::SaveImage::read_file(folder.save_path());
        ASSERT_TRUE(read) << read.error().chain();
        const auto stored = read->slot_record(7);
        ASSERT_TRUE(stored);
        auto back = decode_save_slot(game, *stored);
        ASSERT_TRUE(back);

        // The slot mark of the first title is a variable of the position.
        std::map<std::string, int32_t> vars(back->vars.begin(), back->vars.end());
        std::map<std::string, int32_t> expected_vars{{"F000", 4}, {"F991", 1}, {"F1122", 10'015}, {"F023", 200}};
        if (variant != 2) expected_vars["F1118"] = 1;
        EXPECT_EQ(vars, expected_vars);
        EXPECT_EQ(back->scene_index, s.scene_index);
        EXPECT_EQ(back->scene_name, s.scene_name);
        EXPECT_EQ(back->pc, 4u);
        EXPECT_EQ(back->kind, 6u);
        EXPECT_EQ(back->read_mark, s.read_mark);
        EXPECT_EQ(back->timestamp, s.timestamp);
        EXPECT_EQ(back->message_text, s.message_text);
        EXPECT_EQ(back->loops, s.loops);
        EXPECT_EQ(back->channel_volumes, s.channel_volumes);
        EXPECT_EQ(back->channel_loops, s.channel_loops);
        EXPECT_EQ(back->pending_se, s.pending_se);
        EXPECT_EQ(back->music_id, 12);
        EXPECT_NEAR(back->music_volume, 0.4f, 0.003f);
        EXPECT_EQ(back->voice_group, 3);
        EXPECT_EQ(back->effect_request, 5);
        EXPECT_EQ(back->format_tag, 1u);
        EXPECT_FALSE(back->voice_name);
        EXPECT_EQ(back->layers[0].name, "IMG0001");
        EXPECT_EQ(back->layers[0].x, 240.0f);
        EXPECT_EQ(back->layers[3].priority, 2);
        EXPECT_EQ(back->layers[3].base_parent, 0u);
        EXPECT_EQ(back->slot_memos[9], s.slot_memos[9]);
        ASSERT_TRUE(back->display_state);
        EXPECT_EQ(back->display_state->size(), savedata::display_block_layout().size);
        ASSERT_TRUE(back->parent);
        EXPECT_EQ(back->parent->scene_index, 5u);
        EXPECT_EQ(back->parent->pc, 1u);
        EXPECT_EQ(back->parent->message_text, "");
        EXPECT_FALSE(back->parent->parent);

        // Once decoded, a position encodes to the same record.
        const auto again = encode_save_slot(game, *back);
        ASSERT_TRUE(again);
        // But for the nested position's text: the first title's record holds its first
        // four bytes, which always read back as no text.
        const auto& layout = savedata::save_layout();
        const size_t nested_text = layout.second_blob_offset + savedata::main_blob_layout().text;
        ASSERT_EQ(again->size(), stored->size());
        for (size_t i = 0; i < again->size(); ++i) {
            const bool text = i >= nested_text && i < layout.second_blob_offset + layout.second_blob_size;
            EXPECT_EQ((*again)[i], text ? 0 : (*stored)[i]) << "record byte " << i;
        }
        // A copy is deep and equal.
        GameSnapshot copy = *back;
        EXPECT_EQ(copy, *back);
        copy.parent->pc = 2;
        EXPECT_EQ(back->parent->pc, 1u);
    }
}

}  // namespace
}  // namespace slot_codec_test
}  // namespace ostrel::game
