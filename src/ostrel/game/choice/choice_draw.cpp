// The choice menus' draw items: the text list of both titles (rows, glyphs, the first
// title's halo, markers and closing flourish), its part set and backdrop, the first
// title's glow sheet of the option texts, and the panel menu's grid.

#include "assets/asset_store.hpp"
#include "game/choice/choice_draw.hpp"

#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/sprite_quads.hpp"
#include "game/model/text_helpers.hpp"
#include "render/renderer.hpp"
#include "text/glyph_sprites.hpp"
#include "text/message_layout.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kChoiceDrawLog = "ostrel::game::choice";
// Scales from a 640x448 layout to the 1920x1080 screen: 640 * 3 = 1920 and 448 * 2.4107 = 1080.
constexpr float kChoiceDrawLayoutX = 3.0f;
constexpr float kChoiceDrawLayoutY = 2.4107144f;
constexpr float kGridLayoutY = 2.4107143f;
constexpr float kChoiceDrawScreenW = 1920, kChoiceDrawScreenH = 1080;
constexpr float kChoiceDrawPi = 3.14159265f;

// ---- the second title's rows
constexpr size_t kButtonPart = 7;  // of the window parts
// Texel rectangles (left, top, right, bottom) of the row buttons: plain, highlighted and
// confirmed, each for one line and for two or more.
constexpr std::array<std::array<float, 4>, 6> kButtonRects = {{{30, 44, 1506, 148},
                                                               {30, 172, 1506, 322},
                                                               {30, 364, 1506, 468},
                                                               {30, 492, 1506, 642},
                                                               {30, 684, 1506, 788},
                                                               {30, 812, 1506, 962}}};
constexpr float kButtonScaleX = 0.42333f, kButtonScaleY = 0.41481f;
constexpr float kRowTop = 22.0f;

// ---- the first title's text list
constexpr float kLeft = 88, kLeftEnglish = 32;
constexpr size_t kBackdropPart = 5;
// kHaloLeft is in 640-wide layout units (5.3333 * 3 = 16 pixels), but kHaloTop and kBand are in
// screen pixels. kBandV is kBand as a share of the sheet's height, 160 / 1080, and must change
// with it.
constexpr float kHaloLeft = 5.3333f, kHaloTop = 7.999956f, kBand = 160.0f, kBandV = 0.14814815f;
constexpr float kHaloRed = 0.43922f, kHaloRedClosing = 0.75294f;
constexpr size_t kChoiceDrawBarPart = 2, kMarkerPart = 4, kFlourishPart = 3, kFlashPart = 0, kStreakPart = 1;
// As with the halo, the Left values of the bar and the marker are layout units taken from the
// text's left edge and then multiplied by 3. The Top values are pixels from the row's ascent line:
// the bar's is added, the marker's subtracted.
constexpr float kChoiceDrawBarLeft = 16.333f, kChoiceDrawBarTop = 28.000446f;
constexpr float kMarkerLeft = 153.33f, kMarkerTop = 73.99929f;
// The flourish and streak positions are pixels in x as well, so they don't follow the language's
// left edge.
constexpr float kFlourishX = 258.0f, kFlourishTop = 58.999825f;
constexpr float kStreakX = 15.0f, kStreakTop = 911.009f;

// ---- the glow sheet
constexpr float kSheetWidth = 1719.0f;
// Must agree with kHaloTop: the sheet puts each row's top this far above its ascent line, and the
// halo quad starts at the same height on screen.
constexpr float kSheetTop = 7.9999557f;
constexpr std::array<std::array<float, 2>, 9> kSheetOffsets = {
    {{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1.5f, -1.5f}, {1.5f, -1.5f}, {-1.5f, 1.5f}, {1.5f, 1.5f}}};
constexpr float kBlurStep = 1.5f, kBlurSigma = 2.0f;
constexpr int8_t kBlurMode = 2;

