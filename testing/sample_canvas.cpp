/*
 * Draws a button as a ground, a three-texel line along its foot and a label fitted to the width.
 */
#include "testing/sample_canvas.hpp"

#include "testing/sample_label_text.hpp"

namespace ostrel::testing {

void button(Canvas& c, LabelFonts& fonts, int x, int y, int w, int h, const char* label, int state) {
    const Rgba8 ground = state == 0 ? Rgba8{30, 40, 72, 220} : state == 1 ? kFocusGround : kChosenGround;
    c.rect(x, y, x + w, y + h, ground);
    c.rect(x, y + h - 3, x + w, y + h, state == 0 ? kMuted : state == 1 ? kFocusLine : kGold);
    // A button 40 high starts at size 18. The size drops until 16 texels of width stay free, but
    // not below 12.
    uint16_t size = uint16_t(h * 9 / 20);
    while (size > 12 && fonts.width(label, size) > w - 16) --size;
    fonts.draw(c.px, c.w, c.h, label, x + w / 2, y + h / 2 + h / 5, size, state == 1 ? kFocusText : kCream);
}

}  // namespace ostrel::testing
