#include "testing/sample_ui_parts.hpp"

#include "testing/sample_orvain_page_parts.hpp"

#include <algorithm>
#include <string>
#include <stdexcept>

namespace ostrel::testing {
namespace {

// A grid of equal cells: columns at `xs`, rows at `ys`.
std::vector<SampleCell> grid(std::initializer_list<uint32_t> xs, std::initializer_list<uint32_t> ys, uint32_t w,
                             uint32_t h) {
    std::vector<SampleCell> cells;
    for (uint32_t y : ys)
        for (uint32_t x : xs) cells.push_back({x, y, w, h});
    return cells;
}

std::vector<SampleCell> key_icons() {
    std::vector<SampleCell> cells;
    for (uint32_t i = 0; i < 7; ++i) cells.push_back({8 + 48 * i, 8, 40, 40});
    for (uint32_t i = 0; i < 6; ++i) cells.push_back({8 + 48 * i, 56, 40, 40});
    const SampleCell rest[] = {{288, 50, 40, 40},  {16, 98, 40, 40},   {56, 104, 40, 40}, {8, 152, 44, 40},
                               {60, 152, 44, 40},  {152, 104, 40, 40}, {112, 152, 44, 40}, {164, 152, 44, 40},
                               {104, 104, 44, 40}, {200, 104, 40, 40}};
    cells.insert(cells.end(), std::begin(rest), std::end(rest));
    return cells;
}

// The control-help labels where a language's list has none: 28 high.
std::vector<SampleCell> help_labels() {
    const uint32_t xyw[][3] = {{8, 8, 48},    {64, 8, 48},    {120, 8, 48},   {176, 8, 48},   {232, 8, 48},
                               {288, 8, 48},  {344, 8, 68},   {8, 44, 68},    {84, 44, 68},   {160, 44, 112},
                               {280, 44, 112}, {8, 80, 148},  {164, 80, 136}, {308, 80, 116}, {8, 116, 148},
                               {164, 116, 92}, {264, 116, 48}, {320, 116, 184}, {152, 152, 116}, {72, 152, 84},
                               {276, 152, 116}, {400, 152, 48}, {8, 188, 116}, {132, 188, 116}, {256, 188, 116},
                               {380, 188, 48}, {8, 224, 116}};
    std::vector<SampleCell> cells;
    for (const auto& r : xyw) cells.push_back({r[0], r[1], r[2], 28});
    return cells;
}

// Colour number c: the red channel alone tells the first 256 numbers apart; red and
// green together tell 65536 apart (the green channel moves by 97 for each further 256).
std::array<uint8_t, 4> numbered_colour(uint32_t c) {
    return {uint8_t(c * 67 + 40), uint8_t(c * 151 + 90 + 97 * (c >> 8)), uint8_t(c * 199 + 20), 255};
}

// The first colour number of each part: its ground, then one per cell.
std::vector<uint32_t> first_colours(const std::vector<SampleUiPart>& parts) {
    std::vector<uint32_t> first;
    uint32_t next = 0;
    for (const SampleUiPart& p : parts) {
        first.push_back(next);
        next += 1 + uint32_t(p.cells.size());
    }
    if (next > 65536) throw std::logic_error("sample UI parts: more cells than colours");
    return first;
}

std::array<uint8_t, 4> texel(const SampleUiPart& part, uint32_t first, uint32_t x, uint32_t y) {
    for (size_t k = 0; k < part.cells.size(); ++k) {
        const SampleCell& c = part.cells[k];
        if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height)
            return numbered_colour(first + 1 + uint32_t(k));
    }
    return numbered_colour(first);
}

// The mode panel's parts. The first title's: its window, the button sheet (columns the
// eight buttons, rows plain, normal, highlighted, flashing), the indicators' icons and the
// drag bar. The second title draws its set by index: the window first, then the sheet of
// its buttons' five sprite states. Each title carries only its own, as the colour numbers
// run out.
void add_mode_panel_parts(unsigned variant, std::vector<SampleUiPart>& parts) {
    const auto first = std::find_if(parts.begin(), parts.end(), [](const SampleUiPart& p) {
        return p.set == "MODEPNL_PARTS";
    });
    const std::initializer_list<uint32_t> columns{8, 240, 472, 704, 936, 1168, 1400, 1632};
    if (variant == 2) {
        const SampleUiPart second[] = {
            {"MODEPNL_PARTS", "orvain_modepnl_window", 1920, 89, {}},
            {"MODEPNL_PARTS", "orvain_modepnl_buttons", 1864, 368, grid(columns, {8, 80, 152, 224, 296}, 224, 64)},
        };
        parts.insert(first, std::begin(second), std::end(second));
        return;
    }
    const SampleUiPart panel[] = {
        {"MODEPNL_PARTS", "modepanel_window", 1920, 104, {}},
        {"MODEPNL_PARTS", "mode_panel_btn_ja", 1864, 296, grid(columns, {8, 80, 152, 224}, 224, 64)},
        {"MODEPNL_PARTS", "mode_disp", 440, 88, grid({0, 88, 176, 264, 352}, {0}, 88, 88)},
        {"MODEPNL_PARTS", "mode_skip_0", 176, 16, {}},
    };
    parts.insert(first, std::begin(panel), std::end(panel));
}

}  // namespace

