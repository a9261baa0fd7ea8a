// Positions in the console form of a save slot. The form does not store the command
// index but the command's byte offsets in the scene text, only fixed lists of flag
// variables, sound effects by their index in the title's sound name table and voices
// by their voice id. What does not come back: a choice (never stored), wait kinds other
// than 6 and 7 (a choice's wait 12 reads back as 0), variables outside the code tables,
// sound effects without a name in the table, and what the display block drops
// (game/snapshot/display_state.cpp).

#include "assets/asset_store.hpp"
#include "game/snapshot/slot_codec.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/core.h>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "game/snapshot/display_state.hpp"
#include "game/game.hpp"
#include "game/snapshot/records.hpp"
#include "game/model/text_helpers.hpp"
#include "savedata/layout.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"

namespace ostrel::game {
namespace {

using savedata::MainBlob;
using savedata::MainBlobLayout;
using savedata::SoundRecordField;

// Wait fields of the blob: a position at a click or message wait, the two save-point
// kinds that survive, and an open choice.
constexpr int16_t kWaitNone = 0;
constexpr uint16_t kKeptKindA = 6, kKeptKindB = 7;
constexpr int16_t kWaitChoice = 12;
// Sound-record kinds whose flag byte is stored; kind 4 also keeps byte B and word B.
constexpr uint8_t kRecordKindLoop = 1, kRecordKindSlide = 4;

// Commands that lead up to an open choice: a choice stores the first of them.
bool leads_to_choice(const vm::ScriptCommand& cmd) {
    return cmd.name == "SELR" || cmd.name == "IF__" || cmd.name.starts_with("ZY");
}

int16_t slot_codec_clamp_i16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

std::span<const std::string> sound_names(const Game& game) { return game.assets->title_tables.se_names; }

// The number n when `name` is the stored key of variable Fn ("F" and n with at least
// three digits, as F005 or F1118); none for any other name.
std::optional<uint32_t> numbered_variable(std::string_view name) {
    constexpr size_t kMaxDigits = 9;
    if (name.size() < 4 || name.size() > 1 + kMaxDigits || name[0] != 'F') return std::nullopt;
    const std::string_view digits = name.substr(1);
    if (digits.size() > 3 && digits[0] == '0') return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint32_t(c - '0');
    }
    return n;
}

// Room for either title's code tables: codes up to this number, this many distinct codes.
constexpr size_t kMaxFlagCode = 2'047;
constexpr size_t kMaxDistinctFlagCodes = 512;

// The values of variables F0..F(out.size() - 1) in the snapshot's list, by number,
// clamped to 16 bits; a name listed twice takes its later value and an absent one reads 0.
void numbered_values(const SnapshotVars& vars, std::span<int16_t> out) {
    std::ranges::fill(out, int16_t(0));
    for (const auto& [name, value] : vars)
        if (const auto n = numbered_variable(name); n && *n < out.size()) out[*n] = slot_codec_clamp_i16(value);
}

// The stored names of the flag variables of a title, in the order of its code tables'
// distinct codes.
const std::vector<std::string>& flag_variable_names(bool second_title) {
    static const auto names_of = [](bool second) {
        std::vector<std::string> out;
        for (int16_t code : savedata::flag_code_tables_for(second).distinct) out.push_back(fmt::format("F{:03}", code));
        return out;
    };
    static const std::vector<std::string> first = names_of(false), second = names_of(true);
    return second_title ? second : first;
}

}  // namespace

