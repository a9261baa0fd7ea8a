#include "testing/sample_orvain_game_parts.hpp"

#include <array>
#include <cmath>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

BntxWriterTexture game_part_texture(const std::string& name, Canvas&& c) {
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

// ---- the click-wait icon: a gold arrowhead that bobs down and back over the 40 frames

constexpr int kIconFrames = 40, kIconColumns = 20;

void game_part_arrow(Canvas& c, int x, int y, int w, int h, int frame) {
    const double phase = 6.283185307179586 * frame / kIconFrames;
    const int bob = int(std::lround(4.0 * std::sin(phase)));
    const int cx = x + w / 2, top = y + h / 2 - 10 + bob;
    c.trapezoid(cx + 1, top + 2, top + 18, 12, 0, {10, 14, 30, 140});  // its shadow
    c.trapezoid(cx, top, top + 16, 12, 0, kGold);
    c.trapezoid(cx - 3, top + 2, top + 8, 5, 2, {255, 244, 214, 200});
}

// ---- the tea-time rows

// Where each look's strip starts in a row's sheet (the layer cuts 88 rows from there)
// and the texels its 408 screen pixels show.
constexpr int kStripH = 88, kStripX0 = 16, kStripX1 = 424;
constexpr uint32_t kRowSheetW = 432, kRowSheetH = 448;
enum class RowLook { Plain, Highlighted, Other, Flash };
constexpr std::array<std::pair<int, RowLook>, 4> kRowStrips{
    {{240, RowLook::Plain}, {128, RowLook::Highlighted}, {352, RowLook::Other}, {16, RowLook::Flash}}};

struct TeaTimeTexts {
    std::array<const char*, 4> rows;  // by row: to the title, save, save and quit, go on
    const char* banner;
};

TeaTimeTexts teatime_texts(const std::string& code) {
    if (code == "en") return {{"To the title", "Save", "Save and quit", "Go on"}, "Tea time"};
    if (code == "zc") return {{"返回标题", "保存", "保存并结束", "继续"}, "休息片刻"};
    if (code == "zt") return {{"返回標題", "儲存", "儲存並結束", "繼續"}, "休息片刻"};
    return {{"タイトルへ", "セーブする", "セーブして終わる", "このまま続ける"}, "ひと休み"};
}

void game_part_label(Canvas& c, LabelFonts& fonts, const char* text, int cx, int cy, int w, uint16_t size,
                     Rgba8 colour) {
    while (size > 12 && fonts.width(text, size) > w) --size;
    fonts.draw(c.px, c.w, c.h, text, cx, cy + size / 3, size, colour);
}

// A row's sheet: one strip per look, the label on each; the second page warmer. The
// frame shows these colours lighter than they are written, so the highlighted strip is a
// deep amber under near-black ink (the frame shows it gold), the flash a cream under the
// same ink, and the plain strips a dark ground under cream ink.
constexpr Rgba8 kRowInkDark{4, 5, 14, 255}, kRowHighlight{150, 72, 8, 245};
Canvas teatime_row(const char* text, bool second_page, LabelFonts& fonts) {
    Canvas c(kRowSheetW, kRowSheetH);
    const Rgba8 plain = second_page ? Rgba8{40, 14, 18, 235} : Rgba8{10, 14, 34, 235};
    for (const auto& [y, look] : kRowStrips) {
        const int top = y + 10, bottom = y + kStripH - 10;
        const bool lit = look == RowLook::Highlighted || look == RowLook::Flash;
        const Rgba8 ground = look == RowLook::Highlighted ? kRowHighlight
                             : look == RowLook::Flash     ? kCream
                             : look == RowLook::Other     ? Rgba8{30, 34, 52, 220}
                                                          : plain;
        // The strip comes in from the right edge: a panel with a rule along its left,
        // thick and cream on the lit looks.
        c.rect(kStripX0 + 12, top, kStripX1, bottom, ground);
        if (lit) {
            c.rect(kStripX0 + 4, top - 4, kStripX0 + 22, bottom + 4, kCream);
            c.frame(kStripX0 + 12, top, kStripX1, bottom, 3, kRowInkDark);
        } else {
            c.rect(kStripX0 + 12, top, kStripX0 + 18, bottom, kMuted);
            c.rect(kStripX0 + 12, bottom - 2, kStripX1, bottom, look == RowLook::Plain ? kGold : kMuted);
        }
        const Rgba8 ink = lit ? kRowInkDark : kCream;
        // The screen's edge cuts the strip at texel 408: the label is centred before it.
        game_part_label(c, fonts, text, (kStripX0 + 24 + 408) / 2, y + kStripH / 2, 408 - kStripX0 - 48, 34, ink);
    }
    return c;
}

// The banner a first showing slides in at the bottom right: a band fading in from the left.
Canvas teatime_banner(const char* text, LabelFonts& fonts) {
    Canvas c(720, 112);
    for (int x = 0; x < 720; ++x) {
        const uint8_t a = uint8_t(std::min(220, x * 220 / 200));
        c.rect(x, 12, x + 1, 100, {24, 32, 64, a});
        c.rect(x, 12, x + 1, 15, {232, 185, 96, a});
        c.rect(x, 97, x + 1, 100, {232, 185, 96, a});
    }
    game_part_label(c, fonts, text, 400, 56, 560, 48, kCream);
    return c;
}

// ---- the choice buttons: one sheet of six bars (one line, two lines) by look: plain,
// the cursor's and the chosen one's. The game draws white text with a dark edge over
// them, so every ground is dark; the cursor's is a deep amber framed in cream with a
// marker at each end, the chosen one's a brighter amber framed in gold.

constexpr uint32_t kChoiceSheetW = 1536, kChoiceSheetH = 1024;
constexpr int kChoiceBarX0 = 30, kChoiceBarX1 = 1506;
enum class ChoiceLook { Plain, Cursor, Chosen };
struct ChoiceBar {
    int top, bottom;
    ChoiceLook look;
};
constexpr std::array<ChoiceBar, 6> kChoiceBars{{{44, 148, ChoiceLook::Plain},
                                                {172, 322, ChoiceLook::Plain},
                                                {364, 468, ChoiceLook::Cursor},
                                                {492, 642, ChoiceLook::Cursor},
                                                {684, 788, ChoiceLook::Chosen},
                                                {812, 962, ChoiceLook::Chosen}}};

void choice_bar(Canvas& c, const ChoiceBar& bar) {
    const int x0 = kChoiceBarX0 + 6, x1 = kChoiceBarX1 - 6, y0 = bar.top + 6, y1 = bar.bottom - 6;
    switch (bar.look) {
    case ChoiceLook::Plain:
        c.rect(x0, y0, x1, y1, {8, 12, 30, 240});
        c.frame(x0, y0, x1, y1, 2, kMuted);
        c.rect(x0 + 40, y1 - 8, x1 - 40, y1 - 5, kGold);
        break;
    case ChoiceLook::Cursor:
    case ChoiceLook::Chosen: {
        const bool chosen = bar.look == ChoiceLook::Chosen;
        c.rect(x0, y0, x1, y1, chosen ? Rgba8{150, 72, 8, 240} : Rgba8{84, 34, 4, 240});
        c.frame(x0 - 4, y0 - 4, x1 + 4, y1 + 4, 8, chosen ? kGold : kCream);
        c.frame(x0 + 4, y0 + 4, x1 - 4, y1 - 4, 2, kGold);
        // A marker pointing in at each end.
        const int mid = (y0 + y1) / 2;
        for (int d = 0; d < 18; ++d) {
            c.rect(x0 + 20 + d, mid - 18 + d, x0 + 22 + d, mid + 18 - d, kCream);
            c.rect(x1 - 22 - d, mid - 18 + d, x1 - 20 - d, mid + 18 - d, kCream);
        }
        break;
    }
    }
}

}  // namespace

