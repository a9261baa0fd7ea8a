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

// A row's sheet: one strip per look, the label on each; the second page warmer.
Canvas teatime_row(const char* text, bool second_page, LabelFonts& fonts) {
    Canvas c(kRowSheetW, kRowSheetH);
    const Rgba8 plain = second_page ? Rgba8{72, 36, 40, 225} : Rgba8{24, 32, 64, 225};
    for (const auto& [y, look] : kRowStrips) {
        const int top = y + 10, bottom = y + kStripH - 10;
        const Rgba8 ground = look == RowLook::Highlighted ? kGold
                             : look == RowLook::Flash     ? kCream
                             : look == RowLook::Other     ? Rgba8{60, 66, 90, 200}
                                                          : plain;
        // The strip comes in from the right edge: a panel with a rule along its left.
        c.rect(kStripX0 + 12, top, kStripX1, bottom, ground);
        c.rect(kStripX0 + 12, top, kStripX0 + 18, bottom, look == RowLook::Plain ? kMuted : kNight);
        c.rect(kStripX0 + 12, bottom - 2, kStripX1, bottom, look == RowLook::Plain ? kGold : kNight);
        const Rgba8 ink = look == RowLook::Plain || look == RowLook::Other ? kCream : kNight;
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

}  // namespace ostrel::testing
