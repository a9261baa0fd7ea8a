// The flowchart screen: its grid, cursor and opening.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// Until the grid is built the screen opens empty: no cell lies under the cursor and no
// node can be found.
void Ui::open_flowchart(game::Game&, bool replay, std::optional<int32_t>) { push_screen(Screen::Flowchart{replay}); }

std::optional<FlowchartCell> Ui::flowchart_cursor_cell() const { return std::nullopt; }

bool Ui::move_flowchart_cursor_to_node(int16_t) { return false; }

// Until the chart's inputs are read every list is empty, so no chart is available.
std::array<std::vector<uint8_t>, 5> Ui::flow_input_bits(const game::Game&) const { return {}; }

void Ui::flowchart_move(game::Game&, int32_t, int32_t) {}

uint64_t Ui::flowchart_focused_kind() const { return 1; }

float Ui::flowchart_max_scroll() const { return 0; }

}  // namespace ostrel::ui