// ---- the panel grid (640x448 space)
constexpr std::array<std::array<float, 2>, 14> kCellPositions = {{{-10, 91},
                                                                  {46, 108},
                                                                  {58, 63},
                                                                  {99, 76},
                                                                  {140, 41},
                                                                  {213, 68},
                                                                  {253, 119},
                                                                  {303, 141},
                                                                  {297, 7},
                                                                  {353, 90},
                                                                  {398, 89},
                                                                  {441, 57},
                                                                  {486, 87},
                                                                  {530, 91}}};
// A permutation of the 14 cell indices by rising y in kCellPositions (8 at y 7, 4 at y 41, down to
// 7 at y 141), so a lower panel is listed after the ones above it. A change to the positions may
// need a new order here.
constexpr std::array<uint8_t, 14> kCellOrder = {8, 4, 11, 2, 5, 3, 12, 10, 9, 13, 0, 1, 6, 7};

bool choice_draw_english() { return current_language() == kLanguageEnglish; }

// Gives null for an index past the end and for an empty slot alike, so a caller leaves out just
// that one image. The pointer leads into `parts` and lasts no longer than that vector's elements.
const render::SharedTexture* part(const std::vector<render::SharedTexture>& parts, size_t i) {
    return i < parts.size() && parts[i] ? &parts[i] : nullptr;
}

// A quad of the whole image scaled by `scale` about (cx, cy) and turned by `angle`.
render::DrawItem turned_image(render::SharedTexture texture, float cx, float cy, float scale, float angle,
                              render::Color color, render::BlendMode blend) {
    // Only the corners are replaced below; the rest of the item, texture mapping included, stays
    // as image_quad set it, so the position 0, 0 passed here has no effect.
    render::DrawItem item = image_quad(texture, 0, 0, color, blend);
    const float hw = float(texture->width) * scale / 2.0f, hh = float(texture->height) * scale / 2.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    // Corners run top left, top right, bottom right, bottom left, and this order has to match the
    // one image_quad uses. With y growing downwards, a positive angle turns the image clockwise.
    const std::array<std::array<float, 2>, 4> local = {{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}};
    for (size_t i = 0; i < 4; ++i)
        item.corners[i] = {cx + local[i][0] * c - local[i][1] * s, cy + local[i][0] * s + local[i][1] * c};
    return item;
}

// The option glyph `g` moved by (dx, dy).
text::LaidGlyph moved(const text::LaidGlyph& g, float dx, float dy) {
    // Works on a copy because the stored option glyphs are read again on the next drawing; moving
    // them in place would add the offset up.
    text::LaidGlyph out = g;
    out.x += dx;
    out.y += dy;
    return out;
}

// Loads a part set's textures in set order; a failure is logged once and leaves the
// list empty, so that it is not tried again.
std::vector<render::SharedTexture> load_parts(Game& game, render::Renderer& renderer, std::string_view name,
                                              bool detailed) {
    std::vector<render::SharedTexture> out;
    auto set = game.assets->load_part_set(renderer, name);
    if (!set) {
        // `detailed` only selects the alternate format of the error text; both branches return the
        // same empty list.
        if (detailed)
            LOG_WARN(kChoiceDrawLog, "{}: {:#}", name, set.error());
        else
            LOG_WARN(kChoiceDrawLog, "{}: {}", name, set.error());
        return out;
    }
    // Set order must be kept, since the part constants above and the panel grid address textures
    // by index alone.
    for (auto& [part_name, texture] : *set) out.push_back(std::move(texture));
    return out;
}

