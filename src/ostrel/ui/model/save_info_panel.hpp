#pragma once
// What the save/load screen's information panel keeps between frames: the focused
// slot's message laid out once for its text, language and text scale, and the lists its
// glyph sprites pass through, kept for their capacity.

#include <cstdint>
#include <string>
#include <vector>

#include "render/types.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::ui {

struct SaveInfoPanel {
    bool laid_out = false;
    std::string text;  // the message the glyphs were laid out for
    uint32_t language = 0;
    float text_scale = 0;
    std::vector<text::LaidGlyph> glyphs;
    float base_size = 0;  // the base text's glyph size; ruby glyphs have another
    float limit_y = 0;    // glyphs from this y down are cut
    render::DrawLists lists;
};

}  // namespace ostrel::ui
