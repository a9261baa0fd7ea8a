#pragma once
// The second title's title set as the playable sample draws it: the title pictures, the
// logo, the main and extras menus' sheets with their labels in one language, the sparkles,
// the footer and the first start's cards, in the set's atlas order.

#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

std::vector<BntxWriterTexture> orvain_story_title_textures(const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