// Draws every row's button first and collects the text of all rows in `glyphs`, which is appended
// at the end. Text therefore comes after all buttons in the list, even where a button reaches into
// the neighbouring row.
void second_title_rows(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list, float alpha) {
    const ChoiceState& c = *game.choice;
    const float a = alpha * c.appear;
    // Written as a negated test so that a NaN opacity also returns here.
    if (!(a > 0)) return;
    const render::SharedTexture* button = part(game.window_parts, kButtonPart);
    const auto positions = choice_layout_positions(c);
    const auto origins = choice_glyph_origins(c);
    // Rounds the opacity down to a whole step of 1/255: 0.5 gives 127.5, hence 127 / 255. The
    // buttons take the unrounded value.
    const float glyph_alpha = std::floor(a * 255.0f) / 255.0f;
    render::DrawLists glyphs;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [x, y] = positions[i];
        // A row without a recorded line count is treated as a single line.
        const bool tall = i < c.line_counts.size() && c.line_counts[i] >= 2;
        const float X = choice_row_centre_x(x);
        if (button) {
            size_t s = 0;
            if (c.cursor == i) s = c.phase == kChoiceClosing ? 2 : 1;
            // The index is twice the state plus one for a tall row. A two-line row under the
            // cursor while the menu closes has s = 2, so it takes rectangle 2 * 2 + 1 = 5, the
            // last one.
            const auto& r = kButtonRects[2 * s + (tall ? 1 : 0)];
            const float w = (r[2] - r[0]) * kButtonScaleX * kChoiceDrawLayoutX;
            const float h = (r[3] - r[1]) * kButtonScaleY * kChoiceDrawLayoutY;
            const float top = (y + kRowTop) * kChoiceDrawLayoutY;
            const float tw = float((*button)->width), th = float((*button)->height);
            list.push_back(sprite_quad(*button, {X - w / 2, top, X + w / 2, top + h},
                                       {r[0] / tw, r[1] / th, r[2] / tw, r[3] / th}, {1, 1, 1, a}));
        }
        // A row without glyphs still keeps its button. `origins` is read unchecked below, so it
        // needs an entry for every row that has glyphs.
        if (i >= c.option_glyphs.size()) continue;
        const auto [gx, gy] = origins[i];
        for (const text::LaidGlyph& g : c.option_glyphs[i])
            game.glyph_sprite(renderer, *game.fonts, moved(g, gx, gy), glyphs, 0, glyph_alpha);
    }
    glyphs.append_to(list);
}

