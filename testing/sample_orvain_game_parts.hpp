#pragma once
// The second title's game-screen parts as the playable sample draws them: the click-wait
// icon's two sheets, the choice buttons and the tea-time selection's set with its labels in one language.

#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

// The click-wait icon's 40 frames, 20 to a row: cells 45 x 45 on rows 56 apart (the
// second row 44 high) in the line mode's sheet, 60 x 45 on rows 50 apart in `alt`'s.
BntxWriterTexture orvain_click_icon_sheet(const std::string& name, bool alt);

// The choice buttons (the window parts' eighth): the plain, cursor and chosen bars of one
// and of two lines, at the rows the game cuts them from.
BntxWriterTexture orvain_choice_button_sheet(const std::string& name);

// The tea-time set of language `code`: rows 1, 2, 3 and 0 at parts 0, 2, 4 and 6 (their
// second pages at the odd parts after them), each a sheet of strips by look, and the
// banner of a first showing at part 8.
std::vector<BntxWriterTexture> orvain_teatime_textures(const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
