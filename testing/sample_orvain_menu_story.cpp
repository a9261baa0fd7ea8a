#include "testing/sample_orvain_drawn_pages.hpp"

#include <array>
#include <cmath>
#include <string>

#include "testing/bc_writer.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

constexpr Rgba8 kMenuStoryPanel{24, 32, 64, 225}, kMenuStoryPressed{150, 110, 50, 255};

size_t menu_story_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

void menu_story_text(Canvas& c, LabelFonts& fonts, const std::string& text, int x, int cy, int w, uint16_t size,
                     Rgba8 colour) {
    while (size > 12 && fonts.width(text, size) > w) --size;
    fonts.draw(c.px, c.w, c.h, text, x + w / 2, cy + size / 3, size, colour);
}

BntxWriterTexture menu_story_texture(const std::string& name, Canvas&& c) {
    // Screen-sized sheets go compressed.
    if (size_t(c.w) * c.h >= 500'000 && c.w % 4 == 0 && c.h % 4 == 0)
        return {name, format::BntxFormat::Bc3, c.w, c.h, 1, encode_bc3(c.px, c.w, c.h), false};
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

using MenuStoryTexts = std::array<const char*, 4>;

// ---- the in-game menu (parts 395..401)

// The items' rows in the sheet: save, load, settings, to the title, back (taller), and the
// quit's label while a replay runs.
constexpr std::array<std::array<int, 2>, 6> kMenuStoryRows{{{16, 104}, {126, 214}, {236, 324}, {566, 654}, {672, 828}, {456, 544}}};
constexpr std::array<MenuStoryTexts, 6> kMenuStoryItems{{
    {"セーブ", "Save", "保存", "儲存"},
    {"ロード", "Load", "读取", "讀取"},
    {"設定", "Settings", "设置", "設定"},
    {"タイトルへ", "To the title", "返回标题", "返回標題"},
    {"戻る", "Back", "返回", "返回"},
    {"回想を終える", "End the replay", "结束回想", "結束回想"},
}};

// Columns: pressed (x 8), focused (438), plain (868), selected (1298), each 416 wide.
Canvas menu_story_items(size_t l, LabelFonts& fonts) {
    Canvas c(1714, 836);
    constexpr std::array<int, 4> kColumns{8, 438, 868, 1298};
    for (size_t r = 0; r < kMenuStoryRows.size(); ++r)
        for (size_t col = 0; col < kColumns.size(); ++col) {
            const int x = kColumns[col], y0 = kMenuStoryRows[r][0] + 6, y1 = kMenuStoryRows[r][1] - 6;
            const bool focused = col == 1, pressed = col == 0;
            // The focused look is drawn dark: the page brightens it as it cross-fades in.
            const Rgba8 ground = focused ? Rgba8{120, 88, 36, 240} : pressed ? kMenuStoryPressed
                                 : col == 3                   ? kChosenGround
                                                              : kMenuStoryPanel;
            c.rect(x, y0, x + 416, y1, ground);
            c.rect(x, y1 - 3, x + 416, y1, focused ? kCream : kGold);
            menu_story_text(c, fonts, kMenuStoryItems[r][l], x + 16, (y0 + y1) / 2, 384, 40, kCream);
        }
    return c;
}

// The panel's shape (its alpha masks the panel) and its opaque ground, from x 1220 to the
// screen's right edge.
Canvas menu_story_outline() {
    Canvas c(700, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 700; ++x) {
            const int edge = 120 - y / 12;  // the left edge leans toward the bottom
            if (x >= edge) c.put(x, y, {255, 255, 255, uint8_t(std::min(255, (x - edge) * 16))});
        }
    return c;
}

Canvas menu_story_panel() {
    Canvas c(700, 1080);
    c.vertical(0, 1080, {20, 28, 60, 255}, {36, 46, 90, 255});
    c.rect(110, 0, 116, 1080, kGold);
    return c;
}

Canvas menu_story_heading(size_t l, LabelFonts& fonts) {
    static constexpr MenuStoryTexts kHeading{"メニュー", "Menu", "菜单", "選單"};
    Canvas c(440, 90);
    menu_story_text(c, fonts, kHeading[l], 0, 40, 440, 56, kCream);
    c.rect(40, 80, 400, 83, kGold);
    return c;
}

// The cursor: a gold diamond that swells and fades over the sheet's 40 frames.
Canvas menu_story_cursor() {
    Canvas c(320, 512);
    for (int f = 0; f < 40; ++f) {
        const int x0 = f % 5 * 64, y0 = f / 5 * 64;
        const double phase = std::sin(6.283185307179586 * f / 40);
        const int r = 14 + int(std::lround(4 * phase));
        const uint8_t a = uint8_t(200 + std::lround(55 * phase));
        for (int dy = -r; dy <= r; ++dy) {
            const int half = r - std::abs(dy);
            for (int dx = -half; dx <= half; ++dx) c.put(x0 + 32 + dx, y0 + 32 + dy, {232, 185, 96, a});
        }
    }
    return c;
}

// The decorations added over the panel: faint gold rays at its top and a glow at its foot.
Canvas menu_story_top() {
    Canvas c(700, 320);
    for (int k = 0; k < 6; ++k)
        for (int y = 120; y < 320; ++y) {
            const int x = 700 - k * 90 - (y - 120) / 2;
            c.rect(x, y, x + 3, y + 1, {232, 185, 96, uint8_t(60 - (y - 120) / 4)});
        }
    return c;
}

Canvas menu_story_bottom() {
    Canvas c(700, 200);
    c.vertical(0, 200, {232, 185, 96, 0}, {232, 185, 96, 70});
    return c;
}

// ---- the mode panel (parts 526, 527)

constexpr std::array<MenuStoryTexts, 8> kModeStoryButtons{{
    {"選択肢へ", "Choice", "选项", "選項"},
    {"巻き戻し", "Rewind", "倒退", "倒退"},
    {"オート", "Auto", "自动", "自動"},
    {"早送り", "Fast", "快进", "快進"},
    {"スキップ", "Skip", "跳过", "跳過"},
    {"Qセーブ", "Q.Save", "快存", "快存"},
    {"Qロード", "Q.Load", "快读", "快讀"},
    {"ボイス", "Voice", "语音", "語音"},
}};

// A button's icon, centred on (cx, cy): shapes that tell the eight apart.
void mode_story_icon(Canvas& c, size_t k, int cx, int cy, Rgba8 ink) {
    const auto tri = [&](int x, bool right) {
        for (int r = 0; r < 10; ++r) {
            const int px = right ? x + r : x - r;
            c.rect(px, cy - 10 + r, px + 1, cy + 10 - r, ink);
        }
    };
    switch (k) {
        case 0: c.rect(cx - 10, cy - 10, cx - 7, cy + 10, ink); tri(cx + 6, false); break;
        case 1: tri(cx - 2, false); tri(cx + 9, false); break;
        case 2: c.frame(cx - 10, cy - 10, cx + 10, cy + 10, 3, ink); break;
        case 3: tri(cx - 9, true); tri(cx + 2, true); break;
        case 4: tri(cx - 8, true); c.rect(cx + 5, cy - 10, cx + 8, cy + 10, ink); break;
        case 5: c.rect(cx - 9, cy - 10, cx + 9, cy + 10, ink); c.rect(cx - 5, cy - 10, cx + 5, cy - 3, kNight); break;
        case 6: c.rect(cx - 9, cy - 10, cx + 9, cy + 10, ink); c.rect(cx - 5, cy + 3, cx + 5, cy + 10, kNight); break;
        default: c.disc(cx - 3, cy, 7, ink); c.arc(cx - 3, cy, 10, 2, -0.9, 0.9, ink); break;
    }
}

// The sheet: columns the buttons, rows plain, highlighted, disabled (auto: on), disabled
// and highlighted, flashing.
Canvas mode_story_buttons(size_t l, LabelFonts& fonts) {
    Canvas c(1864, 368);
    for (size_t k = 0; k < kModeStoryButtons.size(); ++k)
        for (int row = 0; row < 5; ++row) {
            const int x = 8 + 232 * int(k), y = 8 + 72 * row;
            const bool lit = row == 1 || row == 3, off = row >= 2 && row <= 3 && k != 2, on = k == 2 && row >= 2 && row <= 3;
            // The lit looks are drawn dark: the panel brightens them as it cross-fades.
            const Rgba8 ground = row == 4 ? Rgba8{150, 110, 50, 255} : lit ? Rgba8{120, 88, 36, 240}
                                 : on     ? kChosenGround
                                          : Rgba8{24, 32, 64, 200};
            const Rgba8 ink = off && !lit ? kMuted : kCream;
            c.rect(x + 2, y + 2, x + 222, y + 62, ground);
            c.frame(x + 2, y + 2, x + 222, y + 62, 2, on ? kGold : kMuted);
            mode_story_icon(c, k, x + 32, y + 32, ink);
            menu_story_text(c, fonts, kModeStoryButtons[k][l], x + 52, y + 32, 164, 28, ink);
        }
    return c;
}

Canvas mode_story_window() {
    // The sheet is the band and its gold rule, no more: a help line under a button stays
    // clear of it.
    Canvas c(1920, 89);
    c.vertical(0, 86, {14, 20, 44, 235}, {30, 40, 72, 235});
    c.rect(0, 86, 1920, 89, kGold);
    return c;
}

}  // namespace

Canvas orvain_help_bubble_story_panel() {
    Canvas c(640, 40);
    c.rect(12, 2, 628, 38, {14, 20, 44, 230});
    c.frame(12, 2, 628, 38, 2, kGold);
    return c;
}

std::vector<BntxWriterTexture> orvain_menu_story_textures(const std::string& code, LabelFonts& fonts) {
    const size_t l = menu_story_language(code);
    std::vector<BntxWriterTexture> out;
    out.push_back(menu_story_texture("orvain_menu_items", menu_story_items(l, fonts)));
    out.push_back(menu_story_texture("orvain_menu_outline", menu_story_outline()));
    out.push_back(menu_story_texture("orvain_menu_panel", menu_story_panel()));
    out.push_back(menu_story_texture("orvain_menu_heading", menu_story_heading(l, fonts)));
    out.push_back(menu_story_texture("orvain_menu_cursor", menu_story_cursor()));
    out.push_back(menu_story_texture("orvain_menu_top", menu_story_top()));
    out.push_back(menu_story_texture("orvain_menu_bottom", menu_story_bottom()));
    return out;
}

std::optional<Canvas> draw_orvain_mode_story_part(const std::string& name, const std::string& code, LabelFonts& fonts) {
    if (name == "orvain_modepnl_window") return mode_story_window();
    if (name == "orvain_modepnl_buttons") return mode_story_buttons(menu_story_language(code), fonts);
    return std::nullopt;
}

}  // namespace ostrel::testing
