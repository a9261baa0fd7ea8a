#pragma once
// The hint an item under the pointer offers: which message, where, and how its panel
// is placed; and the panel's drawing, which the second title's pages share.

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

class Ui;

struct HoverHint {
    static constexpr uint32_t kBelow = 0x100;  // the panel always below the item
    static constexpr uint32_t kRight = 0x200;  // the panel always extends to the right
    bool present = false;
    std::array<float, 4> target{};  // left, top, right, bottom: the item from the anchor
    uint64_t message = 0;           // into the system messages
    std::array<float, 2> anchor{};  // layout units
    uint32_t placement = 0;
};

// The width of the text the panel showed last, so a panel that stays measures its text
// once: measuring builds lists, and the panel is drawn every frame.
struct HoverPanelWidth {
    bool valid = false;
    const void* font = nullptr;
    uint64_t language = 0;
    uint64_t message = 0;
    float scale = 0;
    float width = 0;  // canvas pixels
};

// Appends the hint panel with its message at strength `level`.
void draw_mode_help_panel(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                          uint64_t message, std::array<float, 2> anchor, float level, std::array<float, 4> target,
                          uint32_t placement);

// The hint of the item under the pointer, if it has one.
HoverHint hover_hint(const Ui& ui);
// The hover record follows the hint once a frame (`tf`: title frames).
void step_hover_record(Ui& ui, const game::Game& game, float tf);
// The panel of the current hint, when the hover record has settled on it, the screen
// has faded in, input is taken and no notice shows; drawn above the screen.
void draw_hover_hint(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
