// The archive page's drawing: the figures and their edge pieces, the unseen marks, the
// selected figure's glow through its own surface, the list panel and the page's fade.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "assets/asset_store.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/surfaces.hpp"
#include "ui/orvain/text_item.hpp"

namespace ostrel::ui {
namespace {

// Builds the archive page as one list of draw items, appended from back to front: black canvas,
// background, figures and their marks, frame, heading, control help, glow, list panel and fade. It
// reads the page state in OrvainArchive (item counts, entry, scroll, choice, cursor, phases and
// fades) but also writes to the shared object table. Figures without items, the list rows and the
// two buttons get their position and alpha here, and the figures and buttons do so before their
// group is drawn. The glow takes a detour: its silhouettes go into a separate surface, which is
// then added over the page as a single quad.
constexpr float kArchiveDrawCanvasW = 1920, kArchiveDrawCanvasH = 1080;
constexpr std::array<std::string_view, 1> kGlowLabel{"archive glow"};
constexpr render::Color kClear{0, 0, 0, 0};

// Object 325 is the back button, 326 to 345 are the figures of entries 1 to 20, and the four rows
// take 346 to 349. A fifth row would run into the start button at 350.
constexpr int32_t kArchiveDrawBackObject = 325, kArchiveDrawLastFigure = 345, kArchiveDrawFirstRow = 346, kArchiveDrawStartObject = 350, kArchiveDrawCloseObject = 351;
constexpr uint8_t kArchiveDrawEntryGroup = 24, kArchiveDrawButtonGroup = 26;
constexpr int32_t kArchiveDrawRows = 4;
constexpr uint32_t kControlHelpLayout = 7;

constexpr uint32_t kBackgroundPart = 4201, kFramePart = 4202, kHeadingPart = 4203, kUnseenPart = 4205,
                   kLastEdgePart = 4244, kArchiveDrawPanelPart = 4245, kListFramePart = 4246, kArchiveDrawBarPart = 4247,
                   kArchiveDrawIconPart = 4248, kRowPart = 4249, kHighlightPart = 4250, kArchiveDrawStartPart = 4251, kArchiveDrawClosePart = 4252,
                   kFirstThumbPart = 4281;

// A piece is drawn when its entry has items and entry + 1 has none.
struct Placed {
    int32_t entry;
    uint32_t part;
    float x, y;
};
// The piece that completes a figure whose right neighbour is hidden.
constexpr std::array<Placed, 18> kEdgePieces{{
    {8, 4233, 514.3334f, 73.837f},    {7, 4232, 410.6667f, 73.837f},    {6, 4231, 378.6667f, 73.837f},
    {5, 4230, 345.6667f, 73.837f},    {4, 4229, 288.6667f, 65.9556f},   {3, 4228, 267, 73.837f},
    {2, 4227, 225, 73.837f},          {1, 4226, 154, 84.6222f},         {19, 4243, 564.6667f, 265.4815f},
    {18, 4242, 553, 264.6519f},       {17, 4241, 529.3334f, 257.6f},    {16, 4240, 507.6667f, 255.5259f},
    {15, 4239, 439, 254.2815f},       {14, 4238, 376.6667f, 254.2815f}, {13, 4237, 288.3333f, 253.8667f},
    {12, 4236, 274, 252.2074f},       {11, 4235, 182.3333f, 242.2518f}, {10, 4234, 157.3333f, 251.7926f},
}};
// Entry 20 has no right neighbour, so its piece depends on its own items alone.
constexpr float kLastEdgeX = 538.6667f, kLastEdgeY = 237.6889f;

// Unseen marks on the figure rows: the entry and the least number of its available
// items that show the mark, where, and the seen flag it waits for (entry 13's is its
// own rule).
struct Mark {
    // Counted from 1, so the lookup in entry_counts subtracts 1.
    int32_t entry;
    int32_t least_items;
    float x, y;
    int32_t flag;
};
// Negative so that it cannot equal a real flag number in the table. It has to be tested before the
// flag is cast to unsigned.
constexpr int32_t kEntry13Rule = -1;
// Entry 2 has four marks side by side, each waiting for its own flag, so any number from none to
// four can show at once.
constexpr std::array<Mark, 10> kMarks{{
    {2, 1, 131.3333f, 185.837f, 6},
    {2, 1, 147, 185.837f, 7},
    {2, 1, 165.6667f, 185.837f, 8},
    {2, 1, 191.3333f, 185.837f, 9},
    {9, 4, 590.3334f, 185.837f, 65},
    {10, 5, 116.6667f, 377.8963f, 72},
    {11, 1, 138.6667f, 377.8963f, 73},
    {13, 1, 269.3333f, 377.8963f, kEntry13Rule},
    {18, 1, 544.3334f, 377.8963f, 136},
    {19, 1, 560, 377.8963f, 206},
}};

// The list panel; o shifts it for entries 10 and up.
constexpr float kArchiveDrawLowerListShift = -171.73f;
// Row r starts at 284.15 + 24.889 * r before the shift, so row 3 is at 358.817.
constexpr float kRowX = 206, kArchiveDrawRowTop = 284.15f, kArchiveDrawRowPitch = 24.889f;
// The plates, like the icons in the next table, are also about 24.89 apart. They are written out
// rather than computed, so a change of the row pitch has to be repeated in both tables.
constexpr std::array<float, kArchiveDrawRows> kRowPlateY{276.68f, 301.57f, 326.46f, 351.35f};
constexpr std::array<float, kArchiveDrawRows> kArchiveDrawIconY{286.22f, 311.11f, 336.0f, 360.89f};
// English titles have one line and are moved down by the drop, from 282.9 to 287.0481 in row 0.
// Other languages use both line positions.
constexpr float kTitleX = 226.33f, kArchiveDrawTitleTop = 282.9f, kSecondLineTop = 297.01f, kEnglishDrop = 4.1481f;
constexpr uint32_t kTitleFlags = 0x987040;
constexpr float kArchiveDrawBarX = 467, kArchiveDrawBarTop = 285.81f, kArchiveDrawBarLength = 95.407f, kPartScaleX = 0.33333f;
// Left, top, right and bottom: each strip is 26 wide and 1 high, so the vertical scale alone gives
// the bar its length.
constexpr OrvainSource kBarStrip{1, 1, 27, 2}, kBarPressedStrip{33, 1, 59, 2}, kBarFullStrip{97, 1, 123, 2};
constexpr OrvainSource kArchiveDrawCursorCell{16, 16, 780, 75}, kChosenCell{16, 88, 780, 147}, kButtonCell{16, 16, 169, 72};
// Entry n's plate for n = 1..20.
constexpr std::array<uint32_t, 20> kPlates{4254, 4255, 4256, 4257, 4258, 4259, 4260, 4261, 4262, 4263,
                                           4264, 4265, 4253, 4266, 4267, 4268, 4269, 4253, 4253, 4269};
// Thumbnails that hold one band per text language.
constexpr int16_t kFirstBandedThumb = 128, kLastBandedThumb = 133;

// Any number is accepted, and the range test comes before the array access. Callers may therefore
// ask about entry + 1 without a check of their own: 21 simply has no items.
bool archive_draw_has_items(const OrvainArchive& a, int32_t entry) {
    return entry >= 1 && entry <= OrvainArchive::kEntries && a.entry_counts[size_t(entry - 1)][0] > 0;
}

// Appends a part at (x, y), anchored top-left, through `ctx`; the new item, or none when
// the registry lacks the part.
render::DrawItem* draw_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx,
                            std::vector<render::DrawItem>& items, uint32_t part, float x, float y,
                            std::optional<OrvainSource> source = std::nullopt) {
    const auto* texture = registry.texture_by_id(part);
    if (!texture) return nullptr;
    // The size is compared because the call may append nothing, and then back() would be someone
    // else's item. The returned pointer points into the vector, so it must be used before the next
    // append.
    const size_t before = items.size();
    orvain_draw_part(ctx, items, *texture, kSpritePartScale, source, x, y);
    return items.size() > before ? &items.back() : nullptr;
}

// Flags 129 and 130 always count. Flags 131 and 132 count only once 128 is set, and 133 and 134
// only once 206 is set. With 128 to 130 set and 131 clear the mark shows; with 128 and 206 clear,
// 129 and 130 alone decide.
bool entry13_unseen(const game::Game& game) {
    const auto set = [&](uint32_t flag) { return orvain_unlock_flag(game, flag); };
    return !set(129) || !set(130) || (!set(131) && set(128)) || (!set(132) && set(128)) ||
           (!set(133) && set(206)) || (!set(134) && set(206));
}

void draw_figures(Ui& ui, game::Game& game, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    const OrvainArchive& a = o.archive;
    const OrvainDrawContext ctx;
    // If entry 4 has items and entry 5 has none, entry 4's piece, part 4229, is drawn. Entry 9 has
    // no piece in the table.
    for (const Placed& p : kEdgePieces)
        if (archive_draw_has_items(a, p.entry) && !archive_draw_has_items(a, p.entry + 1)) draw_part(o.registry, ctx, items, p.part, p.x, p.y);
    if (archive_draw_has_items(a, OrvainArchive::kEntries)) draw_part(o.registry, ctx, items, kLastEdgePart, kLastEdgeX, kLastEdgeY);

    // This must run before the group is drawn, which reads the objects. The loop only hides: the
    // position and alpha of a figure with items are left as they are.
    for (int32_t e = 1; e <= OrvainArchive::kEntries; ++e) {
        if (archive_draw_has_items(a, e)) continue;
        OrvainUiObject& figure = o.objects.objects[size_t(orvain_archive_entry_object(e))];
        // The negative position also keeps the figure out of the glow, since draw_shine skips
        // objects left of or above the canvas.
        figure.pos = {-500, -500};
        figure.alpha = 0;
    }
    OrvainDrawContext objects;
    objects.part_scale = {1, 1};
    orvain_objects_draw_matching(o.objects, objects, kArchiveDrawEntryGroup, items, o.registry);

    for (const Mark& m : kMarks) {
        // Entry 10's mark needs five available items, so a count of 4 skips it. As every least
        // number is 1 or more, an entry without items never shows a mark.
        if (a.entry_counts[size_t(m.entry - 1)][0] < m.least_items) continue;
        const bool unseen = m.flag == kEntry13Rule ? entry13_unseen(game) : !orvain_unlock_flag(game, uint32_t(m.flag));
        if (unseen) draw_part(o.registry, ctx, items, kUnseenPart, m.x, m.y);
    }
}

// The selected figure drawn white and every other figure black into "archive glow", so
// that the glow shows only where the selected one is not covered.
void draw_shine(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    OrvainArchive& a = o.archive;
    std::vector<render::DrawItem>& shine = a.shine_items;
    // The list can still hold the silhouettes of an earlier call, because the early return below
    // leaves it filled.
    shine.clear();
    const int32_t selected = orvain_archive_entry_object(a.archive_entry);
    // Runs from the last object down, so a lower-numbered object is appended later and covers a
    // higher-numbered one. The back button is included because entry 0 selects it.
    for (int32_t i = kArchiveDrawLastFigure; i >= kArchiveDrawBackObject; --i) {
        const OrvainUiObject& object = o.objects.objects[size_t(i)];
        // The first Normal sprite serves as the silhouette whatever state the object is in, so an
        // object without one is left out.
        if (!object.sprites || object.sprites->states[Normal].empty() || object.pos[0] < 0 || object.pos[1] < 0)
            continue;
        const OrvainSprite& sprite = object.sprites->states[Normal].front();
        const auto* texture = o.registry.texture_by_id(sprite.part_id);
        if (!texture) continue;
        const float k = i == selected ? 1.0f : 0.0f;
        OrvainDrawContext ctx;
        ctx.tint = {k, k, k, 1};
        ctx.part_scale = object.scale;
        const OrvainSource source{float(sprite.source[0]), float(sprite.source[1]), float(sprite.source[2]),
                                  float(sprite.source[3])};
        orvain_draw_part(ctx, shine, *texture, kSpritePartScale, source, object.pos[0], object.pos[1]);
    }
    // Over blending lets a black figure that comes later cover the white one beneath it.
    for (render::DrawItem& item : shine) {
        item.kind = render::ShaderKind::Fill;
        item.blend = render::BlendMode::Over;
    }
    // The back button glows at full strength and a figure at a quarter. At phase 0 the sine term
    // is 0.5, which gives 0.5 for the button and 0.125 for a figure.
    const float w = a.archive_entry == 0 ? 1.0f : 0.25f;
    const float g = (std::sin(a.shine_phases[0]) + 1) * 0.5f * w;
    // At the bottom of the pulse nothing would be added, so the surface is neither prepared nor
    // drawn.
    if (shine.empty() || !(g > 0)) return;
    // This has to come before the queued draw and the quad, which both use the surface.
    prepare_surfaces(renderer, std::span(&a.archive_shine_surface, 1), kGlowLabel);
    // The batch takes the list; the list kept here takes the batch's emptied storage.
    std::swap(game::queue_surface_draw(game, a.archive_shine_surface, kClear).items, shine);
    // The quad is added to the page, so black areas of the surface change nothing and only the
    // white silhouette brightens it.
    append_texture_quad(items, a.archive_shine_surface.texture, 0, 0, kArchiveDrawCanvasW, kArchiveDrawCanvasH, {1, 1, 1, g},
                        render::BlendMode::Add);
    // The last item is changed only if it really is the glow quad. Had the append added nothing,
    // the shader of an unrelated item would be changed.
    const render::SharedTexture& glow = a.archive_shine_surface.texture;
    if (glow && !items.empty() && items.back().texture == glow)
        items.back().kind = render::ShaderKind::ForceAlpha;
}

// A short-lived view of the selected entry, made in draw_list for one draw. It owns neither the
// state nor the items, and o is the vertical shift added to everything in the panel.
struct ListView {
    const OrvainArchive& a;
    std::span<const OrvainArchiveItem> items;
    float o;

