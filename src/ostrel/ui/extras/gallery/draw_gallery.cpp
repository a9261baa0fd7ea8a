// The gallery's thumbnail pages and the CG view: the picture fitted, zoomed and panned
// over a grey backdrop, and the change between pictures wiped through a rule image.
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/extras/gallery/draw_gallery.hpp"

#include <algorithm>
#include <cmath>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "gallery/gallery_table.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/model/sprite_quads.hpp"
#include "game/screen_face.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"

namespace ostrel::ui {
namespace {

using render::BlendMode;

constexpr float kDrawGalleryCanvasW = 1920, kDrawGalleryCanvasH = 1080;

// The cells: six a row, drawn and clipped inside the list's band.
constexpr uint64_t kColumns = 6;
// The layout numbers here and on the next line match the ones append_gallery_targets uses for the
// hit rectangles. Changing a cell's place, size or step in one file alone would part the drawn
// thumbnails from the areas that react to them.
constexpr float kCellX = 392, kCellStepX = 240, kDrawGalleryCellW = 231, kDrawGalleryCellH = 130.5f;
constexpr float kDrawGalleryBandTop = 109, kBandBottom = 1014, kDrawGalleryRowStep = 139;
// The cursor frames its cell: it starts 8 left of the cell (384 against 392) and 6 above it, and
// at 248 x 144 it also reaches past the right and bottom edges.
constexpr float kCursorX = 384, kCursorDy = 6, kDrawGalleryCursorW = 248, kDrawGalleryCursorH = 144;
constexpr PartSource kCursor{true, 8, 8, kDrawGalleryCursorW, kDrawGalleryCursorH};
// The flash picture has the cursor's size and sits 256 further right in the same texture, so it
// can be laid over the cursor at the same place.
constexpr PartSource kCursorFlash{true, 264, 8, kDrawGalleryCursorW, kDrawGalleryCursorH};
// The thumbnail atlas: 36 cells a row.
constexpr uint64_t kAtlasColumns = 36;
// The source rectangle takes 87 of a cell's 88 rows. 154 x 87 enlarged by 1.5 is exactly the drawn
// 231 x 130.5, so the thumbnails keep their proportions.
constexpr float kAtlasCellW = 154, kAtlasCellH = 88, kAtlasSourceH = 87;

// The fade-in's delay grows by 1/50 s a step along the diagonals of the first 42 cells.
constexpr uint64_t kStaggeredCells = 42;
constexpr float kStaggerStep = 50;

// The scroll bar: the slider travels 610 from 99 over the page's overflow.
constexpr float kDrawGallerySliderTravel = 610;
constexpr float kVisibleRows = 6, kOverflowTrim = 69.5f;

// The CG view: the level's thresholds, the backdrop grey, the wipe's rule images and the
// help bar's drop.
constexpr float kOpenThreshold = 0.13333334f, kCloseThreshold = 1.0f / 60.0f;
constexpr render::Color kBackdrop{0.85f, 0.85f, 0.85f, 1};
constexpr render::Color kCaptureClear{0, 0, 0, 1};
constexpr std::string_view kRuleForward = "RULE_26", kRuleBack = "RULE_27";
constexpr uint64_t kCgHelpSet = 9, kDrawGalleryHelpSets = 12;
constexpr float kHelpBarDrop = 25;

// The shown stored pictures are two thirds of the layout units.
constexpr float kStoredScale = 1.5f;

// Must be paired with a ThumbnailStagger behind `data`, since the cast is unchecked. The pointer
// is read for each drawn thumbnail, so the object has to live through the whole draw_cg_thumbnails
// call.
float stagger_callback(const void* data, uint64_t cell, float limit) {
    return cg_thumbnail_stagger_alpha(*static_cast<const ThumbnailStagger*>(data), cell, limit);
}
// Ignores its data, so a null pointer may go with it.
float constant_callback(const void*, uint64_t, float limit) { return constant_alpha(limit); }

// The scroll bar of a page of n cells scrolled by `scroll`; nothing when it fits.
void draw_page_scroll_bar(const Ui& ui, std::vector<render::DrawItem>& items, size_t cells, float scroll) {
    // The overflow is the scroll at which the slider reaches its end. 40 cells make 7 rows, so (7
    // - 6) * 139 - 69.5 = 69.5; 36 cells make 6 rows and give -69.5. The test below drops zero and
    // negative values, which also keeps the division from dividing by zero.
    const float overflow = (std::ceil(float(cells) / float(kColumns)) - kVisibleRows) * kDrawGalleryRowStep - kOverflowTrim;
    if (!(overflow > 0.0f)) return;
    draw_list_scroll_bar(ui, items, scroll / overflow, kDrawGallerySliderTravel);
}

}  // namespace

// The timer ramps over half a second and is squared for a soft start or end. At 0.25 s, c is 0.5,
// so state 1 has risen to 0.25 and state 3 has fallen to 0.25. State 2 holds the full level and
// other states give 0.
float cg_help_level(const GalleryState& g) {
    const float c = std::min(2.0f * g.view_hide_timer, 1.0f);
    switch (g.view_ui_hidden) {
        case 1: return c * c;
        case 2: return 1.0f;
        case 3: return (1 - c) * (1 - c);
        default: return 0.0f;
    }
}

namespace {

// A picture fitted over the canvas; none when it does not load.
std::optional<CgFit> push_cg_picture(render::Renderer& renderer, game::Game& game,
                                     std::span<const std::vector<uint64_t>> rows, uint64_t row, uint64_t picture,
                                     std::array<float, 2> pan, float zoom, std::vector<render::DrawItem>& items,
                                     std::array<float, 2>* size) {
    const std::optional<GalleryEntryTexture> entry = gallery_entry_texture(renderer, game, rows, row, picture);
    if (!entry) return std::nullopt;
    const CgFit fit = fit_cg_to_canvas(pan, entry->size, zoom);
    const auto& [x, y, w, h] = fit.rect;
    items.push_back(game::sprite_quad(entry->texture, {x, y, x + w, y + h}, entry->uv, {1, 1, 1, 1}));
    // Written only after a successful load, so on failure the caller's size keeps its former
    // value.
    if (size != nullptr) *size = entry->size;
    return fit;
}

}  // namespace

float constant_alpha(float value) { return value; }

float cg_thumbnail_stagger_alpha(const ThumbnailStagger& stagger, uint64_t cell, float limit) {
    const uint64_t first = stagger.first_row * kColumns;
    // Cells above the first visible row count as position 0; without this the unsigned subtraction
    // would wrap round.
    const uint64_t k = cell >= first ? cell - first : 0;
    const float delay = k < kStaggeredCells ? float(k % kColumns + k / kColumns) / kStaggerStep : 0.0f;
    const float c = std::clamp(2.0f * (stagger.progress - delay), 0.0f, 1.0f);
    const float alpha = c * c;
    return std::isnan(limit) ? alpha : std::min(alpha, limit);
}

std::optional<GalleryEntryTexture> gallery_entry_texture(render::Renderer& renderer, game::Game& game,
                                                         std::span<const std::vector<uint64_t>> rows, uint64_t row,
                                                         uint64_t picture) {
    // Both positions are checked before they index the rows. The value stored there, not the
    // position, is what gallery_layer takes.
    if (row >= rows.size() || picture >= rows[row].size()) return std::nullopt;
    const std::optional<gallery::GalleryLayerInfo> layer = gallery::gallery_layer(game, row, rows[row][picture]);
    if (!layer) return std::nullopt;
    const std::string_view name = name_view(layer->name);
    const assets::SharedImage image = game::asset_store(game).texture(renderer, name, grade::GradeRequest{});
    if (!image || !image->texture) return std::nullopt;
    // The sizes are held to at least 1 so that the divisions below, and those by the returned size
    // in fit_cg_to_canvas, cannot meet a zero.
    const float W = std::max(image->size[0], 1.0f), H = std::max(image->size[1], 1.0f);
    const float TW = std::max(float(image->texture->width), 1.0f), TH = std::max(float(image->texture->height), 1.0f);
    const float w = std::max<float>(layer->width, 1), h = std::max<float>(layer->height, 1);
    const float x = layer->x;
    // Such an image stacks one band of the layer's height for each language. With language 2 and
    // height 1080, a layer at y 0 is read from 2160.
    const float y0 = float(layer->y) +
                     (gallery::gallery_image_has_language_bands(game, name) ? float(text_language()) * h : 0.0f);
    // Layout units become a share of the image, then W / TW turns that into a share of the
    // texture, which may be larger than the image. A layer 1920 wide at x 0 in a 1280 wide image
    // on a 2048 wide texture ends at 1920 / 1920 * 1280 / 2048 = 0.625.
    return GalleryEntryTexture{image->texture,
                               {w, h},
                               {x / (kStoredScale * W) * W / TW, y0 / (kStoredScale * H) * H / TH,
                                (x + w) / (kStoredScale * W) * W / TW, (y0 + h) / (kStoredScale * H) * H / TH}};
}

CgFit fit_cg_to_canvas(std::array<float, 2> pan, std::array<float, 2> size, float zoom) {
    const float sx = kDrawGalleryCanvasW / size[0], sy = kDrawGalleryCanvasH / size[1];
    const float fit = std::isnan(sy) ? sx : std::min(sx, sy);
    // A positive zoom is held between the fitted scale and 1, or at the fitted scale when that is
    // above 1. For 2560 x 1440 the fit is 0.75: zoom 0.5 gives 0.75, 0.9 stays, and 2 gives 1. A
    // 960 x 540 picture fits at 2 and stays there at any zoom.
    const float scale = zoom > 0.0f ? std::min(std::max(fit, 1.0f), std::max(zoom, fit)) : fit;
    const float W = size[0] * scale, H = size[1] * scale;
    // Half the difference to the canvas is the pan's limit on each axis. 2560 wide at scale 1 may
    // move 320 either way, so no gap opens at the sides. A picture narrower than the canvas may
    // move within its side gaps but not off the canvas. The absolute value also keeps the lower
    // bound of the clamp from exceeding the upper.
    const float ox = std::abs((W - kDrawGalleryCanvasW) / 2), oy = std::abs((H - kDrawGalleryCanvasH) / 2);
    const float ex = std::clamp(pan[0], -ox, ox), ey = std::clamp(pan[1], -oy, oy);
    return {{(kDrawGalleryCanvasW - W) / 2 + ex, (kDrawGalleryCanvasH - H) / 2 + ey, W, H}, scale, {ex, ey}};
}

// The level is turned round because the mask lies on the old picture, which has to go as the level
// rises: 0.25 gives 0.75, and 1 gives 0.
render::RuleMask rule_mask_for(render::SharedTexture rule, float vague, float level) {
    return {std::move(rule), 1.0f - level, vague, 0, false};
}

const render::RenderTarget& ExtrasScreen::cg_capture_target(Ui& ui, render::Renderer& renderer) {
    const float scale = renderer.render_scale();
    const uint32_t w = std::max<uint32_t>(1, round_sat<uint32_t>(kDrawGalleryCanvasW * scale));
    const uint32_t h = std::max<uint32_t>(1, round_sat<uint32_t>(kDrawGalleryCanvasH * scale));
    render::RenderTarget& target = gallery_draw.capture;
    // The target is kept across frames and replaced only when there is none or its pixel size no
    // longer equals the canvas times the render scale, such as 960 x 540 at scale 0.5.
    if (!target.texture || target.texture->width != w || target.texture->height != h)
        target = renderer.create_render_target(uint32_t(kDrawGalleryCanvasW), uint32_t(kDrawGalleryCanvasH), "cg capture");
    return target;
}

void ExtrasScreen::draw_cg_thumbnails(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items,
                            std::optional<uint64_t> group, bool focused, uint64_t focus_cell, float scroll,
                            float flash, float limit, bool flash_enabled, const void* data, CellAlphaFn alpha) const {
    const std::span<const uint64_t> cells = gallery_index_list(ui, group);
    // The scroll is cut to whole units, as in append_gallery_targets, so that cells and hit
    // rectangles move together.
    const float top = kDrawGalleryBandTop - std::trunc(scroll);
    for (uint64_t i = 0; i < cells.size(); ++i) {
        const float y = top + kDrawGalleryRowStep * float(i / kColumns);
        // Only cells wholly outside the band are skipped. At scroll 139 the first row ends at
        // 100.5, above 109, and is left out; at scroll 130 it ends at 109.5 and is drawn whole,
        // leaving the cut at the edge to the caller's clip.
        if (!(y <= kBandBottom && y + kDrawGalleryCellH >= kDrawGalleryBandTop)) continue;
        const float column = float(i % kColumns);
        // The group list shows each row by its first picture.
        const uint64_t row = group ? *group : cells[i];
        const uint64_t picture = group ? cells[i] : 0;
        std::optional<gallery::GalleryLayerInfo> layer;
        // An entry out of range or without a layer draws no thumbnail, but its cell keeps its
        // place and can still show the cursor.
        if (row < gallery.groups.size() && picture < gallery.groups[row].size())
            layer = gallery::gallery_layer(game, row, gallery.groups[row][picture]);
        if (layer) {
            // Thumbnail 40 lies in column 4 of atlas row 1, at 616, 88. The alpha below goes by
            // the cell's position i on the page, not by the picture it holds.
            const uint64_t m = layer->thumbnail;
            draw_part_faded(ui, items, "cg_thumb_all", kCellX + kCellStepX * column, y, kDrawGalleryCellW,
                            kDrawGalleryCellH,
                            {true, kAtlasCellW * float(m % kAtlasColumns), kAtlasCellH * float(m / kAtlasColumns),
                             kAtlasCellW, kAtlasSourceH},
                            alpha(data, i, limit), BlendMode::Alpha);
        }
        if (focused && focus_cell == i) {
            const float x = kCursorX + kCellStepX * column;
            draw_part_faded(ui, items, "cg_cursor", x, y - kCursorDy, kDrawGalleryCursorW, kDrawGalleryCursorH,
                            kCursor, limit,
                            BlendMode::Alpha);
            if (flash_enabled && flash > 0.0f)
                draw_part_faded(ui, items, "cg_cursor", x, y - kCursorDy, kDrawGalleryCursorW, kDrawGalleryCursorH,
                                kCursorFlash,
                                flash * limit, BlendMode::Alpha);
        }
    }
}

void ExtrasScreen::draw_gallery_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                       std::vector<render::DrawItem>& items) {
    const size_t title_start = draw_extras_frame(ui, game, renderer, items, "cg_title");
    const float r = (ui.screen_fade * ui.change_fade) * (ui.screen_fade * ui.change_fade);
    // Fades only what draw_extras_frame added from title_start on; the items before it keep their
    // alpha.
    fade_draw_items(ui.nested_draw, items, title_start, r);

    const std::optional<uint64_t> group = gallery.page ? std::optional(gallery.page->group) : std::nullopt;
    const size_t cells = gallery_index_list(ui, group).size();
    const float now = ui.extras_clocks.now;
    // Focus indices run through the cells first and the tabs after them, so an index past the
    // cells means a tab is focused and no thumbnail is.
    const std::optional<uint64_t> focused =
        ui.focus.present && ui.focus.index < cells ? std::optional(ui.focus.index) : std::nullopt;
    // The time is renewed only when the focused cell changes, or the flash would start again every
    // frame.
    if (focused != gallery_draw.focus.cell && (focused || gallery_draw.focus.cell))
        gallery_draw.focus = {focused, now};

    // The two pages cross over in half a second: at 0.1 s, e is 0.2, so the old page stands at
    // 0.64 and the new one may reach at most 0.04. The new page is also capped by the screen's own
    // fade r.
    const float e = std::min(2.0f * gallery.page_clock, 1.0f);
    const float out = (1 - e) * (1 - e);
    const float in = std::min(e * e, r);
    const size_t thumbs_start = items.size();
    const std::optional<GalleryPageView>& previous = gallery_draw.previous;
    if (previous) {
        const size_t n = gallery_index_list(ui, previous->group).size();
        // The old page fades evenly, without stagger or flash, and its saved focus is checked
        // against its own cell count, which can differ from the new page's.
        draw_cg_thumbnails(ui, game, items, previous->group, previous->focus.present && previous->focus.index < n,
                           previous->focus.index, previous->scroll, out, r * out, false, nullptr, constant_callback);
    }
    const ThumbnailStagger stagger{gallery.first_row, gallery.page_clock};
    // The flash falls from 1 to 0 within a quarter of a second of the focus change;
    // draw_cg_thumbnails skips it once it is no longer positive.
    draw_cg_thumbnails(ui, game, items, group, focused.has_value(), focused.value_or(0), gallery.scroll,
                       1 - 4 * (now - gallery_draw.focus.since), in, true, &stagger, stagger_callback);
    const render::Quad band{{{0, kDrawGalleryBandTop}, {kDrawGalleryCanvasW, kDrawGalleryBandTop}, {kDrawGalleryCanvasW, kBandBottom}, {0, kBandBottom}}};
    // Has to come after both pages and before the scroll bars, so that the clip takes in every
    // thumbnail and cursor but leaves the title and the bars whole.
    for (size_t i = thumbs_start; i < items.size(); ++i) items[i].clip = band;

    if (previous) {
        const size_t start = items.size();
        draw_page_scroll_bar(ui, items, gallery_index_list(ui, previous->group).size(), previous->scroll);
        fade_draw_items(false, items, start, out * r);
    }
    const size_t bar_start = items.size();
    draw_page_scroll_bar(ui, items, cells, gallery.scroll);
    fade_draw_items(false, items, bar_start, in);
    draw_extras_tabs(ui, game, renderer, items, 0, cells + extras_tab_targets().size(), ui.focus.present,
                     ui.focus.index, 0,
                     items.size());
}

