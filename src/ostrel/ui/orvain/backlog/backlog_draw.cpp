// The backlog page's drawing: the list slides in from the left over its background, each
// cached row with its frame, text, voice icon and jump marker or prompt (with the
// entry's preview), the frame and controller help over it, and the scroll bar sliding in
// from the right. The row and bar objects follow what is drawn, so the pointer hits it.
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "assets/asset_store.hpp"
#include "game/backlog/backlog_row_layout.hpp"
#include "game/model/backlog_draw.hpp"
#include "game/screen_face.hpp"
#include "linebreak/text_globals.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"

namespace ostrel::ui {
namespace {

// Parts of the status set.
constexpr uint32_t kJumpMarkerPart = 65, kBacklogDrawFramePart = 68, kBacklogDrawRowPart = 69, kBacklogDrawBackgroundPart = 70, kPromptPart = 71,
                   kVoicePart = 72, kBarPart = 73;
constexpr float kBackgroundAlpha = 0.9f;

constexpr int32_t kBacklogDrawRowPitch = 116, kRowsBottom = 440, kBacklogDrawLayoutHeight = 448;
constexpr int32_t kBacklogDrawThumbObject = 38, kFirstBarObject = 39, kLastBarObject = 41, kBacklogDrawFirstRowObject = 42;

constexpr float kSlide = -300, kBarSlide = 32, kBacklogDrawBarX = 620, kBacklogDrawBarTop = 39.822f;
constexpr std::array<float, 2> kBacklogDrawRowScale{0.29688f, 0.49778f}, kPromptScale{0.40323f, 0.38199f},
    kBarScale{0.33333f, 0.35556f};
constexpr OrvainSource kRowSource{32, 8, 1754, 270}, kSelectedRowSource{32, 288, 1754, 550};
constexpr OrvainSource kVoiceSource{16, 32, 87, 95}, kSelectedVoiceSource{112, 32, 183, 95};
constexpr OrvainSource kTrackSource{0, 0, 44, 944}, kThumbSource{44, 8, 72, 160};
// The controller-help layout of the page.
constexpr uint32_t kHelpLayout = 5;

// The preview quad, in canvas units from the prompt's anchor.
constexpr float kPreviewScaleX = 3, kPreviewScaleY = 2.410714f, kPreviewW = 248.001f, kPreviewH = 138.7431f;

void backlog_draw_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                       uint32_t part, float x, float y, std::optional<OrvainSource> source = std::nullopt) {
    if (const auto* texture = registry.texture_by_id(part))
        orvain_draw_part(ctx, items, *texture, kSpritePartScale, source, x, y);
}

OrvainDrawContext with(OrvainDrawContext ctx, float alpha, std::array<float, 2> scale) {
    ctx.tint[3] = alpha;
    ctx.part_scale = scale;
    return ctx;
}

// The text of slot i's row v at (x, y), laid out as `Game::backlog_row_draw_items` lays
// it out; the layout is kept in the slot and taken again while nothing it depends on
// changed, so a steady page only turns it into glyph items.
void draw_row_text(OrvainBacklog& b, game::Game& game, render::Renderer& renderer,
                   std::vector<render::DrawItem>& items, int32_t i, int32_t v, float x, float y, float alpha) {
    const game::BacklogRow& row = b.rows[size_t(v)];
    OrvainBacklogRowText& t = b.row_texts[size_t(i)];
    const OrvainBacklogRowText::Key key{v, row.window_style, game::asset_store(game).language, text_scale(), x, y};
    if (!t.laid_out || !(t.key == key) || t.message != row.message_text) {
        game::backlog_row_layout(game, row, uint64_t(i), x, y, t.styled, t.layout);
        t.message = row.message_text;
        t.key = key;
        t.laid_out = true;
    }
    game::append_backlog_text_draw_items(game, renderer, t.layout, t.styled, t.message, alpha, -1, items);
}

void place(OrvainObjList& list, int32_t index, float x, float y) {
    OrvainUiObject& o = list.objects[size_t(index)];
    if (!o.sprites) return;
    o.pos = {x, y};
    o.alpha = 1;
}

}  // namespace

