// The configuration screen's drawing: the page background with the voice rows, the
// value digits, the controls by kind, the text-speed sample and the scroll bar. The
// page scrolls under a fixed header (the page tabs and the reset button), clipped to
// the content window.
#include <algorithm>
#include <array>
#include <cstdint>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "game/screen_face.hpp"
#include "linebreak/text_globals.hpp"
#include "render/types.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/config/config_values.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/draw/draw_items.hpp"

namespace ostrel::ui {
namespace {

using Kind = ConfigControl::Kind;

constexpr float kCanvasLines = 1080, kLayoutLines = 448;
// The content window every scrolled item is clipped to.
constexpr render::Quad kContentClip{{{407, 165}, {1809, 165}, {1809, 1023}, {407, 1023}}};

// ---- page backgrounds
constexpr float kPageX = 386.001f, kPageTop = 164.00089f, kPageW = 1432;
constexpr float kVoiceX = 386.00104f, kVoiceHeaderTop = 481.99823f, kVoiceHeaderH = 386;
// The step and the row top are layout rows, the two heights canvas rows. A step of 50.607 comes to
// about 122 canvas rows, the height of one strip, so the strips meet without a gap. The first
// begins near canvas row 868, where the header part ends (482 + 386).
constexpr float kVoiceRowStep = 50.607f, kVoiceRowTop = 360.06f, kVoiceRowH = 122, kVoiceCapH = 19;
constexpr float kVoiceRowSourceY = 386, kVoiceCapSourceY = 508;
constexpr float kFaceX = 432, kFaceTop = 365.04f, kNameTop = 394.9f;
constexpr float kManualX = 399.999f, kManualTop = 175.99902f, kManualW = 1416, kManualH = 720;
// Face and name numbers are below this.
constexpr uint32_t kVoiceCells = 20;

// ---- value digits
constexpr std::array<float, 4> kTextValueRows = {131.5f, 205.75f, 271.29f, 330.61f};
// Layout rows, like the text rows above; the scroll is taken off only after they are converted to
// canvas rows.
constexpr std::array<float, 3> kSoundValueRows = {107.44f, 134.81f, 163.02f};
// Each is the x given to the ones digit; the higher digits step left from there.
constexpr float kTextValueRight = 1350, kSoundValueRight = 1616.01f, kVoiceValueRight = 1614.99f;
constexpr float kVoiceValueTop = 372.5f;
constexpr float kDigitStep = 24, kDigitW = 24, kDigitH = 32;
// Has to equal kConfigValuesFirstVoiceRow in config_values.cpp, which subtracts it again to find
// the voice's channel.
constexpr uint64_t kFirstVoiceRow = 3;  // the sound page's value rows before the voices

// ---- text-speed sample
constexpr std::array<uint64_t, 2> kSampleMessages = {138, 139};
constexpr std::array<float, 2> kSampleRows = {126.93f, 201.19f};
constexpr float kSampleX = 756.99896f, kSampleSize = 44.4f, kSampleGap = 4, kDrawConfigEnglishScale = 0.9f;

// ---- scroll bar
constexpr float kSliderTravel = 608;
constexpr float kTextPageHeight = 485, kTextPageHeightMultiLanguage = 750;
// Each voice adds 122 canvas rows of content, and 113 rows in all need no scrolling. Five voices
// give a scroll range of 610 - 113 = 497, and an empty list gives 0.
constexpr float kVoiceContentRow = 122, kVoiceContentVisible = 113;

// Converts a row of the 448-line layout to the 1080-line canvas, so layout row 112 becomes 270.
// The scroll offset is already in canvas rows, which is why callers subtract it from the result
// and not from the argument.
float layout_to_canvas(float y) { return y * kCanvasLines / kLayoutLines; }

// ---- "btn_base1", the on/off buttons
// Single-language edition: (row y, right edge) of identifiers 0..3 for the flag bit set
// and clear; identifiers 4 and 5 use identifier 0's.
struct Base1Cell {
    float row, right;
};
constexpr std::array<std::array<Base1Cell, 2>, 4> kBase1Cells = {{
    {{{6, 140}, {94, 140}}},
    {{{182, 140}, {270, 188}}},
    {{{358, 228}, {446, 260}}},
    {{{534, 260}, {622, 260}}},
}};
constexpr float kBase1Inset = 20, kBase1RowInset = 10, kBase1H = 48, kBase1ChosenLowRow = 100;
constexpr float kBase1Column = 256;

// The source rectangle of an on/off button of the multi-language edition, for its state k.
PartSource multi_language_base1(uint64_t id, bool set, float k, bool english) {
    // Starts from the 240 by 48 cell at row 632, which a set button with an identifier above 5
    // keeps; the branches below override only what differs. Each state moves one column of 256
    // texels to the right, so k = 2 starts at x 512.
    float x0 = kBase1Column * k, x1 = x0 + 240, y0 = 632;
    const bool narrow = id == 0 || id == 4 || id == 5;
    // Identifier 2's clear button and those that share its x ranges.
    const auto wide_english = [&] {
        // Outside English the cell chosen so far stands. In English the columns are 448 apart and
        // 441 wide, so k = 1 covers x 448 to 889; the row is left to the caller.
        if (!english) return;
        const float k_column = std::min(k, 2.0f);
        x0 = 448 * k_column, x1 = x0 + 441;
    };
    if (set) {
        if (id == 1) y0 = 192, x1 = x0 + 248;
        else if (id == 2) {
            y0 = 368;
            // x1 is an edge, not a width; the plain numbers work here because x0 is 0 in state 0.
            if (k == 0) x1 = english ? 241 : 240;
            else x1 = x0 + 248;
        } else if (id == 3) y0 = 544;
        else if (narrow) y0 = 16, x1 = x0 + 120;
    } else {
        if (id == 1) y0 = 280, x1 = x0 + 248;
        else if (id == 2) y0 = 456, wide_english();
        else if (narrow) {
            y0 = 104, x1 = x0 + 120;
            // Only the row differs from the line above, 100 in place of 104: for k = 2 the column
            // formula already gives 512, and 120 more gives 632.
            if (k == 2) y0 = 100, x0 = 512, x1 = 632;
        } else wide_english();  // identifier 3 and above 5
    }
    return {true, x0, y0, x1 - x0, kBase1H};
}

// Draws a value right to left from `right`: v rounded half away from zero in f32 and
// saturated to the unsigned 32-bit range.
void draw_value_digits(const Ui& ui, std::vector<render::DrawItem>& items, float v, float right, float y) {
    // The addend is the largest float below one half. Adding a full 0.5 to 0.49999997 would round
    // the sum up to 1, while this sum stays below 1 and truncates to 0. A true half still goes up:
    // 74.5 gives 75, because the float sum itself rounds to 75.
    uint32_t n = trunc_sat<uint32_t>(v + 0.49999997f);
    float x = right;
    // The test comes after the body so that 0 still draws one digit. For 250 the 0 goes at the
    // given x, the 5 at 24 to its left and the 2 at 48.
    do {
        const float d = float(n % 10);
        // Digit cells lie 32 texels apart starting at x 2, so a 7 is read from x 226.
        draw_part(ui, items, "config_number_ja", x, y, kDigitW, kDigitH, {true, 2 + 32 * d, 0, kDigitW, kDigitH});
        x -= kDigitStep;
        n /= 10;
    } while (n != 0);
}

// One sample line glyph by glyph: glyph n shows as the reveal `p` has passed it, over
// the trailing edge `q`.
void draw_sample_line(text::FontSet& font, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                      std::string_view line, const TextSpeedPreview::Line& reveal, float size, float y, bool english) {
    const float p = reveal.position, q = reveal.trailing;
    float pen = kSampleX;
    char32_t prev = text::kNoPrevChar;
    size_t at = 0;
    // The line ends when utf8::next yields nothing. n counts characters and not bytes, so a
    // character of three bytes moves the reveal on by one, just as a single-byte one does.
    for (float n = 0; const auto cp = utf8::next(line, at); n += 1) {
        at += cp->length;
        const char32_t c = cp->value;
        if (english) {
            // Kerning shifts the pen before the glyph is placed. Only English text uses it, so
            // prev is kept up to date only there.
            pen += font.kerning(prev, c, 0, size);
            prev = c;
        }
        // Glyphs between the two edges fade in. With p = 5 and q = 3, glyph 3 is fully shown,
        // glyph 4 gets (5 - 4) / 2 = 0.5 and glyph 5 gets 0. When the edges nearly meet the
        // division is avoided, and glyphs before p show in full while the rest stay hidden.
        const float alpha = p - q > 0.001f ? std::clamp((p - n) / (p - q), 0.0f, 1.0f) : (n < p ? 1.0f : 0.0f);
        if (alpha > 0)
            if (auto item = font.cache_glyph_quad(renderer, c, {1, 1, 1, alpha}, 0, size, pen, y, 1.0f, 0))
                items.push_back(std::move(*item));
        // The pen moves on for hidden glyphs too, so a glyph's place on the line doesn't depend on
        // how far the reveal has come.
        pen += font.glyph_advance(c, 0, size) + kSampleGap;
    }
}

}  // namespace

// Appends the screen to items in sections and keeps the indices where they begin. Clipping and
// fading are applied to those index ranges after the parts are pushed, so a new part has to be
// pushed in the section whose clip and fade it should follow. Everything scrolled subtracts the
// same offset c, which is in canvas rows.
void ConfigScreen::draw_config_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                      std::vector<render::DrawItem>& items) {
    draw_menu_or_screen_below(ui, game, renderer, items, 2);
    // The screen fades in over what lies under it, as the save and load screen does.
    const size_t start = items.size();
    draw_part(ui, items, "config_innerbg", 360, 0, 1560, 1080);
    draw_part(ui, items, "tab_bg", 400, 96, 1416, 72);

    const uint64_t page = config_paging.page;
    const float c = config_paging.shown_scroll;
    const bool english = game::english_text(game);
    const bool multi_language = game::multi_language_edition(game);
    // From here on, items are clipped and follow the page fade, except for the header range marked
    // below. The two backdrop parts pushed above lie before this index, so they stay put and
    // unclipped when the page changes.
    const size_t content = items.size();

    // ---- the page's background
    if (page == 0) {
        draw_part_at(ui, items, "system_bg", {}, kPageX, kPageTop - c);
    } else if (page == 1) {
        draw_part(ui, items, "sound_bg", kPageX, kPageTop - c, kPageW, 328);
        draw_part(ui, items, "voice_bg", kVoiceX, kVoiceHeaderTop - c, kPageW, kVoiceHeaderH,
                  {true, 0, 0, kPageW, kVoiceHeaderH});
        float n = 0;
        for (const ConfigListEntry& row : voice_list) {
            // The name number runs through a chain of branches that ends in a plain else, so
            // without this bound a number of 20 or more would show the cell of 19.
            OSTREL_CHECK(row.first < kVoiceCells && row.second < kVoiceCells, "voice row face {} name {}", row.first,
                         row.second);
            draw_part(ui, items, "voice_bg", kVoiceX, layout_to_canvas(kVoiceRowTop + kVoiceRowStep * n) - c, kPageW,
                      kVoiceRowH, {true, 0, kVoiceRowSourceY, kPageW, kVoiceRowH});
            draw_part(ui, items, "conf_faceicon", kFaceX, layout_to_canvas(kFaceTop + kVoiceRowStep * n) - c, 304, 80,
                      {true, 32, 32 + 96 * float(row.first), 304, 80});
            const uint32_t i = row.second;
            std::array<float, 4> cell{};  // x, y, w, h
            // The names stand in three texture columns at x 32, 184 and 336, with 64 texels from
            // row to row. Numbers 12 and 13 lie in swapped order, at 416 and 352, and 18 and 19
            // skip the cell at 288, so these four can't use the column formula.
            if (i <= 6) cell = {32, 32 + 64 * float(i), 136, 48};
            else if (i <= 11) cell = {184, 32 + 64 * float(i - 7), 136, 48};
            else if (i == 12) cell = {184, 416, 136, 48};
            else if (i == 13) cell = {184, 352, 136, 48};
            else if (i <= 17) cell = {336, 32 + 64 * float(i - 14), 136, 48};
            else cell = {336, i == 18 ? 352.0f : 416.0f, 136, 48};
            // Four English names need cells 200 wide instead of 136, kept below the columns at
            // rows 480 and 544. The other numbers keep the cell chosen above, so this has to come
            // second.
            if (english) {
                if (i == 3) cell = {32, 480, 200, 48};
                else if (i == 6) cell = {248, 480, 200, 48};
                else if (i == 10) cell = {32, 544, 200, 48};
                else if (i == 17) cell = {248, 544, 200, 48};
            }
            draw_part_at(ui, items, "conf_name", {true, cell[0], cell[1], cell[2], cell[3]}, kFaceX,
                         layout_to_canvas(kNameTop + kVoiceRowStep * n) - c);
            n += 1;
        }
        // n now equals the number of voices, so the closing strip lands right under the last row,
        // or under the header part when the list is empty.
        draw_part(ui, items, "voice_bg", kVoiceX, layout_to_canvas(kVoiceRowTop + kVoiceRowStep * n) - c, kPageW,
                  kVoiceCapH, {true, 0, kVoiceCapSourceY, kPageW, kVoiceCapH});
    } else {
        draw_part(ui, items, "conf_manual0_ja", kManualX, kManualTop - c, kManualW, kManualH);
    }

    // ---- value digits
    if (page == 0) {
        // The digits and the slider bars further down both take their value from
        // config_value_range, which keeps the two in agreement.
        for (size_t i = 0; i < kTextValueRows.size(); ++i)
            draw_value_digits(ui, items, config_value_range(false, game, i).value, kTextValueRight,
                              layout_to_canvas(kTextValueRows[i]) - c);
    } else if (page == 1) {
        for (size_t i = 0; i < kSoundValueRows.size(); ++i)
            draw_value_digits(ui, items, config_value_range(true, game, i).value, kSoundValueRight,
                              layout_to_canvas(kSoundValueRows[i]) - c);
        float n = 0;
        for (const ConfigListEntry& row : voice_list) {
            // row.index chooses the voice's setting and n its place on the page; the two need not
            // match, because the list has an order of its own.
            draw_value_digits(ui, items, config_value_range(true, game, kFirstVoiceRow + row.index).value,
                              kVoiceValueRight, layout_to_canvas(kVoiceValueTop + kVoiceRowStep * n) - c);
            n += 1;
        }
    }

    // ---- controls, the fixed header first
    config_layout(c, config_draw_controls);
    const size_t header_begin = items.size();
    // Moves forward once, after the last header control and its glow copies have been pushed, so
    // the range covers both. This relies on config_layout putting the header controls first; if
    // the list held fewer, the range would stay empty and all controls would be clipped as
    // content.
    size_t header_end = header_begin;
    for (size_t position = 0; position < config_draw_controls.size(); ++position) {
        const ConfigControl& ctl = config_draw_controls[position];
        // Focus is held as a position in this same list, so it is compared with the loop position
        // and not with ctl.index, which repeats between kinds.
        const bool is_focused = ui.focus.present && ui.focus.index == position;
        // k selects the texture column: 2 for an active control, 1 for a focused one, 0 otherwise,
        // with active winning over focused. Pictures that have just two states use lit instead,
        // which stays true for a control that is both.
        const float k = is_focus_target_active(ui, game, ctl) ? 2.0f : is_focused ? 1.0f : 0.0f;
        const bool lit = k == 1 || is_focused;
        const float id = float(ctl.index);
        const size_t first = items.size();
        switch (ctl.kind) {
            case Kind::PageTab:
                draw_part(ui, items, "btn_base0", ctl.x, ctl.y, 192, 80, {true, 8 + 200 * k, 8 + 88 * id, 192, 80});
                break;
            case Kind::Reset:
                draw_part(ui, items, "btn_default", ctl.x, ctl.y, 288, 72, {true, 32, lit ? 120.0f : 24.0f, 288, 72});
                break;
            case Kind::LeftArrow:
            case Kind::RightArrow:
                draw_part(ui, items, "conf_stxt01", ctl.x, ctl.y, 80, 40,
                          {true, ctl.kind == Kind::LeftArrow ? 0.0f : 88.0f, lit ? 49.0f : 0.0f, 80, 40});
                break;
            case Kind::SliderBar: {
                const ConfigValueRange range = config_value_range(page != 0, game, ctl.index);
                // A maximum of 0 would divide by zero, so it leaves the bar at the left end. A
                // speed of 125 out of 250 gives 0.5 and shifts the picture 254 to the right; a
                // value above the maximum stops at 508.
                const float f = range.maximum > 0 ? std::clamp(range.value / range.maximum, 0.0f, 1.0f) : 0.0f;
                draw_part(ui, items, "conf_sbtn", ctl.x + 508 * f, ctl.y, 936, 248,
                          {true, 0, lit ? 0.0f : 256.0f, 936, 248});
                break;
            }
            case Kind::ValueBox: {
                const float y0 = ctl.index < 2 ? 0.0f : 80.0f;
                if (multi_language && english)
                    draw_part(ui, items, "btn_base2", ctl.x, ctl.y, 392, 72, {true, 400 * k, y0, 392, 72});
                else
                    draw_part(ui, items, "btn_base2", ctl.x, ctl.y, 288, 72, {true, 8 + 304 * k, y0, 288, 72});
                break;
            }
            case Kind::OnOff: {
                const bool set = ctl.sub != 0;
                if (multi_language) {
                    const PartSource source = multi_language_base1(ctl.index, set, k, english);
                    draw_part(ui, items, "btn_base1", ctl.x, ctl.y, source.width, source.height, source);
                    break;
                }
                // Each pair holds the set state first and the clear state second. An identifier
                // past the table takes the first row instead of reading beyond the end.
                const Base1Cell cell = kBase1Cells[ctl.index < kBase1Cells.size() ? ctl.index : 0][set ? 0 : 1];
                // A right edge of 140 less the inset of 20 leaves a cell 120 wide.
                const float w = cell.right - kBase1Inset;
                // Row 94 is the clear button of identifier 0 and of those that borrow its cell.
                // Its active state is read from row 100 instead of 104, the same exception
                // multi_language_base1 makes.
                const float y = k == 2 && cell.row == 94 ? kBase1ChosenLowRow : cell.row + kBase1RowInset;
                draw_part(ui, items, "btn_base1", ctl.x, ctl.y, w, kBase1H, {true, kBase1Column * k, y, w, kBase1H});
                break;
            }
            case Kind::SoundBox:
                draw_part(ui, items, "btn_mute", ctl.x, ctl.y, 136, 64, {true, 32 + 152 * k, 32, 136, 64});
                break;
            case Kind::VoiceTest:
                draw_part(ui, items, "btn_test", ctl.x, ctl.y, 104, 56, {true, lit ? 152.0f : 32.0f, 32, 104, 56});
                break;
            case Kind::Language:
                draw_part(ui, items, "conf_parts#19", ctl.x, ctl.y, 248, 80, {true, 256 * k, 88 * id, 248, 80});
                break;
            default: break;
        }
        // Fixed before either glow is added, so that the press glow copies the control's own items
        // and not the copies the focus glow has just appended.
        const size_t end = items.size();
        if (is_focused) push_additive_copies(items, first, end, ui.focus_highlight.glow);
        if (config_repeat.control == ctl.id()) push_additive_copies(items, first, end, ui.press_glow);
        if (position + 1 == ConfigControl::kHeaderControls) header_end = items.size();
    }

    // ---- the text-speed sample
    if (page == 0 && game::main_fonts(game).font_count() != 0) {
        // English shows at nine tenths of the size: 44.4 becomes 39.96 before the text scale is
        // applied.
        const float size = kSampleSize * (english ? kDrawConfigEnglishScale : 1.0f) * text_scale();
        for (size_t i = 0; i < kSampleMessages.size(); ++i)
            draw_sample_line(game::main_fonts(game), renderer, items, system_message(ui, game, kSampleMessages[i]),
                             text_speed_preview.lines[i], size, layout_to_canvas(kSampleRows[i]) - c, english);
    }

    // The scrolled content is clipped to its window and follows the page fade; the header
    // stands above the window and stays while the pages change.
    const float content_alpha = config_paging.page_fade[0];
    // Runs before the scroll bar is pushed, so the bar isn't cut by the content window.
    for (size_t i = content; i < items.size(); ++i) {
        if (i >= header_begin && i < header_end) continue;
        items[i].clip = kContentClip;
        items[i].color[3] *= content_alpha;
    }
    // The range begins at start, which leaves the menu or screen drawn underneath at its own
    // strength.
    fade_draw_items(ui.nested_draw, items, start, ui.screen_fade);

    // ---- the scroll bar, at the page fade and the screen's own fade
    const float bar_alpha = content_alpha * (ui.nested_draw ? 1.0f : ui.screen_fade);
    // The bar is pushed after the fades above and so needs an alpha of its own. A page fade and a
    // screen fade of 0.5 each give 0.25; in a nested draw the screen fade is left out and the
    // result is 0.5.
    if (bar_alpha > 0) {
        float height = 0;
        if (page == 0) height = multi_language ? kTextPageHeightMultiLanguage : kTextPageHeight;
        else if (page == 1)
            height = std::max(kVoiceContentRow * float(voice_list.size()), kVoiceContentVisible) - kVoiceContentVisible;
        const size_t bar = items.size();
        // On pages from 2 up the height stays 0, and the bar is then drawn at position 0 instead
        // of dividing by it.
        draw_list_scroll_bar(ui, items, height > 0 ? c / height : 0.0f, kSliderTravel);
        // Passes false because bar_alpha has already allowed for the nested case.
        fade_draw_items(false, items, bar, bar_alpha);
    }
}

}  // namespace ostrel::ui
