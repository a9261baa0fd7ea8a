#pragma once
// The eased scroll of the gallery and the music room: where the list's scroll value goes
// and how far it has come. The value itself stays with its list (`GalleryState::scroll`,
// `ExtrasListState::scroll`), which the hit rectangles and the drawing read.

#include <cstddef>

namespace ostrel::ui {

struct ListEase {
    static constexpr float kEaseMs = 166.66667f;
    float target = 0;
    float start = 0;
    float elapsed_ms = 0;
    float duration_ms = 0;
    // Set by the wheel, drags and scroll bar: while it is set the focus follows the
    // visible rows.
    bool easing = false;
};

// p (2 - p) of the way from `start` to `target`, p = elapsed / duration.
inline float eased_value(float start, float target, float elapsed_ms, float duration_ms) {
    const float p = elapsed_ms / duration_ms;
    return start + p * (2.0f - p) * (target - start);
}

// The gallery's scroll range for `items` thumbnails, six a row with six rows shown; a
// partly filled last row counts and half a row of margin stays under it.
inline float gallery_scroll_maximum(size_t items) {
    const size_t rows = (items + 5) / 6;
    if (rows <= 6) return 0;
    const float maximum = float(rows - 6) * 139.0f - 69.5f;
    return maximum > 0 ? maximum : 0;
}

}  // namespace ostrel::ui
