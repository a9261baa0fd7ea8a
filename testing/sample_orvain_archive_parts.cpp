#include "testing/sample_orvain_page_parts.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_orvain_archive_parts.hpp"
#include "testing/sample_orvain_archive_texts.hpp"
#include "ui/orvain/archive/archive.hpp"

namespace ostrel::testing {

void add_orvain_archive_parts(std::vector<SampleUiPart>& parts) {
    std::erase_if(parts, [](const SampleUiPart& p) { return p.set == "ARCHIVE_PARTS" || p.set == "ARCHTHUMB_PARTS"; });
    // ARCHIVE_PARTS 4201..4269: one solid colour each, except the parts the page cuts
    // cells from, whose cells have colours of their own.
    for (uint32_t i = 0; i < 69; ++i) {
        SampleUiPart p{"ARCHIVE_PARTS", fmt::format("archive_{:02}", i), 8, 8, {}};
        const uint32_t id = 4201 + i;
        if (id == 4201) p = {p.set, p.name, 64, 64, {}};  // background: more than the frame's corner
        if (id == 4204) p = {p.set, p.name, 576, 104, {{16, 16, 270, 87}, {302, 16, 270, 87}}};  // back button
        if (id >= 4206 && id <= 4225) p = {p.set, p.name, 96, 64, {}};                         // figures
        if (id == 4247) p = {p.set, p.name, 124, 3, {{1, 1, 26, 1}, {33, 1, 26, 1}, {97, 1, 26, 1}}};  // bar
        if (id == 4248)  // icons by style
            for (uint32_t s = 0; s < 10; ++s) p.width = 560, p.height = 64, p.cells.push_back({8 + 56 * s, 16, 45, 45});
        if (id == 4250) p = {p.set, p.name, 784, 150, {{16, 16, 764, 59}, {16, 88, 764, 59}}};  // row highlights
        if (id == 4251 || id == 4252) p = {p.set, p.name, 340, 76, {{16, 16, 153, 56}, {185, 16, 153, 56}}};
        parts.push_back(std::move(p));
    }
    // ARCHTHUMB_PARTS 4281..4416; thumbnails 128..133 hold one band per language.
    for (uint32_t i = 0; i < 136; ++i) {
        SampleUiPart p{"ARCHTHUMB_PARTS", fmt::format("archthumb_{:03}", i), 8, 8, {}};
        if (i >= 128 && i <= 133)
            p = {p.set, p.name, 8, 32, {{0, 0, 8, 8}, {0, 8, 8, 8}, {0, 16, 8, 8}, {0, 24, 8, 8}}};
        parts.push_back(std::move(p));
    }
}

}  // namespace ostrel::testing

