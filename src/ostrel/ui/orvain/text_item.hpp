#pragma once
// One line of UI text of the second title's pages, placed in the 640 x 448 layout space.

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/types.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Flag bits of a text item.
inline constexpr uint32_t kTextItemDashes = 0x10000;    // proportional (dash-aware) text
inline constexpr uint32_t kTextItemBubbleFont = 0x100000;  // the UI font, not the message font

enum class TextAlign : uint8_t { Left = 0, Centre = 1, Right = 2 };

// Appends the glyphs of `text` at (x, y), size (60 hx, 60 hy) on the canvas.
void orvain_draw_text_item(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                           std::string_view text, float x, float y, uint32_t flags, float hx, float hy,
                           TextAlign align, render::Color colour);

}  // namespace ostrel::ui
