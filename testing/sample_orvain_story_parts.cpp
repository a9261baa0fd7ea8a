#include "testing/sample_orvain_story_parts.hpp"

#include <array>
#include <map>
#include <string>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing {
namespace {

constexpr Rgba8 kPanel{30, 40, 72, 220};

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

// The part drawn in the palette: the page backgrounds a dark gradient, other plain parts
// a framed panel, frames drawn over a cell's content an edge only, every other cell a
// framed panel with its label where the page's meaning is known.
Canvas draw_part(const SampleUiPart& part, const std::string& code, LabelFonts& fonts) {
    Canvas c(part.width, part.height);
    const std::string& name = part.name;
    const int w = int(part.width), h = int(part.height);
    if (part.cells.empty()) {
        if (name.ends_with("_bg_load") || name.ends_with("_bg_save") || name.ends_with("_back")) {
            c.vertical(0, h, {14, 20, 52, 255}, {44, 52, 100, 255});
        } else {
            c.rect(0, 0, w, h, kPanel);
            border(c, 0, 0, w, h, std::max(1, std::min(w, h) / 32), kMuted);
        }
        return c;
    }
    const SaveTexts t = save_texts(code);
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
    }
    return c;
}

}  // namespace

void label_orvain_story_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts) {
    std::map<std::string, SampleUiPart> parts;
    for (SampleUiPart& p : sample_ui_parts(2, code)) parts.emplace(p.name, std::move(p));
    for (BntxWriterTexture& texture : textures) {
        const auto found = parts.find(texture.name);
        if (found == parts.end() || !found->second.name.starts_with("orvain_")) continue;
        const std::string& set = found->second.set;
        if (set != "SAVE_PARTS" && set != "CONF_PARTS" && set != "SOUND_PARTS" && set != "EXTRA_PARTS") continue;
        Canvas c = draw_part(found->second, code, fonts);
        texture.width = c.w;
        texture.height = c.h;
        texture.data = std::move(c.px);
    }
}

}  // namespace ostrel::testing
