// The CG gallery's drawing: the page chrome, the page number, the grid of cells with
// their page-turn fades and slides, and the picture view with its variant cross-fade
// through "cg capture".
#include <algorithm>
#include <array>
#include <string_view>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/frame/compose.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/surfaces.hpp"

namespace ostrel::ui {
namespace {

constexpr float kCgDrawCanvasW = 1920, kCgDrawCanvasH = 1080, kLayoutW = 640, kLayoutH = 448;
// These are 640 / 1920 and 448 / 1080, layout units per canvas pixel, the inverse of the units
// below.
constexpr float kCgDrawScaleX = 0.33333f, kCgDrawScaleY = 0.41481f;
// Canvas units per layout unit.
constexpr float kUnitX = 3, kUnitY = 2.4107144f, kGridUnitY = 2.410714f;
constexpr render::Color kCgDrawOpaqueBlack{0, 0, 0, 1};
constexpr std::array<std::string_view, 1> kCaptureLabel{"cg capture"};

// Parts of the page's set.
constexpr uint32_t kCgDrawBackgroundPart = 3624, kTopBarPart = 3625, kTitlePart = 3626, kCgDrawFramePart = 3633,
                   kNumberSheet = 3631, kCellFramePart = 3630, kFocusPart = 3629;
constexpr uint32_t kCgDrawControlHelpLayout = 9;
// The page label and the slash under the page number, on the number sheet.
constexpr OrvainSource kPageLabel{1184, 24, 1296, 128}, kPageSlash{1168, 160, 1248, 208};
// The cell frame's source and its size on the canvas.
constexpr OrvainSource kCellFrameSource{8, 8, 352, 205};
constexpr float kCellFrameW = 343.9966f, kCellFrameH = 196.9977f;
constexpr float kCgDrawCellStepX = 122.67f, kCellLeft = 18.667f, kCgDrawCellStepY = 87.111f, kCellTop = 47.289f;
// The cell that lies on a white underlay, for the variants the underlay is made for.
constexpr int32_t kUnderlayPage = 0, kUnderlayCell = 18;
constexpr uint32_t kUnderlayVariants = 36;
// A variant index past every list: drawn as a black 1920 x 1080 picture.
constexpr uint32_t kNoVariant = UINT32_MAX;

// Appends a texture's source rectangle over a canvas rectangle.
void append_canvas_part(std::vector<render::DrawItem>& items, const render::SharedTexture& texture,
                        const OrvainSource& source, float x, float y, float w, float h, const render::Color& colour) {
    // Returning early also keeps the divisions below from a zero size. The quad just appended must
    // still be the last item when its texture corners are replaced.
    if (!texture || texture->width == 0 || texture->height == 0) return;
    const float tw = float(texture->width), th = float(texture->height);
    append_texture_quad(items, texture, x, y, x + w, y + h, colour);
    const float u0 = source[0] / tw, v0 = source[1] / th, u1 = source[2] / tw, v1 = source[3] / th;
    items.back().uvs = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
}

const render::SharedTexture* cg_draw_part(const OrvainPartRegistry& registry, uint32_t id) {
    return registry.texture_by_id(id);
}

void draw_scaled_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx,
                      std::vector<render::DrawItem>& items, uint32_t id, float x, float y,
                      std::optional<OrvainSource> source = std::nullopt) {
    if (const auto* texture = cg_draw_part(registry, id))
        orvain_draw_part(ctx, items, *texture, kSpritePartScale, source, x, y);
}

bool is_band_cell(int32_t n) { return std::find(kCgBandCells.begin(), kCgBandCells.end(), n) != kCgBandCells.end(); }

// The visible list's entry `n`, or a variant past every list.
uint32_t variant_entry(const OrvainCg& g, int32_t n) {
    // Turns a position in the visible list into an index into the variant table. A negative n
    // counts as 0, and kNoVariant fails draw_page's range test, which leaves the default size.
    const int32_t cell = g.cg_page * OrvainCg::kCellsPerPage + g.cg_cell;
    if (cell < 0 || size_t(cell) >= g.cg_visible.size()) return kNoVariant;
    const std::vector<uint32_t>& list = g.cg_visible[size_t(cell)];
    const size_t i = size_t(std::max(n, 0));
    return i < list.size() ? list[i] : kNoVariant;
}

// One cell of the grid at row r, column c.
void draw_cell(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items, int32_t r, int32_t c,
               const render::SharedTexture* frame, const render::SharedTexture* focus) {
    const OrvainCg& g = ui.orvain->cg;
    const int32_t cell = OrvainCg::kColumns * r + c;
    float x = kCgDrawCellStepX * float(c) + kCellLeft, y = kCgDrawCellStepY * float(r) + kCellTop;
    const float p = g.grid_alpha;
    float alpha = 1;
    if (p < 1) {
        const uint32_t k = std::min<uint32_t>(g.turn_code, 9);
        // The alpha comes out as 3p - delay: a cell of delay 0 is full at p = 1/3, and one of
        // delay 2 starts at 2/3 and is full at 1. While p falls, the cells go in the reverse
        // order.
        const float t = cg_cell_delay(k, cell) + 2 - 3 * p;
        alpha = std::clamp(2 - t, 0.0f, 1.0f);
        // Opening and leaving, codes 0 and 1, fade in place. In a turn the slide shrinks with the
        // square of the missing alpha: alpha 0.5 gives 20 * 0.5 * 0.5 = 5 units.
        if (k >= 2) {
            const float d = std::max(t, 1.0f) - 1;
            const float e = 20 * d * d;
            // On a right turn the old cells slide off to the left (2) and the new ones come in
            // from the right (3); a left turn mirrors this with 4 and 5. On an up turn both pages
            // move down, the old one out (6) and the new one in from above (7).
            if (k == 2 || k == 5) x -= e;
            if (k == 3 || k == 4) x += e;
            if (k == 6 || k == 9) y += e;
            if (k == 7 || k == 8) y -= e;
        }
    }
    // A cell that has not begun to fade in shows nothing.
    if (!(alpha > 0)) return;
    x = float(trunc_sat<int32_t>(x));
    const float ox = kUnitX * x, oy = kGridUnitY * y;

    const int32_t n = OrvainCg::kCellsPerPage * g.cg_page + cell;
    // One visible variant is enough to unlock a cell. Its frame is then tinted black with the
    // thumbnail laid over it; a locked cell shows the frame in its own colours.
    const bool unlocked = n < OrvainCg::kCells && size_t(n) < g.cg_visible.size() && !g.cg_visible[size_t(n)].empty();
    if (frame) {
        const render::Color colour = unlocked ? render::Color{0, 0, 0, alpha} : render::Color{1, 1, 1, alpha};
        append_canvas_part(items, *frame, kCellFrameSource, ox, oy, kCellFrameW, kCellFrameH, colour);
    }
    if (unlocked) {
        if (const auto* thumb = cg_draw_part(ui.orvain->registry, kCgCellParts[size_t(n)]); thumb && *thumb) {
            const float w = float((*thumb)->width), h = float((*thumb)->height);
            OrvainSource source{0, 0, w, h};
            if (is_band_cell(n)) {
                // With 4 languages and a thumbnail 600 high, a band is 150 high and language 2
                // takes rows 300 to 450. A language count of 0 is taken as 1 to keep the division
                // valid.
                const float band = h / float(std::max<uint64_t>(game::asset_store(game).language_count, 1));
                const float top = float(game::asset_store(game).language) * band;
                source = {0, top, w, top + band};
            }
            append_canvas_part(items, *thumb, source, ox, oy, w, source[3] - source[1], {1, 1, 1, alpha});
        }
    }
    if (focus && *focus && c == g.column && r == g.row) {
        const float w = float((*focus)->width), h = float((*focus)->height);
        append_canvas_part(items, *focus, {0, 0, w, h}, ox, oy, w, h, {1, 1, 1, alpha});
    }
}

void draw_grid(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items) {
    const OrvainPartRegistry& registry = ui.orvain->registry;
    if (registry.empty()) return;
    // The frame and focus parts are the same for every cell.
    const render::SharedTexture* frame = cg_draw_part(registry, kCellFramePart);
    const render::SharedTexture* focus = cg_draw_part(registry, kFocusPart);
    const int32_t count = kCgPageCellCounts[size_t(std::clamp(ui.orvain->cg.cg_page, 0, OrvainCg::kPages - 1))];
    for (int32_t r = 0; r < OrvainCg::kRows; ++r)
        for (int32_t c = 0; c < OrvainCg::kColumns && OrvainCg::kColumns * r + c < count; ++c)
            draw_cell(ui, game, items, r, c, frame, focus);
}

void draw_chrome(const Ui& ui, std::vector<render::DrawItem>& items) {
    const OrvainCg& g = ui.orvain->cg;
    const OrvainPartRegistry& registry = ui.orvain->registry;
    const float a = g.page_fade, b = g.image_alpha;
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, a};
    draw_scaled_part(registry, ctx, items, kCgDrawBackgroundPart, 0, 0);

