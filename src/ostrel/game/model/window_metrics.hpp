#pragma once
// The message window's metrics and styles: where lines start and break, the font size,
// pitch, ascent and first baseline for the title, text language, text scale, message
// font line metrics and the script's window style; the window-style rows of each title,
// the offsets scripts add to a window, the first title's second window, and the second
// title's default line colours. The `Game` members are declared in game.hpp.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assets/window_styles.hpp"
#include "globals/language_variant.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::game {

// The nine metrics of the message box, in the 1920x1080 space.
struct MessageBoxMetrics {
    float left = 0;         // x where every line starts
    float right = 0;        // x at which lines break
    float size = 0;         // font size
    float gap = 0;          // glyph gap given to the layout
    float width_scale = 1;  // horizontal glyph scale
    float pitch = 0;        // line pitch
    float ascent = 0;       // a line's top to its baseline
    float spacing = 0;      // extra spacing between characters
    float first_y = 0;      // baseline of a page's first line

    // The first eight metrics as the layout's box.
    text::LayoutBox layout_box() const { return {left, right, size, gap, width_scale, pitch, ascent, spacing}; }
};

// A window style's frame: position (1280x720 space), frame part id and frame scales.
struct WindowStyleRow {
    float x = 0;
    float y = 0;
    uint16_t part = 0;
    float scale_x = 1;
    float scale_y = 1;
};

// A second-title style's frame row in the 1280x720 window space.
struct WindowLayoutRow {
    float x = 0;
    uint16_t part_id = 0;
    float y = 0;
    bool operator==(const WindowLayoutRow&) const = default;
};

// The frame row of a second-title style record: x doubled, y times 720 and then
// divided by 448, each step in single precision in that order (one factor of 720/448
// gives other values).
WindowLayoutRow orvain_window_layout_row(const WindowStyleRecord& record);
// The rows of all records, in record order; built per session from its records.
std::vector<WindowLayoutRow> build_orvain_window_layout(std::span<const WindowStyleRecord> records);

// What the frame drawing needs of a style.
struct WindowFrameRow {
    float scale_x = 1;
    uint16_t part = 0;
    float scale_y = 1;
    bool operator==(const WindowFrameRow&) const = default;
};

// The title's style count and whether a style is a valid framed style (3 <= style < count).
struct WindowStyleCount {
    uint32_t count = 0;
    bool valid = false;
};

// What selects a title's style rows: the variant, the text language and the second
// title's style records (its "window_styles" title table; empty when missing).
struct WindowStyleSource {
    TitleVariant variant = 0;
    bool english = false;
    std::span<const WindowStyleRecord> second_title;
};

// Styles below this are the unstyled windows.
inline constexpr int32_t kFirstFramedStyle = 3;

// The style rows of the source's title (one per style, from style 0) and its style count.
struct WindowLayoutTable {
    std::vector<WindowStyleRow> rows;
    uint32_t count = 0;
};
WindowLayoutTable window_layout_table_for_variant(const WindowStyleSource& source);
WindowStyleCount window_layout_row_count(const WindowStyleSource& source, int32_t style);
// The frame row of a style (its frame position included); none beyond the title's rows.
std::optional<WindowStyleRow> window_style_row(const WindowStyleSource& source, int32_t style);
// The scales and part of a style's frame; none beyond the title's rows.
std::optional<WindowFrameRow> window_layout_row(const WindowStyleSource& source, int32_t style);

// The first title's window offset tables (index out of range: 0).
float first_title_window_offset_x(int32_t index);
float first_title_window_offset_y(int32_t index);

}  // namespace ostrel::game
