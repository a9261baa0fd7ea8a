#pragma once
// What a save file holds, read without the engine's save code and without any
// session state: the title by the file size, the system area's initialised
// marker, and a summary of every listed slot (kind, number, save time, scene,
// one-line preview).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "savedata/slots.hpp"

namespace ostrel::inspect {

struct SaveSlotSummary {
    uint32_t slot = 0;
    uint32_t number = 0;
    std::string kind;  // "manual", "quick" or "auto"
    uint64_t timestamp = 0;
    savedata::SaveTimestamp stored;  // the fields as stored
    std::string saved_at;
    uint16_t scene_index = 0;
    std::string scene_name;
    std::string preview;
};

struct SaveInspection {
    std::string family;  // "corvale" or "orvain"
    bool system_initialized = false;
    uint32_t manual_count = 0;
    uint32_t auto_count = 0;
    uint32_t quick_count = 0;
    std::vector<SaveSlotSummary> slots;
};

// The whole save file's bytes and, optionally, the game folder that names its
// scenes and resolves the "$n" text references of its previews. A folder
// without located data, or with unreadable scene or text archives, only leaves
// those out. Errors: the size message, the other-title message (with a game
// folder), "Save slot {} has unrecognized record magic {}." and "Save slot {}
// has invalid date {:04}-{:02}-{:02}.".
Result<SaveInspection> inspect_save_file(std::span<const uint8_t> bytes,
                                         const std::optional<std::filesystem::path>& game_folder);

// A preview text as one line: "$n" references replaced by line n of `lines`
// (when given), then the markup's display text, its lines trimmed, the empty
// ones dropped and the rest joined by one space.
std::string save_preview_line(std::string_view stored, const std::vector<std::string>* lines, bool second_title,
                              bool multi_language_edition, bool english);

}  // namespace ostrel::inspect
