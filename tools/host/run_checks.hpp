#pragma once
// What the host checks of a run's settings before it starts the engine, so that a
// mistake is told in a user's words rather than passed over: the options text, the
// font folder and, after a failed start, the game folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The options text read as the engine reads it: an error when it is not a JSON
// object; otherwise one warning per key the engine does not read.
std::expected<std::vector<std::string>, std::string> check_options_json(std::string_view text);

// The system folders where the CJK fallback fonts are installed, in the order the host
// looks in them when --fonts is not given.
const std::vector<std::filesystem::path>& system_font_folders();
// Whether `folder` holds one of the files the engine looks for in a font folder.
bool holds_engine_font(const std::filesystem::path& folder);
// The first system font folder that holds one; none when no folder does.
std::optional<std::filesystem::path> default_font_folder();
// A warning about the font folder a user named, or none when the engine will use it.
std::optional<std::string> font_folder_warning(const std::filesystem::path& folder);

// After a start failed: what the game folder lacks, in a user's words; none when it
// holds the game's data and the failure lies elsewhere.
std::optional<std::string> game_folder_problem(const std::filesystem::path& game);

}  // namespace host
