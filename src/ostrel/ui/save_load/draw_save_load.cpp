// The save/load screen's drawing: the slot tiles with their preview, date, automatic-save
// marker and chapter title, the focused slot's information panel and the scroll bar.
#include <algorithm>
#include <array>
#include <optional>

#include "assets/asset_store.hpp"
#include "base/ascii.hpp"
#include "game/model/message_layers.hpp"
#include "game/model/text_colours.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "savedata/slots.hpp"
#include "text/markup.hpp"
#include "text/message_layout.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

// Draws the save/load screen from back to front: what lies below, a background, up to four slot
// tiles, the focused slot's information panel and, for longer lists, a scroll bar. The slot
// numbers come from save_slot_order, and each one looks up its snapshot in ui.save_data.slots,
// where an empty entry gets only its window. The panel's text layout is kept between frames in
// save_info_panel. Everything from the background on is appended to the item list first and then
// faded as one group.
constexpr float kDrawSaveLoadEnglishTextScale = 0.9f;
constexpr render::Color kDrawSaveLoadWhite = {1, 1, 1, 1}, kDrawSaveLoadBlack = {0, 0, 0, 1};

// Tiles: four rows a page, each a 960 x 272 window.
constexpr uint64_t kDrawSaveLoadTilesPerPage = 4;
// Rows stand about 226 apart while a window is 272 high, so neighbours overlap by about 46. The
// fourth row starts near y 767 and ends near 1039.
constexpr float kDrawSaveLoadTileX = 401.00104f, kDrawSaveLoadTileY = 89.00116f, kTileStep = 225.99965f;
constexpr float kTileW = 960, kTileH = 272;
constexpr PartSource kTileSource{true, 32, 32, kTileW, kTileH};
constexpr PartSource kFocusedTileSource{true, 31, 336, kTileW, kTileH};
constexpr float kPreviewX = 52, kPreviewY = 56, kDrawSaveLoadPreviewW = 285.315f, kDrawSaveLoadPreviewH = 160.45085f;

// Date and time digits: 24 x 32 sprites, x = tile x + 3 p.
constexpr std::array<float, 8> kDatePositions = {118, 123.5f, 129, 134.5f, 145.5f, 151, 162, 167.5f};
// Within a pair the digits are 5.5 apart, and 11 lies between the pairs. The first one stands at 3
// x 182.333, about 547 from the tile's left edge.
constexpr std::array<float, 4> kTimePositions = {182.333f, 187.833f, 198.833f, 204.333f};
constexpr float kDigitY = 60, kDrawSaveLoadDigitW = 24, kDrawSaveLoadDigitH = 32;

// Slots from these numbers on are the automatic saves'.
constexpr uint64_t kFirstAutoSlot = 100, kSecondTitleFirstAutoSlot = 122;
constexpr float kAutoX = 744, kAutoY = 26, kAutoW = 192, kAutoH = 32;

// Chapter title and subtitle.
constexpr std::string_view kChapterVariable = "F023", kSubtitleVariable = "F022";
constexpr int32_t kLastChapter = int32_t(kChapterTitleCount) - 1;
// The multi-language edition's other languages share the other table, whose titles of
// chapters 16 and 18 are cut at this texel for them.
constexpr int32_t kSharedTitleRight = 571;
constexpr float kDrawSaveLoadTitleX = 359, kTitleY = 121;
constexpr int64_t kDrawSaveLoadSubtitleMessageBase = 395;
constexpr float kDrawSaveLoadSubtitleSize = 21, kSubtitleX = 423, kSubtitleY = 191.99892f, kSubtitleLead = 1.156f;

// Information panel: its background by the chapter's route, and the message box.
constexpr int32_t kFirstRouteChapter = 11;
constexpr std::array<std::string_view, 3> kInfoBackgrounds = {"saveinfobg_vae", "saveinfobg_qirel",
                                                              "saveinfobg_unknown"};