namespace ostrel::testing {
namespace {

constexpr uint32_t kArchiveFirstPart = 4201;
constexpr Rgba8 kArchivePanel{20, 26, 56, 235}, kArchivePlate{236, 228, 210, 255};

size_t archive_language(const std::string& code) {
    return code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
}

// The page's ground: the night over the harbour, with the two ledges the rows of figures
// stand on.
Canvas archive_ground() {
    Canvas c(1920, 1080);
    c.vertical(0, 1080, {10, 16, 38, 255}, {30, 38, 74, 255});
    c.rect(0, 226, 1920, 232, kMuted);
    c.rect(0, 698, 1920, 704, kMuted);
    return c;
}

// A figure: a silhouette in its own colour (plain), and lit with a gold edge (focused).
Canvas archive_figure(uint32_t k) {
    Canvas c(96, 64);
    constexpr std::array<Rgba8, 5> kCoats{{{90, 110, 168, 255}, {150, 90, 110, 255}, {80, 140, 120, 255},
                                           {170, 130, 70, 255}, {120, 100, 170, 255}}};
    const Rgba8 coat = kCoats[k % kCoats.size()];
    for (int cell = 0; cell < 2; ++cell) {
        const int x = 48 * cell + 24;
        const Rgba8 body = cell == 0 ? coat : Rgba8{uint8_t(std::min(255, coat[0] + 60)),
                                                    uint8_t(std::min(255, coat[1] + 60)),
                                                    uint8_t(std::min(255, coat[2] + 60)), 255};
        if (cell == 1) {
            c.disc(x, 16, 12, kGold);
            c.trapezoid(x, 26, 64, 9, 21, kGold);
        }
        c.disc(x, 16, 10, body);
        c.trapezoid(x, 28, 64, 7, 19, body);
    }
    return c;
}

// A labelled button in the two cells the page cuts (plain at x 16, focused at `focused_x`).
Canvas archive_buttons(uint32_t w, uint32_t h, int cell_w, int cell_h, int focused_x, const char* text,
                       LabelFonts& fonts) {
    Canvas c(w, h);
    button(c, fonts, 16, 16, cell_w, cell_h, text, 0);
    button(c, fonts, focused_x, 16, cell_w, cell_h, text, 1);
    return c;
}

// The list's start and close buttons. The page pulses a focused button by adding light
// through the plain cell's coverage, so the plain cell is an edge and its label over a
// clear middle (the pulse lights the edge and the label, never the ground), and the
// focused cell is a cream label on dark gold, which the added light keeps readable.
Canvas archive_list_buttons(const char* text, LabelFonts& fonts) {
    constexpr int kW = 153, kH = 56, kFocusedX = 185;
    Canvas c(340, 76);
    c.frame(16, 16, 16 + kW, 16 + kH, 3, kMuted);
    button(c, fonts, kFocusedX, 16, kW, kH, text, 2);
    uint16_t size = uint16_t(kH * 9 / 20);
    while (size > 12 && fonts.width(text, size) > kW - 16) --size;
    fonts.draw(c.px, c.w, c.h, text, 16 + kW / 2, 16 + kH / 2 + kH / 5, size, kCream);
    return c;
}

// The items' icons by style: ten discs of the palette, each with its own mark.
Canvas archive_icons() {
    Canvas c(560, 64);
    constexpr std::array<Rgba8, 10> kStyles{{{90, 110, 168, 255}, {150, 90, 110, 255}, {80, 140, 120, 255},
                                             {170, 130, 70, 255}, {120, 100, 170, 255}, {70, 130, 170, 255},
                                             {170, 90, 70, 255}, {110, 150, 80, 255}, {232, 185, 96, 255},
                                             {160, 160, 180, 255}}};
    for (int s = 0; s < 10; ++s) {
        const int cx = 8 + 56 * s + 22, cy = 16 + 22;
        c.disc(cx, cy, 21, kStyles[size_t(s)]);
        c.arc(cx, cy, 17, 2, -3.2, 3.2, kCream);
        if (s % 3 == 0) c.disc(cx, cy, 6, kCream);
        if (s % 3 == 1) c.rect(cx - 8, cy - 2, cx + 9, cy + 3, kCream);
        if (s % 3 == 2) c.trapezoid(cx, cy - 8, cy + 7, 0, 8, kCream);
    }
    return c;
}

Canvas archive_label_plate(uint32_t w, uint32_t h, Rgba8 ground, Rgba8 ink, const std::string& text, uint16_t size,
                           LabelFonts& fonts) {
    Canvas c(w, h);
    c.rect(0, 0, int(w), int(h), ground);
    c.rect(0, int(h) - 3, int(w), int(h), kGold);
    while (size > 12 && fonts.width(text, size) > int(w) - 24) --size;
    fonts.draw(c.px, c.w, c.h, text, 16, int(h) / 2 + size / 3, size, ink, false);
    return c;
}

struct ArchiveTexts {
    const char *heading, *back, *start, *close;
};
ArchiveTexts archive_texts(size_t language) {
    constexpr std::array<ArchiveTexts, 4> kTexts{{{"アーカイブ", "戻る", "開始", "閉じる"},
                                                   {"Archive", "Back", "Start", "Close"},
                                                   {"档案", "返回", "开始", "关闭"},
                                                   {"檔案", "返回", "開始", "關閉"}}};
    return kTexts[language];
}

// Part `id`'s drawn sheet; none for the parts left as they are (the thumbnails).
std::optional<Canvas> archive_part(uint32_t id, size_t language, LabelFonts& fonts) {
    const ArchiveTexts t = archive_texts(language);
    switch (id) {
    case 4201: {
        static const Canvas ground = archive_ground();  // the same in every language
        return ground;
    }
    case 4202: {  // the header band over the page's top
        Canvas c(1920, 112);
        c.vertical(0, 108, {6, 8, 24, 235}, {16, 22, 50, 200});
        c.rect(0, 108, 1920, 111, kGold);
        return c;
    }
    case 4203: {
        Canvas c(400, 64);
        fonts.draw(c.px, c.w, c.h, t.heading, 200, 46, 40, kCream);
        return c;
    }
    case 4204: return archive_buttons(576, 104, 270, 87, 302, t.back, fonts);
    case 4205: {  // unseen: a gold star-like dot
        Canvas c(45, 45);
        c.disc(22, 22, 12, kGold);
        c.disc(22, 22, 5, kCream);
        return c;
    }
    case 4245: {
        Canvas c(1290, 460);
        c.rect(0, 0, 1290, 460, kArchivePanel);
        c.frame(0, 0, 1290, 460, 3, kGold);
        return c;
    }
    case 4246: {  // round the four plates and the scroll bar beside them
        Canvas c(832, 254);
        c.frame(0, 0, 832, 254, 2, kMuted);
        return c;
    }
    case 4247: {  // the scroll bar's strips: track, pressed, full
        Canvas c(124, 3);
        c.rect(1, 1, 27, 2, kMuted);
        c.rect(33, 1, 59, 2, kGold);
        c.rect(97, 1, 123, 2, kCream);
        return c;
    }
    case 4248: return archive_icons();
    case 4249: {
        // A row's plate, laid every 60 rows: taller than that, so the plates join and the
        // last one takes the fourth title's descenders and reaches the list's frame; the
        // rule between rows lies in the plate's top rows, in the gap between one title's
        // descenders and the next one's capitals. As wide as the cursor's frame, inside
        // the list's frame.
        Canvas c(784, 72);
        c.rect(0, 0, 784, 72, kArchivePlate);
        c.rect(12, 12, 772, 14, {150, 140, 120, 255});
        return c;
    }
    case 4250: {  // the cursor's row, and the chosen one, inside the plates' width
        Canvas c(784, 150);
        c.frame(16, 16, 780, 75, 3, kGold);
        c.rect(19, 19, 777, 72, {232, 185, 96, 40});
        c.rect(16, 88, 780, 147, {232, 185, 96, 110});
        return c;
    }
    case 4251:
    case 4252: return archive_list_buttons(id == 4251 ? t.start : t.close, fonts);
    default: break;
    }
    if (id >= 4206 && id <= 4225) return archive_figure(id - 4206);
    if (id >= 4226 && id <= 4244) return Canvas(8, 8);  // edge pieces: clear
    if (id >= 4253 && id <= 4269)
        return archive_label_plate(600, 56, {74, 56, 27, 235}, kCream, orvain_archive_plate_name(id, language), 30, fonts);
    return std::nullopt;
}

// The preview of thumbnail `thumb` (192 x 108, or one such band per language for the
// banded ones): a night card with a figure in the colour of the entry whose item shows
// it, on a ledge.
std::optional<Canvas> archive_preview(uint32_t thumb) {
    static const std::vector<std::optional<Canvas>> previews = [] {
        std::vector<std::optional<Canvas>> out(136);
        const auto entries = ui::orvain_archive_entries();
        for (size_t e = 0; e < entries.size(); ++e)
            for (const ui::OrvainArchiveItem& item : entries[e]) {
                const size_t t = size_t(item.thumb_index);
                if (t >= out.size() || out[t]) continue;
                const bool banded = t >= 128 && t <= 133;
                Canvas c(192, banded ? 108 * 4 : 108);
                const Canvas figure = archive_figure(uint32_t(e));
                for (uint32_t band = 0; band < c.h / 108; ++band) {
                    const int top = int(band) * 108;
                    c.vertical(top, top + 108, {16, 22, 52, 255}, {40, 48, 92, 255});
                    c.rect(0, top + 88, 192, top + 92, kMuted);
                    // The plain figure, standing on the ledge.
                    for (uint32_t y = 0; y < 64; ++y)
                        for (uint32_t x = 0; x < 48; ++x) {
                            const uint8_t* p = &figure.px[(size_t(y) * figure.w + x) * 4];
                            if (p[3] != 0) c.put(72 + int(x), top + 24 + int(y), {p[0], p[1], p[2], p[3]});
                        }
                    c.frame(0, top, 192, top + 108, 2, kGold);
                }
                out[t] = std::move(c);
            }
        return out;
    }();
    return thumb < previews.size() ? previews[thumb] : std::nullopt;
}

}  // namespace

void draw_orvain_archive_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts) {
    const size_t language = archive_language(code);
    for (BntxWriterTexture& texture : textures) {
        const bool preview = texture.name.starts_with("archthumb_");
        if (!preview && !texture.name.starts_with("archive_")) continue;
        const uint32_t number = uint32_t(std::stoul(texture.name.substr(preview ? 10 : 8)));
        std::optional<Canvas> c = preview ? archive_preview(number) : archive_part(kArchiveFirstPart + number, language, fonts);
        if (!c) continue;
        texture.width = c->w;
        texture.height = c->h;
        texture.data = std::move(c->px);
    }
}

}  // namespace ostrel::testing
