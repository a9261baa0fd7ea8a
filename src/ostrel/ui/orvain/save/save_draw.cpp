// The save and load page's drawing: the backgrounds composed through the page's two
// surfaces, the title strip, the control help, the tabs, the twenty cells of the shown
// page with their previews, frames, markers and chapter icons, and the info panel of
// the slot under the cursor.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "game/model/backlog_draw.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "linebreak/text_globals.hpp"
#include "savedata/slots.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/surfaces.hpp"
#include "ui/orvain/text_item.hpp"

namespace ostrel::ui {

namespace {

using SaveDrawState = OrvainSaveState;

constexpr float kSaveDrawCanvasW = 1920, kSaveDrawCanvasH = 1080;
// Canvas pixels per layout unit, 1920 / 640 and 1080 / 448. Parts are placed in layout units,
// while texture quads take canvas pixels and need these factors.
constexpr float kSaveDrawCanvasPerLayoutX = 3, kSaveDrawCanvasPerLayoutY = 2.4107144f;
constexpr render::Color kSaveDrawTransparent{0, 0, 0, 0};
constexpr std::array<std::string_view, 2> kSaveDrawSurfaceLabels{"save surface 0", "save surface 1"};

// Parts of the page's set; the background in save mode is the one after the load one.
constexpr uint32_t kLoadBackgroundPart = 405, kCopyFramePart = 407, kTopPanelPart = 408, kBottomPanelPart = 409,
                   kNewestPart = 410, kInfoBackgroundPart = 414, kSaveDrawCellFramePart = 415, kPlaceholderPart = 416,
                   kTitleStripPart = 417, kChapterIconPart = 418;
// Placement flags: the part scale, with the anchor in the low nibble.
constexpr uint32_t kPlaced = kSpritePartScale, kSaveDrawTopRight = kSpritePartScale | 2, kSaveDrawBottomRight = kSpritePartScale | 8;

// Edges of 256 by 170 pixel frames. They fit a cell picture of 248 by 140 with 4 pixels at the
// left, right and bottom and 26 above.
constexpr OrvainSource kHighlightFrame{16, 16, 272, 186}, kPlainFrame{288, 16, 544, 186};
// The pictures for a slot without a save, for one whose preview was shown before it became empty,
// and for a used slot whose preview is not available.
constexpr OrvainSource kEmptyCell{0, 0, 248, 140}, kVisitedEmptyCell{0, 144, 248, 284},
                       kPendingCell{252, 144, 500, 284};
constexpr OrvainSource kNewestMarker{0, 0, 80, 20};
constexpr OrvainSource kSaveTitle{0, 0, 512, 76}, kLoadTitle{0, 76, 512, 152};
constexpr OrvainSource kSaveInfoBackground{40, 16, 1520, 240}, kLoadInfoBackground{40, 256, 1520, 480};

constexpr int32_t kSaveDrawColumns = 5, kSaveDrawLines = 4, kCells = kSaveDrawColumns * kSaveDrawLines;
// Cells are objects 8 to 27 and tabs 28 to 33. These must be the objects that save_set_up_objects
// fills, or the positions written here land on others.
constexpr size_t kFirstCellObject = 8, kFirstTabObject = 28;
constexpr uint8_t kSaveDrawPageGroup = 2;
constexpr std::array<float, OrvainSave::kPages> kTabX{140, 206.67f, 273.33f, 340, 406.67f, 473.33f};

// The control-help layouts: choosing a copy's destination, and everything else.
constexpr uint32_t kCopyHelpLayout = 10, kPageHelpLayout = 0;

// The info panel's texts.
constexpr float kTextWidth = 0.42f, kSaveDrawTextHeight = 0.414f;
constexpr uint32_t kInfoTextFlags = 11604000, kChapterNameFlags = 11538464;
constexpr size_t kChapterNameLine = 213, kNoSaveLine = 188;
// The saved message's place in the message table of the marker states.
constexpr uint64_t kInfoMarkerKey = 48;

// The chapter icon of each scene 1..245: a column of the icon sheet, kept as runs of
// (column, count).
struct IconRun {
    uint8_t column, count;
};
// Scene 1 takes column 8, scenes 2 to 5 column 9, scene 6 column 4, and the last run covers scenes
// 151 to 245.
constexpr IconRun kChapterIconRuns[] = {
    {8, 1}, {9, 4}, {4, 1}, {5, 4}, {0, 5}, {1, 1}, {5, 1}, {4, 1}, {6, 2},  {2, 28}, {7, 1}, {5, 2},
    {0, 1}, {1, 2}, {4, 2}, {7, 1}, {3, 1}, {0, 1}, {1, 6}, {7, 1}, {6, 1},  {3, 2},  {5, 1}, {1, 2},
    {4, 1}, {2, 1}, {4, 3}, {7, 2}, {1, 3}, {0, 2}, {4, 1}, {7, 4}, {4, 2},  {3, 2},  {1, 6}, {9, 3},
    {2, 13}, {0, 1}, {2, 4}, {3, 8}, {8, 1}, {4, 6}, {0, 1}, {7, 1}, {0, 13}, {7, 95},
};
constexpr size_t kChapterScenes = 245;
constexpr size_t chapter_run_total() {
    size_t n = 0;
    for (const IconRun& r : kChapterIconRuns) n += r.count;
    return n;
}
// Also keeps the expansion below within its table: a larger total would write past the end, and a
// smaller one would leave the last scenes at column 0.
static_assert(chapter_run_total() == kChapterScenes, "the chapter icon runs cover scenes 1..245");
constexpr std::array<uint8_t, kChapterScenes> kChapterIcons = [] {
    std::array<uint8_t, kChapterScenes> table{};
    size_t at = 0;
    for (const IconRun& r : kChapterIconRuns)
        for (uint8_t k = 0; k < r.count; ++k) table[at++] = r.column;
    return table;
}();

// The icon sheet's column for a saved scene; scenes outside 1..245 take column 0.
OrvainSource chapter_icon(uint64_t scene) {
    // The lower bound matters as much as the upper: scene 0 would index before the table. Scene 3
    // has column 9, so its icon spans x 512 to 557.
    const uint8_t c = scene >= 1 && scene <= kChapterScenes ? kChapterIcons[scene - 1] : 0;
    const float x = 56.0f * float(c) + 8;
    return {x, 16, x + 45, 61};
}

// Depends on the order of the enum: a state declared between CopyTarget and Copied gets the copy
// frames and the copy help.
bool copy_state(SaveDrawState s) { return s >= SaveDrawState::CopyTarget && s <= SaveDrawState::Copied; }

// A text of at most N characters formatted into a fixed buffer: no allocation.
template <size_t N, typename... Args>
std::string_view save_draw_format_fixed(std::array<char, N>& buffer, fmt::format_string<Args...> pattern, Args&&... args) {
    // format_to_n reports the length the full text would have had, so it is cut to the buffer's
    // size. The view points into the caller's buffer and is valid as long as that is.
    const auto out = fmt::format_to_n(buffer.data(), buffer.size(), pattern, std::forward<Args>(args)...);
    return {buffer.data(), std::min(out.size, buffer.size())};
}

// Appends a part of the registry; nothing when the id is not bound. Answers whether an
// item was appended.
bool save_draw_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                    uint32_t part, uint32_t flags, float x, float y, std::optional<OrvainSource> source = std::nullopt) {
    const auto* texture = registry.texture_by_id(part);
    if (!texture) return false;
    // The size is compared because a bound part may still add no item, and draw_backgrounds
    // changes the last item on the strength of this answer.
    const size_t before = items.size();
    orvain_draw_part(ctx, items, *texture, flags, source, x, y);
    return items.size() > before;
}

// Where a cell of the shown page is moved by the running animation: the cells drop in
// while the page opens and rise out while it closes, and slide sideways, each at its own
// delay, through a page flip.
std::array<float, 2> cell_offset(const OrvainSave& p, int32_t column, int32_t line) {
    // content_alpha `a` runs from 0 to 2. Each case computes a per-cell delay and t = delay - a +
    // 1, so a cell is at rest while a is at least delay + 1. The delays lie between 0 and 0.9,
    // which brings every cell to rest by a = 2.
    const float c = float(column), l = float(line), a = p.content_alpha, d = p.flip_direction;
    switch (p.state) {
        case SaveDrawState::Opening:
        case SaveDrawState::FadingIn: {
            const float t = std::max(0.0f, 0.1f * c - 0.15f * l + 0.45f - a + 1);
            return {0, -320 * t * t};
        }
        case SaveDrawState::FlipOut:
        case SaveDrawState::CopyFlipOut: {
            // The order follows the direction: with d > 0 the cells move right and the last column
            // starts first; with d < 0 they move left and the first column starts first.
            const float delay = d > 0 ? 0.3f + 0.15f * c - 0.1f * l : 0.9f - 0.15f * c - 0.1f * l;
            const float t = std::max(0.0f, delay - a + 1);
            return {320 * t * t * d, 0};
        }
        case SaveDrawState::FlipIn:
        case SaveDrawState::CopyFlipIn: {
            // The new cells come from the opposite side, from the left when d > 0, and carry on in
            // the direction in which the old ones left.
            const float delay = d > 0 ? 0.6f - 0.15f * c + 0.1f * l : 0.15f * c + 0.1f * l;
            const float t = std::max(0.0f, delay - a + 1);
            return {-320 * t * t * d, 0};
        }
        case SaveDrawState::Closing: {
            // Here the upper left cell leaves first, from a = 1.85, and the lower right one last,
            // from a = 1. The fourth power makes the start gentle: t = 0.5 has moved 20 of the 320
            // units, the most a cell rises.
            const float t = std::clamp(-0.1f * c - 0.15f * l + 0.85f - a + 1, 0.0f, 1.0f);
            return {0, -320 * t * t * t * t};
        }
        default: return {0, 0};
    }
}

// The decoded position of a used slot; none for an empty or undecodable one.
const game::GameSnapshot* saved_position(const Ui& ui, int64_t slot) {
    // The range is tested before the image and the list are asked. The pointer leads into
    // ui.save_data.slots, so it should not be kept beyond the drawing at hand.
    if (slot < 0 || size_t(slot) >= ui.save_data.slots.size() || !ui.save_data.image.slot_used(slot)) return nullptr;
    const auto& entry = ui.save_data.slots[size_t(slot)];
    return entry ? &*entry : nullptr;
}

// A save that lacks the variable counts as 0 and shows no icon.
bool chapter_icon_shown(const game::GameSnapshot& s) { return s.var("F024").value_or(0) == 1; }

// The page's backgrounds: the corner panels composed in surface 0, added over the opaque
// background in surface 1, which fades on the canvas as one picture.
void draw_backgrounds(OrvainSave& p, const OrvainPartRegistry& registry, game::Game& game,
                      render::Renderer& renderer, std::vector<render::DrawItem>& items, float f) {
    // The surfaces are prepared first, since both the queued draws and the quads below use them.
    prepare_surfaces(renderer, p.surfaces, kSaveDrawSurfaceLabels);
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, f};

