/*
 * Builds the JSON text of two inspection results by appending to one string, without a document
 * tree. Small helpers write a key and then its value, and look at the end of the text to know
 * whether a separator is due, so the opening brace must be in place before the first of them is
 * called. A separate function hands a finished text to a caller's fixed buffer.
 */
#include "qvostrel/inspection_json.hpp"

#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "qvostrel/diagnostics/text_layout.hpp"

namespace qvostrel {

namespace {

// The last character decides the comma: right after an opening brace none is written, after a
// finished value such as 12 one is. The string must not be empty, because back() on an empty
// string is undefined.
void append_key(std::string& out, std::string_view key) {
    if (out.back() != '{') out += ',';
    json_escape_into(out, key);
    out += ':';
}

void append_text(std::string& out, std::string_view key, std::string_view value) {
    append_key(out, key);
    json_escape_into(out, value);
}

void append_uint(std::string& out, std::string_view key, uint64_t value) {
    append_key(out, key);
    fmt::format_to(std::back_inserter(out), "{}", value);
}

void append_bool(std::string& out, std::string_view key, bool value) {
    append_key(out, key);
    out += value ? "true" : "false";
}

}  // namespace

std::string game_inspection_json(const ostrel::inspect::GameInspection& inspection) {
    std::string out = "{";
    append_text(out, "title", inspection.title);
    append_text(out, "build", inspection.build);
    append_text(out, "romfs_subpath", inspection.romfs_subpath);
    append_key(out, "mod_subpath");
    // An absent subpath still gets its key, with a bare null as the value.
    if (inspection.mod_subpath)
        json_escape_into(out, *inspection.mod_subpath);
    else
        out += "null";
    append_bool(out, "has_mod_assets", inspection.has_mod_assets);
    append_bool(out, "corvaline_detected", inspection.corvaline_detected);
    append_bool(out, "has_system_font", inspection.has_system_font);
    append_uint(out, "languages", inspection.languages);
    append_uint(out, "scene_count", inspection.scene_count);
    append_text(out, "first_scene", inspection.first_scene);
    append_uint(out, "width", inspection.width);
    append_uint(out, "height", inspection.height);
    append_key(out, "identity_paths");
    out += '[';
    for (size_t i = 0; i < inspection.identity_paths.size(); ++i) {
        // Array elements have no key, so the comma that append_key would add is written here from
        // the index.
        if (i != 0) out += ',';
        json_escape_into(out, inspection.identity_paths[i]);
    }
    out += "]}";
    return out;
}

std::string save_inspection_json(const ostrel::inspect::SaveInspection& inspection) {
    std::string out = "{";
    append_text(out, "family", inspection.family);
    append_bool(out, "system_initialized", inspection.system_initialized);
    append_uint(out, "manual_count", inspection.manual_count);
    append_uint(out, "auto_count", inspection.auto_count);
    append_uint(out, "quick_count", inspection.quick_count);
    append_key(out, "slots");
    out += '[';
    for (size_t i = 0; i < inspection.slots.size(); ++i) {
        const auto& s = inspection.slots[i];
        if (i != 0) out += ',';
        // The new brace becomes the last character, so the first append_key of each slot adds no
        // comma.
        out += '{';
        append_uint(out, "slot", s.slot);
        append_uint(out, "number", s.number);
        append_text(out, "kind", s.kind);
        append_uint(out, "timestamp", s.timestamp);
        append_uint(out, "year", s.stored.year);
        append_uint(out, "month", s.stored.month);
        append_uint(out, "day", s.stored.day);
        append_uint(out, "hour", s.stored.hour);
        append_uint(out, "minute", s.stored.minute);
        append_uint(out, "second", s.stored.second);
        append_text(out, "saved_at", s.saved_at);
        append_uint(out, "scene_index", s.scene_index);
        append_text(out, "scene_name", s.scene_name);
        append_text(out, "preview", s.preview);
        out += '}';
    }
    out += "]}";
    return out;
}

int32_t copy_document_to_buffer(const std::string& document, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return 1;
    // Capacity is at least 1 here, so the subtraction can't wrap. Ten characters need a capacity
    // of 11: with 10, 9 is below 10 and the result is -2.
    if (capacity - 1 < document.size()) return -2;
    std::memcpy(out, document.data(), document.size());
    out[document.size()] = '\0';
    return 1;
}

}  // namespace qvostrel
