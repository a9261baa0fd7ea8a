#include "ui/orvain/text_item.hpp"

#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "text/text_rules.hpp"
#include "text/ui_text.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kCellSize = 60;
constexpr float kGap = 4;
constexpr float kEnglishScale = 0.9f;
// Baseline offsets: the UI font's, and the message font's by its size constant M.
constexpr float kBubbleBaseline = 1.156f;
constexpr float kMessageBaseline = 47.88f;
constexpr float kMessageBaselineBase = 45.6f;
constexpr float kMessageFontDesign = 42;

}  // namespace

void orvain_draw_text_item(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                           std::string_view text, float x, float y, uint32_t flags, float hx, float hy,
                           TextAlign align, render::Color colour) {
    if (text.empty()) return;
    const bool english = text::is_english();
    const float e = english ? kEnglishScale : 1.0f;
    const float t = text_scale();
    // The flag draws the line as English text is drawn, whatever the language: laid out by
    // the font's advances and at the English scale, which the text drawing applies by
    // itself only under English.
    const bool english_look = (flags & kTextItemDashes) != 0 || english;
    const float s = english_look && !english ? kEnglishScale : 1.0f;
    const text::TextSizePair size{kCellSize * hx * s, kCellSize * hy * s};
    text::FontSet* fonts = nullptr;
    float d = 0;
    if (flags & kTextItemBubbleFont) {
        fonts = ui_font(ui, game);
        d = kBubbleBaseline * e * t * kCellSize * hy;
    } else {
        fonts = &game::main_fonts(game);
        const float m = float(font_metric_globals().message_font_ascent);
        d = e * t * (kMessageBaseline * kCellSize * hy / kMessageBaselineBase) * (m + 1) / kMessageFontDesign;
    }
    if (fonts == nullptr || fonts->font_count() == 0) return;  // nothing loaded to draw with
    float a = 0;
    if (align != TextAlign::Left) {
        // Measured as it is drawn, so that its end or middle lands on the point.
        const float w =
            text::text_width_proportional(*fonts, text, size, english_look, kGap, ui.draw_cache.text_scratch);
        a = align == TextAlign::Centre ? w / 2 : w;
    }
    text::draw_text(*fonts, renderer, items, text, size, kGap, 3 * x - a, y * 1080 / 448 + d, colour, false, 0,
                    english_look, ui.draw_cache.text_scratch);
}

}  // namespace ostrel::ui
