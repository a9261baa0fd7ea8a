#pragma once
// The message page: the script text of each line on the window, the glyphs laid out for
// the whole page, one reveal record per line, the layout cursor where the next text
// continues, the pages already filed for the backlog screen, and the window's opacity,
// hide fade and glyph motion clock. `Game` keeps one; the operations that change it are
// members of `Game` (game/message/line.cpp, page.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::game {

// In game/model/page_scratch.hpp: the memo of the font passes and the text-layout
// snapshot's storage, which the page holds by pointer (their headers are large and only
// the line and snapshot code reads them).
struct PageStyleMemo;
struct TextLayoutScratch;

// One line's reveal: its first glyph on the page, how far its dimming has gone (0..1),
// whether its text ends in "@k" (the line stays undimmed until a later line), and the
// dimming duration (ms).
struct RevealRecord {
    uint64_t start = 0;
    float progress = 0;
    bool ends_with_k = false;
    float duration = 0;
};

// Where the last line's layout started, so that appended text can lay it out again.
struct LineOrigin {
    float x0 = 0;
    float y = 0;
    uint64_t counter = 0;
    float cursor_x = 0;
};

// A line placed above the first-line row moves down by `amount` when the next line
// comes: every glyph from `first` on.
struct PendingShift {
    bool set = false;
    uint64_t first = 0;
    float amount = 0;
};

// One glyph the message layer renders into its font set's glyph cache before drawing:
// what `FontSet::cached_glyph` takes.
struct GlyphWarmupKey {
    char32_t code = 0;
    uint16_t border = 0;
    uint8_t kind = 0;
    bool operator==(const GlyphWarmupKey&) const = default;
};

// The glyphs of one newly added line, waiting for the message layer.
struct GlyphWarmup {
    uint64_t line = 0;
    std::vector<GlyphWarmupKey> glyphs;
};

// A finished page as the backlog screen shows it.
struct BacklogPage {
    std::optional<uint64_t> first_backlog_id;
    std::optional<uint64_t> last_backlog_id;
    std::vector<std::string> lines;
    std::vector<int32_t> line_gaps;
    bool styled = false;
};

// What the host's status reads of the current message.
struct MessageRevealStatus {
    uint64_t serial = 0;  // the page's message serial
    bool discarded = false;
    uint64_t revealed_lines = 0;
    std::optional<std::string> last_line;  // the raw text of the last page line
};

// The line kind of ordinary lines; the second title's "@z" lines take 1 the first time
// at a line position and 0 after that.
inline constexpr uint8_t kOrdinaryLineKind = 2;

// A page line as the script gave it and its markup reading after "$" expansion.
struct ParsedLine {
    std::string raw;
    std::vector<text::MarkupToken> tokens;
};

// The last of `spares` taken out with its storage (its content is stale), or a new one.
template <class T>
T take_spare(std::vector<T>& spares) {
    if (spares.empty()) return T{};
    T t = std::move(spares.back());
    spares.pop_back();
    return t;
}

// Storage kept from line to line so that adding a line to a page allocates nothing once
// warm: the line's expanded text, and the texts, readings and glyph warm-up lists of lines
// that left the page (only their storage is used).
struct LineSpares {
    std::string expanded;
    std::vector<std::string> texts;
    std::vector<ParsedLine> readings;
    std::vector<std::vector<GlyphWarmupKey>> warmups;
};

struct MessagePage {
    // ---- the lines on the page
    std::vector<std::string> page_lines;   // as the script gave them (before "$" expansion)
    // The reading of each page line, written when the line is added so that the passes
    // over the whole page do not read every line again; an entry whose raw text differs
    // from its page line is read anew.
    std::vector<ParsedLine> parsed_lines;
    std::vector<int32_t> page_line_gaps;   // F{847 + i} when line i was added
    std::vector<uint8_t> page_line_kinds;  // the line kind of each line
    std::vector<text::LaidGlyph> page_glyphs;
    std::vector<RevealRecord> reveal_records;

    // ---- layout state
    float layout_cursor_x = 0;
    float layout_cursor_y = 0;
    uint64_t layout_counter = 0;  // reveal units laid out on the page
    LineOrigin last_line_origin;
    float reveal_cursor = 0;      // reveal units shown so far
    PendingShift pending_shift;
    uint8_t current_line_kind = kOrdinaryLineKind;
    uint64_t z_marker_mask = 0;   // bits 4..63: line positions that have shown a "@z" line
    std::vector<uint8_t> replay_line_kinds;
    bool replaying_lines = false;  // a language change lays the page out again
    uint8_t text_style_state = 2;  // the font request kind carried from text to text
    std::vector<GlyphWarmup> pending_glyph_warmups;
    std::unique_ptr<PageStyleMemo> style_memo;  // never null
    // Scratch of the per-frame text-layout snapshot, which reads the page as a whole
    // (never null; a const page writes it through the pointer).
    std::unique_ptr<TextLayoutScratch> layout_scratch;

    // ---- visibility and wait
    bool message_visible = false;
    bool message_waiting = false;

    // ---- window animation
    float window_alpha = 0;         // the window's opacity, 0..1
    float window_fade = 0;          // the text's hide fade: 0 shown .. 1 hidden
    float window_fade_rate = 0;     // change of `window_fade` per ms; 0 when idle
    bool window_fast_fade = false;  // the window closes with the fast fade-out
    float glyph_motion_acc_ms = 0;
    int32_t click_icon_kind = 0;    // WNTY

    // ---- filing and host reports
    std::vector<std::string> choice_lines;  // recorded while a choice is shown
    std::vector<int32_t> choice_line_values;
    std::optional<uint64_t> page_backlog_first;
    std::optional<uint64_t> page_backlog_last;
    std::vector<BacklogPage> backlog_pages;
    uint64_t message_serial = 0;   // incremented at every page start
    bool page_discarded = false;   // the last page start did not keep its page
    uint64_t message_command_position = 0;
    std::string last_error_text;   // the last refusal of the text check

    LineSpares spares;

    // Out of line, where the memo and the scratch are complete (game/message/page.cpp).
    MessagePage();
    MessagePage(MessagePage&&) noexcept;
    MessagePage& operator=(MessagePage&&) noexcept;
    ~MessagePage();

    // True when the reveal has reached every laid-out unit.
    bool text_complete() const;
    // Empties page_lines and parsed_lines, their storage going to the spares.
    void release_lines();
    // Cuts parsed_lines to its first n entries, the rest going to the spares.
    void cut_readings(size_t n);
    // Empties pending_glyph_warmups, the lists going to the spares.
    void release_glyph_warmups();
};

}  // namespace ostrel::game
