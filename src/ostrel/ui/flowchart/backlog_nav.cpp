// The backlog screen's directions: up and down step through the filed pages, wrapping on a
// press but not on a repeat; left jumps to the oldest page and right to the newest.
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kBacklogNavSoundCursor = 0;

}  // namespace

void FlowchartScreen::navigate_backlog(Ui& ui, game::Game& game, int32_t dy, int32_t dx) {
    Screen::Backlog& page = *ui.screen.get_if<Screen::Backlog>();
    const uint64_t e = page.scroll;
    // The pages drawn, not the entries: a load leaves one entry and no page.
    const uint64_t pages = game::backlog_page_count(game);
    const uint64_t m = pages == 0 ? 0 : pages - 1;
    uint64_t next = e;
    if (dy < 0) {
        next = e < m ? e + 1 : ui.input.pad_repeat ? e : 0;
    } else if (dy > 0) {
        next = e > 0 ? e - 1 : ui.input.pad_repeat ? 0 : m;
    } else if (dx != 0 && !ui.input.pad_repeat) {
        // Left jumps to the oldest page, right to the newest.
        next = dx < 0 ? m : 0;
    }
    if (next == e) return;
    page.scroll = next;
    ui.play_sound(game, kBacklogNavSoundCursor);
}

}  // namespace ostrel::ui
