#pragma once
// Whether a folder holds a game the engine can run, read without any session state:
// the data folders, the title variant, the archives a start opens, the message fonts
// and the identity files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/files.hpp"
#include "base/error.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::inspect {

struct GameInspection {
    TitleVariant variant = 0;
    std::string title;
    std::string build;
    std::string romfs_subpath;
    std::optional<std::string> mod_subpath;
    bool has_mod_assets = false;
    bool corvaline_detected = false;
    bool has_system_font = false;
    uint64_t languages = 1;
    uint64_t scene_count = 0;
    std::string first_scene;
    uint32_t width = 1920;
    uint32_t height = 1080;
    std::vector<std::string> identity_paths;
};

// None for a path that is no folder or a folder without a located data folder; else
// the inspection, or the first failing step's message over its causes.
Result<std::optional<GameInspection>> inspect_game_folder(const std::filesystem::path& game_folder);

// Validates a mapped sound archive (released on return). Errors: "expected FSAR",
// "no STRG", "no INFO", "no FILE", "bad string", "INFO table {:#x} missing",
// "bfsar: out of range".
Result<void> probe_sound_archive_header(assets::MappedFile mapped);

}  // namespace ostrel::inspect