    OrvainDrawContext bars;
    // The bars and the control help fade out as the picture comes in: at page_fade 1 and
    // image_alpha 0.25 they are at 0.75. The background and page number keep the page's own fade.
    bars.tint = {1, 1, 1, (1 - b) * a};
    draw_scaled_part(registry, bars, items, kTopBarPart, 450.6667f, -47.288887f);
    draw_scaled_part(registry, bars, items, kTitlePart, 546.6667f, 69.68889f);
    draw_scaled_part(registry, bars, items, kCgDrawFramePart, 0, 0);
    orvain_draw_control_help(ui, items, bars, kCgDrawControlHelpLayout);

    draw_scaled_part(registry, ctx, items, kNumberSheet, 34.667f, 396.56f, kPageLabel);
    draw_scaled_part(registry, ctx, items, kNumberSheet, 48, 419.79f, kPageSlash);
    const auto& glyph = kCgPageGlyphs[size_t(std::clamp(g.spare_page, 0, OrvainCg::kPages - 1))];
    draw_scaled_part(registry, ctx, items, kNumberSheet, 32, 396.56f,
                     OrvainSource{glyph[0], glyph[1], glyph[2], glyph[3]});
}

// The outgoing picture flattened on black in "cg capture", laid over the new one.
void draw_outgoing(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainCg& g = ui.orvain->cg;
    const OrvainCgZoomSource& source = *g.cg_zoom_source;
    // Backdrop and picture are drawn together on the capture first, so that they fade as one
    // layer. Faded one by one over the new picture, the old backdrop would show through the old
    // picture.
    prepare_surfaces(renderer, std::span(&g.capture, 1), kCaptureLabel);
    std::vector<render::DrawItem>& k = game::queue_surface_draw(game, g.capture, kCgDrawOpaqueBlack).items;
    OrvainDrawContext black;
    black.tint = kCgDrawOpaqueBlack;
    orvain_draw_surface(black, k, renderer.white(), 0, 0, kLayoutW, kLayoutH);
    // draw_page takes the view by reference, so it gets a copy; the final false also makes it
    // leave the position and pan uncorrected.
    OrvainCgView view = source.view;
    OrvainCg::draw_page(game, g.cg_page, g.cg_cell, renderer.white(), k, view, source.texture, g.image_fade,
                        variant_entry(g, source.variant), false);
    // At crossfade 1 the old picture hides the new one, which shows through as the value falls to
    // 0.
    items.push_back(game::full_screen_item(g.capture.texture, {1, 1, 1, g.crossfade}));
}

}  // namespace

