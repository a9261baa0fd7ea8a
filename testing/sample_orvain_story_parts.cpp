#include "testing/sample_orvain_story_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "testing/bc_writer.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/sample_orvain_drawn_pages.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_notice_parts.hpp"
#include "testing/sample_ui_parts.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace ostrel::testing {
namespace {

constexpr Rgba8 kPanel{30, 40, 72, 220};
// The music room's focused cells: deeper than the plain panel.
constexpr Rgba8 kMusicFocusGround{16, 22, 48, 240};
// Its lit controls and tabs, the focused ones a deep amber and the chosen ones gold, both
// under near-black ink. The room lights the controls' band with its beams and adds a
// pulsing blue halo over the focus (a chosen one keeps its look under it), which would
// wash out cream ink on any ground; over these they only brighten the ground under dark ink.
constexpr Rgba8 kMusicFocusAmber{150, 72, 8, 245}, kMusicFocusInk{4, 5, 14, 255};
// Sheets of at least this many texels are stored compressed.
constexpr size_t kLargeSheetTexels = 500'000;

struct SaveTexts {
    const char *save, *load, *empty, *pending, *newest;
};

SaveTexts save_texts(const std::string& code) {
    if (code == "en") return {"Save", "Load", "No data", "Loading", "NEW"};
    if (code == "zc") return {"保存", "读取", "无数据", "读取中", "NEW"};
    if (code == "zt") return {"儲存", "讀取", "無資料", "讀取中", "NEW"};
    return {"セーブ", "ロード", "データなし", "読み込み中", "NEW"};
}

void border(Canvas& c, int x, int y, int w, int h, int t, Rgba8 colour) {
    c.rect(x, y, x + w, y + t, colour);
    c.rect(x, y + h - t, x + w, y + h, colour);
    c.rect(x, y, x + t, y + h, colour);
    c.rect(x + w - t, y, x + w, y + h, colour);
}

// A label fitted into a cell and centred in it.
void label(Canvas& c, LabelFonts& fonts, const SampleCell& cell, const char* text, Rgba8 colour) {
    const int w = int(cell.width), h = int(cell.height);
    uint16_t size = uint16_t(std::max(h * 11 / 20, 10));
    while (size > 10 && fonts.width(text, size) > w - 8) --size;
    fonts.draw(c.px, c.w, c.h, text, int(cell.x) + w / 2, int(cell.y) + h / 2 + size / 3, size, colour);
}

struct DialogTexts {
    const char *yes, *no;
};

DialogTexts dialog_texts(const std::string& code) {
    if (code == "en") return {"Yes", "No"};
    if (code == "zc" || code == "zt") return {"是", "否"};
    return {"はい", "いいえ"};
}

// The dialog box's height: the box is drawn at its own size from canvas row 337, and the
// question, the quick slot's picture and the buttons (rows 554 to 618) fill it to 657.
constexpr uint32_t kDialogBoxHeight = 320;

// The dialog's box (the screen writes its question and shows the slot's picture in it),
// opaque so that the game does not show through it, and its buttons: rows yes and no,
// columns plain, focused, pressed. The focused cell is gold under dark text, which keeps
// its contrast in the frame.
Canvas draw_dialog_part(const SampleUiPart& part, const std::string& code, LabelFonts& fonts) {
    if (part.cells.empty()) {
        Canvas c(part.width, kDialogBoxHeight);
        const int w = int(part.width), h = int(kDialogBoxHeight);
        c.vertical(0, h, {24, 32, 64, 255}, {14, 20, 44, 255});
        border(c, 0, 0, w, h, 4, kGold);
        border(c, 12, 12, w - 24, h - 24, 1, kMuted);
        return c;
    }
    Canvas c(part.width, part.height);
    const DialogTexts t = dialog_texts(code);
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& cell = part.cells[k];
        const int x = int(cell.x), y = int(cell.y), cw = int(cell.width), ch = int(cell.height);
        const size_t row = k / 3, state = k % 3;
        const Rgba8 ground = state == 0 ? kPanel : state == 1 ? kGold : Rgba8{150, 110, 50, 255};
        c.rect(x + 4, y + 4, x + cw - 4, y + ch - 4, ground);
        border(c, x + 4, y + 4, cw - 8, ch - 8, 2, state == 0 ? kMuted : kCream);
        label(c, fonts, {cell.x + 4, cell.y + 4, cell.width - 8, cell.height - 8}, row == kSampleOrvainDialogYesRow ? t.yes : t.no,
              state != 0 ? Rgba8{16, 12, 4, 255} : kCream);
    }
    return c;
}