void OrvainBacklog::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    OrvainBacklog& b = o.backlog;
    const float a = b.list_alpha, p = b.prompt_alpha;
    if (!(a > 0)) return;
    const OrvainPartRegistry& registry = o.registry;
    OrvainDrawContext ctx;
    ctx.tint[3] = a;

    backlog_draw_part(registry, with(ctx, kBackgroundAlpha * a, ctx.part_scale), items, kBacklogDrawBackgroundPart, 0, 0);
    const float dx = kSlide * (1 - a) * (1 - a);

    std::array<float, kSlots> y{};
    std::array<bool, kSlots> visible{};
    for (int32_t i = 0; i < kSlots; ++i) {
        const int32_t yi = kRowsBottom - (kBacklogDrawRowPitch * b.row_cache[size_t(i)].row + b.scroll_offset + kBacklogDrawRowPitch);
        y[size_t(i)] = float(yi);
        visible[size_t(i)] = yi > -kBacklogDrawRowPitch && yi < kBacklogDrawLayoutHeight;
        place(o.objects, kBacklogDrawFirstRowObject + i, dx, y[size_t(i)]);
    }
    auto is_selected = [&](int32_t i) { return b.row_cache[size_t(i)].row == b.selected; };

    const OrvainDrawContext row_ctx = with(ctx, a, kBacklogDrawRowScale);
    for (int32_t i = 0; i < kSlots; ++i)
        if (visible[size_t(i)])
            backlog_draw_part(registry, row_ctx, items, kBacklogDrawRowPart, 37 + dx, y[size_t(i)] - 1,
                              is_selected(i) ? kSelectedRowSource : kRowSource);

    for (int32_t i = 0; i < kSlots; ++i) {
        const int32_t v = b.row_cache[size_t(i)].row;
        if (!visible[size_t(i)] || v < 0 || size_t(v) >= b.rows.size()) continue;
        draw_row_text(b, game, renderer, items, i, v, 55 + dx, y[size_t(i)] + 18, a);
    }

    for (int32_t i = 0; i < kSlots; ++i)
        if (visible[size_t(i)] && b.row_cache[size_t(i)].has_voice)
            backlog_draw_part(registry, ctx, items, kVoicePart, 516.6667f + dx, y[size_t(i)] + 91.25926f,
                              is_selected(i) ? kSelectedVoiceSource : kVoiceSource);

    const float sx = dx - 120 * (1 - p);
    std::optional<std::array<float, 2>> preview_at;
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!visible[size_t(i)]) continue;
        if (p > 0 && is_selected(i)) {
            backlog_draw_part(registry, with(ctx, a * p, kPromptScale), items, kPromptPart, sx + 1.6129f,
                              y[size_t(i)] + 23.683f);
            preview_at = std::array<float, 2>{sx + 25, y[size_t(i)] + 40.109f};
        } else if (b.row_cache[size_t(i)].jumpable) {
            backlog_draw_part(registry, ctx, items, kJumpMarkerPart, 13.333f + dx, y[size_t(i)] + 49.778f);
        }
    }

    // The preview is only asked for while the prompt shows: it is the prompt's picture.
    b.preview_ready = false;
    if (p > 0) {
        const render::SharedTexture preview = game::backlog_entry_preview(game, b.jump_key, false);
        b.preview_ready = preview != nullptr;
        if (preview && preview_at) {
            const float x0 = kPreviewScaleX * (*preview_at)[0], y0 = kPreviewScaleY * (*preview_at)[1];
            append_texture_quad(items, preview, x0, y0, x0 + kPreviewW, y0 + kPreviewH, {1, 1, 1, a * p});
        }
    }

    backlog_draw_part(registry, ctx, items, kBacklogDrawFramePart, 0, 0);
    orvain_draw_control_help(ui, items, ctx, kHelpLayout);

    const float xb = kBacklogDrawBarX + kBarSlide * (1 - a) * (1 - a);
    const OrvainDrawContext bar_ctx = with(ctx, a, kBarScale);
    backlog_draw_part(registry, bar_ctx, items, kBarPart, xb, kBacklogDrawBarTop, kTrackSource);
    for (int32_t i = kFirstBarObject; i <= kLastBarObject; ++i) place(o.objects, i, xb, 0);
    const float yt = float(b.thumb) * 384 / 448 + kBacklogDrawBarTop;
    place(o.objects, kBacklogDrawThumbObject, xb, yt);
    backlog_draw_part(registry, bar_ctx, items, kBarPart, xb + 2.6667f, yt + 3.3185f, kThumbSource);
}

}  // namespace ostrel::ui
