#pragma once
// The second title's archive page as the playable sample draws it, in one language: the
// page's ground and header band, its heading, the back button, the figures of the
// entries (plain and focused), the unseen mark, the list's panel, rows, frame, scroll
// bar, highlights, item icons, start and close buttons, the entries' name plates and the
// items' previews. The figures' edge pieces stay clear: each figure is whole on its own.

#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

// Replaces the archive parts among a set's textures (ARCHIVE_PARTS and ARCHTHUMB_PARTS
// in the order of add_orvain_archive_parts) by drawn ones with the cells the page cuts.
void draw_orvain_archive_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