// Puts the backdrop first, then for each row its text, halo, bar and marker, and last the closing
// images. Unlike in the second title, the option glyphs already carry their screen position and
// are passed on unmoved.
void first_title_rows(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list, float alpha) {
    if (auto backdrop = game.choice_backdrop_item(renderer, alpha)) list.push_back(std::move(*backdrop));
    // A local copy, which keeps the textures that part() points to in place for the whole
    // function.
    const std::vector<render::SharedTexture> parts = game.choice_part_textures(renderer);
    const ChoiceState& c = *game.choice;
    const ChoiceMetrics m = choice_metrics();
    const float a = alpha * c.appear;
    // Text opacity leaves out `appear`: the glyphs come in through their reveal count instead,
    // while the halo, bar, marker and flourish use `a`.
    const float ga = std::floor(alpha * 255.0f) / 255.0f;
    const float left = choice_draw_english() ? kLeftEnglish : kLeft;
    const bool fade = settings::reveal_animation(game.settings, game.second_title());
    const bool closing = c.phase == kChoiceClosing;

    render::DrawLists glyphs;
    for (size_t i = 0; i < c.options.size(); ++i) {
        const float yi = c.top_y + float(i) * m.pitch;
        const bool is_cursor = c.cursor == i;
        // Once the list closes, only the confirmed option's text is still drawn.
        if (i < c.option_glyphs.size() && (!closing || is_cursor)) {
            const float revealed = i < c.reveal.size() ? c.reveal[i] : 0.0f;
            for (const text::LaidGlyph& g : c.option_glyphs[i]) {
                // A revealed glyph fades in over one unit with the glyph fade setting.
                float v = std::clamp(revealed - float(g.sequence), 0.0f, 1.0f);
                // With a reveal count of 3.25, glyph 3 gets 0.25 when fading and 1 when not, while
                // glyph 4 clamps to 0 and is skipped in both cases.
                if (v > 0 && !fade) v = 1;
                if (v <= 0) continue;
                game.glyph_sprite(renderer, *game.fonts, g, glyphs, 0, ga * v);
            }
            // Remembers where this row's items begin, so that only the cursor row's own text is
            // switched to additive blending and not what was listed before it.
            const size_t first = list.size();
            glyphs.append_to(list);
            if (is_cursor)
                for (size_t j = first; j < list.size(); ++j) list[j].blend = render::BlendMode::Add;
        }
        // The glow passes from the previous row to the new one. At highlight 0.25 and full opacity
        // the cursor row's W is 0.125 and the previous row's 0.375; other rows stay at 0. If both
        // are the same row, the cursor case wins.
        float V = 0;
        if (is_cursor)
            V = c.highlight;
        else if (c.previous_cursor == i)
            V = 1.0f - c.highlight;
        const float W = V * a * 0.5f;
        // The glow target has no texture until draw_choice_sheet has run, and the halo is left out
        // until then.
        if (W > 0 && game.choice_glow_target.texture) {
            const float x0 = (left - kHaloLeft) * kChoiceDrawLayoutX;
            const float y0 = yi - m.ascent - kHaloTop;
            // Option i's glow lies in the sheet from y = 160 i, so option 2 is read from 320 /
            // 1080. The quad is 160 pixels high and its u equals its screen x over 1920, so the
            // sheet is shown pixel for pixel.
            const float v0 = kBand * float(i) / kChoiceDrawScreenH;
            render::DrawItem halo = sprite_quad(game.choice_glow_target.texture, {x0, y0, kChoiceDrawScreenW, y0 + kBand},
                                                {x0 / kChoiceDrawScreenW, v0, 1.0f, v0 + kBandV},
                                                {closing ? kHaloRedClosing : kHaloRed, 1, 1, W}, render::BlendMode::Add);
            halo.kind = render::ShaderKind::ForceAlpha;
            list.push_back(std::move(halo));
        }
        if (is_cursor) {
            if (const auto* bar = part(parts, kChoiceDrawBarPart))
                list.push_back(image_quad(*bar, (left - kChoiceDrawBarLeft) * kChoiceDrawLayoutX, yi - m.ascent + kChoiceDrawBarTop, {1, 1, 1, W},
                                          render::BlendMode::Add, c.highlight * 0.9f + 0.1f, 1.0f));
            if (const auto* marker = part(parts, kMarkerPart))
                list.push_back(image_quad(*marker, (left - kMarkerLeft) * kChoiceDrawLayoutX, yi - m.ascent - kMarkerTop,
                                          {1, 1, 1, c.pulse * a}, render::BlendMode::Add));
        }
    }

    if (!closing) return;
    // The confirmed row's flourish while the list closes.
    const float s = 1.0f + std::sin(-kChoiceDrawPi / 2.0f * std::max(c.close_timer, 0.0f));
    const float row = float(c.cursor.value_or(0));
    if (const auto* flourish = part(parts, kFlourishPart))
        list.push_back(turned_image(*flourish, kFlourishX, c.top_y - m.ascent + kFlourishTop + m.pitch * row,
                                    s * 1.4f + 0.1f, 2.0f * kChoiceDrawPi * s, {1, 1, 1, a}, render::BlendMode::Add));
    if (const auto* flash = part(parts, kFlashPart))
        list.push_back(image_quad(*flash, 0, 0, {1, 1, 1, a}, render::BlendMode::Add));
    if (const auto* streak = part(parts, kStreakPart))
        list.push_back(image_quad(*streak, kStreakX, c.top_y - m.ascent - kStreakTop + m.pitch * row,
                                  {1, 0.75f, 1, a}, render::BlendMode::Add));
}

}  // namespace

// The first call loads the set and later ones reuse it. A failed load is stored as an empty list,
// which still counts as loaded. The caller receives a copy of the list.
std::vector<render::SharedTexture> Game::choice_part_textures(render::Renderer& renderer) {
    if (!choice_parts) choice_parts = load_parts(*this, renderer, "SELECT_PARTS_JA", true);
    return *choice_parts;
}

