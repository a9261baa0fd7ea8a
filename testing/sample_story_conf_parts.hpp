#pragma once
// The first title's configuration parts of the story sample, drawn in one language: the
// pages' backgrounds (row labels, the sliders' tracks, headings, the voice rows' faces and
// names, the manual) and the controls under the names the screen draws them by.

#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

// Language `code` ("ja", "en", "zc", "zt"): the tab strip, the text, sound and voice pages'
// backgrounds, the faces, the names, the manual, then the page tabs, reset, page arrows,
// the slider knob, the option buttons, the on/off check boxes, mute, voice test and, last,
// the text languages' buttons.
std::vector<BntxWriterTexture> story_conf_part_textures(const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