std::optional<std::vector<uint8_t>> GameSnapshot::encode_blob(Game& game) const {
    // 1. and 2. The scene, the stored command and the wait field.
    const auto scene = game.assets->parsed_scene(scene_index);
    if (!scene) return std::nullopt;
    uint64_t q = pc;
    int16_t wait = kWaitNone;
    if (kind == kKeptKindA || kind == kKeptKindB) {
        wait = int16_t(kind);
    } else if (choice) {
        wait = kWaitChoice;
        if (pc == 0) return std::nullopt;
        q = pc - 1;
        while (q > 0 && q - 1 < scene->commands.size() && leads_to_choice(scene->commands[q - 1])) --q;
    }
    if (q >= scene->commands.size()) return std::nullopt;
    const vm::ScriptCommand& cmd = scene->commands[q];

    // 3. and 4. Position, message reference, voice.
    MainBlob blob = MainBlob::blank();
    const MainBlobLayout& l = blob.layout();
    blob.set_i64(l.command_offset, int64_t(cmd.offset) - 1);
    blob.set_i64(l.next_offset, q + 1 < scene->commands.size() ? int64_t(scene->commands[q + 1].offset)
                                                               : int64_t(cmd.offset + cmd.name.size() + 3));
    blob.set_i16(l.scene_number, int16_t(uint16_t(scene_index)));
    blob.set_i16(l.wait_field, wait);
    blob.set_u8(l.scene_code_byte, uint8_t(voice_group));
    std::optional<SavedReadMark> reference = read_mark;
    if (wait != kWaitNone) {
        blob.set_i16(l.scene_code_word, -1);
    } else {
        blob.set_i32(l.voice_id, voice_name ? voice_id_from_name(game.assets->title_tables.voices, *voice_name) : -1);
        blob.set_i16(l.scene_code_word, int16_t(voice_group));
        blob.set_u8(l.scene_code_byte + 1, uint8_t(voice_group));
        if (!reference)
            if (const auto code = parse_code_list(cmd.name))
                reference = SavedReadMark{code->position, uint8_t(code->level)};
    }
    if (reference) {
        blob.set_i16(l.message_number, slot_codec_clamp_i16(int64_t(std::min<uint64_t>(reference->position, INT16_MAX))));
        blob.set_i16(l.message_sub, reference->level);
    }

    // 5. Text.
    const size_t text_size = std::min<size_t>(message_text.size(), savedata::kBlobTextLimit);
    std::memcpy(blob.span(l.text, savedata::kBlobTextField).data(), message_text.data(), text_size);

    // 6. Music.
    if (music_present == 1) {
        blob.set_i16(l.music_number, slot_codec_clamp_i16(music_id));
        blob.set_i16(l.music_volume, round_sat<int16_t>(double(music_volume) * l.music_scale));
    }
    if (music_volume_recorded != 0) blob.set_i16(l.music_volume, recorded_music_volume);

    // 7. and 8. Sound-effect channels.
    for (const SavedLoop& loop : loops) {
        if (loop.channel >= savedata::kSeChannelCount) continue;
        const auto code = savedata::sound_name_code_indexed(sound_names(game), loop.name);
        if (!code) continue;
        blob.set_i16(l.se_codes + 2 * loop.channel, *code);
        blob.set_u8(l.se_volumes + loop.channel, uint8_t(std::clamp(round_sat<int32_t>(double(loop.volume) * 100.0), 0, 255)));
        blob.set_u8(l.se_flags + loop.channel, 1);
    }
    for (uint32_t c = 0; c < savedata::kSeChannelCount; ++c) {
        if (c < channel_loops.size()) blob.set_u8(l.se_flags + c, uint8_t(blob.u8(l.se_flags + c) | channel_loops[c]));
        if (c < channel_volumes.size()) blob.set_u8(l.se_volumes + c, uint8_t(uint16_t(channel_volumes[c])));
        if (c < channel_pans.size()) blob.set_i16(l.se_extra + 2 * c, channel_pans[c]);
    }

    // 9. Sound records, by channel.
    for (const SavedSeCommand& se : pending_se) {
        if (se.channel < 0 || uint32_t(se.channel) >= savedata::kSoundRecordCount) continue;
        const auto n = uint32_t(se.channel);
        const auto at = [&](uint32_t field) { return blob.sound_record(n, field); };
        blob.set_i16(at(SoundRecordField::count_word), se.frames_left);
        const auto code = se.name ? savedata::sound_name_code_indexed(sound_names(game), *se.name) : std::nullopt;
        blob.set_i16(at(SoundRecordField::name_code), code ? *code : int16_t(-1));
        blob.set_i32(at(SoundRecordField::first_value), se.time_ms);
        blob.set_u8(at(SoundRecordField::kind), se.kind);
        blob.set_u8(at(SoundRecordField::byte_a), uint8_t(se.volume));
        if (se.kind == kRecordKindLoop || se.kind == kRecordKindSlide) blob.set_u8(at(SoundRecordField::flag), se.loop);
        blob.set_i16(at(SoundRecordField::word_a), se.pan);
        if (se.kind == kRecordKindSlide) {
            blob.set_u8(at(SoundRecordField::byte_b), uint8_t(se.target_volume));
            blob.set_i16(at(SoundRecordField::word_b), se.target_pan);
        }
        blob.set_i32(at(SoundRecordField::second_value), se.option_bit_plus_one);
    }

    // 10. Flag variables.
    const savedata::FlagCodeTables& tables = savedata::flag_code_tables();
    std::array<int16_t, kMaxFlagCode + 1> numbered;
    OSTREL_CHECK(size_t(tables.max_code) <= kMaxFlagCode, "flag code {} past {}", tables.max_code, kMaxFlagCode);
    numbered_values(vars, std::span(numbered).first(size_t(tables.max_code) + 1));
    for (size_t i = 0; i < tables.values.size(); ++i)
        blob.set_i16(l.value_variables + uint32_t(2 * i), numbered[size_t(tables.values[i])]);
    auto bits = blob.span(l.bit_variables, savedata::kBitVariableBytes);
    std::ranges::fill(bits, uint8_t(0));
    for (size_t j = 0; j < tables.bits.size(); ++j)
        if (numbered[size_t(tables.bits[j])] != 0) bits[j / 8] |= uint8_t(1u << (j % 8));
    for (size_t i = 0; i < tables.bytes.size(); ++i)
        blob.set_u8(l.byte_variables + uint32_t(i), uint8_t(uint16_t(numbered[size_t(tables.bytes[i])])));

    // 11. Display blocks: the stage now, and the block kept at the last stage change.
    const auto captured = capture_display_block(game, layers, slot_memos, effect_request, scene_index);
    const auto block_size = uint32_t(captured.bytes().size());
    // memcpy: a range copy between these iterators goes byte by byte.
    std::memcpy(blob.span(l.display_first, block_size).data(), captured.bytes().data(), block_size);
    const bool kept = display_state && display_state->size() == block_size;
    std::memcpy(blob.span(l.display_second, block_size).data(),
                kept ? display_state->data() : captured.bytes().data(), block_size);
    return std::move(blob).take_bytes();
}

