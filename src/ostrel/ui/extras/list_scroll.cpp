// The gallery's and music room's scroll value, its maximum and the start of its ease.
#include <algorithm>

#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kMusicListLength = 4720;

}  // namespace

// Gallery has its own value; any other screen shares the extras list's.
float& ExtrasScreen::extras_scroll_value(Ui& ui) {
    return ui.screen.is<Screen::Gallery>() ? gallery.scroll : extras_list.scroll;
}

float ExtrasScreen::extras_scroll_value(const Ui& ui) const {
    return ui.screen.is<Screen::Gallery>() ? gallery.scroll : extras_list.scroll;
}

// The gallery's maximum follows from the current size of its index list, so it is worked out on
// each call; screens without a scrolling list get 0.
float ExtrasScreen::extras_scroll_maximum(const Ui& ui) const {
    if (ui.screen.is<Screen::Music>()) return kMusicListLength;
    return ui.screen.is<Screen::Gallery>() ? gallery_scroll_maximum(gallery_index_list(ui).size()) : 0;
}

void ExtrasScreen::start_extras_scroll(Ui& ui, float target, bool animate) {
    ui.extras_ease.easing = false;
    ui.extras_ease.target = target;
    ui.extras_ease.elapsed_ms = 0;
    if (animate) {
        // The scroll value itself stays put here; only the ease's start point is taken from it.
        ui.extras_ease.start = extras_scroll_value(ui);
        ui.extras_ease.duration_ms = ListEase::kEaseMs;
    } else {
        // A jump writes the value at once and leaves start equal to target with no duration.
        extras_scroll_value(ui) = target;
        ui.extras_ease.start = target;
        ui.extras_ease.duration_ms = 0;
    }
}

}  // namespace ostrel::ui
