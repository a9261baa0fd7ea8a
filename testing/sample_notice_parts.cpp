#include "testing/sample_notice_parts.hpp"

#include <array>
#include <vector>

#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

constexpr std::string_view kBadgeSheet = "popup_ja";
constexpr std::array<std::string_view, 2> kProloguePages = {"caution(UpRGB)(scale)(x1.500000)", "caution1_1920x1080"};
constexpr std::array<std::string_view, 4> kWordedParts = {kBadgeSheet, kProloguePages[0], kProloguePages[1],
                                                          "caution page"};

size_t sample_notice_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

using NoticeTexts = std::array<const char*, 4>;  // ja, en, zc, zt

// The badge's rows by the kind it shows: a save of the game's request or the quick save,
// the save made before leaving for the title, auto mode turned on.
constexpr NoticeTexts kSaved = {"セーブしました", "Saved", "已保存", "已儲存"};
constexpr NoticeTexts kSavedOnLeaving = {"オートセーブしました", "Auto-saved", "已自动保存", "已自動儲存"};
constexpr NoticeTexts kAutoMode = {"オートモード ON", "Auto mode on", "自动模式 开", "自動模式 開"};

constexpr std::array<NoticeTexts, 3> kCautionLines = {{
    {"この物語はフィクションです。", "This story is a work of fiction.", "本故事纯属虚构。", "本故事純屬虛構。"},
    {"登場する人物・団体・名称は架空のものです。", "Its people, places and names are imagined.",
     "登场的人物、团体与名称均为虚构。", "登場的人物、團體與名稱均為虛構。"},
    {"実在のものとは関係ありません。", "Any likeness to real ones is chance.", "与现实中的一切无关。",
     "與現實中的一切無關。"},
}};

constexpr std::array<std::array<NoticeTexts, 2>, 2> kPrologueLines = {{
    {{{"夏の終わり、町の空には星が降る。", "At the end of summer, stars fall over the town.", "夏末，小镇的天空落下星星。",
       "夏末，小鎮的天空落下星星。"},
      {"その夜、ふたりは丘で出会った。", "That night, two people met on the hill.", "那一夜，两人在山丘上相遇。",
       "那一夜，兩人在山丘上相遇。"}}},
    {{{"これは、ひと夏の約束の物語。", "This is the story of one summer's promise.", "这是一个关于夏日约定的故事。",
       "這是一個關於夏日約定的故事。"},
      {"—— 第一章　夕暮れの丘 ——", "— Chapter one: the hill at dusk —", "—— 第一章　黄昏的山丘 ——",
       "—— 第一章　黃昏的山丘 ——"}}},
}};

// Text centred in a row of the canvas, made smaller until it fits `width`.
void notice_line(Canvas& c, LabelFonts& fonts, const char* text, int cx, int baseline, uint16_t size, int width,
                 Rgba8 colour) {
    while (size > 10 && fonts.width(text, size) > width) --size;
    fonts.draw(c.px, c.w, c.h, text, cx, baseline, size, colour);
}

// One badge: an opaque night-blue plate with a gold rule on its left and its text in its
// lower part (the first title's badge shows from canvas row 77, partly under the open
// mode panel).
void badge(Canvas& c, LabelFonts& fonts, int x, int y, int w, int h, const char* text) {
    c.rect(x, y, x + w, y + h, {20, 26, 56, 255});
    c.rect(x, y, x + 8, y + h, kGold);
    c.rect(x, y + h - 3, x + w, y + h, kMuted);
    uint16_t size = uint16_t(h * 9 / 20);
    while (size > 10 && fonts.width(text, size) > w - 40) --size;
    fonts.draw(c.px, c.w, c.h, text, x + 24, y + h - h / 5, size, kCream, false);
}

// The first title's badge sheet: 416 x 56 cells at x 8, rows 8, 72, 136, 200 for the
// kinds 2, 1, 3 and 0 (no save asks for kind 0; it reads as a save).
Canvas first_title_badges(const std::string& code, LabelFonts& fonts) {
    const size_t l = sample_notice_language(code);
    Canvas c(424, 256);
    const std::array<const char*, 4> rows = {kSavedOnLeaving[l], kSaved[l], kAutoMode[l], kSaved[l]};
    for (size_t r = 0; r < rows.size(); ++r) badge(c, fonts, 8, 8 + 64 * int(r), 416, 56, rows[r]);
    return c;
}

// The second title's badge: one cell (0, 4) 450 x 76; it shows only saves.
Canvas second_title_badge(const std::string& code, LabelFonts& fonts) {
    Canvas c(450, 80);
    badge(c, fonts, 0, 4, 450, 76, kSaved[sample_notice_language(code)]);
    return c;
}

// A prologue page: two lines of the story's opening over a night sky, drawn at half the
// canvas and shown full screen.
Canvas prologue_page(size_t page, const std::string& code, LabelFonts& fonts) {
    const size_t l = sample_notice_language(code);
    Canvas c(960, 540);
    c.vertical(0, 540, {8, 10, 26, 255}, {30, 30, 64, 255});
    for (int i = 0; i < 40; ++i) c.disc((i * 173) % 960, (i * 97) % 300, 1 + i % 2, {200, 200, 230, 255});
    const auto& lines = kPrologueLines[page];
    for (size_t k = 0; k < lines.size(); ++k)
        notice_line(c, fonts, lines[k][l], 480, 250 + 64 * int(k), 32, 860, kCream);
    return c;
}

}  // namespace

Canvas sample_caution_page(const std::string& code, LabelFonts& fonts) {
    const size_t l = sample_notice_language(code);
    Canvas c(1920, 1080);
    c.vertical(0, 1080, {12, 14, 30, 255}, {24, 28, 56, 255});
    c.frame(360, 300, 1560, 780, 4, {200, 200, 220, 255});
    const char* heading = l == 1 ? "Caution" : l == 0 ? "ご注意" : l == 2 ? "注意" : "注意";
    notice_line(c, fonts, heading, 960, 420, 56, 1100, kGold);
    for (size_t k = 0; k < kCautionLines.size(); ++k)
        notice_line(c, fonts, kCautionLines[k][l], 960, 530 + 80 * int(k), 44, 1100, kCream);
    return c;
}

std::span<const std::string_view> sample_worded_notice_parts() { return kWordedParts; }

bool draw_sample_notice_part(BntxWriterTexture& texture, unsigned variant, const std::string& code,
                             LabelFonts& fonts) {
    Canvas c(1, 1);
    if (texture.name == kBadgeSheet)
        c = variant == 2 ? second_title_badge(code, fonts) : first_title_badges(code, fonts);
    else if (variant != 2 && texture.name == kProloguePages[0])
        c = prologue_page(0, code, fonts);
    else if (variant != 2 && texture.name == kProloguePages[1])
        c = prologue_page(1, code, fonts);
    else
        return false;
    texture.format = format::BntxFormat::Rgba8;
    texture.width = c.w;
    texture.height = c.h;
    texture.data = std::move(c.px);
    return true;
}

}  // namespace ostrel::testing
