// The flowchart screen: its grid, cursor, scrolling and opening.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "flow/flow_layout.hpp"
#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flow_moves.hpp"
#include "ui/flowchart/flowchart_screen.hpp"

namespace ostrel::ui {
namespace {

// Eight bits are read from each variable, so the 576 node bits take 72 variables, F201 to F272,
// and the 704 flag bits take 88, F600 to F687.
constexpr size_t kNodeBits = 576, kFlagBits = 704;
constexpr int32_t kRouteNodeVars = 201, kRouteFlagVars = 600;
constexpr float kScrollMs = 166.66667f;
// The cursor's node is kept between 2 below the view's top and 966 below it.
constexpr float kFollowTop = 2, kFollowBottom = 966, kRowMargin = 4;
// A node's frame, hit within the chart's view above the help bar.
constexpr float kNodeWidth = 104, kNodeHeight = 64, kFlowchartScreenViewBottom = 1022;
// As the chart scrolls the selection moves on while its row starts this far above the
// view's top, or back while it starts this far below it.
constexpr float kSelectAbove = 4, kSelectBelow = 994;
// A fling speed no larger than this counts as standing still.
constexpr float kFlowchartScreenNegligible = 1.1920929e-7f;
constexpr uint64_t kFlowchartScreenSoundCursor = 0;

std::vector<uint8_t> bit_list(const std::vector<uint64_t>& bits, size_t count) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = game::bitset_test(bits, i) ? 1 : 0;
    return out;
}

// Entry i is bit i mod 8 of F(first + i / 8).
std::vector<uint8_t> var_bit_list(const game::Game& game, int32_t first, size_t count) {
    std::vector<uint8_t> out(count);
    char name[16];
    for (size_t i = 0; i < count; i += 8) {
        // With `first` 201, entry 13 is bit 5 of F202: 13 / 8 = 1 and 13 mod 8 = 5.
        std::snprintf(name, sizeof name, "F%03d", first + int32_t(i / 8));
        const uint32_t value = uint32_t(game::var(game, name));
        // The second test keeps the write inside the list when `count` is not a multiple of 8.
        for (size_t b = 0; b < 8 && i + b < count; ++b) out[i + b] = (value >> b) & 1;
    }
    return out;
}

// No cell gives the default focus. A cell of kind 0 still passes on its id, but with the first
// field false.
SavedFocus focus_of(const flow::FlowCell* cell) {
    if (!cell) return {};
    return {cell->kind != 0, uint64_t(cell->id)};
}

}  // namespace

// The order matters: `open` moves the five lists by position into `FlowProgress`.
std::array<std::vector<uint8_t>, 5> flow_input_bits(const Ui& ui, const game::Game& game) {
    return {bit_list(game::node_bits(game), kNodeBits), bit_list(game::ending_bits(game), kNodeBits),
            bit_list(game::edge_bits(game), kFlagBits), var_bit_list(game, kRouteNodeVars, kNodeBits),
            var_bit_list(game, kRouteFlagVars, kFlagBits)};
}

void open_flowchart(Ui& ui, game::Game& game, bool replay, std::optional<int32_t> node) {
    ui.flowchart_screen->open(ui, game, replay, node);
}

void FlowchartScreen::open(Ui& ui, game::Game& game, bool replay, std::optional<int32_t> node) {
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    auto bits = flow_input_bits(ui, game);
    flow::FlowProgress progress{std::move(bits[0]), std::move(bits[1]), std::move(bits[2]), std::move(bits[3]),
                                std::move(bits[4])};
    // Without a loaded table the layout is built from an empty span.
    const auto& table = game::asset_store(game).title_tables.flowchart.rows;
    flow::FlowGrid grid = flow::build_flowchart_layout(table ? std::span<const FlowChartRow>(*table)
                                                             : std::span<const FlowChartRow>(),
                                                       std::move(progress), replay, game::english_text(game));

    // Cleared before the cursor is placed: `scroll_to_cursor` leaves the view alone while the
    // manual flag is set, and it measures from `flow_view_top`.
    ui.flow_scroll = {};
    flow_focus_y = flow_view_top = 0;
    ui.flow_manual_scroll = false;
    ui.pointing.list_drag = {};

    // The view follows every row naming the node, top to bottom, and stays on the last.
    const int32_t shown = replay ? node.value_or(-1) : game::var(game, "F110");
    std::vector<FlowPos> matches;
    if (shown >= 0)
        for (size_t r = 0; r < grid.rows.size(); ++r) {
            const auto& cells = grid.rows[r].cells;
            const auto it = std::find_if(cells.begin(), cells.end(),
                                         [&](const flow::FlowCell& c) { return c.node_ref() == shown; });
            if (it != cells.end()) matches.push_back({int32_t(it - cells.begin()), int32_t(r)});
        }
    // Stored before the loop below, because `scroll_to_cursor` reads the member. The matches are
    // positions, not pointers, so moving the grid leaves them valid.
    flow_grid = std::move(grid);
    flow_cursor = matches.empty() ? FlowPos{0, 0} : matches.back();
    // Each match is visited although only the last keeps the cursor: the view moves only when a
    // node leaves its window, so where it ends depends on the rows passed on the way.
    for (const FlowPos& at : matches) {
        flow_cursor = at;
        scroll_to_cursor(ui, false);
    }
    ui.push_screen(Screen::Flowchart{replay});
    const flow::FlowCell* cell = flow_cell_at(*flow_grid, flow_cursor[0], flow_cursor[1]);
    ui.focus = focus_of(cell);
    // The drawing's cursor record starts settled on the cursor's node: no glow, no fade.
    flow_cursor_record = {};
    if (cell && cell->kind == 1) flow_cursor_record.node = uint64_t(cell->id);
}

