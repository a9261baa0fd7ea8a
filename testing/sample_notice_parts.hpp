#pragma once
// The sample games' notices: the status badge's sheet (saved, auto mode), and the first
// title's intro pages (the caution page and the two prologue pages), each with its text
// in the language of its set.

#include <span>
#include <string>
#include <string_view>

#include "testing/bntx_writer.hpp"
#include "testing/sample_canvas.hpp"

namespace ostrel::testing {

class LabelFonts;

// The caution page of the first title's intro, shown full screen.
Canvas sample_caution_page(const std::string& code, LabelFonts& fonts);

// The parts of the notices whose pictures carry their words (the badge sheet, the
// prologue pages, and the caution page under the name the engine's draw trace gives it):
// a notice that draws one of them shows its text.
std::span<const std::string_view> sample_worded_notice_parts();

// Draws the texture when it is one of the notices' parts ("popup_ja", the prologue
// pages) of the variant's sample; answers whether it was.
bool draw_sample_notice_part(BntxWriterTexture& texture, unsigned variant, const std::string& code,
                             LabelFonts& fonts);

}  // namespace ostrel::testing