void OrvainCg::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainCg& g = ui.orvain->cg;
    append_texture_quad(items, renderer.white(), 0, 0, kCgDrawCanvasW, kCgDrawCanvasH, kCgDrawOpaqueBlack);
    // At image_alpha 1 the black shade behind the picture would hide the page, so the page is not
    // drawn.
    if (g.page_fade > 0 && g.image_alpha < 1) {
        draw_chrome(ui, items);
        draw_grid(ui, game, items);
    }
    if (g.viewing) {
        if (g.image_alpha > 0) {
            OrvainDrawContext shade;
            shade.tint = {0, 0, 0, g.image_alpha};
            orvain_draw_surface(shade, items, renderer.white(), 0, 0, kLayoutW, kLayoutH);
        }
        if (g.image_fade > 0)
            draw_page(game, g.cg_page, g.cg_cell, renderer.white(), items, g.cg_viewport,
                      g.cg_images[g.current_slot & 1], g.image_fade, variant_entry(g, g.cg_variant), true);
        if (g.crossfade > 0 && g.cg_zoom_source) draw_outgoing(ui, game, renderer, items);
    }
    if (g.leaving_fade > 0)
        append_texture_quad(items, renderer.white(), 0, 0, kCgDrawCanvasW, kCgDrawCanvasH,
                            {0, 0, 0, std::min(g.leaving_fade, 1.0f)});
}