BntxWriterTexture orvain_click_icon_sheet(const std::string& name, bool alt) {
    const int w = alt ? 60 : 45, pitch = alt ? 50 : 56, second_h = alt ? 45 : 44;
    Canvas c(uint32_t(w * kIconColumns), uint32_t(pitch + second_h));
    for (int f = 0; f < kIconFrames; ++f) {
        const int row = f / kIconColumns;
        game_part_arrow(c, f % kIconColumns * w, row * pitch, w, row == 0 ? 45 : second_h, f);
    }
    return game_part_texture(name, std::move(c));
}

std::vector<BntxWriterTexture> orvain_teatime_textures(const std::string& code, LabelFonts& fonts) {
    const TeaTimeTexts t = teatime_texts(code);
    std::vector<BntxWriterTexture> out;
    // Parts 0..7: rows 1, 2, 3, 0, each followed by its second page.
    for (const size_t row : {1, 2, 3, 0})
        for (const bool second : {false, true})
            out.push_back(game_part_texture("teatime_row" + std::to_string(row) + (second ? "_alt" : ""),
                                            teatime_row(t.rows[row], second, fonts)));
    out.push_back(game_part_texture("teatime_banner", teatime_banner(t.banner, fonts)));
    return out;
}

BntxWriterTexture orvain_choice_button_sheet(const std::string& name) {
    Canvas c(kChoiceSheetW, kChoiceSheetH);
    for (const ChoiceBar& bar : kChoiceBars) choice_bar(c, bar);
    return game_part_texture(name, std::move(c));
}

}  // namespace ostrel::testing
