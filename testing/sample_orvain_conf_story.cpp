#include "testing/sample_orvain_drawn_pages.hpp"

#include <array>
#include <string>

#include "testing/bc_writer.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

constexpr Rgba8 kConfStoryPanel{24, 32, 64, 215}, kConfStoryLine{232, 185, 96, 150};

size_t conf_story_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

// A label fitted into the width `w` and centred on (cx, cy), or left-aligned from x.
void conf_story_text(Canvas& c, LabelFonts& fonts, const std::string& text, int x, int cy, int w, uint16_t size,
                     Rgba8 colour, bool centred = true) {
    while (size > 12 && fonts.width(text, size) > w) --size;
    fonts.draw(c.px, c.w, c.h, text, centred ? x + w / 2 : x, cy + size / 3, size, colour, centred);
}

using ConfStoryTexts = std::array<const char*, 4>;

// The tab names (sound, voices, text, system, controls).
constexpr std::array<ConfStoryTexts, 5> kConfStoryTabs{{
    {"サウンド", "Sound", "声音", "聲音"},
    {"ボイス", "Voices", "语音", "語音"},
    {"テキスト", "Text", "文字", "文字"},
    {"システム", "System", "系统", "系統"},
    {"操作方法", "Controls", "操作方法", "操作方法"},
}};

// The row label sheets' rows, 88 texels apart: the sound tab's four levels, an unused
// fifth, its two choices; the text tab's three levels, its skip row, language and skip
// after choices; the system tab's shakes, quit question, an unused row and help bubbles.
constexpr std::array<ConfStoryTexts, 7> kConfStorySoundRows{{
    {"BGM", "Music", "背景音乐", "背景音樂"},
    {"ボイス", "Voices", "语音", "語音"},
    {"効果音", "Effects", "音效", "音效"},
    {"システム音", "System sounds", "系统音", "系統音"},
    {"", "", "", ""},
    {"ボイスの継続", "Voices play on", "语音继续", "語音繼續"},
    {"バックグラウンド再生", "Background sound", "后台播放", "背景播放"},
}};
constexpr std::array<ConfStoryTexts, 7> kConfStoryTextRows{{
    {"文字の速さ", "Text speed", "文字速度", "文字速度"},
    {"オートの待ち時間", "Auto mode wait", "自动等待", "自動等待"},
    {"ウィンドウの濃さ", "Window opacity", "对话框浓度", "對話框濃度"},
    {"既読のみスキップ", "Skip read text only", "只跳过已读", "只跳過已讀"},
    {"言語", "Language", "语言", "語言"},
    {"選択肢後もスキップ", "Skip after choices", "选项后继续跳过", "選項後繼續跳過"},
    {"", "", "", ""},
}};
constexpr std::array<ConfStoryTexts, 7> kConfStorySystemRows{{
    {"画面の揺れ", "Screen shakes", "画面震动", "畫面震動"},
    {"終了時の確認", "Ask before quitting", "退出确认", "退出確認"},
    {"", "", "", ""},
    {"操作の説明", "Help bubbles", "操作说明", "操作說明"},
    {"", "", "", ""},
    {"", "", "", ""},
    {"", "", "", ""},
}};

constexpr ConfStoryTexts kConfStoryOn{"オン", "On", "开", "開"}, kConfStoryOff{"オフ", "Off", "关", "關"},
    kConfStoryReset{"初期設定に戻す", "Default", "恢复默认", "恢復預設"};

