#include "testing/sample_story_page_parts.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string>

namespace ostrel::testing {
namespace {

// Sets a texel to `c` as it is (no blending): the mist layers keep their own alpha.
void page_set(Canvas& c, int x, int y, Rgba8 v) {
    std::copy(v.begin(), v.end(), c.px.begin() + (size_t(y) * c.w + size_t(x)) * 4);
}

// The menu's backdrop, stretched over the screen: a dark night gradient.
Canvas menu_backdrop() {
    Canvas c(16, 64);
    c.vertical(0, 64, {12, 16, 40, 255}, {34, 30, 70, 255});
    return c;
}

// A mist layer the menu slides in from the bottom (`from_top` false) or the top edge:
// a band whose wavy crest faces the middle of the screen and whose alpha fades towards
// its ends and away from the crest. `k` 0..3 from the farthest layer to the nearest.
Canvas menu_mist(bool from_top, int k) {
    constexpr int kW = 1280, kH = 192;
    Canvas c(kW, kH);
    const std::array<Rgba8, 4> colours{{{36, 46, 100, 0}, {48, 54, 116, 0}, {62, 62, 130, 0}, {80, 72, 140, 0}}};
    const Rgba8 tint = colours[size_t(k)];
    const double phase = 1.3 * k, waves = 2.0 + 0.7 * k;
    for (int x = 0; x < kW; ++x) {
        // The crest, 34..110 rows from the band's outer edge; the ends fade out.
        const double t = double(x) / kW;
        const int crest = 72 + int(30 * std::sin(6.2831853 * waves * t + phase) + 8 * std::sin(31.0 * t + k));
        const double end = std::min(1.0, std::min(t, 1.0 - t) / 0.18);
        for (int d = 0; d < kH; ++d) {
            // d: rows from the middle-facing edge of the texture.
            const int depth = d - (kH - crest - 40);
            if (depth < 0) continue;
            const double a = end * (depth < 3 ? 0.55 : 0.4 - 0.3 * double(depth) / (crest + 40));
            const uint8_t lift = depth < 3 ? 40 : 0;
            const int y = from_top ? kH - 1 - d : d;
            page_set(c, x, y, {uint8_t(std::min(255, tint[0] + lift)), uint8_t(std::min(255, tint[1] + lift)),
                               uint8_t(std::min(255, tint[2] + lift)), uint8_t(std::lround(255 * std::max(a, 0.0)))});
        }
    }
    return c;
}

// The inner page (1555 x 1080) right of the screens' button column: a deep translucent
// blue with a thin edge and a soft shadow on its left.
Canvas inner_page() {
    Canvas c(1555, 1080);
    c.vertical(0, 1080, {14, 18, 42, 240}, {20, 26, 56, 245});
    c.rect(0, 0, 3, 1080, kMuted);
    for (int d = 0; d < 24; ++d) c.rect(3 + d, 0, 4 + d, 1080, {0, 0, 0, uint8_t(60 - 2 * d)});
    return c;
}

// A frame `t` texels wide inside the rectangle x0..x1, y0..y1.
void page_frame(Canvas& c, int x0, int y0, int x1, int y1, int t, Rgba8 v) {
    c.rect(x0, y0, x1, y0 + t, v);
    c.rect(x0, y1 - t, x1, y1, v);
    c.rect(x0, y0, x0 + t, y1, v);
    c.rect(x1 - t, y0, x1, y1, v);
}

// The save list's tiles (1024 x 640): the plain tile's 960 x 272 cell at (32, 32), the
// focused one's at (31, 336). The tiles are 226 rows apart, so each panel keeps to rows
// 4..230 of its cell and the next one's panel starts where it ends. Each has a well for
// the slot's picture at (52, 56) and a pale strip under the chapter's subtitle, which is
// written in black from (423, 192). The focused tile is lit: a lighter ground and a gold
// frame.
Canvas save_tiles() {
    Canvas c(1024, 640);
    for (int focused = 0; focused < 2; ++focused) {
        const int x = focused ? 31 : 32, y = focused ? 336 : 32;
        c.rect(x, y + 4, x + 960, y + 230, focused ? Rgba8{52, 58, 100, 240} : Rgba8{28, 36, 68, 230});
        page_frame(c, x, y + 4, x + 960, y + 230, focused ? 4 : 2, focused ? kGold : kMuted);
        c.rect(x + 50, y + 54, x + 339, y + 218, {8, 12, 28, 255});
        page_frame(c, x + 50, y + 54, x + 339, y + 218, 2, focused ? kGold : kMuted);
        c.rect(x + 404, y + 184, x + 936, y + 224, focused ? Rgba8{250, 238, 210, 235} : Rgba8{226, 220, 206, 220});
    }
    return c;
}

// The menu page's header over the top 392 rows, stretched: dark at the top edge, clear
// below.
Canvas menu_header() {
    Canvas c(8, 64);
    c.vertical(0, 64, {8, 10, 28, 220}, {8, 10, 28, 0});
    return c;
}

// The strip at the top right that the chapter's subtitle is written on in black,
// stretched over 1168 x 80: pale, with a gold rule at its foot.
Canvas scene_strip() {
    Canvas c(64, 16);
    c.rect(0, 0, 64, 15, {236, 228, 210, 255});
    c.rect(0, 15, 64, 16, kGold);
    return c;
}

// A panel of width `w` stretched down its height (the menu's button column): a deep
// translucent blue between two thin edges.
Canvas column_panel(uint32_t w) {
    Canvas c(w, 64);
    c.rect(0, 0, int(w), 64, {16, 22, 50, 200});
    c.rect(0, 0, 2, 64, kMuted);
    c.rect(int(w) - 2, 0, int(w), 64, kMuted);
    return c;
}

// The save list's information panel (drawn over 472 x 712): at half that size, so that
// its frame stays thin.
Canvas info_panel() {
    Canvas c(236, 356);
    c.vertical(0, 356, {22, 28, 60, 235}, {14, 18, 42, 240});
    page_frame(c, 0, 0, 236, 356, 1, kMuted);
    return c;
}

// Laid over a tile whose slot has a picture (1024 x 320, the tile's cell at (32, 32)):
// only a thin frame round the picture.
Canvas save_picture_frame() {
    Canvas c(1024, 320);
    page_frame(c, 32 + 50, 32 + 54, 32 + 339, 32 + 218, 3, kCream);
    return c;
}

}  // namespace

const Canvas* story_page_part(std::string_view name) {
    static const std::map<std::string, Canvas, std::less<>> pages = [] {
        std::map<std::string, Canvas, std::less<>> out;
        out.emplace("menuBG01_upscale", menu_backdrop());
        for (int k = 0; k < 4; ++k) {
            out.emplace("menuBG04_" + std::to_string(k) + "_upscale", menu_mist(false, k));
            out.emplace("menuBG05_" + std::to_string(k) + "_upscale", menu_mist(true, k));
        }
        out.emplace("system_titlebg", menu_header());
        out.emplace("system_scenebg", scene_strip());
        out.emplace("menu_window", column_panel(312));
        for (const char* info : {"saveinfobg_vae", "saveinfobg_qirel", "saveinfobg_unknown"}) out.emplace(info, info_panel());
        out.emplace("config_innerbg", inner_page());
        out.emplace("save_win", save_tiles());
        out.emplace("save_scene_plus", save_picture_frame());
        // Chapter 0's title is the table's empty cell (its first texel): nothing to show.
        out.emplace("savetitle", Canvas(64, 64));
        return out;
    }();
    const auto it = pages.find(name);
    return it == pages.end() ? nullptr : &it->second;
}

}  // namespace ostrel::testing
