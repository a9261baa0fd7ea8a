#pragma once
// Japanese line-breaking rules (kinsoku) and the paragraph breaker of the console's
// text engine: a column model over the paragraph byte text (UTF-8 with control
// bytes), break opportunities from the line-break tables, and the per-title rules on
// which characters may begin, end or hang past a line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "linebreak/line_break_tables.hpp"

namespace ostrel {

struct KinsokuRules {
    std::string_view start_forbidden;  // may not begin a line
    std::string_view end_forbidden;    // may not end a line
    std::string_view hangable;         // may stay at a line's end past its limit
    int32_t threshold = 1;
    uint8_t extra_span_markers = 0;  // 0x1A and 0x1B are half-width span markers
    uint8_t second_variant = 0;      // the second title's column count and rules
};

// The three rule sets: the first title's Japanese edition, its multi-language edition
// and the second title.
extern const KinsokuRules kKinsokuRulesJapanese;
extern const KinsokuRules kKinsokuRulesMultiLanguage;
extern const KinsokuRules kKinsokuRulesSecondTitle;
// The set of the running title, chosen from the title flags (the second title first).
const KinsokuRules& kinsoku_rules_for(bool second_title, bool multi_language_edition);

// The paragraph byte text with the rules in force. Positions past the end read as 0.
struct ParagraphText {
    std::span<const uint8_t> bytes;
    const KinsokuRules* rules = nullptr;

    uint8_t byte_at(size_t pos) const { return pos < bytes.size() ? bytes[pos] : 0; }
    size_t size() const { return bytes.size(); }
};

// Columns from `start` up to the character that reaches `end`; -1 for a half-width span
// left open where the rules make that an error.
int32_t count_columns(const ParagraphText& text, size_t start, size_t end);

struct KinsokuBreak {
    bool allowed = false;
    size_t next_line_start = 0;
};
// The kinsoku decision for ending a line with the character at `position`.
KinsokuBreak kinsoku_allows_break(const ParagraphText& text, size_t anchor, size_t position,
                                  int32_t line_columns, int32_t column_limit, size_t remaining);

struct ParagraphMetrics {
    // Advance of a character inside a callback-measured half-width span (second title).
    std::function<float(char32_t)> width_callback;
    float char_width = 0.0f;
    float gap = 0.0f;
    float half_gap_factor = 0.5f;
};

struct ParagraphBreaks {
    std::vector<size_t> line_starts;  // byte positions where new lines start, ascending
    uint32_t page_breaks_as_lines = 0;
    bool operator==(const ParagraphBreaks&) const = default;
};

ParagraphBreaks layout_paragraph_lines(const LineBreakTables& tables, std::span<const uint8_t> text,
                                       const KinsokuRules& rules, const ParagraphMetrics& metrics,
                                       float first_width, float full_width, float indent);
// The same into `out` (emptied first), whose storage a caller keeps from call to call.
void layout_paragraph_lines(const LineBreakTables& tables, std::span<const uint8_t> text, const KinsokuRules& rules,
                            const ParagraphMetrics& metrics, float first_width, float full_width, float indent,
                            ParagraphBreaks& out);

}  // namespace ostrel