// Yields nothing for the second title, without a list menu, or when the set lacks the backdrop, so
// a caller can simply skip the item.
std::optional<render::DrawItem> Game::choice_backdrop_item(render::Renderer& renderer, float alpha) {
    if (second_title() || !choice || choice->kind != ChoiceKind::List) return std::nullopt;
    const std::vector<render::SharedTexture> parts = choice_part_textures(renderer);
    if (parts.size() <= kBackdropPart || !parts[kBackdropPart]) return std::nullopt;
    return image_quad(parts[kBackdropPart], 0, 0, {1, 1, 1, alpha * choice->appear});
}

// Handles list menus only; a panel menu adds nothing here and goes through draw_choice_grid.
void Game::layout_choice_menu(render::Renderer& renderer, std::vector<render::DrawItem>& list, float alpha) {
    if (!choice || choice->kind != ChoiceKind::List) return;
    if (second_title())
        second_title_rows(*this, renderer, list, alpha);
    else
        first_title_rows(*this, renderer, list, alpha);
}

// Lays out all options' full text, regardless of reveal, and moves each option into its own band
// of the sheet. The call uses up sheet_dirty, so a second call yields an empty list until the flag
// is set again.
void choice_sheet_items(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    items.clear();
    if (game.second_title() || !game.choice || game.choice->kind != ChoiceKind::List || !game.choice->sheet_dirty)
        return;
    ChoiceState& c = *game.choice;
    c.sheet_dirty = false;
    if (game.fonts->font_count() == 0) return;
    const ChoiceMetrics m = choice_metrics();
    // These are the left edges of the text list in pixels, 32 * 3 and 88 * 3. They must follow
    // kLeftEnglish and kLeft, or the halo would sit beside its text.
    const float x0 = choice_draw_english() ? 96.0f : 264.0f;
    const text::LayoutBox box{x0, x0 + kSheetWidth, m.size, 4.0f, 1.0f, m.pitch, m.ascent, -2.0f};
    const text::MarkupContext context = text::current_markup_context();
    // Every option laid out first, so the items are reserved once. The lists live only for
    // the sheet: the thread keeps their storage.
    thread_local std::string expanded;
    thread_local std::vector<text::MarkupToken> tokens;
    thread_local std::vector<text::LaidGlyph> glyphs;
    thread_local std::vector<size_t> starts;
    glyphs.clear();
    starts.clear();
    for (size_t i = 0; i < c.options.size(); ++i) {
        game.expand_script_text(c.options[i].text, expanded);
        text::parse_markup(expanded, 1, context, tokens);
        const float yi = float(i) * m.pitch + c.top_y;
        const uint8_t style = game.multi_language_edition() && holds_g_span(tokens) ? 1 : 0;
        // Marks where each option's glyphs begin in the shared list. Options with 5 and 3 glyphs
        // give 0, 5 and, with the closing entry after the loop, 8, so option i spans starts[i] to
        // starts[i + 1].
        starts.push_back(glyphs.size());
        text::layout_message(*game.fonts, box, tokens, 0, x0, yi, 0.0f, glyphs, style);
    }
    starts.push_back(glyphs.size());
    items.reserve(glyphs.size() * kSheetOffsets.size());
    for (size_t i = 0; i < c.options.size(); ++i) {
        // Each option owns the band from y = 160 i, wherever it was laid out.
        const float yi = float(i) * m.pitch + c.top_y;
        // The shift that brings the row's top to its band. If option 2 has its ascent line at y =
        // 500, its top is about 492 and the shift is 320 - 492 = -172. Six whole bands fit into
        // the sheet's 1080 lines.
        const float band = kBand * float(i) - (yi - m.ascent - kSheetTop);
        std::array<render::Point, kSheetOffsets.size()> origins;
        for (size_t k = 0; k < origins.size(); ++k) origins[k] = {kSheetOffsets[k][0], kSheetOffsets[k][1] + band};
        for (size_t g = starts[i]; g < starts[i + 1]; ++g)
            text::append_glyph_sprites(*game.fonts, renderer, glyphs[g], {1, 1, 1, 1}, origins, items);
    }
}

