#pragma once
// Where the device keeps its own fallback fonts, and the fallback list built from the
// host's configured font files and those.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "format/font_container.hpp"

namespace ostrel::assets {

struct SystemFallbackFiles {
    std::filesystem::path cjk = "/system/fonts/NotoSansCJK-Regular.ttc";
    std::filesystem::path cjk_last_resort = "/system/fonts/DroidSansFallback.ttf";
    // The first of these that loads is the Latin fallback.
    std::vector<std::filesystem::path> latin = {"/system/fonts/Roboto-VF.ttf", "/system/fonts/Roboto-Regular.ttf",
                                                "/system/fonts/RobotoStatic-Regular.ttf",
                                                "/system/fonts/NotoSans-Regular.ttf"};
};

// The host's files in order (CJK fonts allowed); the system's CJK font when the host's
// list gave none, so that Japanese text always has glyphs; then the first system Latin
// font.
std::vector<std::vector<uint8_t>> collect_fallback_fonts_from(const SystemFallbackFiles& system,
                                                              const format::FontContainerSettings& containers);

}  // namespace ostrel::assets
