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
// blue with a thin edge and a soft shadow on its left. Its top 88 rows, the header band
// and its rule, stay clear: the pages drawn over the menu keep its chapter line readable.
Canvas inner_page() {
    constexpr int kHeader = 88;
    Canvas c(1555, 1080);
    c.vertical(kHeader, 1080, {14, 18, 42, 240}, {20, 26, 56, 245});
    c.rect(0, kHeader, 3, 1080, kMuted);
    for (int d = 0; d < 24; ++d) c.rect(3 + d, kHeader, 4 + d, 1080, {0, 0, 0, uint8_t(60 - 2 * d)});
    return c;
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
        c.frame(x, y + 4, x + 960, y + 230, focused ? 4 : 2, focused ? kGold : kMuted);
        c.rect(x + 50, y + 54, x + 339, y + 218, {8, 12, 28, 255});
        c.frame(x + 50, y + 54, x + 339, y + 218, 2, focused ? kGold : kMuted);
        c.rect(x + 404, y + 184, x + 936, y + 224, focused ? Rgba8{250, 238, 210, 235} : Rgba8{226, 220, 206, 220});
    }
    return c;
}

// The menu page's header, drawn over the top 392 rows: one pale band across the whole
// width down to the rule under it (rows 0..79), the chapter's subtitle written on it in
// black at the right; under the band a soft shade that clears by the foot.
Canvas menu_header() {
    Canvas c(8, 392);
    c.rect(0, 0, 8, 80, {236, 228, 210, 255});
    c.vertical(80, 392, {8, 10, 28, 150}, {8, 10, 28, 0});
    return c;
}

// The strip at the top right that the chapter's subtitle is written on, stretched over
// 1168 x 80: the header band's own pale ground, so the band reads as one.
Canvas scene_strip() {
    Canvas c(64, 16);
    c.rect(0, 0, 64, 16, {236, 228, 210, 255});
    return c;
}

// The menu's button column (drawn over 312 x 1080 from y 2.41): the column panel below the
// header band and its rule (rows 0..88 of the screen), which stay the header's own.
Canvas menu_column() {
    constexpr int kW = 312, kHeader = 86;
    Canvas c(kW, 1080);
    c.rect(0, kHeader, kW, 1080, {16, 22, 50, 200});
    c.rect(0, kHeader, 2, 1080, kMuted);
    c.rect(kW - 2, kHeader, kW, 1080, kMuted);
    return c;
}

// The save list's information panel (drawn over 472 x 712): at half that size, so that
// its frame stays thin.
Canvas info_panel() {
    Canvas c(236, 356);
    c.vertical(0, 356, {22, 28, 60, 235}, {14, 18, 42, 240});
    c.frame(0, 0, 236, 356, 1, kMuted);
    return c;
}

// Laid over a tile whose slot has a picture (1024 x 320, the tile's cell at (32, 32)):
// only a thin frame round the picture.
Canvas save_picture_frame() {
    Canvas c(1024, 320);
    c.frame(32 + 50, 32 + 54, 32 + 339, 32 + 218, 3, kCream);
    return c;
}

// The music room's track row (drawn at its own size from x 408, under the track's title
// from x 438, whose baseline is near the row's foot): a thin rule near its head, clear of
// the title's capitals and of the row above's descenders, fading out to the right.
Canvas music_row() {
    Canvas c(940, 64);
    for (int x = 0; x < 940; ++x)
        c.rect(x, 14, x + 1, 16, {kMuted[0], kMuted[1], kMuted[2], uint8_t(200 - x * 180 / 940)});
    return c;
}

// The music room's list ground from (392, 106): a dark sheet under the rows, so that the
// dimmed titles stand out. Tall enough for its travel at both ends of the list.
Canvas music_ground() {
    Canvas c(960, 1700);
    c.rect(0, 0, 960, 1700, {12, 16, 36, 215});
    return c;
}

// The music room's panel at (1368, 104), behind the credits, buttons and bars.
Canvas music_panel() {
    Canvas c(520, 900);
    c.vertical(0, 900, {24, 30, 64, 235}, {16, 20, 46, 240});
    c.frame(0, 0, 520, 900, 2, kMuted);
    c.rect(24, 440, 496, 442, {kGold[0], kGold[1], kGold[2], 160});
    return c;
}

