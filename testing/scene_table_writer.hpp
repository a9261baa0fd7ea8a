#pragma once
// Writes allscr.mrg: the scene-name table in entry 0, two unused entries, then one
// entry per scene script.

#include <cstdint>
#include <string>
#include <vector>

#include "format/title_settings.hpp"

namespace ostrel::testing {

struct AllscrOptions {
    bool compress = true;  // MZX0 streams of the scrambled scripts; else plain bytes
    uint8_t xor_key = format::kSceneScriptXorKey;
};

// Scrambles plain script text the way the reader unscrambles it.
std::vector<uint8_t> scramble_scene_script(const std::string& text, uint8_t key = format::kSceneScriptXorKey);

std::vector<uint8_t> write_allscr(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                                  const AllscrOptions& options = {});

}  // namespace ostrel::testing