    std::vector<render::DrawItem>& panels = game::queue_surface_draw(game, p.surfaces[0], kSaveDrawTransparent).items;
    save_draw_part(registry, ctx, panels, kTopPanelPart, kSaveDrawTopRight, 640, -47.289f);
    save_draw_part(registry, ctx, panels, kBottomPanelPart, kSaveDrawBottomRight, 640, 448);
    for (render::DrawItem& item : panels) item.blend = render::BlendMode::Over;

    // Queued after the panels' batch, which may have moved that list's storage.
    std::vector<render::DrawItem>& page = game::queue_surface_draw(game, p.surfaces[1], kSaveDrawTransparent).items;
    // Part 405 when loading, 406 when saving. The shader and blend are changed only if an item was
    // added, because back() would otherwise touch an empty list or another item.
    if (save_draw_part(registry, ctx, page, kLoadBackgroundPart + (p.save_mode ? 1 : 0), kPlaced, 0, 0)) {
        page.back().kind = render::ShaderKind::NoAlpha;
        page.back().blend = render::BlendMode::Opaque;
    }
    append_texture_quad(page, p.surfaces[0].texture, 0, 0, kSaveDrawCanvasW, kSaveDrawCanvasH, {1, 1, 1, 1}, render::BlendMode::Add);

