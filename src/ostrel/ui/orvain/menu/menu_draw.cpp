// The in-game menu page's drawing: the darkened game, the sub-pages under the panel, the
// panel composed through its two surfaces, the items, the cursor and the help bubble.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/menu/menu.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/surfaces.hpp"

namespace ostrel::ui {

namespace {

constexpr float kMenuDrawCanvasW = 1920, kMenuDrawCanvasH = 1080;
constexpr float kMenuDrawScaleX = 0.33333f, kMenuDrawScaleY = 0.41481f;
constexpr render::Color kMenuDrawTransparent{0, 0, 0, 0};
constexpr std::array<std::string_view, 2> kSurfaceLabels{"menu surface 0", "menu surface 1"};

// Parts of the menu's set.
constexpr uint32_t kOutlinePart = 396, kMenuDrawPanelPart = 397, kMenuDrawHeadingPart = 398, kCursorPart = 399,
                   kTopDecorationPart = 400, kBottomDecorationPart = 401;
// Anchors in the flags' low nibble.
constexpr uint32_t kTopRight = 2, kBottomRight = 8;
constexpr float kPanelX = 406.6667f;

constexpr int32_t kMenuDrawFirstItem = 170, kItems = 5;
constexpr float kMenuDrawItemX = 501.33f, kMenuDrawCursorX = 500;
constexpr std::array<float, kItems> kItemY{66.37f, 112, 157.63f, 203.26f, 371.67f};
constexpr std::array<float, kItems> kCursorY{71.34814f, 116.9778f, 162.6074f, 208.237f, 382.4592f};
// The cursor's sheet: 5 columns and 8 rows of 64-texel cells, half a cell per frame.
constexpr float kCursorFrames = 40, kCursorFrameStep = 0.5f, kCursorCell = 64;
constexpr int32_t kCursorColumns = 5;

// Fading in: the panel opens (2), or comes back from a sub-page (6, 9, 12).
bool fading_in(uint8_t s) { return s == 2 || s == 6 || s == 9 || s == 12; }
// Fading out: towards a sub-page (4, 7, 10), closing (13) or quitting (15).
bool fading_out(uint8_t s) { return s == 4 || s == 7 || s == 10 || s == 13 || s == 15; }

// Appends a part of the registry at its own size; nothing when the id is not bound.
// Answers whether an item was appended.
bool menu_draw_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                    uint32_t part, uint32_t anchor, float x, float y, std::optional<OrvainSource> source = std::nullopt) {
    const auto* texture = registry.texture_by_id(part);
    if (!texture) return false;
    const size_t before = items.size();
    orvain_draw_part(ctx, items, *texture, kSpritePartScale | anchor, source, x, y);
    return items.size() > before;
}

// The five items follow the panel's fade: in, each lands a third of the fade after the
// one above, growing from half height; out, all sink together.
void place_items(OrvainObjList& list, uint8_t s, float a) {
    for (int32_t i = 0; i < kItems; ++i) {
        OrvainUiObject& o = list.objects[size_t(kMenuDrawFirstItem + i)];
        if (!o.sprites) continue;
        if (fading_out(s)) {
            o.pos = {kMenuDrawItemX, kItemY[size_t(i)] + 4 * (1 - a)};
            o.alpha = a;
        } else if (fading_in(s) && i < kItems - 1) {
            const float v = std::clamp(2 * a - float(i) / 3, 0.0f, 1.0f);
            o.pos = {kMenuDrawItemX, kItemY[size_t(i)] + (1 - v) * 19 * kMenuDrawScaleY};
            o.alpha = v;
            o.scale = {kMenuDrawScaleX, (v + 1) * 0.5f * kMenuDrawScaleY};
        } else {
            o.pos = {kMenuDrawItemX, kItemY[size_t(i)]};
            o.alpha = fading_in(s) ? a : 1;
            o.scale = {kMenuDrawScaleX, kMenuDrawScaleY};
        }
    }
    // A closing menu drops its bubble at once.
    if (fading_out(s)) list.clear_tip();
}

// The panel: decorations composed in surface 0, added over the opaque background in
// surface 1, whose alpha the outline then masks; surface 1 fades on the canvas as one
// picture.
void draw_panel(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items, float t,
                std::optional<float> f) {
    OrvainUi& o = *ui.orvain;
    prepare_surfaces(renderer, o.menu_surfaces, kSurfaceLabels);
    const OrvainPartRegistry& registry = o.registry;
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, t};