// Redraws the glow only when the options have changed; otherwise the target keeps its last
// content. The flag has to be tested here before choice_sheet_items clears it, because an empty
// item list alone doesn't tell an unchanged sheet from an empty one.
void draw_choice_sheet(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    if (game.second_title() || !game.choice || game.choice->kind != ChoiceKind::List || !game.choice->sheet_dirty)
        return;
    // The sheet's items live only for its drawing: the thread keeps their storage.
    thread_local std::vector<render::DrawItem> items;
    choice_sheet_items(game, renderer, items);
    // Both targets are made on first use and kept for later sheets.
    for (auto [target, label] : {std::pair{&game.choice_text_target, "choice text"},
                                 std::pair{&game.choice_glow_target, "choice glow"}})
        if (!target->texture) *target = renderer.create_render_target(uint32_t(kChoiceDrawScreenW), uint32_t(kChoiceDrawScreenH), label);
    // Clearing to transparent removes the previous options' text, also when there are no items to
    // draw.
    std::optional<render::Color> clear = render::Color{0, 0, 0, 0};
    renderer.draw_items(encoder, game.choice_text_target, clear, items);
    items.clear();
    // The blur runs in two passes, along x into blur_target and from there along y into the glow
    // target, so the order matters. blur_target only carries the image between them.
    renderer.blur_pass(encoder, *game.choice_text_target.texture, game.blur_target, kBlurStep, 0, kBlurSigma,
                       kBlurMode);
    renderer.blur_pass(encoder, *game.blur_target.texture, game.choice_glow_target, 0, kBlurStep, kBlurSigma,
                       kBlurMode);
}

// Lists a black ground, the panels, and a black cover that thins out as the menu appears.
void draw_choice_grid(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list) {
    if (!game.choice || game.choice->kind != ChoiceKind::Panels) return;
    if (!game.choice_sheet_parts) game.choice_sheet_parts = load_parts(game, renderer, "WIK_SEL_PARTS", false);
    const std::vector<render::SharedTexture>& parts = *game.choice_sheet_parts;
    const ChoiceState& c = *game.choice;
    const float appear = c.appear;
    list.push_back(sprite_quad(renderer.white(), {0, 0, kChoiceDrawScreenW, kChoiceDrawScreenH}, {0, 0, 1, 1}, {0, 0, 0, 1}));
    if (appear > 0) {
        const auto cell = [&](size_t index, size_t part_index) {
            if (const auto* p = part(parts, part_index))
                list.push_back(image_quad(*p, kCellPositions[index][0] * kChoiceDrawLayoutX,
                                          kCellPositions[index][1] * kGridLayoutY, {1, 1, 1, 1}));
        };
        // Cell i uses part 2i + 1 when plain and part 2i under the cursor, so cell 13 needs parts
        // 27 and 26. The cursor's cell is left out here and added last, which puts it over its
        // neighbours; without a cursor all 14 are plain.
        for (uint8_t i : kCellOrder)
            if (c.cursor != i) cell(i, 2 * size_t(i) + 1);
        if (c.cursor && *c.cursor < kCellPositions.size()) cell(size_t(*c.cursor), 2 * size_t(*c.cursor));
    }
    // The panels themselves are opaque, and this cover does the fading: at appear 0.25 it has
    // opacity 0.75, and from 1 on it is dropped.
    if (appear < 1) list.push_back(sprite_quad(renderer.white(), {0, 0, kChoiceDrawScreenW, kChoiceDrawScreenH}, {0, 0, 1, 1},
                                               {0, 0, 0, 1 - appear}));
}

}  // namespace ostrel::game
