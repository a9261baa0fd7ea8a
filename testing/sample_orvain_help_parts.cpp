#include "testing/sample_orvain_help_parts.hpp"

#include <cstring>
#include <stdexcept>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing {
namespace {

constexpr uint32_t kOrvainHelpSheetW = 512, kOrvainHelpSheetH = 256;
constexpr int kOrvainHelpLabelH = 32, kOrvainHelpLabelPixels = 22, kOrvainHelpPad = 6;
constexpr size_t kOrvainHelpLabels = 23;
// The cell the d-pad icon is drawn in: the bar pairs it with label 0 (move the cursor) on
// every page.
constexpr size_t kOrvainHelpPadIcon = 10;

// The cell of the backlog's jump, which the pad's left asks for (its X closes the page
// with B): a cross with its left arm lit.
constexpr size_t kOrvainHelpLeftIcon = 6;

// The pad key each icon cell shows (the d-pad cells draw a cross instead).
constexpr std::array<const char*, 23> kOrvainHelpKeys = {"B", "Y", "B", "X", "L", "R",  "",   "A",
                                                         "X", "Y", "",  "+", "-", "L",  "R",  "R3",
                                                         "ZL", "ZR", "L3", "ZL", "ZR", "R", "R3"};

// The labels by index, in ja, en, zc and zt; indices no layout of the bar uses stay empty.
struct OrvainHelpLabel {
    size_t index;
    std::array<const char*, 4> texts;
};
constexpr OrvainHelpLabel kOrvainHelpTexts[] = {
    {0, {"選択", "Select", "选择", "選擇"}},   {1, {"決定", "OK", "确定", "確定"}},
    {2, {"戻る", "Back", "返回", "返回"}},     {4, {"ボイス", "Voice", "语音", "語音"}},
    {5, {"初期化", "Default", "默认", "預設"}}, {9, {"情報", "Info", "信息", "資訊"}},
    {11, {"ジャンプ", "Jump", "跳转", "跳轉"}}, {12, {"閉じる", "Close", "关闭", "關閉"}},
    {13, {"ページ", "Page", "翻页", "翻頁"}},  {15, {"拡大", "Zoom", "放大", "放大"}},
    {16, {"削除", "Delete", "删除", "刪除"}},  {19, {"コピー", "Copy", "复制", "複製"}},
    {21, {"前へ", "Prev", "上一个", "上一個"}}, {22, {"次へ", "Next", "下一个", "下一個"}},
};

size_t orvain_help_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

BntxWriterTexture orvain_help_texture(const char* name, Canvas&& c) {
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

Canvas orvain_help_icons(const std::string& code, LabelFonts& fonts) {
    std::vector<SampleCell> cells;
    for (const SampleUiPart& part : sample_ui_parts(2, code))
        if (part.name == "help_key") cells = part.cells;
    if (cells.size() != kOrvainHelpKeys.size()) throw std::logic_error("the help bar's icon cells changed");
    Canvas c(336, 192);
    for (size_t k = 0; k < cells.size(); ++k) {
        const int x = int(cells[k].x), y = int(cells[k].y), w = int(cells[k].width), h = int(cells[k].height);
        const int cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) / 2 - 1;
        if (k == kOrvainHelpPadIcon || k == kOrvainHelpLeftIcon) {
            const Rgba8 arms = k == kOrvainHelpPadIcon ? kCream : kMuted;
            c.rect(cx - 5, cy - r, cx + 5, cy + r, arms);
            c.rect(cx - r, cy - 5, cx + r, cy + 5, arms);
            if (k == kOrvainHelpLeftIcon) c.rect(cx - r, cy - 5, cx - 3, cy + 5, kGold);
            c.rect(cx - 3, cy - 3, cx + 3, cy + 3, kNight);
            continue;
        }
        c.disc(cx, cy, r, kGold);
        c.disc(cx, cy, r - 3, kNight);
        const char* key = kOrvainHelpKeys[k];
        fonts.draw(c.px, c.w, c.h, key, cx, y + h * 7 / 10, uint16_t(std::strlen(key) > 1 ? 14 : 20), kCream);
    }
    return c;
}

}  // namespace

OrvainHelpSheets orvain_help_sheets(const std::string& code, LabelFonts& fonts) {
    Canvas labels(kOrvainHelpSheetW, kOrvainHelpSheetH);
    // Labels without a text point at an empty corner of the sheet.
    std::vector<std::array<uint16_t, 4>> rects(kOrvainHelpLabels, {0, kOrvainHelpSheetH - 8, 8, kOrvainHelpSheetH});
    int x = 0, y = 0;
    for (const OrvainHelpLabel& l : kOrvainHelpTexts) {
        const char* text = l.texts[orvain_help_language(code)];
        const int w = fonts.width(text, kOrvainHelpLabelPixels) + 2 * kOrvainHelpPad;
        if (x + w > int(kOrvainHelpSheetW)) x = 0, y += kOrvainHelpLabelH;
        fonts.draw(labels.px, labels.w, labels.h, text, x + kOrvainHelpPad, y + 24, kOrvainHelpLabelPixels, kCream, false);
        rects[l.index] = {uint16_t(x), uint16_t(y), uint16_t(x + w), uint16_t(y + kOrvainHelpLabelH)};
        x += w;
    }
    return {orvain_help_texture("conthelp_icon", orvain_help_icons(code, fonts)),
            orvain_help_texture("conthelp_text", std::move(labels)), std::move(rects)};
}

}  // namespace ostrel::testing
