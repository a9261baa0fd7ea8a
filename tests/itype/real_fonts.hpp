#pragma once
// The installed Debian fonts the engine is checked against, and FreeType as the oracle.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/files.hpp"

namespace ostrel::itype::testfonts {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuExtraLight = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
inline const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The font's bytes; none when it cannot be read.
inline std::vector<uint8_t> read_file(const char* path) {
    return assets::read_whole_file(path).value_or(std::vector<uint8_t>{});
}

// Every glyph of the CJK face is swept when OSTREL_ITYPE_FULL is set; otherwise a
// fixed stride keeps the run affordable under the sanitizers.
inline uint32_t cjk_stride() {
    const char* full = std::getenv("OSTREL_ITYPE_FULL");
    return full && *full && std::string(full) != "0" ? 1 : 16;
}

struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit FreeType(const std::vector<uint8_t>& bytes) {
        if (FT_Init_FreeType(&lib) == 0)
            FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
};

}  // namespace ostrel::itype::testfonts
