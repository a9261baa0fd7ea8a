// The endings grid's moves.
#include "ui/extras/endings/endings_grid.hpp"

#include <array>
#include <optional>

#include "base/error.hpp"

namespace ostrel::ui {
namespace {

// Works out where a direction key leads on the endings grid from a bit set of seen entries,
// keeping no state between calls. Small helpers turn a position into its line and column. Sideways
// moves scan the rest of the line, while vertical moves go line by line and let nearest_seen pick
// an entry on each.
constexpr int32_t kLines = 4;
// The first line's three entries sit over these columns of the eight-column lines.
constexpr std::array<int32_t, 3> kFirstLineColumns = {2, 5, 7};

// Adding 5 makes each eight-column line begin at a multiple of 8: p = 3 gives 8 / 8 = 1, p = 10
// gives 15 / 8 = 1 and p = 24 gives 29 / 8 = 3.
int32_t line_of(uint64_t p) { return p < 3 ? 0 : int32_t((p + 5) / 8); }
uint64_t line_start(int32_t line) { return line == 0 ? 0 : uint64_t(8 * line - 5); }
uint64_t line_length(int32_t line) { return line == 0 ? 3 : line == 3 ? 6 : 8; }
uint64_t last_position(int32_t line) { return line_start(line) + line_length(line) - 1; }

// The column p stands over, as the vertical moves compare them.
int32_t grid_column(uint64_t p) {
    const int32_t line = line_of(p);
    const uint64_t index = p - line_start(line);
    return line == 0 ? kFirstLineColumns[index] : int32_t(index);
}

// The seen entry of `line` nearest `column`; on the first line a column first picks
// the main ending above it.
std::optional<uint64_t> nearest_seen(const SeenEndings& seen, int32_t line, int32_t column) {
    // Column 3 becomes 5, so the middle ending wins although column 2 is nearer. If it is unseen,
    // distances still count from 5, and the entry over 7 beats the one over 2.
    if (line == 0) column = column <= 2 ? kFirstLineColumns[0] : column <= 5 ? kFirstLineColumns[1] : kFirstLineColumns[2];
    std::optional<uint64_t> best;
    int32_t best_distance = 0, best_column = 0;
    for (uint64_t p = line_start(line); p <= last_position(line); ++p) {
        if (!seen[p]) continue;
        const int32_t c = grid_column(p);
        const int32_t distance = c > column ? c - column : column - c;
        if (!best || distance < best_distance || (distance == best_distance && c > best_column)) {
            best = p;
            best_distance = distance;
            best_column = c;
        }
    }
    return best;
}

}  // namespace

SeenEndings seen_endings(const game::Game& game) {
    SeenEndings seen;
    for (uint64_t p = 0; p < kEndingRows; ++p) seen[p] = ending_seen(game, p);
    return seen;
}

EndingsMove endings_move(const SeenEndings& seen, uint64_t p, int32_t dx, int32_t dy) {
    OSTREL_CHECK(p < kEndingRows, "endings position {}", p);
    const int32_t line = line_of(p);
    if (dx > 0) {
        for (uint64_t q = p + 1; q <= last_position(line); ++q)
            if (seen[q]) return {EndingsMove::kMove, q};
        return {};
    }
    if (dx < 0) {
        // Testing q - 1 keeps the unsigned index from wrapping below 0 on the first line.
        for (uint64_t q = p; q > line_start(line); --q)
            if (seen[q - 1]) return {EndingsMove::kMove, q - 1};
        return {EndingsMove::kLeave};
    }
    if (dy == 0) return {};
    const int32_t step = dy < 0 ? -1 : 1;
    for (int32_t l = line + step; l >= 0 && l < kLines; l += step)
        if (const std::optional<uint64_t> q = nearest_seen(seen, l, grid_column(p))) return {EndingsMove::kMove, *q};
    return {};
}

EndingsMove endings_move(const game::Game& game, uint64_t p, int32_t dx, int32_t dy) {
    return endings_move(seen_endings(game), p, dx, dy);
}

}  // namespace ostrel::ui
