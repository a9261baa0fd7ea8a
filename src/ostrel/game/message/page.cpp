// Starting a new page of the message window and filing the old one for the backlog.

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {

bool MessagePage::text_complete() const { return trunc_sat<uint64_t>(reveal_cursor) >= layout_counter; }

void Game::clear_message_page(bool keep) {
    MessagePage& m = message;
    std::vector<std::string> lines = std::move(m.page_lines);
    lines.insert(lines.end(), std::make_move_iterator(m.choice_lines.begin()),
                 std::make_move_iterator(m.choice_lines.end()));
    std::vector<int32_t> gaps = std::move(m.page_line_gaps);
    gaps.insert(gaps.end(), m.choice_line_values.begin(), m.choice_line_values.end());
    m.choice_lines.clear();
    m.choice_line_values.clear();
    const std::optional<uint64_t> first = std::exchange(m.page_backlog_first, std::nullopt);
    const std::optional<uint64_t> last = std::exchange(m.page_backlog_last, std::nullopt);
    if (keep && !lines.empty())
        m.backlog_pages.push_back({first, last, std::move(lines), std::move(gaps),
                                   !second_title() && vars.get(var_names::kWindowStyle) > 2});
    m.message_serial += 1;
    m.page_discarded = !keep;
    // The lists keep their storage for the next page.
    m.page_glyphs.clear();
    m.page_lines.clear();
    m.page_line_gaps.clear();
    m.reveal_records.clear();
    m.page_line_kinds.clear();
    m.style_memo.reset();
    m.pending_shift = {};
    m.layout_counter = 0;
    m.reveal_cursor = 0;
    // The click-wait icon of an empty page stands where its first line would start.
    const MessageBoxMetrics metrics = message_layout_metrics();
    m.layout_cursor_x = metrics.left;
    m.layout_cursor_y = metrics.first_y;
}

}  // namespace ostrel::game