// The gallery's cell frame, which a thumbnail covers from its top left.
constexpr uint32_t kCgThumbW = 344, kCgThumbH = 197;

// The title of a sample picture, by its place in kOrvainCgSamplePictures.
const char* cg_title(size_t picture, const std::string& code) {
    static constexpr std::array<std::array<const char*, 4>, 2> kTitles{{
        {"日の出", "Sunrise", "日出", "日出"},
        {"塔", "The tower", "高塔", "高塔"},
    }};
    const size_t language = code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
    return kTitles[picture][language];
}

// The thumbnail of a sample picture: the picture filling the cell, a caption strip with
// its title along the bottom.
Canvas cg_thumbnail(size_t picture, const std::string& code, LabelFonts& fonts) {
    Canvas c = orvain_cg_story_picture(picture, kCgThumbW, kCgThumbH);
    const int w = int(kCgThumbW), h = int(kCgThumbH);
    c.rect(0, h - 44, w, h, {14, 20, 44, 200});
    label(c, fonts, {0, kCgThumbH - 44, kCgThumbW, 44}, cg_title(picture, code), kCream);
    border(c, 0, 0, w, h, 3, kGold);
    return c;
}

// The gallery's page parts: the focus (a gold frame the size of a cell), the cell frame
// (cut from texel 8; tinted white under a locked cell, black under an open one) and the
// page-number sheet (glyphs of pages 1..21, a backdrop behind them, the page count under).
std::optional<Canvas> draw_cg_page_part(const std::string& name, LabelFonts& fonts) {
    if (name == "orvain_extra_5") {
        Canvas c(kCgThumbW, kCgThumbH);
        border(c, 0, 0, int(kCgThumbW), int(kCgThumbH), 6, kGold);
        return c;
    }
    if (name == "orvain_extra_6") {
        Canvas c(kCgThumbW + 16, kCgThumbH + 16);
        c.rect(8, 8, int(kCgThumbW) + 8, int(kCgThumbH) + 8, kPanel);
        border(c, 8, 8, int(kCgThumbW), int(kCgThumbH), 2, kMuted);
        fonts.draw(c.px, c.w, c.h, "?", int(c.w) / 2, int(c.h) / 2 + 24, 64, kMuted);
        return c;
    }
    if (name != "orvain_extra_7") return std::nullopt;
    Canvas c(1312, 224);
    for (int32_t n = 0; n < ui::OrvainCg::kPages; ++n) {
        const auto& g = ui::kCgPageGlyphs[size_t(n)];
        fonts.draw(c.px, c.w, c.h, std::to_string(n + 1), int(g[0] + g[2]) / 2, int(g[3]) - 10, 52, kCream);
    }
    c.rect(1184, 24, 1296, 128, {14, 20, 44, 160});
    fonts.draw(c.px, c.w, c.h, fmt::format("/ {}", ui::OrvainCg::kPages), 1208, 200, 34, kGold);
    return c;
}

