/*
 * Decides when a page's text is fully revealed and resets the page between messages.
 */
#include "game/message_page.hpp"

#include "base/numeric.hpp"

namespace ostrel::game {

// Truncation keeps 9.9 of 10 glyphs incomplete; an empty page counts as complete.
bool MessagePage::text_complete() const { return trunc_sat<uint64_t>(reveal_cursor) >= layout_counter; }

void clear_message_page(MessagePage& page, bool keep) {
    page.lines.clear();
    page.reveals.clear();
    page.layout_counter = 0;
    page.reveal_cursor = 0;
    page.message_waiting = false;
    if (!keep) {
        page.window_alpha = 0;
        page.window_fade = 0;
        page.message_visible = false;
    }
}

}  // namespace ostrel::game