    // Item i is shown in the list.
    bool shows(int32_t i) const {
        // The size test must stay ahead of the availability lookup. For entry 0 the span is empty,
        // so the test fails before archive_entry - 1 is used as an index.
        return i >= 0 && i < OrvainArchive::kMaxItems && size_t(i) < items.size() &&
               a.item_available[size_t(a.archive_entry - 1)][size_t(i)];
    }
    // Row 2 is at 333.928 for entries 1 to 9 and at 162.198 for entries 10 and up.
    float row_y(int32_t r) const { return kArchiveDrawRowTop + kArchiveDrawRowPitch * float(r) + o; }
};

void draw_rows(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
               const ListView& v, const OrvainDrawContext& ctx) {
    OrvainUi& o = *ui.orvain;
    const OrvainArchive& a = o.archive;
    const bool english = game::english_text(game);
    const render::Color ink{0, 0, 0, a.list_fade};
    for (int32_t r = 0; r < kArchiveDrawRows; ++r) {
        // r is the row on screen and i the item in the entry: with a scroll of 3, row 1 shows item
        // 4.
        const int32_t i = a.archive_scroll + r;
        // An item without a title line gets no text here, but the second loop still draws its
        // icon.
        if (!v.shows(i) || v.items[size_t(i)].title_line <= 0) continue;
        const size_t line = size_t(v.items[size_t(i)].title_line);
        // A line past the end of the loaded messages gives empty text instead of a read out of
        // bounds.
        const std::string_view first = line < a.messages.size() ? std::string_view(a.messages[line]) : "";
        orvain_draw_text_item(ui, game, renderer, items, first, kTitleX,
                              kArchiveDrawTitleTop + kArchiveDrawRowPitch * float(r) + v.o + (english ? kEnglishDrop : 0), kTitleFlags, 0.5f,
                              0.5f, TextAlign::Left, ink);
        // English is done after one line. Other languages add a smaller second line, taken from
        // the second message section at the same index.
        if (english) continue;
        const std::string_view second =
            line < a.messages_section1.size() ? std::string_view(a.messages_section1[line]) : "";
        orvain_draw_text_item(ui, game, renderer, items, second, kTitleX, kSecondLineTop + kArchiveDrawRowPitch * float(r) + v.o,
                              kTitleFlags, 0.35f, 0.3f, TextAlign::Left, ink);
    }
    for (int32_t r = 0; r < kArchiveDrawRows; ++r) {
        const int32_t i = a.archive_scroll + r;
        if (!v.shows(i)) continue;
        const OrvainArchiveItem& item = v.items[size_t(i)];
        // A seen flag outside 0 to 255 is not looked up and counts as unseen.
        const bool seen =
            item.seen_flag >= 0 && item.seen_flag <= 255 && orvain_unlock_flag(game, uint32_t(item.seen_flag));
        const float x = 209.67f, y = kArchiveDrawIconY[size_t(r)] + v.o;
        if (seen) {
            // Icon cells are 45 wide and 56 apart, starting at 8: style 2 covers 120 to 165.
            const float sx = 8 + 56 * float(item.style);
            draw_part(o.registry, ctx, items, kArchiveDrawIconPart, x, y, OrvainSource{sx, 16, sx + 45, 61});
        } else {
            draw_part(o.registry, ctx, items, kUnseenPart, x, y);
        }
    }
}

// Needs a valid entry, because the count is read at archive_entry - 1.
void draw_scroll_bar(const OrvainUi& o, std::vector<render::DrawItem>& items, const ListView& v,
                     const OrvainDrawContext& ctx) {
    const OrvainArchive& a = v.a;
    const int32_t n = a.entry_counts[size_t(a.archive_entry - 1)][0];
    float length = kArchiveDrawBarLength, y = kArchiveDrawBarTop;
    OrvainSource strip = kBarFullStrip;
    // From five items on, n - 4 is at least 1, so the division below is sound. With 8 items, all
    // available, the bar is half the track, 47.7035; at scroll 2 of 4 it starts at 309.66. At
    // scroll n - 4 its end meets the end of the track. With fewer items the bar fills the whole
    // track.
    if (n >= 5) {
        const float t = float(v.items.size());
        // The length follows all items of the entry, while the travel follows only the available
        // ones.
        length = std::min(4 / t, 1.0f) * kArchiveDrawBarLength;
        y = kArchiveDrawBarTop + float(a.archive_scroll) * (kArchiveDrawBarLength - length) / float(n - 4);
        strip = a.scroll_drag >= 0 ? kBarPressedStrip : kBarStrip;
    }
    OrvainDrawContext bar = ctx;
    bar.part_scale = {kPartScaleX, length};
    draw_part(o.registry, bar, items, kArchiveDrawBarPart, kArchiveDrawBarX, y + v.o, strip);
}

void draw_preview(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items, const ListView& v,
                  const OrvainDrawContext& ctx) {
    const OrvainArchive& a = v.a;
    // The choice is an item index, not a row, so the preview stays when the chosen item is
    // scrolled out of view.
    if (a.archive_choice < 0 || size_t(a.archive_choice) >= v.items.size()) return;
    const int16_t thumb = v.items[size_t(a.archive_choice)].thumb_index;
    const auto* texture = ui.orvain->registry.texture_by_id(kFirstThumbPart + uint32_t(thumb));
    if (!texture) return;
    std::optional<OrvainSource> source;
    if (thumb >= kFirstBandedThumb && thumb <= kLastBandedThumb) {
        const assets::AssetStore& store = game::asset_store(game);
        // The texture is cut into equal bands, one per language, and at least one so that the
        // division holds. A height of 300 with 3 languages gives bands of 100, and language 1
        // takes 100 to 200.
        const float h = float((*texture)->height) / float(std::max<uint64_t>(store.language_count, 1));
        const float top = float(store.language) * h;
        source = OrvainSource{0, top, float((*texture)->width), top + h};
    }
    orvain_draw_part(ctx, items, *texture, kSpritePartScale, source, 483, 265.07f + v.o);
}

void draw_list(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    const OrvainArchive& a = o.archive;
    const bool valid_entry = a.archive_entry >= 1 && a.archive_entry <= OrvainArchive::kEntries;
    // Entry 0 gets an empty item list. The panel, row plates, frame and buttons are still drawn
    // for it, but no titles, scroll bar or entry plate.
    const ListView v{a, valid_entry ? orvain_archive_entries()[size_t(a.archive_entry - 1)]
                                    : std::span<const OrvainArchiveItem>{},
                     a.archive_entry >= 10 ? kArchiveDrawLowerListShift : 0.0f};
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, a.list_fade};
    draw_part(o.registry, ctx, items, kArchiveDrawPanelPart, 183.3333f, 211.56f + v.o);
    for (float y : kRowPlateY) draw_part(o.registry, ctx, items, kRowPart, 201, y + v.o);