// The extras pages' chrome: the top bar the controller help sits on (drawn from above
// the screen's top edge, so only its lower rows show) and the accent both pages show
// under it.
std::optional<Canvas> draw_extras_chrome(const std::string& name, const std::string& code, LabelFonts& fonts) {
    if (name == "orvain_music_top") {
        Canvas c(568, 200);
        c.vertical(114, 196, {14, 20, 44, 120}, {24, 32, 64, 220});
        c.rect(0, 196, 568, 200, kGold);
        return c;
    }
    if (name == "orvain_music_heading") {
        // Both pages place it over the right end of their first row (the gallery's
        // top-right cell, the music room's third track), so only its last columns, in the
        // margin right of those cells, show anything: a short gold accent.
        Canvas c(272, 64);
        c.rect(240, 4, 244, 60, kGold);
        return c;
    }
    if (name == "orvain_music_locked") {
        // The first cell is only seen through its alpha: the focus halo the room adds over
        // a track cell, and the light mask the beams sweep the playing one through. A faint
        // ground with a brighter edge; the second cell a locked track's.
        Canvas c(534, 152);
        for (int y = 8; y < 74; ++y)
            for (int x = 8; x < 526; ++x) {
                const int d = std::min({x - 8, 525 - x, y - 8, 73 - y});
                c.put(x, y, {255, 255, 255, uint8_t(std::lround(80.0 + 120.0 * std::exp(-d / 5.0)))});
            }
        c.rect(8, 80, 526, 146, kPanel);
        border(c, 8, 80, 518, 66, 2, kMuted);
        label(c, fonts, {8, 80, 518, 66}, "?", kMuted);
        return c;
    }
    return std::nullopt;
}

// The now-playing panel's label strips (rows by a track's label colour 1..4; its title is
// written over the strip) and note, and the page-turn strips beside the page tabs (the shoulder
// buttons L and R; the second row is shown dimmed while a tab has the focus).
std::optional<Canvas> draw_music_strips(const SampleUiPart& part, LabelFonts& fonts) {
    if (part.name == "orvain_music_labels") {
        static constexpr std::array<Rgba8, 4> kLabelColours{
            {{90, 110, 168, 255}, {80, 160, 150, 255}, {200, 110, 130, 255}, {232, 185, 96, 255}}};
        Canvas c(part.width, part.height);
        for (size_t k = 0; k < part.cells.size() && k < kLabelColours.size(); ++k) {
            const SampleCell& cell = part.cells[k];
            const int x0 = int(cell.x), y0 = int(cell.y), w = int(cell.width), h = int(cell.height);
            for (int x = 0; x < w; ++x) {
                Rgba8 colour = kLabelColours[k];
                colour[3] = uint8_t(x < 8 ? 255 : 190 * (w - x) / w);
                for (int y = 4; y < h - 4; ++y) c.put(x0 + x, y0 + y, colour);
            }
        }
        return c;
    }
    if (part.name == "orvain_music_note") {  // the now-playing note: a gold quaver
        Canvas c(32, 32);
        c.disc(11, 24, 6, kGold);
        c.rect(15, 4, 18, 24, kGold);
        c.trapezoid(20, 4, 14, 3, 1, kGold);
        return c;
    }
    if (part.name != "orvain_music_strips") return std::nullopt;
    Canvas c(part.width, part.height);
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& cell = part.cells[k];
        const int x = int(cell.x), y = int(cell.y), w = int(cell.width), h = int(cell.height);
        const bool dimmed = k >= 2;
        c.rect(x + 6, y + 12, x + w - 6, y + h - 12, dimmed ? kGold : kPanel);
        border(c, x + 6, y + 12, w - 12, h - 24, 2, dimmed ? kCream : kGold);
        label(c, fonts, {cell.x + 6, cell.y + 12, cell.width - 12, cell.height - 24}, k % 2 == 0 ? "L" : "R",
              dimmed ? kNight : kCream);
    }
    return c;
}

// A screen-sized sheet every language shares, drawn and stored as BC3 once.
struct SharedSheet {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bc3;
};

SharedSheet shared_sheet_of(const Canvas& c) { return {c.w, c.h, encode_bc3(c.px, c.w, c.h)}; }

