#pragma once
// allscr.mrg: the scene-name table (entry 0) and the scene scripts (entry 3 + i is
// scene i), stored plain or as MZX0 streams whose decompressed bytes are scrambled.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "format/title_settings.hpp"

namespace ostrel::format {

struct SceneTable {
    std::vector<std::string> names;            // up to the first empty name
    std::vector<std::vector<uint8_t>> scenes;  // always entry count - 3 of them
};

// Turns decompressed scene bytes into plain script text (in place).
void unscramble_scene_script(std::span<uint8_t> bytes, uint8_t key = kSceneScriptXorKey);

// Errors: those of the MZP reader, "missing scene name table", "no scenes in allscr",
// those of the MZX0 decompressor.
Result<SceneTable> read_allscr(std::span<const uint8_t> bytes, uint8_t unscramble_key = kSceneScriptXorKey);

// The first scene whose name equals `name` with ASCII letter case ignored.
std::optional<size_t> scene_index_by_name(const std::vector<std::string>& names, std::string_view name);

// A 32-byte name field: the bytes before the first NUL or carriage return, lossy UTF-8.
std::string read_name_field(std::span<const uint8_t> field);

}  // namespace ostrel::format