    for (int32_t r = 0; r < kArchiveDrawRows; ++r) {
        OrvainUiObject& row = o.objects.objects[size_t(kArchiveDrawFirstRow + r)];
        // Each row object is set again on every call, so a row without an item does not keep the
        // place it had under another entry or scroll.
        const bool shown = valid_entry && v.shows(a.archive_scroll + r);
        row.pos = shown ? std::array<float, 2>{kRowX, v.row_y(r)} : std::array<float, 2>{-500, -500};
        row.alpha = shown ? a.list_fade : 0;
    }
    // Turns the item index into a row: choice 5 at scroll 3 is row 2. A choice outside the four
    // visible rows gets no highlight.
    const int32_t chosen = a.archive_choice - a.archive_scroll;
    if (a.archive_choice >= 0 && chosen >= 0 && chosen < kArchiveDrawRows)
        draw_part(o.registry, ctx, items, kHighlightPart, kRowX, v.row_y(chosen), kChosenCell);
    // Unlike the choice, the cursor is already a row on screen, so the scroll is not subtracted.
    const int32_t c = a.archive_cursor;
    if (c >= 0 && c < kArchiveDrawRows) draw_part(o.registry, ctx, items, kHighlightPart, kRowX, v.row_y(c), kArchiveDrawCursorCell);

