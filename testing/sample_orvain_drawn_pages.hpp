#pragma once
// The second title's pages as the playable sample draws them at writing time: the
// configuration page's sheets, the in-game menu's, the mode panel's and the backlog's,
// labelled in the palette of the other pages (the tests' variants keep their numbered
// colours, which the pixel tests read).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"
#include "testing/sample_canvas.hpp"

namespace ostrel::testing {

class LabelFonts;

// The configuration part `id` (491..515) of language `code`, at the size and with the
// cells the page cuts; none for a part the page never shows.
std::optional<Canvas> draw_orvain_conf_story_part(uint32_t id, const std::string& code, LabelFonts& fonts);
// The page's own ground (the status set's part 51), shared by every language.
BntxWriterTexture orvain_conf_story_ground();

// The in-game menu's seven parts in atlas order (ids 395..401).
std::vector<BntxWriterTexture> orvain_menu_story_textures(const std::string& code, LabelFonts& fonts);

// The mode panel's window and button sheet by their part names; none for other names.
std::optional<Canvas> draw_orvain_mode_story_part(const std::string& name, const std::string& code, LabelFonts& fonts);

// The help bubble's panel, which the screens stretch across a line's width (640 texels
// span the line and its margins).
Canvas orvain_help_bubble_story_panel();

// The backlog's status parts (65 jump mark, 68 frame, 69 rows, 70 ground, 71 jump card,
// 72 voice icon, 73 scroll bar); none for the other ids.
std::optional<BntxWriterTexture> orvain_backlog_story_part(uint32_t id, const std::string& code, LabelFonts& fonts);

// The gallery's sample picture (0 the sunrise, 1 the tower), drawn at the given size.
Canvas orvain_cg_story_picture(size_t picture, uint32_t width, uint32_t height);

}  // namespace ostrel::testing