// The pages' ground (the extras' and the save and load pages'): the night sky of the
// palette, darker at the top, a warm glow along the bottom and a scatter of faint stars,
// dithered so that its blocks keep the gradient; and the extras' frame over the whole
// screen: a thin gold rule inset from the edges, brighter corners, clear of the help bar. None for other parts.
const SharedSheet* shared_sheet(const std::string& name) {
    static const SharedSheet ground = [] {
        Canvas c(1920, 1080);
        c.vertical(0, 1080, {12, 18, 46, 255}, {40, 50, 98, 255});
        c.vertical(760, 1080, {232, 185, 96, 0}, {232, 185, 96, 48});
        for (uint32_t k = 0; k < 90; ++k) {
            const uint32_t x = (k * 733 + 97) % 1920, y = (k * 379 + 41) % 700;
            c.disc(int(x), int(y), 1 + int(k % 3 == 0), {244, 235, 217, uint8_t(60 + k % 5 * 25)});
        }
        static constexpr std::array<int, 16> kBayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                uint8_t* p = &c.px[(size_t(y) * c.w + x) * 4];
                const int d = kBayer[(y % 4) * 4 + x % 4] - 8;
                for (size_t k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(p[k] + d, 0, 255));
            }
        return shared_sheet_of(c);
    }();
    static const SharedSheet frame = [] {
        Canvas c(1920, 1080);
        // The top rule runs under the controller help's bar (the bar ends 86 rows down),
        // above the pages' first row of cells; the corners keep to the margins beside them.
        constexpr int kTop = 96;
        border(c, 16, kTop, 1888, 1064 - kTop, 3, {232, 185, 96, 200});
        border(c, 24, kTop + 8, 1872, 1048 - kTop, 1, {90, 110, 168, 160});
        for (const auto& [x, y] : {std::array<int, 2>{16, kTop}, {1876, kTop}, {16, 1036}, {1876, 1036}})
            border(c, x, y, 28, 28, 5, kGold);
        return shared_sheet_of(c);
    }();
    if (name == "orvain_music_back" || name == "orvain_save_bg_save" || name == "orvain_save_bg_load") return &ground;
    if (name == "orvain_extra_9" || name == "orvain_music_frame") return &frame;
    return nullptr;
}

// The music room's title of the track in cell `cell` of title sheet `page`: the sample's
// own pieces by name, the others numbered; none for a cell no track uses.
std::string track_title(uint32_t page, size_t cell, const std::string& code) {
    const size_t language = code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
    const auto& tracks = ui::orvain_tracks();
    for (size_t r = 0; r < tracks.size(); ++r) {
        if (tracks[r].atlas_page != page || tracks[r].atlas_cell != cell) continue;
        static constexpr std::array<std::array<const char*, 4>, 3> kNamed{{
            {"港の朝", "Harbour morning", "港口之晨", "港口之晨"},
            {"塔の階段", "Tower stairs", "塔之阶梯", "塔之階梯"},
            {"タイトル", "Title theme", "主题曲", "主題曲"},
        }};
        const int32_t bgm = tracks[r].bgm;
        if (bgm == 6 || bgm == 7) return kNamed[size_t(bgm - 6)][language];
        if (bgm == 42 || bgm == 65) return kNamed[2][language];
        static constexpr std::array<const char*, 4> kTrack{"曲 {:02}", "Track {:02}", "曲目 {:02}", "曲目 {:02}"};
        return fmt::format(fmt::runtime(kTrack[language]), r + 1);
    }
    return {};
}

// The track cells' title sheets (parts 3644 + 4p .. 3647 + 4p of atlas page p: selected,
// selected and focused, plain, focused and pressed): a cell of 518 x 66 per track, 14 to a
// column, wide enough for the page's last cell.
std::optional<Canvas> draw_track_cells(const std::string& name, const std::string& code, LabelFonts& fonts) {
    constexpr std::string_view kPrefix = "orvain_music_track_titles";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    const uint32_t sheet = uint32_t(std::stoul(name.substr(kPrefix.size())));
    const uint32_t page = sheet / 4;
    // The focused cell has a pale blue halo added over it, and the playing one the light
    // beams: every look keeps a dark ground under cream text, so that the added light
    // leaves the title readable. Selected looks are dark gold, focused ones carry a thick
    // edge (cream on the playing track, gold on another).
    const uint32_t look = sheet % 4;
    const bool selected = look < 2, focused = look == 3;
    const Rgba8 ground = focused ? kMusicFocusGround : selected ? kChosenGround : kPanel;
    uint32_t columns = 1;
    for (const ui::OrvainTrack& t : ui::orvain_tracks())
        if (t.atlas_page == page) columns = std::max(columns, uint32_t(t.atlas_cell / 14 + 1));
    // The cells' ground and edge drawn once, copied to each track's place.
    Canvas blank(518, 66);
    blank.rect(0, 0, 518, 66, ground);
    border(blank, 0, 0, 518, 66, look % 2 == 1 ? 4 : 2, look == 1 ? kCream : selected || focused ? kGold : kMuted);
    Canvas c(528 * columns, 1016);
    for (size_t cell = 0; cell < 14 * columns; ++cell) {
        const std::string title = track_title(page, cell, code);
        if (title.empty()) continue;
        const uint32_t x = 528 * uint32_t(cell / 14) + 8, y = 72 * uint32_t(cell % 14) + 8;
        c.paste(blank, x, y);
        label(c, fonts, {x, y, 518, 66}, title.c_str(), kCream);
    }
    return c;
}

