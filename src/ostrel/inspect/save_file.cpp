/*
 * Turns the bytes of a save file into a summary of its used slots: kind, number, time, scene name
 * and a one-line preview. The file size alone picks the layout, and the later offsets build on
 * that layout, so the size check has to come before any load. If a game folder is given, its scene
 * names and script lines are read next and serve to resolve scene indices and "$n" references;
 * without them the summaries show plain numbers and the references as stored. Unused slots and
 * slots of no known kind are skipped, whereas an unknown record tag or an out-of-range date fails
 * the whole inspection.
 */
#include "inspect/save_file.hpp"

#include <limits>

#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "assets/romfs.hpp"
#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "format/scene_table.hpp"
#include "format/script_text.hpp"
#include "inspect/titles.hpp"
#include "savedata/layout.hpp"
#include "savedata/slots.hpp"
#include "text/markup.hpp"

namespace ostrel::inspect {

namespace {

using savedata::SaveLayout;

constexpr size_t kPreviewOffset[2] = {13'956, 14'016};  // inside the main data, by title
// Upper bound only; a text that ends earlier is cut at its first zero byte.
constexpr size_t kPreviewMaxBytes = 512;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "$n" replaced by line n when n has digits, fits 64 bits and names a line.
std::string replace_text_references(std::string_view text, const std::vector<std::string>& lines) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        // A "$" with no digit after it leaves end at i + 1, so it is copied as it stands.
        size_t end = i + 1;
        while (end < text.size() && is_ascii_digit(text[end])) ++end;
        const std::string_view digits = text.substr(i + 1, end - i - 1);
        uint64_t value = 0;
        bool fits = !digits.empty();
        for (char d : digits) {
            const uint64_t digit = uint64_t(d - '0');
            // Tested before multiplying, since unsigned overflow would wrap silently to a wrong
            // line number. With value 1844674407370955161 a next digit 5 still fits, giving
            // exactly the 64-bit maximum, while 6 is refused.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                fits = false;
                break;
            }
            value = value * 10 + digit;
        }
        // With three lines, "$2" becomes the last of them and "$3" stays "$3". Inserted text is
        // not scanned again, because i moves on in the source text only.
        if (fits && value < lines.size())
            out += lines[size_t(value)];
        else
            out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Each part is empty on its own when its file could not be read or parsed; the inspection then
// goes on without it.
struct GameFacts {
    std::optional<std::vector<std::string>> scene_names;
    std::optional<std::vector<std::string>> script_lines;
};

// Every failure becomes none rather than an error, so a broken scene table costs only the scene
// names.
std::optional<std::vector<std::string>> read_scene_names(const assets::RomfsLocation& location) {
    auto path = location.file_path("allscr.mrg");
    if (!path) return std::nullopt;
    auto bytes = assets::read_whole_file(*path);
    if (!bytes) return std::nullopt;
    auto table = format::read_allscr(*bytes);
    if (!table) return std::nullopt;
    return std::move(table->names);
}

std::optional<std::vector<std::string>> read_script_lines(const assets::RomfsLocation& location, uint16_t language) {
    auto path = location.file_path("script_text.mrg");
    if (!path) return std::nullopt;
    auto bytes = assets::read_whole_file(*path);
    if (!bytes) return std::nullopt;
    auto text = format::read_script_text(*bytes, language);
    // A language that cannot be read from the script text falls back to language 0, the same one
    // the folder inspection checks.
    if (!text && language != 0) text = format::read_script_text(*bytes, 0);
    if (!text) return std::nullopt;
    return std::move(text->lines);
}

// The save's text-language index: the config block's language field, the top
// bit counting as 0.
uint16_t save_language(std::span<const uint8_t> bytes, const SaveLayout& layout) {
    // Reads without a bounds check and relies on the caller having matched the file size to this
    // layout. A field of 0x8001 gives 0, and 2 gives 2.
    const uint16_t value = load_u16le(bytes.data() + layout.language_field_offset());
    return (value & 0x8000) != 0 ? 0 : value;
}

// A folder without located data yields empty facts, not an error. The one failure is a title
// mismatch, tested before any names or lines are read, since those of the other title would not
// fit this save.
Result<GameFacts> read_game_facts(std::span<const uint8_t> bytes, const SaveLayout& layout,
                                  const std::filesystem::path& game_folder) {
    GameFacts facts;
    const auto location = assets::locate_romfs_folders(game_folder, std::nullopt);
    if (!location) return facts;
    const TitleVariant variant = assets::detect_title_variant(location->romfs_dir);
    const bool game_second_title = variant == 2;
    if (game_second_title != layout.second_title)
        return fail(
            "This save file belongs to {}, which is incompatible with the "
            "installed {} game.",
            layout.second_title ? "Orvain of the Still Hours" : "Corvale", inspection_title_text(variant));
    facts.scene_names = read_scene_names(*location);
    facts.script_lines = read_script_lines(*location, save_language(bytes, layout));
    return facts;
}

// Returns an empty string, with number untouched, for an index outside the three kinds. Numbers
// start at 1 within each kind: if the first auto slot were 20, index 22 would be auto number 3.
std::string slot_kind_and_number(const SaveLayout& layout, uint32_t index, uint32_t& number) {
    if (index < layout.manual_slot_count) {
        number = index + 1;
        return "manual";
    }
    if (index == layout.quick_slot) {
        number = 1;
        return "quick";
    }
    // The lower bound is tested first so that the unsigned subtraction cannot wrap.
    if (index >= layout.first_auto_slot && index - layout.first_auto_slot < layout.auto_slot_count) {
        number = index - layout.first_auto_slot + 1;
        return "auto";
    }
    return {};
}

}  // namespace