// The playback buttons' sheet (600 x 272): columns play, pause, stop, repeat, previous,
// next (88 x 80 cells from x 8, 96 apart); rows plain (y 8), focused (96), active (184).
Canvas music_buttons() {
    Canvas c(600, 272);
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < 6; ++b) {
            const int x = 8 + 96 * b, y = 8 + 88 * row, cx = x + 44, cy = y + 40;
            c.rect(x, y, x + 88, y + 80, row == 0 ? Rgba8{30, 40, 72, 220} : row == 1 ? kChosenGround : kFocusGround);
            c.frame(x, y, x + 88, y + 80, 2, row == 0 ? kMuted : kGold);
            const Rgba8 ink = row == 2 ? kGold : kCream;
            const auto triangle = [&](int left, int width, bool rightward) {
                for (int d = 0; d < width; ++d) {
                    const int half = (rightward ? width - d : d) * 18 / width;
                    c.rect(left + d, cy - half, left + d + 1, cy + half + 1, ink);
                }
            };
            switch (b) {
            case 0: triangle(cx - 12, 28, true); break;
            case 1: c.rect(cx - 14, cy - 18, cx - 4, cy + 18, ink), c.rect(cx + 4, cy - 18, cx + 14, cy + 18, ink); break;
            case 2: c.rect(cx - 16, cy - 16, cx + 16, cy + 16, ink); break;
            case 3:
                c.arc(cx, cy, 14, 5, -3.1, 2.4, ink);
                triangle(cx + 8, 12, false);
                break;
            case 4: c.rect(cx - 20, cy - 18, cx - 14, cy + 18, ink), triangle(cx - 14, 30, false); break;
            default: triangle(cx - 16, 30, true), c.rect(cx + 14, cy - 18, cx + 20, cy + 18, ink); break;
            }
        }
    return c;
}

// The position and volume bars' track (400 x 24), at their own size.
Canvas music_bar() {
    Canvas c(400, 24);
    c.rect(0, 10, 400, 14, kMuted);
    for (int k = 0; k <= 4; ++k) c.rect(k * 396 / 4, 6, k * 396 / 4 + 4, 18, kMuted);
    return c;
}

// The bars' knob (248 x 88): 72 x 72 cells at x 8 (plain), 88 (held) and 168 (its glow,
// added over it).
Canvas music_knobs() {
    Canvas c(248, 88);
    for (int k = 0; k < 3; ++k) {
        const int cx = 8 + 80 * k + 36, cy = 44;
        if (k == 2) {
            for (int r = 34; r > 0; r -= 4) c.disc(cx, cy, r, {60, 48, 20, 50});
            continue;
        }
        c.disc(cx, cy, 20, k == 0 ? kCream : kGold);
        c.disc(cx, cy, 14, kNight);
    }
    return c;
}

// The lists' scroll bar: its track (16 x 888) and the slider (the 32 x 288 cell at (48,
// 24) of an 80 x 320 sheet).
Canvas scroll_track() {
    Canvas c(16, 888);
    c.rect(6, 0, 10, 888, {kMuted[0], kMuted[1], kMuted[2], 160});
    return c;
}

Canvas scroll_thumb() {
    Canvas c(80, 320);
    c.rect(56, 24, 72, 312, kCream);
    c.rect(58, 26, 70, 310, kMuted);
    return c;
}

// A gold play mark (a rightward triangle) centred on (cx, cy), `half` high each side.
void page_play_mark(Canvas& c, int cx, int cy, int half, Rgba8 v) {
    for (int d = 0; d < 2 * half; ++d) {
        const int h = (2 * half - d) / 2;
        c.rect(cx - half + d, cy - h, cx - half + d + 1, cy + h + 1, v);
    }
}

