#pragma once
// The second title's page parts as the playable sample draws them: the dialog, save,
// configuration and music-room sets in the screens' palette, with the save page's labels.

#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

// Replaces the dialog, save, configuration, sound and extras sets' parts among a set's textures of
// language `code` by drawn ones of the same size and cells (the tests' variants keep their
// numbered colours, which the pixel tests read).
void label_orvain_story_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
