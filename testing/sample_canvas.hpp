#pragma once
// What the sample games' drawn pictures and labelled parts are made of: an RGBA canvas
// with a few shapes, the palette of the first title's screens and its labelled button.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::testing {

class LabelFonts;

using Rgba8 = std::array<uint8_t, 4>;

// An RGBA canvas with the few shapes the pictures are made of.
struct Canvas {
    uint32_t w, h;
    std::vector<uint8_t> px;

    Canvas(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}

    void put(int x, int y, Rgba8 c) {
        if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return;
        uint8_t* p = &px[(size_t(y) * w + size_t(x)) * 4];
        const uint32_t a = c[3];
        for (int k = 0; k < 3; ++k) p[k] = uint8_t((c[size_t(k)] * a + p[k] * (255 - a)) / 255);
        p[3] = uint8_t(std::max<uint32_t>(p[3], a));
    }
    // A vertical gradient from `top` to `bottom` over rows y0..y1.
    void vertical(int y0, int y1, Rgba8 top, Rgba8 bottom) {
        for (int y = std::max(y0, 0); y < std::min(y1, int(h)); ++y) {
            const double t = double(y - y0) / std::max(1, y1 - y0 - 1);
            Rgba8 c;
            for (size_t k = 0; k < 4; ++k) c[k] = uint8_t(std::lround(top[k] + (bottom[k] - top[k]) * t));
            for (uint32_t x = 0; x < w; ++x) put(int(x), y, c);
        }
    }
    // Copies `from` over the texels from (x, y) on, replacing them; it must fit.
    void paste(const Canvas& from, uint32_t x, uint32_t y) {
        for (uint32_t row = 0; row < from.h; ++row)
            std::copy_n(from.px.begin() + ptrdiff_t(size_t(row) * from.w * 4), size_t(from.w) * 4,
                        px.begin() + ptrdiff_t((size_t(y + row) * w + x) * 4));
    }
    void rect(int x0, int y0, int x1, int y1, Rgba8 c) {
        for (int y = std::max(y0, 0); y < std::min(y1, int(h)); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, int(w)); ++x) put(x, y, c);
    }
    // A frame `t` texels wide inside the rectangle x0..x1, y0..y1.
    void frame(int x0, int y0, int x1, int y1, int t, Rgba8 c) {
        rect(x0, y0, x1, y0 + t, c);
        rect(x0, y1 - t, x1, y1, c);
        rect(x0, y0, x0 + t, y1, c);
        rect(x1 - t, y0, x1, y1, c);
    }
    void disc(int cx, int cy, int r, Rgba8 c) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(x, y, c);
    }
    // A trapezoid from the row y0 (half width a) to the row y1 (half width b) about cx.
    void trapezoid(int cx, int y0, int y1, int a, int b, Rgba8 c) {
        for (int y = y0; y < y1; ++y) {
            const int half = a + (b - a) * (y - y0) / std::max(1, y1 - y0);
            for (int x = cx - half; x <= cx + half; ++x) put(x, y, c);
        }
    }
    // A ring segment: the pixels between radius r and r + t whose angle (0 right, counted
    // downward) lies in [from, to].
    void arc(int cx, int cy, int r, int t, double from, double to, Rgba8 c) {
        for (int y = cy - r - t; y <= cy + r + t; ++y)
            for (int x = cx - r - t; x <= cx + r + t; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                const double angle = std::atan2(y - cy, x - cx);
                if (d >= r && d <= r + t && angle >= from && angle <= to) put(x, y, c);
            }
    }
};

// The screens' palette: night blue, cream, gold and a muted blue.
inline constexpr Rgba8 kNight{30, 40, 72, 255}, kCream{244, 235, 217, 255}, kGold{232, 185, 96, 255},
    kMuted{90, 110, 168, 255};
// A focused control: the screens add a copy of it over itself (up to its own brightness
// again), so it is drawn at about half the brightness it shows at. A chosen one (the shown
// page's tab, the setting in force) is a dark gold that the added copies, when it is
// focused too (the configuration adds its press glow besides), bring up to gold.
inline constexpr Rgba8 kFocusGround{36, 30, 16, 230}, kFocusText{122, 118, 108, 255}, kFocusLine{116, 92, 48, 255},
    kChosenGround{74, 56, 27, 235};

// A labelled button in a cell: state 0 plain, 1 focused, 2 pressed or chosen.
void button(Canvas& c, LabelFonts& fonts, int x, int y, int w, int h, const char* label, int state);

}  // namespace ostrel::testing