// An ending's card on the endings page (294 x 512, at its own size): for an ending not
// seen yet a dim card with a figure's silhouette, else a lit one with the figure in cream.
Canvas ending_card(bool seen) {
    Canvas c(294, 512);
    c.vertical(0, 512, seen ? Rgba8{40, 46, 88, 240} : Rgba8{20, 24, 48, 230}, {12, 14, 32, 240});
    c.frame(0, 0, 294, 512, 3, seen ? kGold : kMuted);
    const Rgba8 figure = seen ? kCream : Rgba8{44, 52, 90, 255};
    c.disc(147, 190, 52, figure);
    c.trapezoid(147, 250, 430, 40, 110, figure);
    return c;
}

// A padlock centred on (cx, cy): its shackle over a body 28 wide and 22 high.
void page_padlock(Canvas& c, int cx, int cy, Rgba8 v) {
    c.arc(cx, cy - 6, 8, 4, -3.2, 0.05, v);
    c.rect(cx - 12, cy - 7, cx - 8, cy, v);
    c.rect(cx + 8, cy - 7, cx + 12, cy, v);
    c.rect(cx - 14, cy, cx + 14, cy + 22, v);
    c.disc(cx, cy + 9, 3, {20, 24, 48, 255});
    c.rect(cx - 1, cy + 9, cx + 2, cy + 17, {20, 24, 48, 255});
}

// The grid of the other endings (1456 x 600): 172 x 80 plates in 180 x 88 cells from
// (8, 8) for endings not seen, from (8, 296) for seen ones, eight a row, 96 rows apart.
// A plate not seen yet is locked: a padlock in its middle; a seen one is lit, its replay
// button drawn over its right.
Canvas ending_plates() {
    Canvas c(1456, 600);
    for (int seen = 0; seen < 2; ++seen)
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 8; ++col) {
                const int x = 8 + 180 * col + 4, y = (seen ? 296 : 8) + 96 * r + 4;
                c.rect(x, y, x + 172, y + 80, seen ? Rgba8{44, 50, 92, 235} : Rgba8{20, 24, 48, 220});
                c.frame(x, y, x + 172, y + 80, 2, seen ? kGold : kMuted);
                if (seen)
                    c.disc(x + 130, y + 40, 10, kGold);
                else
                    page_padlock(c, x + 86, y + 32, kMuted);
            }
    return c;
}

// A replay button's sheet: `size` cells at x 8 (plain) and `focused_x` (focused), y 8.
Canvas replay_buttons(uint32_t w, uint32_t h, int size, int focused_x) {
    Canvas c(w, h);
    for (int k = 0; k < 2; ++k) {
        const int x = k == 0 ? 8 : focused_x, y = 8;
        c.disc(x + size / 2, y + size / 2, size / 2 - 2, k == 0 ? kNight : kChosenGround);
        c.arc(x + size / 2, y + size / 2, size / 2 - 4, 2, -3.2, 3.2, k == 0 ? kMuted : kGold);
        page_play_mark(c, x + size / 2 + size / 16, y + size / 2, size / 5, k == 0 ? kCream : kGold);
    }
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
        out.emplace("menu_window", menu_column());
        for (const char* info : {"saveinfobg_vae", "saveinfobg_qirel", "saveinfobg_unknown"}) out.emplace(info, info_panel());
        out.emplace("config_innerbg", inner_page());
        out.emplace("music_soundbg", music_ground());
        out.emplace("music_bgline", music_row());
        out.emplace("music_btnbg", music_panel());
        out.emplace("music_controlbtn", music_buttons());
        out.emplace("music_slider", music_bar());
        out.emplace("music_soundbtn", music_knobs());
        // The endings page: the three main endings' cards, the grid's plates, the replay
        // buttons.
        for (const char* card : {"ending_icon_Vaela", "ending_icon_Qirel_1", "ending_icon_Qirel_2"})
            out.emplace(card, ending_card(true));
        out.emplace("ending_icon_non", ending_card(false));
        out.emplace("ending_badend", ending_plates());
        out.emplace("ending_btn", replay_buttons(248, 128, 112, 128));
        out.emplace("ending_badendbtn", replay_buttons(200, 104, 88, 104));
        out.emplace("scroll_bar", scroll_track());
        out.emplace("scroll_slider", scroll_thumb());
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