std::optional<FlowchartCell> FlowchartScreen::cursor_cell() const {
    if (!flow_grid) return std::nullopt;
    const flow::FlowCell* cell = flow_cell_at(*flow_grid, flow_cursor[0], flow_cursor[1]);
    if (!cell) return std::nullopt;
    // The row index needs no check of its own, since a cell was found at the cursor.
    return FlowchartCell{cell->jump_node(), cell->jump_scene(), flow_grid->rows[size_t(flow_cursor[1])].table_row};
}

bool FlowchartScreen::move_cursor_to_node(int16_t node) {
    if (!flow_grid) return false;
    const auto& nodes = flow_grid->nodes;
    // Turns the node's number into its index in the node list, which is what cells carry as their
    // id.
    const auto entry = std::find_if(nodes.begin(), nodes.end(), [&](const flow::FlowNodeEntry& e) { return e.node == node; });
    return entry != nodes.end() && move_cursor_to_entry(uint64_t(entry - nodes.begin()));
}

bool FlowchartScreen::move_cursor_to_entry(uint64_t entry) {
    if (!flow_grid || entry >= flow_grid->nodes.size()) return false;
    // An entry may have no cell in the grid; the cursor then stays where it was.
    const auto at = flow_find_node(*flow_grid, int64_t(entry));
    if (!at) return false;
    flow_cursor = *at;
    // Only the cursor and its focus height change here. The view and `ui.focus` are left to the
    // caller.
    flow_focus_y = flow_grid->nodes[entry].y;
    return true;
}

// A sideways step takes precedence when both deltas are set. If no cell is found, cursor, view and
// focus all stay as they are.
void FlowchartScreen::move(Ui& ui, int32_t dy, int32_t dx) {
    if (!flow_grid) return;
    const auto [c, r] = flow_cursor;
    std::optional<FlowPos> to;
    if (dx < 0)
        to = flow_move_left(*flow_grid, c, r);
    else if (dx > 0)
        to = flow_move_right(*flow_grid, c, r);
    else if (dy < 0)
        to = flow_move_up(*flow_grid, c, r);
    else if (dy > 0)
        to = flow_move_down(*flow_grid, c, r);
    if (!to) return;
    flow_cursor = *to;
    scroll_to_cursor(ui, true);
    ui.focus = focus_of(flow_cell_at(*flow_grid, flow_cursor[0], flow_cursor[1]));
}

uint64_t FlowchartScreen::focused_kind() const {
    if (!flow_grid) return 0;
    const flow::FlowCell* cell = flow_cell_at(*flow_grid, flow_cursor[0], flow_cursor[1]);
    return cell ? cell->kind : 0;
}

// A fling carries the chart on, six lines for each line a step of its speed; the
// selection follows the rows in view.
void flowchart_follow_scroll(Ui& ui, game::Game& game) { ui.flowchart_screen->follow_scroll(ui, game); }

void FlowchartScreen::follow_scroll(Ui& ui, game::Game& game) {
    // Two parts: a fling first sets a new scroll target, then the selection is moved along with
    // the current scroll position, whether or not there was a fling.
    const float v = ui.pointing.list_drag.velocity;
    if (std::fabs(v) > kFlowchartScreenNegligible) {
        ui.flow_scroll.start = ui.flow_scroll.current;
        // Worked from the current position, not the previous target: at 100.7 with speed -3 the
        // target is 100 - 18 = 82, held between 0 and the scroll limit.
        ui.flow_scroll.target =
            std::clamp(std::trunc(v * 6.0f + std::trunc(ui.flow_scroll.current)), 0.0f, max_scroll());
        ui.flow_scroll.elapsed_ms = 0;
        ui.flow_scroll.duration_ms = kScrollMs;
        // From here on `scroll_to_cursor` no longer moves the view, which would otherwise pull
        // against the player's scrolling.
        ui.flow_manual_scroll = true;
    }
    if (!flow_grid || max_scroll() <= 0.0f) return;
    const flow::FlowGrid& grid = *flow_grid;
    const float top = std::trunc(ui.flow_scroll.current);
    // A row without a known height is taken to sit at the view's top, so neither limit is passed
    // and the selection stays.
    const auto row_top = [&](const FlowPos& at) {
        return at[1] >= 0 && size_t(at[1]) < grid.row_y.size() ? grid.row_y[size_t(at[1])] : top;
    };
    FlowPos at = flow_cursor;
    if (!flow_cell_at(grid, at[0], at[1])) return;
    // With the view's top at 500, a row starting at 496 or higher up sends the selection down, and
    // one starting at 1494 or lower sends it up.
    const bool down = top - row_top(at) >= kSelectAbove;
    const bool up = !down && row_top(at) - top >= kSelectBelow;
    // Each move goes one way only, so the search ends within the grid's rows.
    for (size_t n = 0; n < grid.rows.size() && (down || up); ++n) {
        if (down ? top - row_top(at) < kSelectAbove : row_top(at) - top < kSelectBelow) break;
        // The same moves as the cursor keys, so the selection lands only on cells a key press
        // could reach. If no further cell is found, the steps made so far are kept.
        const std::optional<FlowPos> next = down ? flow_move_down(grid, at[0], at[1]) : flow_move_up(grid, at[0], at[1]);
        if (!next) break;
        at = *next;
    }
    // Nothing moved, so no focus change and no sound. Otherwise the sound plays once, however many
    // rows were passed.
    if (at == flow_cursor) return;
    flow_cursor = at;
    const flow::FlowCell* cell = flow_cell_at(grid, at[0], at[1]);
    ui.focus = focus_of(cell);
    if (cell && cell->kind == 1 && cell->id >= 0 && uint64_t(cell->id) < grid.nodes.size())
        flow_focus_y = grid.nodes[size_t(cell->id)].y;
    ui.play_sound(game, kFlowchartScreenSoundCursor);
}

