#pragma once
// The screens' parts of the sample games: each part with the texture size its drawing
// expects and the source cells the screens cut from it, every cell and the ground
// around the cells in a colour of their own, so a frame's pixels tell which part and
// which cell were drawn.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

// A source rectangle in texels.
struct SampleCell {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct SampleUiPart {
    std::string set;  // the part set without its language suffix, e.g. "MENU_PARTS"
    std::string name;
    uint32_t width = 8, height = 8;
    std::vector<SampleCell> cells;  // none: one colour over the whole texture
};

// The parts of a variant's language ("ja", "en", ...): the English logo is cut
// differently, the second title's badge is one cell.
std::vector<SampleUiPart> sample_ui_parts(unsigned variant, std::string_view language);

// The colour of texel (x, y) of a part of sample_ui_parts, opaque: its cell's colour
// (the first listed cell holding it), else the part's ground colour. Colours are
// distinct over every part and cell of one language's list.
std::array<uint8_t, 4> sample_part_texel(unsigned variant, std::string_view language, std::string_view part,
                                         uint32_t x, uint32_t y);

// The textures of the parts of `set` for a language, for the set's atlas.
std::vector<BntxWriterTexture> sample_ui_part_textures(unsigned variant, std::string_view language,
                                                       std::string_view set);

// The rows of the question box's button sheet ("dialog_btn_ja") that carry the Yes and
// the No label; each row again 135 texels lower in its highlighted form. The box draws
// the row of the answer that runs the question (Yes) at x 990, the other at 756.
inline constexpr uint32_t kSampleDialogYesRow = 0, kSampleDialogNoRow = 67, kSampleDialogHighlightedRows = 135;
// The second title's button sheet ("orvain_dialog_buttons"): row 0 the accept button
// (Yes), row 1 the decline button (No), 64 texels each.
inline constexpr uint32_t kSampleOrvainDialogYesRow = 0, kSampleOrvainDialogNoRow = 1;

// The second title's title set: kOrvainTitleParts textures in atlas order, each 8x8 of
// one colour of its own.
inline constexpr uint32_t kOrvainTitleParts = 13;
std::array<uint8_t, 4> orvain_title_part_colour(uint32_t index);
std::vector<BntxWriterTexture> orvain_title_part_textures();
}  // namespace ostrel::testing