    // The decorations narrow while the panel fades in.
    std::vector<render::DrawItem>& decorations = game::queue_surface_draw(game, o.menu_surfaces[0], kMenuDrawTransparent).items;
    OrvainDrawContext top = ctx, bottom = ctx;
    if (f) {
        top.part_scale = {(640 - 100 * *f) / 1920, kMenuDrawScaleY};
        bottom.part_scale = {kMenuDrawScaleX, (448 - 50 * *f) / 1080};
    }
    menu_draw_part(registry, top, decorations, kTopDecorationPart, kTopRight, 640, -47.289f);
    menu_draw_part(registry, bottom, decorations, kBottomDecorationPart, kBottomRight, 640, 448);
    for (render::DrawItem& item : decorations) item.blend = render::BlendMode::Over;

    // Queued after the decorations' batch, which may have moved the list's storage.
    std::vector<render::DrawItem>& panel = game::queue_surface_draw(game, o.menu_surfaces[1], kMenuDrawTransparent).items;
    if (menu_draw_part(registry, ctx, panel, kMenuDrawPanelPart, 0, kPanelX, 0)) {
        panel.back().kind = render::ShaderKind::NoAlpha;
        panel.back().blend = render::BlendMode::Opaque;
    }
    append_texture_quad(panel, o.menu_surfaces[0].texture, 0, 0, kMenuDrawCanvasW, kMenuDrawCanvasH, {1, 1, 1, 1},
                        render::BlendMode::Add);
    if (menu_draw_part(registry, ctx, panel, kOutlinePart, 0, kPanelX, 0)) panel.back().blend = render::BlendMode::MaskAlpha;

    append_texture_quad(items, o.menu_surfaces[1].texture, 0, 0, kMenuDrawCanvasW, kMenuDrawCanvasH, {1, 1, 1, t});
}

// The cursor's sheet runs per drawn frame, whatever the steps do.
void menu_draw_cursor(OrvainUi& o, std::vector<render::DrawItem>& items, uint8_t s, float a) {
    const int32_t c = o.menu_cursor;
    o.cursor_phase += kCursorFrameStep;
    if (o.cursor_phase >= kCursorFrames) o.cursor_phase -= kCursorFrames;
    const int32_t n = int32_t(o.cursor_phase);
    const float sx = float(n % kCursorColumns) * kCursorCell, sy = float(n / kCursorColumns) * kCursorCell;
    float y = kCursorY[size_t(c)];
    float alpha = 1;
    if (fading_out(s)) {
        y += 4 * (1 - a);
        alpha = a;
    } else if (fading_in(s)) {
        // As the item it points at.
        alpha = c < kItems - 1 ? std::clamp(2 * a - float(c) / 3, 0.0f, 1.0f) : a;
    }
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, alpha};
    menu_draw_part(o.registry, ctx, items, kCursorPart, 0, kMenuDrawCursorX, y,
                   OrvainSource{sx, sy, sx + kCursorCell, sy + kCursorCell});
}

}  // namespace

void OrvainMenu::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    const uint8_t s = o.menu_state;
    const float a = o.menu_alpha;

    // While a sub-page is entered, shown or left the game stays dark behind it.
    const float k = s >= 4 && s <= 9 ? 0.8f : 0.8f * a;
    if (k > 0) append_texture_quad(items, renderer.white(), 0, 0, kMenuDrawCanvasW, kMenuDrawCanvasH, {0, 0, 0, k});
    if (s == 5) OrvainSave::draw(ui, game, renderer, items);
    OrvainConf::draw(ui, game, renderer, items);
    if (!(a > 0)) return;

    const bool in = fading_in(s);
    const float t = in || fading_out(s) ? a : 1;
    draw_panel(ui, game, renderer, items, t, in ? std::optional<float>(1 - a) : std::nullopt);

    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, t};
    menu_draw_part(o.registry, ctx, items, kMenuDrawHeadingPart, 0, 453.3333f + (in ? 10 * (1 - a) : 0), 13.27407f);

    place_items(o.objects, s, a);
    OrvainDrawContext objects;
    objects.part_scale = {1, 1};
    orvain_objects_draw_matching(o.objects, objects, 1, items, o.registry);

    if (o.menu_cursor < 0 || o.menu_cursor >= kItems) return;
    menu_draw_cursor(o, items, s, a);
    orvain_draw_help_bubble(ui, game, renderer, items);
}

}  // namespace ostrel::ui