    // The cursor's pulse; the start button's turns red while nothing is chosen.
    const float p = (std::sin(a.shine_phases[1]) + 1) * 0.5f;
    render::DrawItem* pulse = nullptr;
    OrvainDrawContext glow = ctx;
    if (c >= 0 && c < kArchiveDrawRows) {
        // The pulse on a row reaches half strength at most, while that on a button reaches the
        // full list fade.
        glow.tint = {1, 1, 1, 0.5f * p * a.list_fade};
        pulse = draw_part(o.registry, glow, items, kHighlightPart, kRowX, v.row_y(c), kArchiveDrawCursorCell);
    } else if (c == OrvainArchive::kStartButton || c == OrvainArchive::kCloseButton) {
        const OrvainUiObject& button = o.objects.objects[size_t(c == OrvainArchive::kStartButton ? kArchiveDrawStartObject
                                                                                                   : kArchiveDrawCloseObject)];
        if (button.sprites) {
            const float k = c == OrvainArchive::kStartButton && a.archive_choice < 0 ? 0.0f : 1.0f;
            glow.tint = {1, k, k, p * a.list_fade};
            pulse = draw_part(o.registry, glow, items,
                              c == OrvainArchive::kStartButton ? kArchiveDrawStartPart : kArchiveDrawClosePart, button.pos[0],
                              button.pos[1], kButtonCell);
        }
    }
    // The pointer is used before anything else is appended, since growth of the vector could leave
    // it dangling.
    if (pulse) {
        pulse->kind = render::ShaderKind::Fill;
        pulse->blend = render::BlendMode::Add;
    }