Canvas conf_story_tabs(size_t l, LabelFonts& fonts) {
    Canvas c(1640, 368);
    constexpr int kRows[] = {8, 98, 188, 278};
    for (int t = 0; t < 5; ++t)
        for (int s = 0; s < 4; ++s) {
            const int x = 8 + 326 * t, y = kRows[s];
            // Rows: plain, focused, the shown tab, pressed (also the shown tab while focused,
            // which the page brightens: drawn dark).
            const Rgba8 ground = s == 1 ? kGold : s == 2 ? kChosenGround : s == 3 ? Rgba8{96, 70, 30, 255} : kConfStoryPanel;
            c.rect(x, y + 4, x + 324, y + 76, ground);
            c.frame(x, y + 4, x + 324, y + 76, 2, s == 0 ? kMuted : kCream);
            conf_story_text(c, fonts, kConfStoryTabs[size_t(t)][l], x + 8, y + 40, 308, 36, s == 1 ? kNight : kCream);
        }
    return c;
}

// A choice sheet: columns on and off; rows the chosen look (y 92), focused (184), plain (276).
Canvas conf_story_choices(size_t l, LabelFonts& fonts) {
    Canvas c(468, 368);
    for (int col = 0; col < 2; ++col)
        for (const int y : {92, 184, 276}) {
            const int x = 236 * col;
            const bool chosen = y == 92, focused = y == 184;
            c.rect(x + 4, y + 8, x + 228, y + 80, focused ? kGold : chosen ? kChosenGround : kConfStoryPanel);
            c.frame(x + 4, y + 8, x + 228, y + 80, 2, chosen || focused ? kCream : kMuted);
            conf_story_text(c, fonts, (col == 0 ? kConfStoryOn : kConfStoryOff)[l], x + 8, y + 44, 212, 36,
                            focused ? kNight : chosen ? kGold : kCream);
        }
    return c;
}

Canvas conf_story_labels(const std::array<ConfStoryTexts, 7>& rows, size_t l, LabelFonts& fonts) {
    Canvas c(416, 616);
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string text = rows[k][l];
        if (text.empty()) continue;
        conf_story_text(c, fonts, text, 12, int(88 * k) + 28, 396, 36, kCream, false);
    }
    return c;
}

// The slider ends: the left and the right word, in the focused (y 0) and plain (y 44) looks.
Canvas conf_story_ends(const char* left, const char* right, LabelFonts& fonts) {
    Canvas c(248, 84);
    for (const int y : {0, 44}) {
        const Rgba8 ink = y == 0 ? kGold : kMuted;
        conf_story_text(c, fonts, left, 0, y + 20, 120, 28, ink);
        conf_story_text(c, fonts, right, 124, y + 20, 120, 28, ink);
    }
    return c;
}

// A row's bar: the lit look (y 0) and the plain one (y 36), a groove with ticks.
Canvas conf_story_bar() {
    Canvas c(896, 68);
    for (const int y : {0, 36}) {
        const Rgba8 groove = y == 0 ? kGold : kMuted;
        c.rect(16, y + 12, 880, y + 20, {10, 14, 30, 220});
        c.frame(16, y + 11, 880, y + 21, 1, groove);
        for (int k = 0; k <= 10; ++k) c.rect(16 + k * 86, y + 4, 18 + k * 86, y + 28, groove);
    }
    return c;
}

// The knob: lit (y 0) and plain (y 68), a disc 64 across.
Canvas conf_story_knob() {
    Canvas c(64, 132);
    for (const auto& [y, face] : {std::pair{0, kGold}, std::pair{68, kCream}}) {
        c.disc(32, y + 32, 22, {10, 14, 30, 200});
        c.disc(32, y + 32, 19, face);
        c.disc(32, y + 32, 7, kNight);
    }
    return c;
}

Canvas conf_story_reset(size_t l, LabelFonts& fonts) {
    Canvas c(608, 392);
    for (const auto& [y, s] : {std::pair{127, 1}, std::pair{215, 0}, std::pair{303, 2}}) {
        c.rect(41, y + 4, 567, y + 74, s == 1 ? kGold : s == 2 ? Rgba8{150, 110, 50, 255} : kConfStoryPanel);
        c.frame(41, y + 4, 567, y + 74, 2, s == 0 ? kMuted : kCream);
        conf_story_text(c, fonts, kConfStoryReset[l], 49, y + 39, 510, 34, s == 1 ? kNight : kCream);
    }
    return c;
}

