// The in-game menu's background and page, and the extras screens' frame and tabs.
#include <cmath>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/model/sprite_quads.hpp"
#include "game/screen_face.hpp"
#include "globals/language_variant.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/title/draw_title.hpp"

namespace ostrel::ui {
namespace {

using render::BlendMode;

constexpr float kDrawMenuCanvasW = 1920.0f, kDrawMenuCanvasH = 1080.0f;

// The drifting layers: each slides by dy (times the open ease) from its centre.
struct MenuLayer {
    // A name without a loaded texture in the part table is skipped at draw time, and the other
    // layers still show.
    std::string_view name;
    float alpha;  // 0..255
    // x and y give the layer's centre, not its corner; half the texture's size is taken off when
    // it is drawn.
    float x, y, dy;
};
// Drawn in this order, later entries over earlier ones. The first four rise from the bottom edge,
// the last four come down from the top.
constexpr MenuLayer kMenuLayers[] = {
    {"menuBG04_0_upscale", 64, 960, 1080, -198},      {"menuBG04_1_upscale", 96, 960, 1080, -160.5f},
    {"menuBG04_2_upscale", 160, 960, 1080, -127.5f},  {"menuBG04_3_upscale", 224, 960, 1080, -82.5f},
    {"menuBG05_0_upscale", 64, 960, 0, 155.25f},      {"menuBG05_1_upscale", 96, 849.75f, 0, 117.75f},
    {"menuBG05_2_upscale", 128, 960, 0, 84.75f},      {"menuBG05_3_upscale", 160, 829.5f, 0, 39.75f},
};

constexpr size_t kMenuButtons = 5;
// 143 of 255.
constexpr float kGreyedAlpha = 0.56078434f;
// The chapter subtitles are system messages from this number on.
constexpr int64_t kSubtitleMessageBase = 395;
constexpr float kSubtitleSize = 21.6f;
constexpr float kSubtitleRight = 1824.0f;

// The extras tab of a row's action; none for a row that is not a tab.
std::optional<uint64_t> tab_of_action(uint8_t code) {
    // The numbers are the button rows of the extras column from the top, so Back's 5 has to agree
    // with kBackTab in draw_extras_tabs.
    switch (code) {
        case UiAction::OpenGallery: return 0;
        case UiAction::OpenMusic: return 1;
        case UiAction::OpenFlowchart: return 2;
        case UiAction::OpenMovies: return 3;
        case UiAction::OpenEndings: return 4;
        case UiAction::Back: return 5;
        default: return std::nullopt;
    }
}

// The tab column's light breathes from 1.0 down to 0.4 and back every 2.4 seconds,
// eased in and out; `seconds` since the cursor last moved.
float breathing_alpha(float seconds) {
    // Counts half swings of 1.2 seconds. A cursor time later than the clock gives a negative
    // value, which is held at 0 and so at full light.
    const float n = std::max(0.0f, seconds / 1.2f);
    const float whole = std::floor(n);
    const float f = 2.0f * (n - whole);
    // f runs from 0 to 2 within a half swing, and the two parabolas meet at f = 1 with v = 0.5.
    const float v = f < 1.0f ? 0.5f * f * f : 1.0f - 0.5f * (2.0f - f) * (2.0f - f);
    // Even halves fall and odd halves rise, so the ends join: 0.6 s gives 0.7, 1.2 s gives 0.4 and
    // 1.8 s gives 0.7 again.
    return trunc_sat<int64_t>(whole) % 2 == 0 ? 1.0f - 0.6f * v : 0.4f + 0.6f * v;
}

}  // namespace

void draw_menu_sparkles(const Ui& ui, std::vector<render::DrawItem>& items, std::span<const fx::ParticleQuad> quads) {
    for (const fx::ParticleQuad& q : quads)
        draw_part_faded(ui, items, "kirakira", q.pos[0], q.pos[1], q.size[0], q.size[1],
                        PartSource{true, q.src[0], q.src[1], q.src[2], q.src[3]}, q.alpha, BlendMode::Alpha);
}

void draw_menu_background(Ui& ui, game::Game&, render::Renderer&, std::vector<render::DrawItem>& items) {
    const float m = ui.embers.strength;
    // Written as a negated test so that a NaN strength also draws nothing.
    if (!(m > 0.0f)) return;
    draw_part_faded(ui, items, "menuBG01_upscale", 0, 0, kDrawMenuCanvasW, kDrawMenuCanvasH, {}, m, BlendMode::Alpha);
    const float q = ui.embers.second;
    // Eases out: q = 0.5 already gives 0.75.
    const float e = 1.0f - (1.0f - q) * (1.0f - q);
    // While the embers fall the layers stay where the opening left them and only fade.
    const float w = ui.embers.second_rate < 0.0f ? 1.0f : e;
    for (const MenuLayer& layer : kMenuLayers) {
        const auto* texture = ui.part_table.find(layer.name);
        if (texture == nullptr || !*texture) continue;
        const float width = float((*texture)->width), height = float((*texture)->height);
        // With e and w at 0.75 the first layer's centre is at 1080 - 148.5 = 931.5 and its alpha
        // is 64 * 0.75 / 255, about 0.19.
        draw_part_faded(ui, items, layer.name, layer.x - width / 2.0f, layer.y + layer.dy * w - height / 2.0f, width,
                        height, {}, layer.alpha * e / 255.0f, BlendMode::Alpha);
    }
    // The embers come after the layers so that they lie over them.
    ember_quads(ui.embers, ui.draw_cache.ember_quad_list);
    draw_menu_sparkles(ui, items, ui.draw_cache.ember_quad_list);
}

// Appends the page from back to front: header, chapter title, subtitle, button window, buttons,
// tab light. It does not draw the menu background.
void MenuScreen::draw_menu_page(Ui& ui, game::Game& game, render::Renderer& renderer,
                                std::vector<render::DrawItem>& items, bool under, uint64_t selected, bool focused,
                                uint64_t focus_index) {
    draw_part(ui, items, "system_titlebg", 0, 0, 1920, 392);
    draw_part(ui, items, "system_scenebg", 752, 0, 1168, 80);
    draw_part(ui, items, "underline", 0, 72, 1920, 16);

    const uint32_t language = text_language();
    const int32_t chapter = game::var(game, "F023");
    const auto& chapters = game::asset_store(game).title_tables.chapter_title_rects;
    // Without a rect table, or with a chapter outside it, the header stays without a title.
    if (chapters && chapter >= 0 && size_t(chapter) < kChapterTitleCount) {
        // The language picks only the rect; the texture is the same one for every language. The
        // rect holds two corners, hence the subtractions for its size.
        const ChapterTitleRect& r = chapters->for_language(language)[size_t(chapter)];
        draw_part_at(ui, items, "system_phasetitle_ja",
                     PartSource{true, float(r.x0), float(r.y0), float(r.x1 - r.x0), float(r.y1 - r.y0)}, 8, 0);
    }

    const int32_t subtitle = game::var(game, "F022");
    if (subtitle >= 0) {
        // Filled when first needed and kept in the notice's state, so later frames find it ready.
        if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
        // Summed in 64 bits so that a large variable cannot overflow; a value of 3 picks message
        // 398.
        const int64_t message = int64_t(subtitle) + kSubtitleMessageBase;
        // Stays null for a number past the list's end or an empty message, and then no subtitle is
        // drawn.
        text::FontSet* font = nullptr;
        if (message < int64_t(ui.notice.system_messages.size()) && !ui.notice.system_messages[size_t(message)].empty())
            font = ui_font(ui, game);
        if (font != nullptr) {
            const bool english = language == kLanguageEnglish;
            const float k = english ? 0.9f : 1.0f;
            const float y = 40.982143f + k * text_scale() * 1.156f * kSubtitleSize;
            // Measured first, so that the line is drawn (and traced) where it ends at the
            // right edge.
            const std::string_view line = ui.notice.system_messages[size_t(message)];
            // Measuring must use the same line, size and English flag as the drawing below, or the
            // right edge drifts. A width of 300 starts the line at 1524.
            const float width = text::text_width_proportional(*font, line, {kSubtitleSize, kSubtitleSize}, english,
                                                              0.0f, ui.draw_cache.text_scratch);
            text::draw_text(*font, renderer, items, line, {kSubtitleSize, kSubtitleSize}, 0.0f, kSubtitleRight - width,
                            y, {0, 0, 0, 1}, false, 0, english, ui.draw_cache.text_scratch);
        }
    }

    draw_part(ui, items, "menu_window", 56, 2.410714f, 312, 1080);

    const bool locked = game::var(game, "F025") != 0;  // saving and loading are not offered
    for (uint64_t i = 0; i < kMenuButtons; ++i) {
        const bool greyed = locked && i < 2;
        const bool blinking = ui.press_flash.list == PressFlash::kGameMenu && ui.press_flash.index == i &&
                              ui.press_flash.frames > 0;
        // The sheet holds the button's looks in columns 240 apart: plain, focused at 264, pressed
        // at 504. Pressed wins over focused.
        float sx = 24;  // plain, and greyed whatever else holds
        if (!greyed && (blinking || (under && selected == i)))
            sx = 504;
        else if (!greyed && focused && focus_index == i)
            sx = 264;
        // Remembered so that the greying and the glow below touch this button's items and none
        // before them.
        const size_t start = items.size();
        // Screen rows are 75 apart but sheet rows 104: button 2 is drawn at y 255 from y 232 of
        // the sheet.
        draw_part(ui, items, "menu_btn_ja", 80, 105.0f + 75.0f * float(i), 224, 88,
                  PartSource{true, sx, 24.0f + 104.0f * float(i), 224, 88});
        if (greyed) {
            set_alpha_and_blend(items, start, kGreyedAlpha, BlendMode::Alpha);
            continue;  // a greyed button shows no pressed state
        }
        if (ui.focus_highlight.list == PressFlash::kGameMenu && ui.focus_highlight.index == i)
            push_additive_copies(items, start, items.size(), ui.focus_highlight.glow);
    }

    // The tab light on the shown tab's row: the line grows with the light's second alpha
    // and shows with its first; the light itself pulses.
    const float row = float(menu_tab_fade.shown_tab);
    // The line widens both ways about x = 198: at 0.5 it starts at 116 and is 164 wide. The whole
    // source is stretched, not cut.
    const float t = menu_tab_light.second_alpha;
    if (t > 0.0f)
        draw_part_faded(ui, items, "systemcursor_line", 198.0f - 164.0f * t, 75.0f * row + 136.0f, 328.0f * t, 24,
                        PartSource{true, 16, 8, 328, 24}, menu_tab_light.alpha, BlendMode::Add);
    draw_part_faded(ui, items, "systemcursor_light", 0, 75.0f * row + 32.0f, 528, 240, {}, menu_tab_light.pulse,
                    BlendMode::Add);
}

// Returns the index where the page's own items begin, title included. draw_extras_tabs takes such
// an index as `start` and fades from there.
size_t draw_extras_frame(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                         std::optional<std::string_view> title_part) {
    // An opaque black quad over the whole canvas covers what was appended earlier.
    items.push_back(game::sprite_quad(renderer.white(), {0, 0, kDrawMenuCanvasW, kDrawMenuCanvasH}, {0, 0, 1, 1}, {0, 0, 0, 1}));
    draw_menu_background(ui, game, renderer, items);
    // Taken after the background, which therefore keeps its own strength and is left out of the
    // frame's fade.
    const size_t frame_start = items.size();
    draw_part_at(ui, items, "config_innerbg", {}, 365, 0);
    draw_part_at(ui, items, "underline", {}, 0, 72);
    fade_draw_items(ui.nested_draw, items, frame_start, ui.screen_fade * ui.screen_fade);
    const size_t page_start = items.size();
    if (title_part) draw_part_at(ui, items, *title_part, {}, 64, 0);
    return page_start;
}

uint64_t focused_extras_tab(Ui& ui, const game::Game& game, size_t row_count, bool focused, uint64_t focus_index,
                            uint64_t current_tab) {
    // Without a focus on one of the rows, the current tab counts as focused.
    if (!focused || focus_index >= row_count) return current_tab;
    hit_targets(ui, game, ui.extras_tab_rows);
    // The index is tested again against the list just obtained, which need not be as long as
    // row_count says.
    if (focus_index >= ui.extras_tab_rows.size()) return current_tab;
    return tab_of_action(ui.extras_tab_rows[size_t(focus_index)].action.code).value_or(current_tab);
}

void draw_extras_tabs(Ui& ui, game::Game& game, render::Renderer&, std::vector<render::DrawItem>& items, size_t,
                      size_t row_count, bool focused, uint64_t focus_index, uint64_t current_tab, size_t start) {
    // A tab change fades the page but not the column, which uses the screen's fade alone. The
    // product is squared: 0.5 leaves a quarter.
    const float page_fade = ui.screen_fade * ui.change_fade;
    fade_draw_items(ui.nested_draw, items, start, page_fade * page_fade);

    const size_t column_start = items.size();
    draw_part_at(ui, items, "gallerymenu_window", {}, 56, 0);
    const uint64_t shown = focused_extras_tab(ui, game, row_count, focused, focus_index, current_tab);
    constexpr uint64_t kBackTab = 5;
    for (uint64_t k = 0; k <= kBackTab; ++k) {
        // The current tab keeps its own look even when focused. Back never takes that look, and
        // shows at most the focused one.
        const float sx = k == current_tab && k != kBackTab ? 536.0f : k == shown ? 272.0f : 8.0f;
        draw_part(ui, items, "gallerymenu_btn", 80, 160.0f + 80.0f * float(k), 256, 96,
                  PartSource{true, sx, 8.0f + 104.0f * float(k), 256, 96});
    }
    if (ui.extras_tab_mode) {
        const float y = 80.0f * float(shown);
        const float now = ui.extras_clocks.now;
        draw_part_faded(ui, items, "systemcursor_light", 0, 96.0f + y, 528, 240, {},
                        breathing_alpha(now - ui.extras_clocks.cursor_moved), BlendMode::Add);
        // The line grows over 12 frames from the focus change.
        const float u = std::min(1.0f, std::max(0.0f, (now - ui.extras_clocks.focus_changed) * 60.0f / 12.0f));
        if (u > 0.0f)
            draw_part_faded(ui, items, "gallerycursor_line", 80, 192.0f + y, 304.0f * u, 56,
                            PartSource{true, 0, 0, 304, 56}, 1.0f, BlendMode::Add);
    }
    // Runs last so that the window, the buttons and the cursor lights fade together.
    fade_draw_items(ui.nested_draw, items, column_start, ui.screen_fade * ui.screen_fade);
}

}  // namespace ostrel::ui
