// Starting a new page of the message window and filing the old one for the backlog.

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/page_scratch.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {

MessagePage::MessagePage()
    : style_memo(std::make_unique<PageStyleMemo>()), layout_scratch(std::make_unique<TextLayoutScratch>()) {}
MessagePage::MessagePage(MessagePage&&) noexcept = default;
MessagePage& MessagePage::operator=(MessagePage&&) noexcept = default;
MessagePage::~MessagePage() = default;

bool MessagePage::text_complete() const { return trunc_sat<uint64_t>(reveal_cursor) >= layout_counter; }

// The spares are stacks filled from the last line up, so that each line of the next page
// takes the storage of the line that stood where it stands.
void MessagePage::release_lines() {
    for (size_t i = page_lines.size(); i-- > 0;) spares.texts.push_back(std::move(page_lines[i]));
    page_lines.clear();
    cut_readings(0);
}

void MessagePage::cut_readings(size_t n) {
    while (parsed_lines.size() > n) {
        spares.readings.push_back(std::move(parsed_lines.back()));
        parsed_lines.pop_back();
    }
}

void MessagePage::release_glyph_warmups() {
    for (GlyphWarmup& warmup : pending_glyph_warmups) spares.warmups.push_back(std::move(warmup.glyphs));
    pending_glyph_warmups.clear();
}

void Game::clear_message_page(bool keep) {
    MessagePage& m = message;
    const std::optional<uint64_t> first = std::exchange(m.page_backlog_first, std::nullopt);
    const std::optional<uint64_t> last = std::exchange(m.page_backlog_last, std::nullopt);
    // The filed page takes copies of the lines: the page's own keep their storage for the
    // lines to come.
    if (keep && !(m.page_lines.empty() && m.choice_lines.empty())) {
        std::vector<std::string> lines;
        lines.reserve(m.page_lines.size() + m.choice_lines.size());
        lines.insert(lines.end(), m.page_lines.begin(), m.page_lines.end());
        lines.insert(lines.end(), std::make_move_iterator(m.choice_lines.begin()),
                     std::make_move_iterator(m.choice_lines.end()));
        std::vector<int32_t> gaps;
        gaps.reserve(m.page_line_gaps.size() + m.choice_line_values.size());
        gaps.insert(gaps.end(), m.page_line_gaps.begin(), m.page_line_gaps.end());
        gaps.insert(gaps.end(), m.choice_line_values.begin(), m.choice_line_values.end());
        m.backlog_pages.push_back({first, last, std::move(lines), std::move(gaps),
                                   !second_title() && vars.get(var_names::kWindowStyle) > 2});
    }
    m.choice_lines.clear();
    m.choice_line_values.clear();
    m.message_serial += 1;
    m.page_discarded = !keep;
    // The lists keep their storage for the next page.
    m.page_glyphs.clear();
    m.release_lines();
    m.page_line_gaps.clear();
    m.reveal_records.clear();
    m.page_line_kinds.clear();
    m.style_memo->reset();
    m.pending_shift = {};
    m.layout_counter = 0;
    m.reveal_cursor = 0;
    // The click-wait icon of an empty page stands where its first line would start.
    const MessageBoxMetrics metrics = message_layout_metrics();
    m.layout_cursor_x = metrics.left;
    m.layout_cursor_y = metrics.first_y;
}

}  // namespace ostrel::game