constexpr uint8_t kUnknownRoute = 2;
constexpr std::array<uint8_t, 26> kRoutes = {2, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
                                             0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
constexpr float kInfoX = 1360, kInfoY = 95, kInfoW = 472, kInfoH = 712;
constexpr float kTextLeft = 1390, kTextRight = 1780, kTextSize = 24, kDrawSaveLoadTextTop = 624.9994f;
constexpr float kDrawSaveLoadMetricSize = 40, kLineExtra = 7, kAscentSize = 25.2f, kDrawSaveLoadAscentDivisor = 42;
constexpr float kShownLines = 3.5f;
constexpr float kRubyOffset = -2;

// Scroll bar: the slider's travel over the list's positions past the first page.
constexpr float kDrawSaveLoadSliderTravel = 608;

// A saved variable by name, ignoring ASCII case; 0 when absent.
int32_t saved_var(const game::GameSnapshot& slot, std::string_view name) {
    // The first matching name wins. A caller can't tell an absent variable from one saved as 0.
    for (const auto [var, value] : slot.vars)
        if (ascii::iequals(var, name)) return value;
    return 0;
}

std::string_view info_background(int32_t chapter) {
    // Widened before the subtraction so that an extreme saved value can't overflow. The table
    // covers chapters 11 to 36: chapter 14 reads entry 3, while chapter 10 gives -1 and takes the
    // unknown background.
    const int64_t i = int64_t(chapter) - kFirstRouteChapter;
    const uint8_t route = i >= 0 && i < int64_t(kRoutes.size()) ? kRoutes[size_t(i)] : kUnknownRoute;
    return kInfoBackgrounds[route];
}

void draw_date_digits(const Ui& ui, std::vector<render::DrawItem>& items, const game::GameSnapshot& slot, float x,
                      float y) {
    std::array<uint8_t, kDatePositions.size() + kTimePositions.size()> digits{};
    // A negative time is raised to 0 first, as the unsigned cast would turn it into a huge one.
    // Only the n digits reported are drawn.
    const size_t n = savedata::civil_digits_from_unix_seconds(uint64_t(std::max<int64_t>(slot.timestamp, 0)), digits);
    for (size_t i = 0; i < n; ++i) {
        const bool date = i < kDatePositions.size();
        const float p = date ? kDatePositions[i] : kTimePositions[i - kDatePositions.size()];
        // The digits lie 32 apart in their sheet, starting at 16, so a 7 is cut from x 240.
        draw_part(ui, items, date ? "savedate_number" : "savetime_number", x + 3 * p, y + kDigitY, kDrawSaveLoadDigitW,
                  kDrawSaveLoadDigitH,
                  PartSource{true, 16 + 32 * float(digits[i]), 16, kDrawSaveLoadDigitW, kDrawSaveLoadDigitH});
    }
}

void draw_chapter_title(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items, int32_t chapter,
                        float x, float y) {
    const auto& tables = game::asset_store(game).title_tables.save_title_rects;
    if (!tables) return;
    // A saved chapter outside the table takes its nearest end, so the index is valid for either
    // language's table.
    const size_t c = size_t(std::clamp(chapter, 0, kLastChapter));
    const bool multi = game::multi_language_edition(game);
    const bool english = multi && game::english_text(game);
    // A copy, so that narrowing x1 below leaves the shared table as it was. The width is computed
    // afterwards and serves both target and source, so the title is cut rather than squeezed.
    ChapterTitleRect r = (english ? tables->english : tables->other)[c];
    if (multi && !english && (c == 16 || c == 18)) r.x1 = kSharedTitleRight;
    const float w = float(r.x1 - r.x0), h = float(r.y1 - r.y0);
    draw_part(ui, items, "savetitle", x + kDrawSaveLoadTitleX, y + kTitleY, w, h,
              PartSource{true, float(r.x0), float(r.y0), w, h});
}

void draw_subtitle(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                   int32_t subtitle, float x, float y) {
    // An absent variable reads as 0 and so asks for message 395; a value of 3 asks for 398. Only a
    // negative value or an empty message leaves the line out.
    if (subtitle < 0) return;
    const std::string_view text =
        system_message(ui, game, uint64_t(int64_t(subtitle) + kDrawSaveLoadSubtitleMessageBase));
    if (text.empty()) return;
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr) return;
    const bool english = game::english_text(game);
    // This factor enters only the vertical lead here, while draw_text gets the plain size and the
    // language flag. At text scale 1 the lead is 1.156 x 21, about 24.3, or about 21.8 in English.
    const float k = english ? kDrawSaveLoadEnglishTextScale : 1.0f;
    text::draw_text(*font, renderer, items, text, {kDrawSaveLoadSubtitleSize, kDrawSaveLoadSubtitleSize}, 0.0f, x + kSubtitleX,
                    y + kSubtitleY + k * text_scale() * kSubtitleLead * kDrawSaveLoadSubtitleSize, kDrawSaveLoadBlack, false, 0, english,
                    ui.draw_cache.text_scratch);
}