    // The fade on the canvas is applied to the finished picture, so the panels and the background
    // do not show through one another.
    append_texture_quad(items, p.surfaces[1].texture, 0, 0, kSaveDrawCanvasW, kSaveDrawCanvasH, {1, 1, 1, f});
}

// The tabs rise into place with the fade; then every object of the page draws.
void draw_tabs(OrvainUi& o, std::vector<render::DrawItem>& items, float f) {
    // The offset is 120 units at f = 0, 30 at 0.5 and 0 at 1, so the tabs start at 538.13, below
    // the 448 unit layout, and slow down as they settle at 418.13.
    const float rise = 1 - std::min(f, 1.0f);
    for (size_t t = 0; t < kTabX.size(); ++t) {
        OrvainUiObject& tab = o.objects.objects[kFirstTabObject + t];
        tab.pos = {kTabX[t], rise * rise * 120 + 418.13f};
        tab.alpha = f;
    }
    OrvainDrawContext layout;
    // The tab objects carry their own scale, set when the page opens; a part scale other than 1
    // here would shrink them twice.
    layout.part_scale = {1, 1};
    orvain_objects_draw_matching(o.objects, layout, kSaveDrawPageGroup, items, o.registry);
}

void draw_cells(Ui& ui, game::Game& game, std::vector<render::DrawItem>& items, float f) {
    OrvainUi& o = *ui.orvain;
    OrvainSave& p = o.save;
    const OrvainPartRegistry& registry = o.registry;
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, f};
    OrvainDrawContext marker = ctx, icon = ctx;
    marker.part_scale = {1.0f / 3, 0.4144f};
    // Half the usual part scale, so a 45 pixel icon is 7.5 layout units wide.
    icon.part_scale = {1.0f / 6, 0.20741f};

    const bool copying = copy_state(p.state);
    const savedata::PageRow newest = ui.save_data.image.last_save_page_row();
    for (int32_t i = 0; i < kCells; ++i) {
        const int32_t c = i % kSaveDrawColumns, l = i / kSaveDrawColumns;
        const auto [dx, dy] = cell_offset(p, c, l);
        const float x = 101.33f * float(c) + 0.025f * float(p.drag_x) + 74.667f + dx;
        const float y = 76.326f * float(l) + 34.015f + dy;
        const int64_t s = int64_t(p.shown_page) * kCells + i;
        // Marks cover the manual slots; an index outside the list reads as unmarked instead of
        // running past it.
        const bool marked = s >= 0 && size_t(s) < p.shown_marks.size() && p.shown_marks[size_t(s)] == 1;
        const game::GameSnapshot* saved = saved_position(ui, s);

        if (saved) {
            const render::SharedTexture preview = game::image_by_id(game, uint64_t(s), *saved);
            if (preview) {
                const float x0 = kSaveDrawCanvasPerLayoutX * x, y0 = kSaveDrawCanvasPerLayoutY * y;
                // The quad takes canvas pixels, hence the converted corner and a size close to the
                // 248 by 140 of the placeholder.
                append_texture_quad(items, preview, x0, y0, x0 + 248.1f, y0 + 139.5225f, {1, 1, 1, f});
                // Remembers that this slot's preview has been shown, which picks the visited
                // picture if the slot is later found empty. A delete sets the mark back to 0.
                if (size_t(s) < p.shown_marks.size()) p.shown_marks[size_t(s)] = 1;
            } else {
                save_draw_part(registry, ctx, items, kPlaceholderPart, kPlaced, x, y, kPendingCell);
            }
        } else {
            save_draw_part(registry, ctx, items, kPlaceholderPart, kPlaced, x, y, marked ? kVisitedEmptyCell : kEmptyCell);
        }

        const bool source = p.shown_page == p.copy_source_page && i == p.copy_source_row;
        // While copying, the highlight stays on the source and shows only when the source's page
        // is displayed. Otherwise it follows the cursor, and no cell has it while the tabs are
        // focused.
        const bool highlighted = copying ? source : !p.tab_focus && i == p.row;
        save_draw_part(registry, ctx, items, kSaveDrawCellFramePart, kPlaced, x - 1.3333f, y - 10.785f,
                       highlighted ? kHighlightFrame : kPlainFrame);

        if (saved) {
            if (p.shown_page == newest.page && i == newest.row)
                save_draw_part(registry, marker, items, kNewestPart, kPlaced, x, y - 9.5407f, kNewestMarker);
            if (chapter_icon_shown(*saved))
                save_draw_part(registry, icon, items, kChapterIconPart, kPlaced, x + 71, y - 9.1259f,
                               chapter_icon(saved->scene_index));
        }

        if (copying) {
            // The source and the destination get different frames from the copy sheet, drawn over
            // the ordinary frame at the same place; a cell that is both gets both.
            if (source) save_draw_part(registry, ctx, items, kCopyFramePart, kPlaced, x - 1.3333f, y - 10.785f, kHighlightFrame);
            if (i == p.row) save_draw_part(registry, ctx, items, kCopyFramePart, kPlaced, x - 1.3333f, y - 10.785f, kPlainFrame);
        }

        // The cell's object follows the picture, so its pointer area moves with the drag and the
        // animations. When the cells are not drawn, it keeps its last position.
        OrvainUiObject& cell = o.objects.objects[kFirstCellObject + size_t(i)];
        cell.pos = {x, y};
        cell.alpha = f;
    }
}