// The music room's controls (rows selected, focused, plain; columns previous, play,
// stop, next, repeat one) and its page tabs (rows plain, focused, selected).
std::optional<Canvas> draw_music_buttons(const SampleUiPart& part, const std::string& code, LabelFonts& fonts) {
    const bool controls = part.name == "orvain_music_controls";
    if (!controls && part.name != "orvain_music_tabs") return std::nullopt;
    static constexpr std::array<std::array<const char*, 5>, 4> kControls{{
        {"前へ", "再生", "停止", "次へ", "リピート"},
        {"Prev", "Play", "Stop", "Next", "Repeat"},
        {"上一首", "播放", "停止", "下一首", "单曲循环"},
        {"上一首", "播放", "停止", "下一首", "單曲循環"},
    }};
    const size_t language = code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
    const size_t columns = controls ? 5 : 3;
    Canvas c(part.width, part.height);
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& cell = part.cells[k];
        const size_t row = k / columns, column = k % columns;
        const bool focused = row == 1, selected = controls ? row == 0 : row == 2;
        const int x = int(cell.x), y = int(cell.y), w = int(cell.width), h = int(cell.height);
        // A dark ground under cream text, the lit rows' amber and gold under dark ink.
        c.rect(x, y, x + w, y + h, focused ? kMusicFocusAmber : selected ? kGold : kPanel);
        border(c, x, y, w, h, focused ? 4 : 2, focused || selected ? kCream : kMuted);
        const std::string text = controls ? kControls[language][column] : std::to_string(column + 1);
        label(c, fonts, cell, text.c_str(), focused || selected ? kMusicFocusInk : kCream);
    }
    return c;
}