// The order matters: references are replaced before the markup conversion, so markup inside an
// inserted script line is converted too. Null lines leave the references in place. The line breaks
// of the converted text are then folded into single spaces, with blank lines dropped.
std::string save_preview_line(std::string_view stored, const std::vector<std::string>* lines, bool second_title,
                              bool multi_language_edition, bool english) {
    std::string text = utf8::decode_lossy(stored);
    if (lines != nullptr) text = replace_text_references(text, *lines);
    const std::string display = text::markup_to_display_text(
        text, text::MarkupContext{
                  .second_title = second_title, .multi_language_edition = multi_language_edition, .english = english});
    std::string out;
    std::string_view rest = display;
    while (true) {
        const size_t lf = rest.find('\n');
        // On the last line lf is npos and substr takes the whole rest. A display text "a\r\n\nb"
        // comes out as "a b".
        std::string_view line = rest.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = utf8::trim(line);
        if (!line.empty()) {
            if (!out.empty()) out += ' ';
            out.append(line);
        }
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return out;
}

Result<SaveInspection> inspect_save_file(std::span<const uint8_t> bytes,
                                         const std::optional<std::filesystem::path>& game_folder) {
    const SaveLayout& first = savedata::save_layout_for(false);
    const SaveLayout& second = savedata::save_layout_for(true);
    if (bytes.size() != first.file_size && bytes.size() != second.file_size)
        return fail(
            "Invalid Ostrel save file size ({} bytes; expected {} for "
            "Corvale or {} for Orvain of the Still Hours).",
            bytes.size(), first.file_size, second.file_size);
    const SaveLayout& layout = bytes.size() == second.file_size ? second : first;

    GameFacts facts;
    if (game_folder) {
        auto read = read_game_facts(bytes, layout, *game_folder);
        if (!read) return fail(std::move(read.error()));
        facts = std::move(*read);
    }
    // Needed even without a game folder, as the markup conversion depends on it.
    const bool english = save_language(bytes, layout) == kLanguageEnglish;

    SaveInspection result;
    result.family = layout.second_title ? "orvain" : "corvale";
    result.system_initialized = load_u16le(bytes.data() + savedata::kInitialisedMarkerOffset) != 0;
    // Relative to the start of a slot record, not of the file.
    const size_t preview_offset = layout.main_blob_offset + kPreviewOffset[layout.second_title ? 1 : 0];
    for (uint32_t index = 0; index < layout.slot_count; ++index) {
        const uint64_t offset = layout.slot_offset(index);
        // Comparing offset with the size first keeps the subtraction from wrapping; a record that
        // does not fit whole ends the scan.
        if (offset > bytes.size() || bytes.size() - offset < layout.slot_record_size) break;
        const std::span<const uint8_t> record = bytes.subspan(size_t(offset), layout.slot_record_size);
        // A zero in the second 16-bit field marks the slot as unused.
        if (load_u16le(record.data() + 2) == 0) continue;
        // A used slot outside the three kinds is not examined at all.
        SaveSlotSummary slot;
        slot.slot = index;
        slot.kind = slot_kind_and_number(layout, index, slot.number);
        if (slot.kind.empty()) continue;
        const uint16_t tag = load_u16le(record.data());
        // The first title accepts the Japanese tag besides its layout's own; the second accepts
        // just its own.
        const bool tag_ok = tag == uint16_t(layout.family_tag) ||
                            (!layout.second_title && tag == uint16_t(savedata::kFamilyTagJapanese));
        if (!tag_ok) return fail("Save slot {} has unrecognized record magic {}.", index, tag);

        const auto stamp = savedata::SaveTimestamp::read(record.subspan(layout.timestamp_offset));
        // Year 0 skips the range checks, so a record without a date still gets listed.
        if (stamp.year != 0 && (stamp.year < 1990 || stamp.year > 2200 || stamp.month < 1 || stamp.month > 12 ||
                                stamp.day < 1 || stamp.day > 31))
            return fail("Save slot {} has invalid date {:04}-{:02}-{:02}.", index, stamp.year, stamp.month, stamp.day);
        (slot.kind == "manual" ? result.manual_count : slot.kind == "quick" ? result.quick_count : result.auto_count)++;
        // Zero or negative seconds are stored as 0, which stands for no time and leaves saved_at
        // unset; a plain cast would turn a negative value into a huge one.
        const int64_t seconds = stamp.to_unix_seconds();
        slot.timestamp = seconds > 0 ? uint64_t(seconds) : 0;
        slot.stored = stamp;
        if (slot.timestamp != 0) slot.saved_at = savedata::civil_from_unix_seconds(slot.timestamp);

        slot.scene_index = load_u16le(record.data() + 32);
        // Without a table, or with an index past its end, the number is shown instead: index 500
        // among 500 names reads "SCENE 500".
        if (facts.scene_names && slot.scene_index < facts.scene_names->size())
            slot.scene_name = (*facts.scene_names)[slot.scene_index];
        else
            slot.scene_name = fmt::format("SCENE {}", slot.scene_index);

        // The subspan requires offset plus 512 bytes to lie inside the record, so a change to the
        // layout or to the preview constants must keep that true.
        std::span<const uint8_t> stored = record.subspan(preview_offset, kPreviewMaxBytes);
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i] == 0) {
                stored = stored.first(i);
                break;
            }
        // The record's own edition: the multi-language edition writes its own
        // family tag.
        const bool multi_language = !layout.second_title && tag == uint16_t(savedata::kFamilyTagMultiLanguage);
        slot.preview = save_preview_line(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
                                         facts.script_lines ? &*facts.script_lines : nullptr, layout.second_title,
                                         multi_language, english);
        result.slots.push_back(std::move(slot));
    }
    return result;
}

}  // namespace ostrel::inspect
