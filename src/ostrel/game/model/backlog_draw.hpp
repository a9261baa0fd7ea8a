#pragma once
// Drawing earlier messages for the backlog screens: the second title's rows (one message
// laid out in a box of its own, shrunk when it needs more than four lines) and the first
// title's filed pages (laid out again as the message window showed them). The `Game`
// members that build them are declared in game.hpp (game/backlog/backlog_draw.cpp).

#include <cstdint>
#include <vector>

#include "game/model/window_metrics.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::game {

// The parameters of one backlog text layout; `width` is in the 640-wide space.
struct BacklogTextStyle {
    float width = 0;
    float width_factor = 0;
    float size_factor = 0;
    float pitch_adjust = 0;
    float spacing = 0;
    bool framed = false;         // the row's window style is above 2
    uint8_t marker_state = 2;    // entry_marker_state of the row
};

// A row's normal style set, or the compact one for texts of more than four lines.
BacklogTextStyle backlog_text_style(bool compact, bool english, float width, bool framed, uint8_t marker_state);

struct BacklogTextLayout {
    std::vector<text::LaidGlyph> glyphs;
    std::vector<int32_t> line_indices;  // one per glyph
    int32_t line_count = 0;             // lines holding a glyph of the text's own size
};

// The text width (640-wide space) of a second-title backlog row of window style `style`.
float backlog_row_width(const WindowStyleSource& source, int32_t style);

// The entry_marker_state key of backlog row 0; row n takes this + n.
inline constexpr uint64_t kBacklogRowMarkerKey = 30;

}  // namespace ostrel::game