// The save page's sheets whose cells the page lays over or next to one another, each
// drawn inside the room the page leaves it. The title strip's lower rows lie under the
// first line of cell frames, a frame's top band holds the newest-save marker, a
// placeholder fills the frame's opening, and a tab's lower rows run off the screen's
// bottom edge; so the strip, marker and tabs keep to their upper rows and the labels keep
// a margin on every side.
std::optional<Canvas> draw_save_sheet(const SampleUiPart& part, const SaveTexts& t, LabelFonts& fonts) {
    const std::string& name = part.name;
    const bool strips = name == "orvain_save_title_strips", tabs = name == "orvain_save_tabs";
    const bool frames = name == "orvain_save_cell_frames" || name == "orvain_save_copy_frames";
    const bool placeholders = name == "orvain_save_placeholders", newest = name == "orvain_save_newest";
    if (!strips && !tabs && !frames && !placeholders && !newest) return std::nullopt;
    constexpr int kStripRows = 48, kTabRows = 52, kFrameEdge = 4;
    Canvas c(part.width, part.height);
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& cell = part.cells[k];
        const int x = int(cell.x), y = int(cell.y), w = int(cell.width), h = int(cell.height);
        if (frames) {  // the first cell the highlighted frame
            border(c, x, y, w, h, kFrameEdge, k == 0 ? kGold : kMuted);
        } else if (strips) {
            c.rect(x, y, x + w, y + kStripRows, kPanel);
            border(c, x, y, w, kStripRows, 2, kMuted);
            label(c, fonts, {cell.x + 24, cell.y + 4, 240, kStripRows - 8}, k == 0 ? t.save : t.load, kCream);
        } else if (tabs) {  // rows plain, highlighted, focused
            const size_t state = k / 6;
            c.rect(x, y, x + w, y + kTabRows, state == 0 ? kPanel : state == 1 ? kGold : kFocusGround);
            border(c, x, y, w, kTabRows, 2, state == 1 ? kCream : kMuted);
            label(c, fonts, {cell.x, cell.y + 4, cell.width, kTabRows - 8}, std::to_string(k % 6 + 1).c_str(),
                  state == 1 ? kNight : kCream);
        } else if (placeholders) {
            c.rect(x, y, x + w, y + h, kPanel);
            label(c, fonts, {cell.x + 40, cell.y + 36, cell.width - 80, cell.height - 72}, k == 2 ? t.pending : t.empty,
                  kMuted);
        } else {  // the marker: a pill inside its cell, clear of the frame's edge above it
            c.rect(x + 6, y + 4, x + w - 6, y + h - 3, kPanel);
            border(c, x + 6, y + 4, w - 12, h - 7, 1, kGold);
            label(c, fonts, {cell.x + 6, cell.y + 4, cell.width - 12, cell.height - 7}, t.newest, kGold);
        }
    }
    return c;
}

// The part drawn in the palette: plain parts a framed panel, frames drawn over a cell's
// content an edge only, every other cell a framed panel with its label where the page's
// meaning is known.
Canvas draw_part(const SampleUiPart& part, const std::string& code, LabelFonts& fonts) {
    Canvas c(part.width, part.height);
    const std::string& name = part.name;
    const int w = int(part.width), h = int(part.height);
    if (auto page_part = draw_cg_page_part(name, fonts)) return std::move(*page_part);
    if (auto chrome = draw_extras_chrome(name, code, fonts)) return std::move(*chrome);
    if (auto cells = draw_track_cells(name, code, fonts)) return std::move(*cells);
    if (auto buttons = draw_music_buttons(part, code, fonts)) return std::move(*buttons);
    if (auto strips = draw_music_strips(part, fonts)) return std::move(*strips);
    if (name == "orvain_save_panel_top" || name == "orvain_save_panel_bottom") {
        // The page's corner lights, added over its ground at the right edge: a faint gold
        // that grows toward the edge.
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) c.put(x, y, {232, 185, 96, uint8_t(60 * x * x / ((w - 1) * (w - 1)))});
        return c;
    }
    if (part.cells.empty()) {
        c.rect(0, 0, w, h, kPanel);
        border(c, 0, 0, w, h, std::max(1, std::min(w, h) / 32), kMuted);
        return c;
    }
    const SaveTexts t = save_texts(code);
    if (auto sheet = draw_save_sheet(part, t, fonts)) return std::move(*sheet);
    const bool frames = name.ends_with("_frames");
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& cell = part.cells[k];
        const int x = int(cell.x), y = int(cell.y), cw = int(cell.width), ch = int(cell.height);
        if (frames) {  // the first cell the highlighted frame
            border(c, x, y, cw, ch, 6, k == 0 ? kGold : kMuted);
            continue;
        }
        // Sheets of sprite rows (plain, highlighted, focused) by their cells' place.
        const size_t per_row = name == "orvain_save_tabs" ? 6 : part.cells.size();
        const size_t state = k / per_row;
        c.rect(x, y, x + cw, y + ch, state == 0 ? kPanel : state == 1 ? kGold : kFocusGround);
        border(c, x, y, cw, ch, 2, state == 1 ? kCream : kMuted);
        const Rgba8 text = state == 1 ? kNight : kCream;
        if (name == "orvain_save_title_strips") label(c, fonts, cell, k == 0 ? t.save : t.load, kCream);
        else if (name == "orvain_save_placeholders") label(c, fonts, cell, k == 2 ? t.pending : t.empty, kMuted);
        else if (name == "orvain_save_newest") label(c, fonts, cell, t.newest, kGold);
        else if (name == "orvain_save_tabs") label(c, fonts, cell, std::to_string(k % per_row + 1).c_str(), text);
        else if (name == "orvain_save_chapter_icons") label(c, fonts, cell, std::to_string(k + 1).c_str(), kCream);
        else if (name.starts_with("orvain_music_titles"))
            label(c, fonts, cell, track_title(uint32_t(name.back() - '0'), k, code).c_str(), kCream);
    }
    return c;
}

}  // namespace