// A voice channel's toggle in the cell (24, 24, 238, 116): its word, and a lock for a
// character not met yet; the focus sheet a gold frame round it.
Canvas conf_story_toggle(const char* word, Rgba8 ground, Rgba8 ink, bool frame_only, LabelFonts& fonts) {
    Canvas c(286, 164);
    if (frame_only) {
        c.frame(20, 20, 266, 144, 5, kGold);
        return c;
    }
    c.rect(28, 28, 258, 136, ground);
    c.frame(28, 28, 258, 136, 2, kMuted);
    conf_story_text(c, fonts, word, 32, 82, 222, 40, ink);
    return c;
}

Canvas conf_story_language_sheet() {
    Canvas c(552, 320);
    for (const auto& [y, edge] : {std::pair{0, kGold}, std::pair{88, kMuted}}) {
        c.rect(72, y + 10, 480, y + 78, kConfStoryPanel);
        c.frame(72, y + 10, 480, y + 78, 2, edge);
    }
    // The arrows, previous and next, plain (y 176) and focused (y 248).
    for (int k = 0; k < 2; ++k)
        for (const auto& [y, ink] : {std::pair{176, kCream}, std::pair{248, kGold}}) {
            const int cx = 72 * k + 36;
            for (int r = 0; r < 22; ++r) {
                const int x = k == 0 ? cx - 11 + r : cx + 11 - r;
                c.rect(x, y + 36 - r, x + 1, y + 36 + r, ink);
            }
        }
    return c;
}

Canvas conf_story_language_names(LabelFonts& fonts) {
    Canvas c(552, 352);
    constexpr std::array<const char*, 4> kNames{"日本語", "English", "简体中文", "繁體中文"};
    for (size_t k = 0; k < kNames.size(); ++k) conf_story_text(c, fonts, kNames[k], 80, int(88 * k) + 44, 392, 40, kCream);
    return c;
}

Canvas conf_story_controls(size_t l, LabelFonts& fonts) {
    static constexpr std::array<std::array<ConfStoryTexts, 2>, 6> kControls{{
        {{{"Aボタン", "A button", "A键", "A鍵"}, {"決定・文章を進める", "Confirm, next line", "确定、推进文字", "確定、推進文字"}}},
        {{{"Bボタン", "B button", "B键", "B鍵"}, {"戻る・メニュー", "Back, the menu", "返回、菜单", "返回、選單"}}},
        {{{"Xボタン", "X button", "X键", "X鍵"}, {"バックログ", "The backlog", "回顾", "回顧"}}},
        {{{"Yボタン", "Y button", "Y键", "Y鍵"}, {"ウィンドウを消す", "Hide the window", "隐藏对话框", "隱藏對話框"}}},
        {{{"L / R", "L / R", "L / R", "L / R"}, {"ページ・タブの切り替え", "Turn pages and tabs", "切换页面", "切換頁面"}}},
        {{{"十字ボタン", "D-pad", "方向键", "方向鍵"}, {"項目の選択", "Choose an item", "选择项目", "選擇項目"}}},
    }};
    Canvas c(1920, 1080);
    c.rect(240, 220, 1680, 900, kConfStoryPanel);
    c.frame(240, 220, 1680, 900, 3, kGold);
    for (size_t r = 0; r < kControls.size(); ++r) {
        const int y = 300 + int(r) * 100;
        conf_story_text(c, fonts, kControls[r][0][l], 320, y, 460, 40, kGold, false);
        conf_story_text(c, fonts, kControls[r][1][l], 820, y, 800, 40, kCream, false);
        c.rect(320, y + 40, 1600, y + 42, kConfStoryLine);
    }
    return c;
}

}  // namespace