// The saved message, laid out again only when what it shows changed. It is kept as the
// script wrote it, its "$" references naming script-text lines: the panel shows the lines
// they name in the current language, as the backlog does.
void draw_message(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                  const game::GameSnapshot& saved, int64_t slot, float panel_y, float f) {
    OrvainSaveDrawCache& cache = ui.orvain->save.draw_cache;
    const std::string_view raw = saved.message_text;
    // The language compared is that of the last layout. Clearing message_laid_out below forces a
    // new layout in this same call, which stores the current language, so the expansion is not
    // repeated on the next draw.
    if (!cache.message_laid_out || cache.message_source != raw || cache.message_key.language != game::asset_store(game).language) {
        cache.message_source.assign(raw);
        game::expand_script_text(game, raw, cache.message_text);
        cache.message_laid_out = false;
    }
    const std::string_view text = cache.message_text;
    const bool large = saved.var("F1105").value_or(0) >= 3;
    // Asked for on every draw, because the marker can change while the text stays the same.
    const uint8_t marker = game::entry_marker_state(game, kInfoMarkerKey, text);
    // Everything the finished items depend on apart from the text, including the panel's position
    // and alpha, which are baked into them. Both hold still once the page has faded in, so the
    // exact comparison of floats finds the cache valid from draw to draw.
    const OrvainSaveDrawCache::MessageKey key{slot,   game::asset_store(game).language, text_scale(), panel_y, f,
                                              large ? 0.6512f : 0.6808f, marker, large || marker != 2};
    if (!cache.message_laid_out || !(cache.message_key == key)) {
        const game::BacklogTextStyle style{394, 0.6512f, key.size_factor, 6, -2.4f, false, marker};
        const game::BacklogTextLayout layout = game::layout_backlog_text(game, text, style, 84.667f, panel_y + 33.185f);
        cache.message_items = game::backlog_text_draw_items(game, renderer, layout, key.emphasis, raw, f, -1);
        cache.message_key = key;
        cache.message_laid_out = true;
    }
    // Copied, not moved, so the cache can serve the next draw.
    items.insert(items.end(), cache.message_items.begin(), cache.message_items.end());
}