void draw_tile(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
               uint64_t row, uint64_t slot) {
    const float x = kDrawSaveLoadTileX, y = kDrawSaveLoadTileY + kTileStep * float(row);
    // The focus index counts rows on the visible page, not slot numbers.
    const bool focused = ui.focus.present && ui.focus.index == row;
    draw_part(ui, items, "save_win", x, y, kTileW, kTileH, focused ? kFocusedTileSource : kTileSource);
    // The press glow is the focused window drawn a second time, blended additively over the first.
    if (focused && ui.press_glow > 0.0f)
        draw_part_faded(ui, items, "save_win", x, y, kTileW, kTileH, kFocusedTileSource, ui.press_glow,
                        render::BlendMode::Add);
    // The window and its glow are already in the list at this point, so an empty slot can still
    // show the focus.
    if (slot >= ui.save_data.slots.size() || !ui.save_data.slots[slot]) return;  // empty, or it does not decode
    const game::GameSnapshot& saved = *ui.save_data.slots[slot];

    const render::SharedTexture picture = game::image_by_id(game, slot, saved);
    if (picture)
        append_texture_quad(items, picture, x + kPreviewX, y + kPreviewY, x + kPreviewX + kDrawSaveLoadPreviewW,
                            y + kPreviewY + kDrawSaveLoadPreviewH, kDrawSaveLoadWhite);
    const bool second = game::second_title(game);
    // Comes after the preview so that it lies over the picture. Without a picture it is drawn only
    // for the second title.
    if (picture || second) draw_part(ui, items, "save_scene_plus", x, y, kTileW, kTileH, kTileSource);
    draw_date_digits(ui, items, saved, x, y);
    // The slot's number decides, not its row: slot 110 gets the marker in one title but not in the
    // second.
    if (slot >= (second ? kSecondTitleFirstAutoSlot : kFirstAutoSlot))
        draw_part(ui, items, "saveauto", x + kAutoX, y + kAutoY, kAutoW, kAutoH);
    draw_chapter_title(ui, game, items, saved_var(saved, kChapterVariable), x, y);
    draw_subtitle(ui, game, renderer, items, saved_var(saved, kSubtitleVariable), x, y);
}

// The message laid out again only when its text, the language or the text scale change.
void lay_out_info_text(game::Game& game, SaveInfoPanel& panel, std::string_view text) {
    const uint32_t language = text_language();
    const float scale = text_scale();
    // The laid_out flag is needed because a fresh panel's empty text and starting values could
    // otherwise match and pass for a finished layout.
    if (panel.laid_out && panel.text == text && panel.language == language && panel.text_scale == scale) return;
    panel.laid_out = true;
    panel.text.assign(text);
    panel.language = language;
    panel.text_scale = scale;
    // Cleared before the font check, so that glyphs of the previous text don't remain when there
    // is no font.
    panel.glyphs.clear();
    if (game::main_fonts(game).font_count() == 0) return;

    const bool english = game::english_text(game);
    const float s = scale * (english ? kDrawSaveLoadEnglishTextScale : 1.0f);
    const FontMetricGlobals fm = font_metric_globals();
    const float S = float(fm.message_font_height), L = float(fm.message_font_ascent);
    const float size = kTextSize * s;
    // With a font height of 40 and an ascent of 41, at scale 1 and not in English, the step is 40
    // x 24 / 40 + 7 = 31 and the ascent 25.2. The top is then about 650.2 and limit_y 650.2 + 3.5
    // x 31, about 758.7.
    const float step = S * size / kDrawSaveLoadMetricSize + kLineExtra;
    const float ascent = kAscentSize * s * (L + 1.0f) / kDrawSaveLoadAscentDivisor;
    const float top = ascent + kDrawSaveLoadTextTop;
    const text::LayoutBox box{kTextLeft, kTextRight, size, english ? 0.0f : -1.0f, 1.0f, step, ascent, kRubyOffset};
    // The text is expanded first, so the markup parser sees the expanded form.
    const std::vector<text::MarkupToken> tokens = text::parse_markup(game::expand_script_text(game, text), 1);
    text::layout_message(game::main_fonts(game), box, tokens, 0, kTextLeft, top, 0.0f, panel.glyphs, 0);
    // The drawing compares glyph sizes with this value for exact equality, so it must be the very
    // number given to the layout box.
    panel.base_size = size;
    panel.limit_y = top + kShownLines * step;
}