    if (valid_entry) draw_rows(ui, game, renderer, items, v, ctx);
    draw_part(o.registry, ctx, items, kListFramePart, 200.6667f, 277.51f + v.o);
    if (valid_entry) {
        draw_scroll_bar(o, items, v, ctx);
        // Some entries share a plate: 13, 18 and 19 use part 4253, and 17 and 20 use 4269.
        draw_part(o.registry, ctx, items, kPlates[size_t(a.archive_entry - 1)], 196, 218.61f + v.o);
    }
    draw_preview(ui, game, items, v, ctx);

    // The buttons follow the panel's shift, from 361.72 to 189.99 for entries 10 and up, and must
    // be placed before their group is drawn below.
    o.objects.objects[size_t(kArchiveDrawStartObject)].pos = {483.67f, 361.72f + v.o};
    o.objects.objects[size_t(kArchiveDrawCloseObject)].pos = {548.67f, 361.72f + v.o};
    o.objects.objects[size_t(kArchiveDrawStartObject)].alpha = o.objects.objects[size_t(kArchiveDrawCloseObject)].alpha = a.list_fade;
    OrvainDrawContext buttons;
    buttons.part_scale = {1, 1};
    orvain_objects_draw_matching(o.objects, buttons, kArchiveDrawButtonGroup, items, o.registry);
}

}  // namespace