void label_orvain_story_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts) {
    std::map<std::string, size_t> thumbnails;  // part name: sample picture
    for (size_t i = 0; i < kOrvainCgSamplePictures.size(); ++i) {
        const OrvainCgSamplePicture& p = kOrvainCgSamplePictures[i];
        thumbnails.emplace(fmt::format("orvain_cg_{}", ui::kCgCellParts[p.page * ui::OrvainCg::kCellsPerPage + p.cell]), i);
    }
    std::map<std::string, SampleUiPart> parts;
    for (SampleUiPart& p : sample_ui_parts(2, code)) parts.emplace(p.name, std::move(p));
    for (BntxWriterTexture& texture : textures) {
        if (draw_sample_notice_part(texture, 2, code, fonts)) continue;
        const auto found = parts.find(texture.name);
        if (found == parts.end()) continue;
        const std::string& set = found->second.set;
        if (set == "MODEPNL_PARTS" && texture.name == "mode_help") {  // the help bubble's panel
            Canvas c = orvain_help_bubble_story_panel();
            texture.width = c.w, texture.height = c.h, texture.data = std::move(c.px);
            continue;
        }
        if (!found->second.name.starts_with("orvain_")) continue;
        if (const auto thumb = thumbnails.find(texture.name); set == "CG_PARTS" && thumb != thumbnails.end()) {
            Canvas c = cg_thumbnail(thumb->second, code, fonts);
            texture.width = c.w;
            texture.height = c.h;
            texture.data = std::move(c.px);
            continue;
        }
        std::optional<Canvas> drawn;
        if (set == "CONF_PARTS" && texture.name.starts_with("orvain_conf_") && texture.name != "orvain_conf_unused")
            drawn = draw_orvain_conf_story_part(uint32_t(std::stoul(texture.name.substr(12))), code, fonts);
        if (set == "MODEPNL_PARTS") drawn = draw_orvain_mode_story_part(texture.name, code, fonts);
        if (drawn) {
            texture.width = drawn->w;
            texture.height = drawn->h;
            if (size_t(drawn->w) * drawn->h >= kLargeSheetTexels && drawn->w % 4 == 0 && drawn->h % 4 == 0) {
                texture.format = format::BntxFormat::Bc3;
                texture.data = encode_bc3(drawn->px, drawn->w, drawn->h);
            } else {
                texture.data = std::move(drawn->px);
            }
            continue;
        }
        const bool dialog = set == "DIALOG_PARTS";
        if (!dialog && set != "SAVE_PARTS" && set != "CONF_PARTS" && set != "SOUND_PARTS" && set != "EXTRA_PARTS")
            continue;
        if (const SharedSheet* sheet = shared_sheet(texture.name)) {
            texture.format = format::BntxFormat::Bc3;
            texture.width = sheet->width;
            texture.height = sheet->height;
            texture.data = sheet->bc3;
            continue;
        }
        Canvas c = dialog ? draw_dialog_part(found->second, code, fonts) : draw_part(found->second, code, fonts);
        texture.width = c.w;
        texture.height = c.h;
        // The track titles' large sheets are stored as BC3: the writer's time goes mostly
        // into moving their bytes.
        if (size_t(c.w) * c.h >= kLargeSheetTexels && c.w % 4 == 0 && c.h % 4 == 0) {
            texture.format = format::BntxFormat::Bc3;
            texture.data = encode_bc3(c.px, c.w, c.h);
        } else {
            texture.data = std::move(c.px);
        }
    }
}

}  // namespace ostrel::testing
