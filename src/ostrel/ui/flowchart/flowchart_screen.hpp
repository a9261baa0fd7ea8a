#pragma once
// The backlog and flowchart screens' own state and rules: the chart of the last opening,
// its cursor and the scroll position the cursor follows, the backlog's steps, and the
// items the drawing keeps between frames. The chart's scroll (`Ui::flow_scroll`) and its
// hand-scroll flag stay in the core with the other lists' scrolls, which the drags, the
// wheel and the fling move.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "flow/flow_grid.hpp"
#include "render/types.hpp"
#include "ui/model/action.hpp"
#include "ui/model/actions_state.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

class FlowchartScreen {
public:
    // ---- the chart (ui/flowchart/flowchart_screen.cpp)
    // Opened at a node (none: its default node): the chart laid out anew, the cursor and
    // the view on the node, the screen pushed.
    void open(Ui& ui, game::Game& game, bool replay, std::optional<int32_t> node);
    // The cell under the cursor, and the cursor moved onto a node's cell: by the node's
    // number, or by its entry in the chart's node list (the focus index).
    std::optional<FlowchartCell> cursor_cell() const;
    bool move_cursor_to_node(int16_t node);
    bool move_cursor_to_entry(uint64_t entry);
    // One cursor step, and the kind of the cell under the cursor (0: none).
    void move(Ui& ui, int32_t dy, int32_t dx);
    uint64_t focused_kind() const;
    // How far the chart scrolls (0 without a chart).
    float max_scroll() const;
    // The scroll target follows a fling; the selection follows the rows in view.
    void follow_scroll(Ui& ui, game::Game& game);
    // Keeps the cursor's node in view: the view scrolls when the node comes within 2 of
    // its top (the row above then sits 4 below the top) or beyond 966 (the row below
    // then sits 966 below the top). Nothing while the player scrolls by hand.
    void scroll_to_cursor(Ui& ui, bool animate);
    // One hit target per selectable node, in placement order, clipped to the view.
    void append_targets(const Ui& ui, std::vector<HitTarget>& targets) const;

    // ---- the backlog (ui/flowchart/backlog_nav.cpp)
    // Up and down step through the entries (wrapping on a press), left and right jump to
    // the oldest and the newest.
    static void navigate_backlog(Ui& ui, game::Game& game, int32_t dy, int32_t dx);

    // ---- drawing (ui/flowchart/draw_backlog_flowchart.cpp)
    // The darkened backlog page of the page the backlog screen shows, with its scroll bar.
    void draw_backlog(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The chart with its sticky phase titles, the cursor, the scroll bar and the node
    // information panel; opened from the game, over the menu background and the screen
    // below while it fades in.
    void draw_flowchart(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

    // ======== the chart and its cursor
    // The chart of the last opening; absent until the screen first opens.
    std::optional<flow::FlowGrid> flow_grid;
    std::array<int32_t, 2> flow_cursor{};  // column, row
    float flow_focus_y = 0;
    float flow_view_top = 0;  // the scroll position the cursor-following rule works with

    // ======== drawing
    // The flowchart cursor's node (its place in the chart's node list) since `since`, on
    // the screens' clock, and the node it came from; none while it rests on no node. No
    // `since`: settled long ago, so nothing animates.
    struct FlowCursorRecord {
        std::optional<uint64_t> node;
        std::optional<uint64_t> previous;
        std::optional<float> since;
    };
    FlowCursorRecord flow_cursor_record;
    // Items laid out once and drawn again while what they show stays the same, so a steady
    // frame allocates nothing: the backlog page, and the flowchart panel's two nodes
    // (picture and text at full alpha).
    struct KeptItemsKey {
        int64_t shown = 0;       // the backlog page, or the node number
        uint64_t content = 0;    // the backlog page's lines, hashed: a load files other pages
        uint64_t language = 0;
        float text_scale = 0;
        bool operator==(const KeptItemsKey&) const = default;
    };
    struct KeptItems {
        std::optional<KeptItemsKey> key;
        std::vector<render::DrawItem> items;
    };
    KeptItems backlog_page_items;
    std::array<KeptItems, 2> flow_panel_items;

private:
    // Scrolls to y within the chart's scroll limit: eased or at once.
    void scroll_to(Ui& ui, bool animate, float y);
};

}  // namespace ostrel::ui