void draw_info_panel(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                     float panel_y, float f) {
    OrvainUi& o = *ui.orvain;
    const OrvainSave& p = o.save;
    // Uses the published slot, which lags behind the cursor during a flip. Page 2, row 5 is slot
    // 45 and reads "No.046", as the numbers shown start at 1.
    const int64_t s = int64_t(p.info_page) * kCells + p.info_row;
    const float baseline = panel_y + (game::english_text(game) ? 2.9037f : 1.6593f);
    const render::Color white{1, 1, 1, f};
    const auto text = [&](std::string_view line, float x, uint32_t flags, TextAlign align) {
        orvain_draw_text_item(ui, game, renderer, items, line, x, baseline, flags, kTextWidth, kSaveDrawTextHeight, align,
                              white);
    };

    std::array<char, 16> number;
    text(save_draw_format_fixed(number, "No.{:03}", s + 1), 80, kInfoTextFlags, TextAlign::Left);

    const game::GameSnapshot* saved = saved_position(ui, s);
    const auto& lines = o.tip_messages;
    if (!saved) {
        // The message list may be shorter than the line asked for; the text is then left out.
        if (lines.size() > kNoSaveLine) text(lines[kNoSaveLine], 136.67f, kInfoTextFlags, TextAlign::Left);
        return;
    }
    const uint8_t chapter = uint8_t(saved->var("F023").value_or(0) & 0xFF);
    if (chapter != 0 && kChapterNameLine + chapter < lines.size())
        text(lines[kChapterNameLine + chapter], 136.67f, kChapterNameFlags, TextAlign::Left);

    if (const auto record = ui.save_data.image.slot_record(s)) {
        // The time comes from the raw record, at the offset the image's layout gives, not from the
        // decoded snapshot.
        const auto at = record->subspan(ui.save_data.image.layout().timestamp_offset, savedata::SaveTimestamp::kSize);
        const savedata::SaveTimestamp t = savedata::SaveTimestamp::read(at);
        std::array<char, 32> stamp;
        text(save_draw_format_fixed(stamp, "{:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                                    t.second),
             549.33f, kInfoTextFlags, TextAlign::Right);
    }

    draw_message(ui, game, renderer, items, *saved, s, panel_y, f);

    if (chapter_icon_shown(*saved)) {
        OrvainDrawContext icon;
        icon.tint = white;
        icon.part_scale = {0.23333f, 0.29037f};
        save_draw_part(o.registry, icon, items, kChapterIconPart, kPlaced, 125.33f, panel_y + 4.1481f,
                       chapter_icon(saved->scene_index));
    }
}

}  // namespace

