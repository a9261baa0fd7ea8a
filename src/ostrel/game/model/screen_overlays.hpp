#pragma once
// What the game draws over the stage at the screens' request: the screen capture's fade,
// the in-game menu's backdrop, the in-game dialog, and the items the screens queue for an
// off-screen target.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"

namespace ostrel::game {

// The screen capture's fade: state 0 showing, 1 requested, 2 none.
struct ScreenCapture {
    uint8_t state = 2;
    float alpha = 0;
    float fade_speed = 0;
};

struct MenuBackdrop {
    uint32_t shown = 0;
    float alpha = 0;
    bool frozen = false;
};

// A yes/no question the screens show over the game: its message kind, progress (0..1),
// animation kind, the focused button (0 yes, 1 no) and whether the focus shows.
struct InGameDialog {
    uint32_t kind = 0;
    float progress = 0;
    uint32_t animation = 0;
    uint8_t focused = 0;
    bool focus_shown = false;
};

// Items the screens queue for an off-screen target (through `Game::queue_surface_draw`);
// the frame composition draws them after the screens' overlay and keeps their emptied
// lists for the next frame's queue.
struct SurfaceDraw {
    render::RenderTarget target;
    std::optional<render::Color> clear;
    std::vector<render::DrawItem> items;
};

}  // namespace ostrel::game