namespace {

// The position of a blob of the running title (GameSnapshot::decode_blob).
std::optional<GameSnapshot> decode_position(Game& game, const MainBlob& blob, int64_t save_seconds) {
    const MainBlobLayout& l = blob.layout();

    // 1. and 2. Scene and command.
    const int16_t scene_number = blob.i16(l.scene_number);
    if (scene_number < 0) return std::nullopt;
    const auto scene = game.assets->parsed_scene(uint64_t(scene_number));
    if (!scene) return std::nullopt;
    const int64_t stored = blob.i64(l.command_offset);
    if (stored < -1 || stored == INT64_MAX) return std::nullopt;
    const auto target = uint64_t(stored + 1);
    const auto& commands = scene->commands;
    auto it = std::ranges::find(commands, target, &vm::ScriptCommand::offset);
    if (it == commands.end())
        it = std::ranges::find_if(
            commands, [&](const auto& c) { return c.adjusted_offset != c.offset && c.adjusted_offset == target; });
    if (it == commands.end())
        it = std::ranges::find_if(commands, [&](const auto& c) { return c.offset >= target; });
    if (it == commands.end()) return std::nullopt;

    GameSnapshot s;
    s.scene_index = uint64_t(scene_number);
    s.pc = uint64_t(it - commands.begin());
    s.scene_name = std::string(game.scene_name_of(s.scene_index));
    s.timestamp = save_seconds;

    // 3. Variables of the code tables that are not zero.
    const std::vector<std::string>& names = flag_variable_names(l.second_title);
    std::array<int16_t, kMaxDistinctFlagCodes> values;
    OSTREL_CHECK(names.size() <= values.size(), "{} flag codes, room for {}", names.size(), values.size());
    blob.read_code_values(std::span(values).first(names.size()));
    for (size_t k = 0; k < names.size(); ++k)
        if (values[k] != 0) s.vars.emplace_back(names[k], values[k]);

    // 4. Text, to its first zero byte.
    const auto field = blob.span(l.text, savedata::kBlobTextField);
    const auto end = std::ranges::find(field, uint8_t(0));
    s.message_text = utf8::decode_lossy(field.first(size_t(end - field.begin())));
    if (s.message_text.starts_with('$'))
        s.last_line_text = text_expand_variables(game.assets->text_lines.lines, s.message_text);

    // 5. Sound-effect channels.
    s.channel_volumes.reserve(savedata::kSeChannelCount);
    s.channel_loops.reserve(savedata::kSeChannelCount);
    s.channel_pans.reserve(savedata::kSeChannelCount);
    for (uint32_t c = 0; c < savedata::kSeChannelCount; ++c) {
        const uint8_t volume = blob.u8(l.se_volumes + c);
        const uint8_t active = blob.u8(l.se_flags + c);
        if (active != 0)
            if (const auto name = savedata::sound_name_of(sound_names(game), blob.i16(l.se_codes + 2 * c)))
                s.loops.push_back(SavedLoop{std::string(*name), c, float(volume) / 100.0f});
        s.channel_volumes.push_back(int16_t(int8_t(volume)));
        s.channel_loops.push_back(active != 0 ? 1 : 0);
        s.channel_pans.push_back(blob.i16(l.se_extra + 2 * c));
    }

    // 6. Sound records in use.
    for (uint32_t n = 0; n < savedata::kSoundRecordCount; ++n) {
        const auto at = [&](uint32_t f) { return blob.sound_record(n, f); };
        const uint8_t kind = blob.u8(at(SoundRecordField::kind));
        if (kind == 0) continue;
        SavedSeCommand se;
        se.channel = int32_t(n);
        if (const auto name = savedata::sound_name_of(sound_names(game), blob.i16(at(SoundRecordField::name_code))))
            se.name = std::string(*name);
        se.frames_left = blob.i16(at(SoundRecordField::count_word));
        se.time_ms = blob.i32(at(SoundRecordField::first_value));
        se.kind = kind;
        se.volume = int8_t(blob.u8(at(SoundRecordField::byte_a)));
        se.target_volume = int8_t(blob.u8(at(SoundRecordField::byte_b)));
        se.loop = blob.u8(at(SoundRecordField::flag)) == 1 ? 1 : 0;
        se.pan = blob.i16(at(SoundRecordField::word_a));
        se.target_pan = blob.i16(at(SoundRecordField::word_b));
        se.option_bit_plus_one = blob.i32(at(SoundRecordField::second_value));
        s.pending_se.push_back(std::move(se));
    }

    // 7. Music.
    const int16_t music = blob.i16(l.music_number);
    const int16_t music_word = blob.i16(l.music_volume);
    if (music >= 0) {
        s.music_present = 1;
        s.music_id = music;
        s.music_volume = float(double(music_word) / l.music_scale);
    }
    s.music_volume_recorded = 1;
    s.recorded_music_volume = music_word;

    // 8. Wait, voice and message reference.
    const int16_t wait = blob.i16(l.wait_field);
    s.kind = wait == kKeptKindA || wait == kKeptKindB ? uint16_t(wait) : 0;
    s.voice_group = blob.u8(l.scene_code_byte);
    if (const auto voice = voice_name_from_id(game.assets->title_tables.voices, blob.i32(l.voice_id)))
        s.voice_name = std::string(*voice);
    const int16_t number = blob.i16(l.message_number);
    const int16_t sub = blob.i16(l.message_sub);
    if (number > 0 || sub > 0) s.read_mark = SavedReadMark{uint64_t(std::max<int16_t>(number, 0)), uint8_t(sub)};

    // 9. Stage.
    const uint32_t block_size = savedata::display_block_layout().size;
    const auto first = savedata::DisplayStateBlock::from_bytes(blob.span(l.display_first, block_size));
    RebuiltStage stage = rebuild_stage(game, *first);
    s.layers = std::move(stage.layers);
    s.slot_memos = std::move(stage.slot_memos);
    s.effect_request = stage.display_value;
    const auto second = blob.span(l.display_second, block_size);
    s.display_state = std::vector<uint8_t>(second.begin(), second.end());
    s.format_tag = 1;
    return s;
}

}  // namespace