std::vector<SampleUiPart> sample_ui_parts(unsigned variant, std::string_view language) {
    const bool english = language == "en";
    std::vector<SampleUiPart> parts = {
        // The title: backgrounds by G002, the logo's three bands, the menu's labels in
        // rows of plain, focused and flashing cells. They ride in the menu's set: the
        // sample's title set stays the three parts whose names its languages alias.
        {"MENU_PARTS", "title_bg0", 8, 8, {}},
        {"MENU_PARTS", "title_bg1", 8, 8, {}},
        {"MENU_PARTS", "title_bg2", 8, 8, {}},
        {"MENU_PARTS", "title_bg3", 8, 8, {}},
        {"MENU_PARTS", "title_bg4", 8, 8, {}},
        {"MENU_PARTS", "logoparticle_all", 8, 8, {}},
        english ? SampleUiPart{"MENU_PARTS", "title_titlelog", 1850, 440,
                               {{0, 0, 1, 1}, {0, 1, 1850, 329}, {0, 330, 1850, 110}}}
                : SampleUiPart{"MENU_PARTS", "title_titlelog", 560, 648,
                               {{0, 0, 560, 285}, {0, 285, 560, 285}, {0, 570, 560, 78}}},
        {"MENU_PARTS", "press_start", 8, 8, {}},
        {"MENU_PARTS", "titlemenu_lumi", 8, 8, {}},
        {"MENU_PARTS", "titlemenu", 944, 448, grid({24, 336, 648}, {24, 112, 200, 288, 376}, 296, 72)},
        {"MENU_PARTS", "titlemenu_(c)halvery", 8, 8, {}},
        // The menu: its background layers, the page and its five buttons in plain,
        // focused and pressed cells, the cursor's line and light.
        {"MENU_PARTS", "menuBG01_upscale", 8, 8, {}},
        {"MENU_PARTS", "menuBG04_0_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG04_1_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG04_2_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG04_3_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG05_0_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG05_1_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG05_2_upscale", 64, 64, {}},
        {"MENU_PARTS", "menuBG05_3_upscale", 64, 64, {}},
        {"MENU_PARTS", "kirakira", 80, 80, {}},
        {"MENU_PARTS", "system_titlebg", 8, 8, {}},
        {"MENU_PARTS", "system_scenebg", 8, 8, {}},
        {"MENU_PARTS", "underline", 8, 8, {}},
        {"MENU_PARTS", "system_phasetitle_ja", 8, 8, {}},
        {"MENU_PARTS", "menu_window", 8, 8, {}},
        {"MENU_PARTS", "menu_btn_ja", 728, 528, grid({24, 264, 504}, {24, 128, 232, 336, 440}, 224, 88)},
        {"MENU_PARTS", "systemcursor_line", 344, 32, {{16, 8, 328, 24}}},
        {"MENU_PARTS", "systemcursor_light", 8, 8, {}},
        // The extras frame: its page, titles and tab column.
        {"MENU_PARTS", "config_innerbg", 8, 8, {}},
        {"MENU_PARTS", "cg_title", 8, 8, {}},
        {"MENU_PARTS", "music_title", 8, 8, {}},
        {"MENU_PARTS", "movie_title", 8, 8, {}},
        {"MENU_PARTS", "ending_title", 8, 8, {}},
        {"MENU_PARTS", "gallerymenu_window", 8, 8, {}},
        {"MENU_PARTS", "gallerycursor_line", 8, 8, {}},
        {"GALLERY_PARTS", "gallerymenu_btn", 792, 624, grid({8, 272, 536}, {8, 112, 216, 320, 424, 528}, 256, 96)},
        // Dialogs: the dim, the box and its buttons (yes and no, each plain, focused and
        // pressed); the prologue's pages.
        {"DIALOG_PARTS", "dialog_BG", 8, 8, {}},
        {"DIALOG_PARTS", "dialog_win", 8, 8, {}},
        {"DIALOG_PARTS", "dialog_btn_ja", 440, 258, grid({0, 224}, {0, 67, 135, 202}, 216, 56)},
        {"DIALOG_PARTS", "caution(UpRGB)(scale)(x1.500000)", 8, 8, {}},
        {"DIALOG_PARTS", "caution1_1920x1080", 8, 8, {}},
        // Above every screen: the control-help bar's keys and labels, the status badge.
        {"DIALOG_PARTS", "help_key", 336, 192, key_icons()},
        {"DIALOG_PARTS", "help_txt_ja", 504, 252, help_labels()},
        variant == 2 ? SampleUiPart{"DIALOG_PARTS", "popup_ja", 450, 80, {{0, 4, 450, 76}}}
                     : SampleUiPart{"DIALOG_PARTS", "popup_ja", 424, 256, grid({8}, {8, 72, 136, 200}, 416, 56)},
        // The hover hint's panel.
        {"MODEPNL_PARTS", "mode_help", 8, 8, {}},
        // The save/load screen: tiles, the date's and the time's digit cells 0..9, the
        // chapter titles, the information panels and the list scroll bar.
        {"SAVE_PARTS", "save_win", 8, 8, {}},
        {"SAVE_PARTS", "save_scene_plus", 8, 8, {}},
        {"SAVE_PARTS", "savedate_number", 336, 56, grid({16, 48, 80, 112, 144, 176, 208, 240, 272, 304}, {16}, 24, 32)},
        {"SAVE_PARTS", "savetime_number", 344, 64, grid({16, 48, 80, 112, 144, 176, 208, 240, 272, 304}, {16}, 24, 32)},
        {"SAVE_PARTS", "saveauto", 8, 8, {}},
        {"SAVE_PARTS", "savetitle", 8, 8, {}},
        {"SAVE_PARTS", "saveinfobg_vae", 8, 8, {}},
        {"SAVE_PARTS", "saveinfobg_qirel", 8, 8, {}},
        {"SAVE_PARTS", "saveinfobg_unknown", 8, 8, {}},
        {"SAVE_PARTS", "scroll_bar", 8, 8, {}},
        {"SAVE_PARTS", "scroll_slider", 8, 8, {}},
        // The configuration's value digits 0..9, 24 x 32 each, 32 apart from x 2.
        {"MENU_PARTS", "config_number_ja", 320, 32, grid({2, 34, 66, 98, 130, 162, 194, 226, 258, 290}, {0}, 24, 32)},
        // The music room (its background, rows, panel, buttons, bars and knobs), the
        // movie list's cells and the endings' icons, grid and buttons.
        {"MENU_PARTS", "music_soundbg", 64, 64, {}},
        {"MENU_PARTS", "music_bgline", 8, 8, {}},
        {"MENU_PARTS", "music_btnbg", 8, 8, {}},
        {"MENU_PARTS", "music_controlbtn", 8, 8, {}},
        {"MENU_PARTS", "music_slider", 8, 8, {}},
        {"MENU_PARTS", "music_soundbtn", 8, 8, {}},
        {"MENU_PARTS", "movie_cur", 8, 8, {}},
        {"MENU_PARTS", "ending_icon_Vaela", 8, 8, {}},
        {"MENU_PARTS", "ending_icon_Qirel_1", 8, 8, {}},
        {"MENU_PARTS", "ending_icon_Qirel_2", 8, 8, {}},
        {"MENU_PARTS", "ending_icon_non", 64, 64, {}},
        {"MENU_PARTS", "ending_btn", 8, 8, {}},
        {"MENU_PARTS", "ending_badend", 8, 8, {}},
        {"MENU_PARTS", "ending_badendbtn", 8, 8, {}},
    };
    if (variant == 2) {
        // The second title's dialog draws by the set's indices: the box first, then the
        // sheet of its two buttons (rows accept and decline; columns plain, focused,
        // pressed).
        const SampleUiPart dialog[] = {
            {"DIALOG_PARTS", "orvain_dialog_box", 960, 400, {}},
            {"DIALOG_PARTS", "orvain_dialog_buttons", 516, 128, grid({0, 172, 344}, {0, 64}, 172, 64)},
        };
        const auto first_dialog_part = std::find_if(parts.begin(), parts.end(), [](const SampleUiPart& p) {
            return p.set == "DIALOG_PARTS";
        });
        parts.insert(first_dialog_part, std::begin(dialog), std::end(dialog));
    }
    add_mode_panel_parts(variant, parts);
    if (variant == 2) {
        add_orvain_save_parts(parts);
        add_orvain_conf_parts(parts);
        add_orvain_music_room_parts(parts);
        add_orvain_cg_parts(parts);
        add_orvain_archive_parts(parts);
    }
    return parts;
}