void ExtrasScreen::draw_cg_view_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                       std::vector<render::DrawItem>& items) {
    const Screen::CgView* shown = ui.screen.get_if<Screen::CgView>();
    if (shown == nullptr) return;
    const uint8_t phase = gallery.view_state;
    const bool opening = phase == GalleryState::kOpening, closing = phase == GalleryState::kClosing;
    const bool changing = phase == GalleryState::kChanging;
    float e = 1.0f;
    if (opening || closing || changing) {
        // Movement begins only after the threshold and then takes half a second. Opening at 0.3833
        // s gives v 0.25, e 0.5 and an alpha of 0.25. Closing starts sooner and runs the same ramp
        // backwards; a change shares the opening's delay.
        const float v = gallery.view_timer - (closing ? kCloseThreshold : kOpenThreshold);
        e = std::clamp(2.0f * v, 0.0f, 1.0f);
        if (closing) e = 1.0f - e;
    }
    // Only opening and closing fade the view over the gallery; a change wipes instead.
    const float A = opening || closing ? e * e : 1.0f;

    const size_t start = items.size();
    // At full alpha the backdrop covers the whole canvas, so the screen below is drawn only while
    // the view is partly transparent.
    if (A < 1.0f) {
        draw_screen_below(ui, game, renderer, items);
        const float g = help_bar_strength(ui.help_bar);
        if (ui.help_bar.state != HelpBar::kHidden && ui.help_bar.current < kDrawGalleryHelpSets)
            draw_control_help(ui, game, renderer, items, ui.help_bar.current, (1 - g) * kHelpBarDrop);
        fade_draw_items(false, items, start, g);
    }

    // Marks where the view's own items begin, so the last fade leaves the screen below alone.
    const size_t picture_start = items.size();
    append_texture_quad(items, renderer.white(), 0, 0, kDrawGalleryCanvasW, kDrawGalleryCanvasH, kBackdrop);
    if (const std::optional<CgFit> fit = push_cg_picture(renderer, game, gallery.groups, shown->group, shown->image,
                                                         gallery.view_pan, gallery.view_zoom, items,
                                                         &gallery_draw.shown_size)) {
        // The limited values are stored back, so zoom and pan cannot build up beyond what is
        // shown, and a zoom of 0 becomes the real fitted scale. When the picture does not load,
        // both stay as they were.
        gallery.view_zoom = fit->scale;
        gallery.view_pan = fit->pan;
    }

    if (changing) {
        const GalleryState::LeavingImage& old = gallery.leaving;
        const assets::SharedImage rule = game::asset_store(game).texture(
            renderer, old.forward ? kRuleForward : kRuleBack, grade::GradeRequest{});
        // Without its rule image the change shows the new picture at once.
        if (rule && rule->texture) {
            const render::RenderTarget& target = cg_capture_target(ui, renderer);
            // Cleared opaque: the target's draws keep its alpha, and the wipe reads it.
            game::SurfaceDraw& pass = game::queue_surface_draw(game, target, kCaptureClear);
            append_texture_quad(pass.items, renderer.white(), 0, 0, kDrawGalleryCanvasW, kDrawGalleryCanvasH, kBackdrop);
            // The old picture is drawn with its own saved pan and zoom. No size is asked for,
            // since shown_size must stay that of the new picture.
            push_cg_picture(renderer, game, gallery.groups, old.group, old.image, old.pan, old.zoom, pass.items,
                            nullptr);
            // The help bar as it stood when the turn began.
            const float h = old.hide_level;
            // The help bar is faded from here on, so the old picture and backdrop in the capture
            // stay at full strength.
            const size_t help_start = pass.items.size();
            draw_control_help(ui, game, renderer, pass.items, kCgHelpSet, (1 - h) * kHelpBarDrop);
            fade_draw_items(false, pass.items, help_start, h);
            // The capture is laid over the new picture already in the list, so wiping it away
            // uncovers that picture.
            render::DrawItem wipe =
                game::sprite_quad(target.texture, {0, 0, kDrawGalleryCanvasW, kDrawGalleryCanvasH}, {0, 0, 1, 1}, {1, 1, 1, 1});
            wipe.rule = rule_mask_for(rule->texture, game::rule_soft(game), e);
            items.push_back(std::move(wipe));
        }
    }
    // During a change A is 1, so the wipe alone makes the transition.
    fade_draw_items(ui.nested_draw, items, picture_start, A);
}

}  // namespace ostrel::ui