void OrvainSave::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    OrvainSave& p = o.save;
    const float f = p.fade;
    // Written as a negation so that a NaN fade draws nothing either.
    if (!(f > 0)) return;

    // Items are appended from back to front: backgrounds, title and help, tabs, info panel, cells,
    // then the panel's texts.
    draw_backgrounds(p, o.registry, game, renderer, items, f);

    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, f};
    save_draw_part(o.registry, ctx, items, kTitleStripPart, kPlaced, 0, 0, p.save_mode ? kSaveTitle : kLoadTitle);
    orvain_draw_control_help(ui, items, ctx, copy_state(p.state) ? kCopyHelpLayout : kPageHelpLayout);
    draw_tabs(o, items, f);

    // The panel rises with the fade, from 366.87 at f = 0 through 336.87 at 0.5 to 326.87 at 1.
    const float panel_y = (1 - f) * (1 - f) * 40 + 326.87f;
    save_draw_part(o.registry, ctx, items, kInfoBackgroundPart, kPlaced, 73.333f, panel_y,
                   p.save_mode ? kSaveInfoBackground : kLoadInfoBackground);

    // Skipped at the turning point of a flip, where content_alpha is 0 and the page shown is
    // exchanged.
    if (p.content_alpha > 0) draw_cells(ui, game, items, f);

    const bool moving = p.state == SaveDrawState::Opening || p.state == SaveDrawState::FadingIn || p.state == SaveDrawState::Closing;
    // The texts wait until the panel is at rest, but stay during a flip; a negative info_row means
    // there is no slot to describe.
    if (!moving && p.info_row >= 0) draw_info_panel(ui, game, renderer, items, panel_y, f);
}

}  // namespace ostrel::ui