float flowchart_max_scroll(const Ui& ui) { return ui.flowchart_screen->max_scroll(); }

// 0 without a chart, which also makes the clamps on the scroll target yield 0.
float FlowchartScreen::max_scroll() const { return flow_grid ? flow_grid->max_scroll : 0; }

void FlowchartScreen::scroll_to_cursor(Ui& ui, bool animate) {
    if (!flow_grid) return;
    const flow::FlowGrid& grid = *flow_grid;
    // On a cell of another kind the focus height of the last node is kept, and the rule below
    // works with that.
    if (const flow::FlowCell* cell = flow_cell_at(grid, flow_cursor[0], flow_cursor[1]); cell && cell->kind == 1) {
        OSTREL_CHECK(cell->id >= 0 && uint64_t(cell->id) < grid.nodes.size(), "flowchart node {} of {}", cell->id,
                     grid.nodes.size());
        flow_focus_y = grid.nodes[size_t(cell->id)].y;
    }
    // Comes after the focus height is updated, so that stays current during manual scrolling. The
    // check for an empty list also keeps `last` from wrapping around.
    if (ui.flow_manual_scroll || grid.row_y.empty()) return;
    const size_t last = grid.row_y.size() - 1;
    const size_t r = std::min(size_t(std::max(flow_cursor[1], 0)), last);
    // With the view at 0, a node at 1400 lies beyond 966; if the next row starts at 1500 the view
    // goes to 1500 - 966 = 534. Going up, a previous row at 300 gives 296. The first and last rows
    // use their own height in place of the missing neighbour.
    const float d = flow_focus_y - flow_view_top;
    float top = 0;
    if (d < kFollowTop)
        top = std::trunc(grid.row_y[r == 0 ? 0 : r - 1] - kRowMargin);
    else if (d > kFollowBottom)
        top = std::trunc(grid.row_y[std::min(r + 1, last)] - kFollowBottom);
    else
        return;
    // Holds the wanted position before clamping, while `ui.flow_scroll` may still be easing
    // towards it, so quick successive steps are judged by where the view is going.
    flow_view_top = top;
    scroll_to(ui, animate, top);
}

void FlowchartScreen::scroll_to(Ui& ui, bool animate, float y) {
    ui.flow_scroll.target = std::clamp(y, 0.0f, max_scroll());
    if (animate) {
        ui.flow_scroll.start = ui.flow_scroll.current;
        ui.flow_scroll.elapsed_ms = 0;
        ui.flow_scroll.duration_ms = kScrollMs;
    } else {
        // Elapsed time equal to the duration leaves no easing to run.
        ui.flow_scroll.current = ui.flow_scroll.target;
        ui.flow_scroll.elapsed_ms = ui.flow_scroll.duration_ms = kScrollMs;
    }
}

// One target per selectable node, in placement order, clipped to the view.
void FlowchartScreen::append_targets(const Ui& ui, std::vector<HitTarget>& targets) const {
    if (!flow_grid) return;
    const float scroll = ui.flow_scroll.current;
    for (const flow::FlowNodeEntry& entry : flow_grid->nodes) {
        // A node 30 above the view's top keeps 34 of its 64 in height. One wholly outside is still
        // added, with height 0, so the targets keep the order and number of the node list.
        const float top = std::max(entry.y - scroll, 0.0f);
        const float bottom = std::min(entry.y - scroll + kNodeHeight, kFlowchartScreenViewBottom);
        targets.push_back({entry.x, top, kNodeWidth, std::max(bottom - top, 0.0f),
                           UiAction::flowchart_node(int16_t(entry.node))});
    }
}

}  // namespace ostrel::ui