std::array<uint8_t, 4> sample_part_texel(unsigned variant, std::string_view language, std::string_view part,
                                         uint32_t x, uint32_t y) {
    const auto parts = sample_ui_parts(variant, language);
    const auto first = first_colours(parts);
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].name == part) return texel(parts[i], first[i], x, y);
    throw std::invalid_argument("no sample UI part " + std::string(part));
}

std::vector<BntxWriterTexture> sample_ui_part_textures(unsigned variant, std::string_view language,
                                                       std::string_view set) {
    const auto parts = sample_ui_parts(variant, language);
    const auto first = first_colours(parts);
    std::vector<BntxWriterTexture> textures;
    for (size_t i = 0; i < parts.size(); ++i) {
        const SampleUiPart& p = parts[i];
        if (p.set != set) continue;
        // The ground, then the cells from the last to the first, so that a texel holds the
        // colour of the first cell listed over it (as sample_part_texel tells).
        std::vector<uint8_t> pixels(size_t(p.width) * p.height * 4);
        const auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, std::array<uint8_t, 4> c) {
            for (uint32_t y = y0; y < std::min(y1, p.height); ++y)
                for (uint32_t x = x0; x < std::min(x1, p.width); ++x)
                    std::copy(c.begin(), c.end(), pixels.begin() + (size_t(y) * p.width + x) * 4);
        };
        fill(0, 0, p.width, p.height, numbered_colour(first[i]));
        for (size_t k = p.cells.size(); k-- > 0;) {
            const SampleCell& c = p.cells[k];
            fill(c.x, c.y, c.x + c.width, c.y + c.height, numbered_colour(first[i] + 1 + uint32_t(k)));
        }
        textures.push_back({p.name, format::BntxFormat::Rgba8, p.width, p.height, 1, std::move(pixels), false});
    }
    return textures;
}

std::array<uint8_t, 4> orvain_title_part_colour(uint32_t index) {
    return {uint8_t(16 + 19 * index), uint8_t(230 - 13 * index), uint8_t(131 + 7 * index), 255};
}

std::vector<BntxWriterTexture> orvain_title_part_textures() {
    std::vector<BntxWriterTexture> textures;
    for (uint32_t i = 0; i < kOrvainTitleParts; ++i) {
        const auto c = orvain_title_part_colour(i);
        std::vector<uint8_t> pixels;
        for (int p = 0; p < 8 * 8; ++p) pixels.insert(pixels.end(), c.begin(), c.end());
        textures.push_back({"orvain_title_" + std::to_string(i), format::BntxFormat::Rgba8, 8, 8, 1,
                            std::move(pixels), false});
    }
    return textures;
}

}  // namespace ostrel::testing