void OrvainArchive::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    OrvainArchive& a = o.archive;
    // Drawn in every state, so the page is plain black until it is set up.
    append_texture_quad(items, renderer.white(), 0, 0, kArchiveDrawCanvasW, kArchiveDrawCanvasH, {0, 0, 0, 1});
    // At a fade of 1 or more the black quad below would hide everything, so the page is skipped,
    // and with it the updates of the objects.
    if (a.set_up && a.page_fade < 1) {
        const OrvainDrawContext ctx;
        draw_part(o.registry, ctx, items, kBackgroundPart, 0, 0);
        draw_figures(ui, game, items);
        draw_part(o.registry, ctx, items, kFramePart, 0, 0);
        draw_part(o.registry, ctx, items, kHeadingPart, 253.3333f, 13.2741f);
        orvain_draw_control_help(ui, items, ctx, kControlHelpLayout);
        // Comes after draw_figures, which has moved the hidden figures away, and before the list,
        // so that the panel lies over the glow.
        draw_shine(ui, game, renderer, items);
        if (a.list_fade > 0) draw_list(ui, game, renderer, items);
    }
    // The fade may go past 1, so the alpha is capped.
    if (a.page_fade > 0)
        append_texture_quad(items, renderer.white(), 0, 0, kArchiveDrawCanvasW, kArchiveDrawCanvasH, {0, 0, 0, std::min(a.page_fade, 1.0f)});
}

}  // namespace ostrel::ui
