#include "testing/sample_orvain_title_parts.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing {
namespace {

// The menu sheets: items 592 x 104, plain from x 8 and focused from x 616 on rows 106
// apart from y 8, each row's flash 552 below its plain look.
constexpr int kTitleItemW = 592, kTitleItemH = 104, kTitleFocusedX = 616, kTitleFlashY = 552;
constexpr uint32_t kTitleSheetW = 1208, kTitleSheetH = 1088;
// The sparkle sheets: 40 frames of 60 x 75, 20 to a row, rows 80 apart.
constexpr int kSparkleW = 60, kSparkleH = 75, kSparkleFrames = 40;

struct TitleTexts {
    const char* menu[5];    // new game, load, continue, settings, extras (by sheet row)
    const char* extras[4];  // archive, gallery, music room, back
    const char* subtitle;
    const char* cards[2];   // the first start's two notices, in their order
};

TitleTexts title_texts(const std::string& code) {
    if (code == "en")
        return {{"New game", "Load", "Continue", "Settings", "Extras"},
                {"Archive", "Gallery", "Music room", "Back"},
                "A harbour story",
                {"A sample game of the ostrel engine", "Every picture and tune is drawn by its writer"}};
    if (code == "zc")
        return {{"新游戏", "读取", "继续", "设置", "特典"},
                {"资料库", "画廊", "音乐室", "返回"},
                "港口的故事",
                {"ostrel 引擎的示例游戏", "所有图片与乐曲均由写入程序生成"}};
    if (code == "zt")
        return {{"新遊戲", "讀取", "繼續", "設定", "特典"},
                {"資料庫", "畫廊", "音樂室", "返回"},
                "港口的故事",
                {"ostrel 引擎的範例遊戲", "所有圖片與樂曲均由寫入程式產生"}};
    return {{"はじめから", "ロード", "つづきから", "設定", "おまけ"},
            {"アーカイブ", "ギャラリー", "ミュージック", "戻る"},
            "港の物語",
            {"ostrel エンジンのサンプルゲーム", "絵も曲もすべて書き出し時に作られています"}};
}

BntxWriterTexture title_texture(uint32_t index, Canvas&& c) {
    return {"orvain_title_" + std::to_string(index), format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

// A night sky over the harbour's water; warmer once everything is open.
Canvas title_picture(bool warm) {
    Canvas c(480, 270);
    c.vertical(0, 200, warm ? Rgba8{40, 30, 70, 255} : Rgba8{10, 16, 44, 255},
               warm ? Rgba8{190, 110, 90, 255} : Rgba8{50, 60, 110, 255});
    c.vertical(200, 270, {20, 30, 60, 255}, {8, 12, 30, 255});
    for (int i = 0; i < 40; ++i) c.put((i * 97) % 480, (i * 53) % 180, {255, 250, 230, 200});
    for (int x = 0; x < 480; x += 6) c.rect(x, 204 + (x / 6) % 5, x + 3, 205 + (x / 6) % 5, {120, 130, 170, 120});
    return c;
}

Canvas menu_sheet(const char* const* labels, size_t count, LabelFonts& fonts) {
    Canvas c(kTitleSheetW, kTitleSheetH);
    for (size_t row = 0; row < count; ++row) {
        const int y = 8 + 106 * int(row);
        const auto item = [&](int x, int top, Rgba8 ground, Rgba8 line, Rgba8 text) {
            c.rect(x, top + 20, x + kTitleItemW, top + kTitleItemH - 20, ground);
            c.rect(x + 40, top + kTitleItemH - 22, x + kTitleItemW - 40, top + kTitleItemH - 19, line);
            fonts.draw(c.px, c.w, c.h, labels[row], x + kTitleItemW / 2, top + 66, 40, text);
        };
        item(8, y, {14, 20, 44, 150}, kMuted, kCream);
        item(kTitleFocusedX, y, {74, 56, 27, 200}, kGold, kGold);
        item(8, y + kTitleFlashY, {200, 170, 110, 220}, kCream, kNight);
    }
    return c;
}

Canvas logo(const TitleTexts& t, LabelFonts& fonts) {
    Canvas c(952, 260);
    fonts.draw(c.px, c.w, c.h, "ORVAIN", 478, 164, 150, {0, 0, 0, 150});
    fonts.draw(c.px, c.w, c.h, "ORVAIN", 476, 160, 150, kCream);
    c.rect(200, 190, 752, 194, kGold);
    fonts.draw(c.px, c.w, c.h, t.subtitle, 476, 240, 40, kGold);
    return c;
}

// A glint growing and fading over the frames.
Canvas sparkles() {
    Canvas c(kSparkleW * 20, 160);
    for (int f = 0; f < kSparkleFrames; ++f) {
        const int x = kSparkleW * (f % 20) + kSparkleW / 2, y = 80 * (f / 20) + kSparkleH / 2;
        const double phase = std::sin(3.14159265 * f / kSparkleFrames);
        const int r = 4 + int(20 * phase);
        for (int k = r; k > 0; k -= 3) c.disc(x, y, k, {255, 240, 200, uint8_t(20 + 30 * phase)});
        c.rect(x - 1, y - r, x + 1, y + r, {255, 250, 230, 200});
        c.rect(x - r, y - 1, x + r, y + 1, {255, 250, 230, 200});
    }
    return c;
}

// A full-screen card of one line at `baseline` (of 360).
Canvas text_card(const char* text, LabelFonts& fonts, uint16_t pixels, int baseline = 190) {
    Canvas c(640, 360);
    c.rect(0, 0, 640, 360, {6, 8, 20, 255});
    uint16_t size = pixels;
    while (size > 12 && fonts.width(text, size) > 600) --size;
    fonts.draw(c.px, c.w, c.h, text, 320, baseline, size, kCream);
    return c;
}

}  // namespace

std::vector<BntxWriterTexture> orvain_story_title_textures(const std::string& code, LabelFonts& fonts) {
    const TitleTexts t = title_texts(code);
    std::vector<BntxWriterTexture> out;
    out.push_back(title_texture(0, title_picture(false)));
    out.push_back(title_texture(1, title_picture(true)));
    out.push_back(title_texture(2, menu_sheet(t.menu, 5, fonts)));
    out.push_back(title_texture(3, logo(t, fonts)));
    out.push_back(title_texture(4, logo(t, fonts)));
    out.push_back(title_texture(5, sparkles()));
    out.push_back(title_texture(6, sparkles()));
    // The footer's top edge lies over the lowest row's underline (the footer stands on
    // y 1026, the fifth row reaches y 1000), so its line keeps to the texture's bottom.
    Canvas footer(720, 48);
    fonts.draw(footer.px, footer.w, footer.h, "(C) 2026 ostrel sample", 360, 43, 24, kMuted);
    out.push_back(title_texture(7, std::move(footer)));
    out.push_back(title_texture(8, menu_sheet(t.extras, 4, fonts)));
    // The first start shows texture 9, then 10: the first fades out over the second, so
    // their lines stand apart rather than one over the other.
    out.push_back(title_texture(9, text_card(t.cards[0], fonts, 30, 160)));
    out.push_back(title_texture(10, text_card(t.cards[1], fonts, 30, 220)));
    out.push_back(title_texture(11, text_card("ORVAIN", fonts, 96)));
    out.push_back(title_texture(12, text_card("ostrel", fonts, 80)));
    if (out.size() != kOrvainTitleParts) throw std::logic_error("the title set's parts changed");
    return out;
}

}  // namespace ostrel::testing