void OrvainCg::draw_page(const game::Game& game, int32_t page, int32_t cell, const render::SharedTexture& white,
                         std::vector<render::DrawItem>& items, OrvainCgView& view, const render::SharedTexture& picture,
                         float alpha, uint32_t variant, bool transition) {
    OSTREL_CHECK(page >= 0 && page < kPages && cell >= 0 && cell < kCellsPerPage, "gallery page {} cell {}", page,
                 cell);
    // These sizes serve a cell or variant the table does not have, kNoVariant among them; the
    // backdrop is then black.
    float w = kCgDrawCanvasW, h = kCgDrawCanvasH;
    bool white_backdrop = false;
    const auto& cells = game::asset_store(game).title_tables.orvain_cg_cells;
    if (cells && size_t(page) < cells->size() && size_t(cell) < (*cells)[size_t(page)].size()) {
        const auto& variants = (*cells)[size_t(page)][size_t(cell)];
        if (variant < variants.size()) {
            const OrvainCgVariant& v = variants[variant];
            w = float(v.width);
            h = float(v.height);
            white_backdrop = v.backdrop == 1;
        }
    }
    const float k = white_backdrop ? 1.0f : 0.0f;
    OrvainDrawContext ctx;
    ctx.tint = {k, k, k, alpha};
    orvain_draw_surface(ctx, items, white, 0, 0, kLayoutW, kLayoutH);

    const float z = view.zoom, r = view.fit_zoom, cx = view.centre[0], cy = view.centre[1];
    // Blends from the centred position at the fitting zoom (u = 0) to the pan at zoom 2 (u = 1):
    // with r = 0.75, zoom 1.375 gives 0.625 / 1.25 = 0.5, halfway. At r = 2 the divisor would be
    // 0, hence the test.
    const float u = r < 2 ? (z - r) / (2 - r) : 0.0f;
    float x = (1 - u) * cx + u * view.pan[0], y = (1 - u) * cy + u * view.pan[1];
    if (transition) {
        // The shown size follows from the margins: 1920 x 1440 has cx = 80 and r = 0.75, so at
        // zoom 1 the width is (640 - 160) / 0.75 = 640. A side smaller than the layout is centred;
        // a larger one is held so that no gap opens at either edge.
        const float shown_w = z * (kLayoutW - 2 * cx) / r, shown_h = z * (kLayoutH - 2 * cy) / r;
        x = shown_w < kLayoutW ? (kLayoutW - shown_w) / 2 : std::min(std::max(x, kLayoutW - shown_w), 0.0f);
        y = shown_h < kLayoutH ? (kLayoutH - shown_h) / 2 : std::min(std::max(y, kLayoutH - shown_h), 0.0f);
        // Solves the blend for the pan that gives the corrected position, so the next drag or key
        // press starts from what is shown. At u = 0 the pan has no effect on the position and is
        // left alone.
        if (u != 0) view.pan = {(x - (1 - u) * cx) / u, (y - (1 - u) * cy) / u};
    }
    // Drawn before the picture, over the same rectangle, so that it lies beneath. Here variant is
    // the table index, not the position in the visible list.
    if (page == kUnderlayPage && cell == kUnderlayCell && variant < kUnderlayVariants) {
        OrvainDrawContext underlay;
        underlay.tint = {1, 1, 1, alpha};
        orvain_draw_surface(underlay, items, white, x, y, w * z * kCgDrawScaleX, h * z * kCgDrawScaleY);
    }
    // Without a texture the backdrop remains. The unit and scale factors nearly cancel, as 3 *
    // 0.33333 does, so the picture covers about w * z by h * z canvas pixels.
    if (picture)
        append_texture_quad(items, picture, kUnitX * x, kUnitY * y, kUnitX * x + kUnitX * kCgDrawScaleX * w * z,
                            kUnitY * y + kUnitY * kCgDrawScaleY * h * z, {1, 1, 1, alpha});
}

}  // namespace ostrel::ui
