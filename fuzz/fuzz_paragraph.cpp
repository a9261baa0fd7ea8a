// The kinsoku paragraph breaker: never crash, never hang, line starts ascend inside the
// text.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "kinsoku/kinsoku.hpp"

namespace {

// Every class the breaker gives a meaning to (forced breaks, spaces, resolved classes,
// out-of-table rows) occurs on some ASCII character, and the cells mix opportunities
// with forbidden pairs.
const ostrel::LineBreakTables& tables() {
    static const ostrel::LineBreakTables t = [] {
        std::vector<ostrel::LineBreakRange> ranges;
        // 7 and 46 share no factor, so any 46 characters in a row take each class from 0 to 45
        // once: 'A' (65) gets 455 % 46 = 41.
        for (uint32_t cp = 0; cp < 0x80; ++cp) ranges.push_back({cp, cp, static_cast<uint8_t>((cp * 7) % 46)});
        ranges.push_back({0x80, 0x2FFF, 2});
        ranges.push_back({0x3000, 0x30FF, 39});
        ranges.push_back({0x3100, 0xFFFF, 1});
        std::vector<uint32_t> pairs(ostrel::LineBreakTables::kPairCount);
        // The cells cycle through 0, 3, 1, 4, 2.
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<uint32_t>((i * 13) % 5);
        return ostrel::LineBreakTables(std::move(ranges), std::move(pairs));
    }();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Remainder 2 sets the first flag, 1 the second and 0 neither, so the two are never set
    // together.
    const ostrel::KinsokuRules& rules = ostrel::kinsoku_rules_for(data[0] % 3 == 2, data[0] % 3 == 1);
    ostrel::ParagraphMetrics metrics;
    metrics.char_width = static_cast<float>(data[1] % 64);
    // The gap runs from -4 to 11, so characters may overlap.
    metrics.gap = static_cast<float>(static_cast<int>(data[2] % 16) - 4);
    metrics.half_gap_factor = (data[0] & 4) ? 1.0f : 0.5f;
    if (data[0] & 8) metrics.width_callback = [](char32_t cp) { return static_cast<float>(cp % 50); };
    // Widths go from 0 to 1020 in steps of 4, and the indent from -100 to 155: a line may have no
    // room at all, or less than its indent.
    const float first_width = static_cast<float>(data[3]) * 4.0f;
    const float full_width = static_cast<float>(data[4]) * 4.0f;
    const float indent = static_cast<float>(static_cast<int>(data[5]) - 100);
    const std::span<const uint8_t> text(data + 6, size - 6);

    const auto breaks =
        ostrel::layout_paragraph_lines(tables(), text, rules, metrics, first_width, full_width, indent);
    size_t previous = 0;
    for (size_t start : breaks.line_starts) {
        // Equal starts pass, but a start at the text's end does not, so an empty text (an input of
        // 6 bytes) must give no line starts.
        if (start >= text.size() || (start < previous)) abort();
        previous = start;
    }

    const ostrel::ParagraphText para{text, &rules};
    // The stride keeps this to at most 8 positions however long the text is: 100 bytes give a
    // stride of 13 and positions 0 to 91. An empty text is still queried once, at 0.
    for (size_t pos = 0; pos <= text.size(); pos += 1 + text.size() / 8) {
        (void)ostrel::count_columns(para, pos, text.size());
        (void)ostrel::kinsoku_allows_break(para, pos, pos, 3, data[1] % 8, text.size() - pos);
    }
    return 0;
}
