#pragma once
// What the gallery's and the CG view's drawing keeps between frames, and the per-cell
// alpha callback of a page of thumbnails.

#include <array>
#include <cstdint>
#include <optional>

#include "render/types.hpp"
#include "ui/model/screen.hpp"

namespace ostrel::ui {

// A page of the gallery: the group list (no group) or a group's pictures, with its
// scroll and focus.
struct GalleryPageView {
    std::optional<uint64_t> group;
    float scroll = 0;
    SavedFocus focus;
};

// The gallery's focused thumbnail and since when (seconds on the screen); the cursor's
// flash starts from that time.
struct GalleryFocusRecord {
    std::optional<uint64_t> cell;
    float since = 0;
};

struct GalleryDrawState {
    // The page being left while a page change fades; dropped once it has faded out.
    std::optional<GalleryPageView> previous;
    GalleryFocusRecord focus;
    // The CG view's picture as last drawn: its display size (0 x 0 before the first).
    std::array<float, 2> shown_size{};
    // The old picture of a change between pictures, drawn here and wiped away.
    render::RenderTarget capture;
};

// The per-cell alpha of a page's thumbnails: `data` is the callback's own.
using CellAlphaFn = float (*)(const void* data, uint64_t cell, float limit);

}  // namespace ostrel::ui