// At most three and a half lines of the base text, no ruby; text glyphs through the two
// lists (the bitmap font's and runs second), then the icon cells from the icon atlas.
void draw_info_text(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                    SaveInfoPanel& panel) {
    const bool second = game::second_title(game);
    text::FontSet& fonts = game::main_fonts(game);
    // The size test leaves out ruby, which has another size. The height test drops a glyph whole
    // once its y reaches the limit; nothing is clipped.
    const auto shown = [&](const text::LaidGlyph& g) { return g.size == panel.base_size && g.y < panel.limit_y; };
    for (const text::LaidGlyph& g : panel.glyphs) {
        if (g.kind != text::kTextGlyph || !shown(g)) continue;
        // A colour number without an entry falls back to white.
        const std::array<float, 3> c = game::glyph_colour(second, g.colour).value_or(std::array<float, 3>{1, 1, 1});
        auto sprite = fonts.glyph_sprite(renderer, g, {c[0], c[1], c[2], 1}, 0, 0);
        if (sprite) panel.lists.push(g.is_run != 0 || fonts.bitmap_font_has(char32_t(g.code)), std::move(*sprite));
    }
    // The text is appended before the second pass over the glyphs, so the icons follow it in the
    // draw list.
    panel.lists.append_to(items);
    for (const text::LaidGlyph& g : panel.glyphs) {
        if (g.kind == text::kTextGlyph || !shown(g)) continue;
        if (auto icon = game::dash_piece_item(game, game::PendingDash{g}, false, 0, kDrawSaveLoadWhite, 0))
            items.push_back(std::move(*icon));
    }
}

void draw_save_load_draw_info_panel(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                                    const game::GameSnapshot& slot) {
    // The background doesn't depend on the text, so the panel appears even when the slot has no
    // preview message.
    draw_part(ui, items, info_background(saved_var(slot, kChapterVariable)), kInfoX, kInfoY, kInfoW, kInfoH);
    if (!ui.save_load_screen->slot_preview) return;
    lay_out_info_text(game, ui.save_load_screen->save_info_panel, *ui.save_load_screen->slot_preview);
    draw_info_text(game, renderer, items, ui.save_load_screen->save_info_panel);
}

}  // namespace

void SaveLoadScreen::draw_save_load_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                           std::vector<render::DrawItem>& items) {
    // The current screen must be the save/load one, as the pointer is used untested. The page is
    // copied so that it stays the same through the calls below, which may change ui.
    const Screen::SaveLoad page = *ui.screen.get_if<Screen::SaveLoad>();
    draw_menu_or_screen_below(ui, game, renderer, items, page.save ? 0 : 1);
    // The screen fades in over what lies under it.
    const size_t start = items.size();
    draw_part(ui, items, "config_innerbg", 360, 0, 1560, 1080);

    const std::vector<uint64_t>& order = save_slot_order(ui, page.save);
    // The clamp keeps the subtraction on the next line from wrapping below zero: with 6 slots and
    // a first row of 9, first becomes 6 and no tile is shown.
    const uint64_t first = std::min<uint64_t>(page.first_row, order.size());
    const uint64_t shown = std::min<uint64_t>(order.size() - first, kDrawSaveLoadTilesPerPage);
    for (uint64_t row = 0; row < shown; ++row) draw_tile(ui, game, renderer, items, row, order[first + row]);

    // Testing against shown also keeps the index into the order valid when the focus lies past a
    // short last page.
    if (ui.focus.present && ui.focus.index < shown) {
        const uint64_t slot = order[first + ui.focus.index];
        if (slot < ui.save_data.slots.size() && ui.save_data.slots[slot])
            draw_save_load_draw_info_panel(ui, game, renderer, items, *ui.save_data.slots[slot]);
    }
    // The condition also guards the division: with four slots the divisor would be 0, and with
    // fewer it would wrap. Ten slots with first row 3 give 3 / 6, the middle of the travel.
    if (order.size() > kDrawSaveLoadTilesPerPage)
        draw_list_scroll_bar(ui, items, float(page.first_row) / float(order.size() - kDrawSaveLoadTilesPerPage),
                             kDrawSaveLoadSliderTravel);
    // The start is kept as an index because the list may move in memory as it grows. Items before
    // it keep their full strength.
    fade_draw_items(ui.nested_draw, items, start, ui.screen_fade);
}

}  // namespace ostrel::ui
