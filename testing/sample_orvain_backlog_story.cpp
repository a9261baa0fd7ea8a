#include "testing/sample_orvain_drawn_pages.hpp"

#include <array>
#include <string>

#include "testing/bc_writer.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

constexpr Rgba8 kBacklogStoryRow{12, 16, 36, 200}, kBacklogStoryRule{90, 110, 168, 160}, kBacklogStoryChosen{74, 56, 27, 220};

size_t backlog_story_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

void backlog_story_text(Canvas& c, LabelFonts& fonts, const std::string& text, int x, int cy, int w, uint16_t size,
                        Rgba8 colour, bool centred = true) {
    while (size > 12 && fonts.width(text, size) > w) --size;
    fonts.draw(c.px, c.w, c.h, text, centred ? x + w / 2 : x, cy + size / 3, size, colour, centred);
}

// The colours are drawn as they are meant to be seen: the textures are sRGB, so that the
// page's dark ground stays dark over the game (0.9 of it) instead of showing it through.
BntxWriterTexture backlog_story_texture(uint32_t id, Canvas&& c) {
    const std::string name = "orvain_backlog_" + std::to_string(id);
    if (size_t(c.w) * c.h >= 500'000 && c.w % 4 == 0 && c.h % 4 == 0)
        return {name, format::BntxFormat::Bc3Srgb, c.w, c.h, 1, encode_bc3(c.px, c.w, c.h), false};
    return {name, format::BntxFormat::Rgba8Srgb, c.w, c.h, 1, std::move(c.px), false};
}

// A row, cut from (32, 8) to (1754, 270): the page's ground, darker, with a rule under its
// lines, so that the slots above the oldest line (which the page draws as well) read as
// the page's empty lines rather than as rows; the chosen row's panel from (32, 288).
Canvas backlog_story_rows() {
    Canvas c(1786, 560);
    c.rect(32, 8 + 10, 1754, 8 + 252, kBacklogStoryRow);
    c.rect(40, 8 + 250, 1754, 8 + 252, kBacklogStoryRule);
    c.rect(32, 288 + 10, 1754, 288 + 252, kBacklogStoryChosen);
    c.rect(32, 288 + 10, 40, 288 + 252, kGold);
    c.rect(40, 288 + 250, 1754, 288 + 252, kGold);
    return c;
}

// The voice icon: a speaker with waves, plain at (16, 32) and chosen at (112, 32).
Canvas backlog_story_voice() {
    Canvas c(200, 128);
    for (const auto& [x0, ink] : {std::pair{16, kCream}, std::pair{112, kGold}}) {
        c.disc(x0 + 35, 63, 33, {14, 20, 44, 200});
        c.rect(x0 + 14, 52, x0 + 26, 74, ink);
        for (int r = 0; r < 14; ++r) c.rect(x0 + 26 + r, 52 - r, x0 + 27 + r, 74 + r, ink);
        c.arc(x0 + 40, 63, 12, 3, -0.9, 0.9, ink);
        c.arc(x0 + 40, 63, 21, 3, -0.9, 0.9, ink);
    }
    return c;
}

// The jump card beside the chosen row: a box whose left holds the line's picture (the page
// draws it at texels 58..263, 43..194) and whose right names the jump and its buttons; the
// question itself comes after, in the page's dialog.
Canvas backlog_story_prompt(size_t l, LabelFonts& fonts) {
    static constexpr std::array<const char*, 4> kJump{"この場面へ戻る", "Back to this line", "回到这一句", "回到這一句"};
    static constexpr std::array<const char*, 4> kKeys{"A 決定　B 戻る", "A OK   B Back", "A 确定　B 返回", "A 確定　B 返回"};
    // The box starts 30 texels down, clear of the chosen row's first line above it.
    Canvas c(820, 240);
    c.rect(0, 30, 820, 240, {14, 20, 44, 255});
    c.frame(0, 30, 820, 240, 4, kGold);
    c.frame(54, 39, 267, 198, 2, kMuted);  // round the picture
    backlog_story_text(c, fonts, kJump[l], 300, 112, 490, 40, kCream);
    backlog_story_text(c, fonts, kKeys[l], 300, 176, 490, 34, kGold);
    return c;
}

// The scroll bar: its track (0, 0, 44, 944) and thumb (44, 8, 72, 160).
Canvas backlog_story_bar() {
    Canvas c(72, 944);
    c.rect(16, 0, 28, 944, {14, 20, 44, 200});
    c.rect(21, 0, 23, 944, kMuted);
    c.rect(46, 8, 70, 160, kGold);
    c.frame(46, 8, 70, 160, 2, kCream);
    return c;
}

Canvas backlog_story_frame(size_t l, LabelFonts& fonts) {
    static constexpr std::array<const char*, 4> kTitle{"バックログ", "Backlog", "回顾", "回顧"};
    Canvas c(1920, 1080);
    c.vertical(0, 64, {14, 20, 44, 230}, {14, 20, 44, 160});
    c.rect(0, 64, 1920, 66, kGold);
    // The scroll bar's column right of the rows (which end at 1644), drawn under the bar.
    c.rect(1644, 66, 1912, 1072, {14, 20, 44, 235});
    backlog_story_text(c, fonts, kTitle[l], 48, 32, 400, 40, kCream, false);
    c.frame(8, 8, 1912, 1072, 2, {232, 185, 96, 160});
    return c;
}

Canvas backlog_story_ground() {
    Canvas c(1920, 1080);
    c.vertical(0, 1080, {10, 14, 34, 255}, {30, 38, 70, 255});
    return c;
}

}  // namespace

std::optional<BntxWriterTexture> orvain_backlog_story_part(uint32_t id, const std::string& code, LabelFonts& fonts) {
    const size_t l = backlog_story_language(code);
    switch (id) {
        case 65: {  // the mark of a line one can go back to: a gold hook arrow
            Canvas c(40, 40);
            for (int r = 0; r < 12; ++r) c.rect(6 + r, 20 - r, 7 + r, 20 + r, kGold);
            c.rect(18, 16, 34, 24, kGold);
            return backlog_story_texture(id, std::move(c));
        }
        case 68: return backlog_story_texture(id, backlog_story_frame(l, fonts));
        case 69: return backlog_story_texture(id, backlog_story_rows());
        case 70: return backlog_story_texture(id, backlog_story_ground());
        case 71: return backlog_story_texture(id, backlog_story_prompt(l, fonts));
        case 72: return backlog_story_texture(id, backlog_story_voice());
        case 73: return backlog_story_texture(id, backlog_story_bar());
        default: return std::nullopt;
    }
}

}  // namespace ostrel::testing
