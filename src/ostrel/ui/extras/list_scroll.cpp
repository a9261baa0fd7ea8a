// The gallery's and music room's scroll value, its maximum and the start of its ease.
#include <algorithm>

#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kMusicListLength = 4720;

}  // namespace

float& Ui::extras_scroll_value() { return screen.is<Screen::Gallery>() ? gallery.scroll : extras_list.scroll; }

float Ui::extras_scroll_value() const { return screen.is<Screen::Gallery>() ? gallery.scroll : extras_list.scroll; }

float Ui::extras_scroll_maximum() const {
    if (screen.is<Screen::Music>()) return kMusicListLength;
    return screen.is<Screen::Gallery>() ? gallery_scroll_maximum(gallery_index_list().size()) : 0;
}

void Ui::start_extras_scroll(float target, bool animate) {
    extras_ease.easing = false;
    extras_ease.target = target;
    extras_ease.elapsed_ms = 0;
    if (animate) {
        extras_ease.start = extras_scroll_value();
        extras_ease.duration_ms = ListEase::kEaseMs;
    } else {
        extras_scroll_value() = target;
        extras_ease.start = target;
        extras_ease.duration_ms = 0;
    }
}

}  // namespace ostrel::ui