std::optional<Canvas> draw_orvain_conf_story_part(uint32_t id, const std::string& code, LabelFonts& fonts) {
    const size_t l = conf_story_language(code);
    const bool ja = l == 0, zh = l >= 2;
    switch (id) {
        case 491: return conf_story_tabs(l, fonts);
        case 492:
        case 513: return conf_story_choices(l, fonts);
        case 493: return conf_story_reset(l, fonts);
        case 494: {  // the focused row's band, cut from (0, 14) to (1752, 104)
            Canvas c(1752, 112);
            c.rect(0, 16, 1752, 102, {232, 185, 96, 40});
            c.rect(0, 16, 8, 102, kGold);
            return c;
        }
        case 495: {  // the panel under the rows, from below the tabs to above the help bar
            Canvas c(1818, 880);
            c.rect(0, 40, 1818, 860, kConfStoryPanel);
            c.frame(0, 40, 1818, 860, 3, kMuted);
            return c;
        }
        case 496: {  // a row's rule
            Canvas c(1740, 4);
            c.rect(0, 1, 1740, 3, kConfStoryLine);
            return c;
        }
        case 497: return conf_story_bar();
        case 498: return conf_story_knob();
        case 499: return conf_story_ends(ja ? "小" : zh ? "小" : "Low", ja ? "大" : zh ? "大" : "High", fonts);
        case 510: return conf_story_ends(ja ? "遅い" : zh ? "慢" : "Slow", ja ? "速い" : zh ? "快" : "Fast", fonts);
        case 500: {  // the band the controller help sits on
            Canvas c(1920, 1080);
            c.vertical(0, 60, {14, 20, 44, 220}, {14, 20, 44, 120});
            c.rect(0, 60, 1920, 62, kConfStoryLine);
            return c;
        }
        case 501: return conf_story_labels(kConfStorySoundRows, l, fonts);
        case 512: return conf_story_labels(kConfStoryTextRows, l, fonts);
        case 514: return conf_story_labels(kConfStorySystemRows, l, fonts);
        case 502: {  // a channel's volume track: grabbed (y 0) and plain (y 32)
            Canvas c(307, 64);
            for (const auto& [y, edge] : {std::pair{0, kGold}, std::pair{32, kMuted}}) {
                c.rect(4, y + 12, 303, y + 20, {10, 14, 30, 220});
                c.frame(4, y + 11, 303, y + 21, 1, edge);
            }
            return c;
        }
        case 503: return Canvas(8, 8);  // the track's cap: the knob says enough
        case 504: return conf_story_toggle("", {}, {}, true, fonts);
        case 505: return conf_story_toggle(kConfStoryOn[l], kConfStoryPanel, kCream, false, fonts);
        case 507: return conf_story_toggle(kConfStoryOff[l], {60, 30, 40, 230}, kMuted, false, fonts);
        case 508: return conf_story_toggle("?", {20, 24, 40, 230}, kMuted, false, fonts);
        case 509: return conf_story_language_sheet();
        case 511: return conf_story_language_names(fonts);
        case 515: return conf_story_controls(l, fonts);
        default: return std::nullopt;
    }
}

BntxWriterTexture orvain_conf_story_ground() {
    static const std::vector<uint8_t> bc3 = [] {
        Canvas c(1920, 1080);
        c.vertical(0, 1080, {16, 22, 52, 255}, {44, 52, 96, 255});
        c.vertical(700, 1080, {232, 185, 96, 0}, {232, 185, 96, 40});
        for (uint32_t k = 0; k < 70; ++k)
            c.disc(int((k * 587 + 131) % 1920), int((k * 313 + 17) % 640), 1 + int(k % 3 == 0),
                   {244, 235, 217, uint8_t(50 + k % 4 * 25)});
        return encode_bc3(c.px, c.w, c.h);
    }();
    return {"orvain_conf_ground", format::BntxFormat::Bc3, 1920, 1080, 1, bc3, false};
}

}  // namespace ostrel::testing