std::optional<GameSnapshot> GameSnapshot::decode_blob(Game& game, std::span<const uint8_t> bytes,
                                                      int64_t save_seconds) {
    const auto blob = MainBlob::from_bytes(bytes);
    if (!blob) return std::nullopt;
    return decode_position(game, *blob, save_seconds);
}

std::optional<std::vector<uint8_t>> encode_save_slot(Game& game, const GameSnapshot& snapshot) {
    auto main = snapshot.encode_blob(game);
    if (!main) return std::nullopt;
    if (auto marked = MainBlob::from_bytes(std::move(*main))) {
        marked->set_code_bit(savedata::kSavedFromSlotCode);  // the second title's table has no such code
        main = std::move(*marked).take_bytes();
    }
    std::optional<std::vector<uint8_t>> nested;
    if (snapshot.parent) nested = snapshot.parent->encode_blob(game);
    std::optional<std::span<const uint8_t>> second;
    if (nested) second = std::span<const uint8_t>(*nested);
    return savedata::SaveSlotRecord::build(*main, second, uint64_t(std::max<int64_t>(snapshot.timestamp, 0)));
}

std::optional<GameSnapshot> decode_save_slot(Game& game, std::span<const uint8_t> record) {
    const auto main = savedata::SaveSlotRecord::main_blob(record);
    if (!main) return std::nullopt;
    const int64_t seconds = savedata::SaveTimestamp::to_unix_seconds(record, savedata::save_layout().timestamp_offset);
    auto snapshot = GameSnapshot::decode_blob(game, *main, seconds);
    if (!snapshot) return std::nullopt;
    if (auto second = savedata::SaveSlotRecord::second_blob(record))
        if (const auto blob = MainBlob::from_bytes(std::move(*second)))
            if (auto nested = decode_position(game, *blob, seconds))
                snapshot->parent = std::make_unique<GameSnapshot>(std::move(*nested));
    return snapshot;
}

}  // namespace ostrel::game
