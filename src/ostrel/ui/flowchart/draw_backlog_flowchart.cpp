// The backlog screen's page and the flowchart screen's chart, cursor and node panel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/model/message_page.hpp"
#include "game/screen_face.hpp"
#include "grade/grade.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_text.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/draw/wrapped_text.hpp"
#include "ui/flowchart/flow_moves.hpp"
#include "ui/flowchart/flow_panel_picture.hpp"
#include "ui/flowchart/flowchart_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kDrawBacklogFlowchartCanvasW = 1920, kDrawBacklogFlowchartCanvasH = 1080;

// How far the scroll bar's slider travels down.
constexpr float kBacklogTravel = 608, kFlowTravel = 610;

// The chart's view ends above the help bar.
constexpr float kViewBottom = 1022;
constexpr render::Quad kViewClip = {{{0, 0}, {kDrawBacklogFlowchartCanvasW, 0}, {kDrawBacklogFlowchartCanvasW, kViewBottom}, {0, kViewBottom}}};
// Phase titles stick this far below the view's top; the next phase pushes them up once
// its top comes within a title's height of their last title.
constexpr float kStickyTop = 8, kTitleHeight = 32;

constexpr float kInfoBaseX = 1352, kInfoBaseY = 96, kInfoBaseW = 488, kInfoBaseMissingH = 496;
constexpr float kCursorW = 104, kCursorH = 64;
constexpr PartSource kCursorSource{true, 8, 8, kCursorW, kCursorH};
constexpr PartSource kCursorGlowSource{true, 120, 8, kCursorW, kCursorH};
constexpr float kCursorGlowFall = 4;  // per second
constexpr float kPanelFadeRate = 12;  // the panel's cross-fade lasts 1/12 s

// The node panel: picture, title and description.
constexpr float kPictureX = 1380, kPictureY = 120;
constexpr float kTextX = 1392, kTextXEnglish = 1390;
constexpr float kTitleTop = 404, kDescriptionTop = 452;
// Wrap widths: a third of the pixel width the lines may take.
constexpr float kTitleWrap = 600.0f / 3, kDescriptionWrap = 450.0f / 3, kDescriptionWrapEnglish = 408.0f / 3;
constexpr render::Color kTitleColour{0.258824f, 0.254902f, 0.5176471f, 1};
constexpr render::Color kDescriptionColour{0, 0, 0, 1};
constexpr float kOutline = 1, kOutlineEnglish = 0.25f;
constexpr float kInfoLabelX = 1672, kInfoLabelY = 120, kInfoLabelW = 144, kInfoLabelH = 32;

// What a backlog page shows, hashed: its lines, their gaps and its style.
uint64_t page_hash(const game::BacklogPage& page) {
    uint64_t h = page.styled ? 1 : 2;
    const auto mix = [&](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    for (const std::string& line : page.lines) mix(std::hash<std::string_view>{}(line));
    for (const int32_t gap : page.line_gaps) mix(uint64_t(uint32_t(gap)));
    return h;
}

// Appends `kept` with every alpha times `alpha`.
void append_faded(std::vector<render::DrawItem>& items, const std::vector<render::DrawItem>& kept, float alpha) {
    const size_t start = items.size();
    items.insert(items.end(), kept.begin(), kept.end());
    for (size_t i = start; i < items.size(); ++i) items[i].color[3] *= alpha;
}

void draw_chart_cells(const Ui& ui, const flow::FlowGrid& grid, std::vector<render::DrawItem>& items, float s) {
    for (const flow::FlowSprite& sprite : grid.sprites) {
        const flow::FlowRect& d = sprite.dest;
        if (!(d.y - s <= kViewBottom && s <= d.y + d.h)) continue;
        const flow::FlowRect& r = sprite.source;
        draw_part(ui, items, flow::kFlowAtlasNames[size_t(sprite.atlas)], d.x, d.y - s, d.w, d.h,
                  {true, r.x, r.y, r.w, r.h});
    }
}

// Each phase's titles: they scroll with the chart until they reach the view's top, stay
// there, and give way to the next phase's header.
void draw_sticky_titles(const Ui& ui, const flow::FlowGrid& grid, std::vector<render::DrawItem>& items, float s) {
    const float S = std::trunc(s);
    // The k-th header of the chart starts the k-th phase change along its rows; the phase
    // of a title list ends where the header of a later phase starts.
    size_t next_header = 0;
    uint8_t previous_phase = 0;
    size_t row = 0;
    for (size_t phase = 0; phase < grid.phase_titles.size(); ++phase) {
        // Count the headers up to this phase's last row.
        for (; row < grid.rows.size() && grid.rows[row].phase <= phase; ++row) {
            if (grid.rows[row].phase != previous_phase) ++next_header;
            previous_phase = grid.rows[row].phase;
        }
        const auto& titles = grid.phase_titles[phase];
        if (titles.empty()) continue;
        const float next_top = next_header < grid.phase_tops.size() ? grid.phase_tops[next_header]
                                                                    : std::numeric_limits<float>::infinity();
        const float first = titles.front().dest.y, last = titles.back().dest.y;
        float offset = first - S < kStickyTop ? kStickyTop - first : -S;
        const float room = next_top - S;
        if (room < last + offset + kTitleHeight) offset -= last + offset + kTitleHeight - room;
        for (const flow::FlowSprite& title : titles) {
            const flow::FlowRect& d = title.dest;
            const flow::FlowRect& r = title.source;
            draw_part(ui, items, flow::kFlowAtlasNames[size_t(title.atlas)], d.x, d.y + offset, d.w, d.h,
                      {true, r.x, r.y, r.w, r.h});
        }
    }
}

// The node the cursor rests on (its place in the node list), if it rests on one.
std::optional<uint64_t> cursor_node(const FlowchartScreen& chart) {
    const flow::FlowCell* cell = flow_cell_at(*chart.flow_grid, chart.flow_cursor[0], chart.flow_cursor[1]);
    if (cell == nullptr || cell->kind != 1 || cell->id < 0 || uint64_t(cell->id) >= chart.flow_grid->nodes.size())
        return std::nullopt;
    return uint64_t(cell->id);
}

// The cursor record follows the cursor's node; the cursor and its fading glow.
void draw_cursor(Ui& ui, FlowchartScreen& chart, std::vector<render::DrawItem>& items, float s, float now) {
    FlowchartScreen::FlowCursorRecord& record = chart.flow_cursor_record;
    // The screens' clock restarts with each screen (a confirmation over the chart): a
    // change stamped later than now has long settled.
    if (record.since && *record.since > now) record.since.reset();
    const std::optional<uint64_t> node = cursor_node(chart);
    // Leaving a node for none fades the node out as leaving it for another does.
    if (record.node != node) {
        record.previous = record.node;
        record.node = node;
        record.since = now;
    }
    if (!node) return;
    const flow::FlowNodeEntry& entry = chart.flow_grid->nodes[*node];
    draw_part(ui, items, "flow_cur", entry.x, entry.y - s, kCursorW, kCursorH, kCursorSource);
    const float v = record.since ? 1 - kCursorGlowFall * (now - *record.since) : 0;
    if (v > 0)
        draw_part_faded(ui, items, "flow_cur", entry.x, entry.y - s, kCursorW, kCursorH, kCursorGlowSource, v,
                        render::BlendMode::Alpha);
}

// The system message `index`, empty when it is negative or past the list.
std::string_view node_message(Ui& ui, const game::Game& game, int32_t index) {
    return index < 0 ? std::string_view() : system_message(ui, game, uint64_t(index));
}

// A node's picture and text at full alpha.
void lay_out_node_panel(Ui& ui, game::Game& game, render::Renderer& renderer, const flow::FlowNodeEntry& entry,
                        std::vector<render::DrawItem>& out) {
    const auto [picture, title, description] = entry.refs;
    assets::AssetStore& store = game::asset_store(game);
    if (const auto name = store.cg_thumbnail_name(picture))
        if (const assets::SharedImage image = store.texture(renderer, *name, grade::GradeRequest{});
            image && image->texture) {
            const render::GpuTexture& t = *image->texture;
            const float tw = std::max(float(t.width), 1.0f), th = std::max(float(t.height), 1.0f);
            float u1 = 1, v0 = 0, v1 = 1, w = image->size[0], h = image->size[1];
            if (const auto band = flow_picture_band(picture, store.language, game::multi_language_edition(game))) {
                w = band->width, h = band->height;
                u1 = w / tw;
                v0 = band->top / th;
                v1 = (band->top + band->height) / th;
            }
            render::DrawItem& item = out.emplace_back();
            item.texture = image->texture;
            item.corners = {{{kPictureX, kPictureY}, {kPictureX + w, kPictureY}, {kPictureX + w, kPictureY + h},
                             {kPictureX, kPictureY + h}}};
            item.uvs = {{{0, v0}, {u1, v0}, {u1, v1}, {0, v1}}};
        }
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr) return;
    const bool english = game::english_text(game);
    const FontMetricGlobals fm = font_metric_globals();
    const float s = screen_text_scale(game);
    const float L = float(fm.message_font_ascent), S = float(fm.message_font_height);
    const float step = s * S * kWrappedGlyphSize.y / 40.0f + 2.0f;
    const float base = s * 26.13333f * (L + 1.0f) / 42.0f;
    const float x = english ? kTextXEnglish : kTextX;
    const float outline = english ? kOutlineEnglish : kOutline;
    draw_wrapped_text_lines(*font, outline, renderer, out, x, base, step, node_message(ui, game, title), kTitleColour,
                            kTitleTop, kTitleWrap, english, ui.draw_cache.text_scratch);
    draw_wrapped_text_lines(*font, outline, renderer, out, x, base, step, node_message(ui, game, description),
                            kDescriptionColour, kDescriptionTop, english ? kDescriptionWrapEnglish : kDescriptionWrap,
                            english, ui.draw_cache.text_scratch);
}

// The kept panel of node `node`, laid out anew when nothing kept shows it; the slot of
// `keep` (the other node on show) is left alone.
const std::vector<render::DrawItem>& node_panel(Ui& ui, FlowchartScreen& chart, game::Game& game,
                                               render::Renderer& renderer, uint64_t node, std::optional<uint64_t> keep) {
    const flow::FlowNodeEntry& entry = chart.flow_grid->nodes[node];
    const FlowchartScreen::KeptItemsKey key{entry.node, 0, game::asset_store(game).language, screen_text_scale(game)};
    for (FlowchartScreen::KeptItems& kept : chart.flow_panel_items)
        if (kept.key == key) return kept.items;
    std::optional<FlowchartScreen::KeptItemsKey> other;
    if (keep) other = FlowchartScreen::KeptItemsKey{chart.flow_grid->nodes[*keep].node, 0, key.language, key.text_scale};
    FlowchartScreen::KeptItems& slot =
        chart.flow_panel_items[0].key && chart.flow_panel_items[0].key == other ? chart.flow_panel_items[1]
                                                                                : chart.flow_panel_items[0];
    slot.key = key;
    slot.items.clear();
    lay_out_node_panel(ui, game, renderer, entry, slot.items);
    return slot.items;
}

void draw_node_panels(Ui& ui, FlowchartScreen& chart, game::Game& game, render::Renderer& renderer,
                      std::vector<render::DrawItem>& items, float now) {
    const FlowchartScreen::FlowCursorRecord& record = chart.flow_cursor_record;
    const float d = record.since ? std::clamp((now - *record.since) * kPanelFadeRate, 0.0f, 1.0f) : 1.0f;
    const float e = (2 - d) * d;
    const auto valid = [&](std::optional<uint64_t> n) { return n && *n < chart.flow_grid->nodes.size(); };
    if (valid(record.previous) && e < 1)
        append_faded(items, node_panel(ui, chart, game, renderer, *record.previous, record.node), 1 - e);
    if (valid(record.node)) append_faded(items, node_panel(ui, chart, game, renderer, *record.node, record.previous), e);
}

}  // namespace

std::optional<PictureBand> flow_picture_band(int32_t picture, uint64_t language, bool multi_language) {
    static constexpr int32_t kBanded[] = {107, 114, 188, 481};
    if (!multi_language || std::ranges::find(kBanded, picture) == std::end(kBanded)) return std::nullopt;
    // Bands 364.5 texels apart, 363 high for odd languages and 364 for even ones.
    return PictureBand{364.5f * float(language) + 0.5f, language % 2 == 1 ? 363.0f : 364.0f, 645};
}

void FlowchartScreen::draw_backlog(Ui& ui, game::Game& game, render::Renderer& renderer,
                                   std::vector<render::DrawItem>& items) {
    const Screen::Backlog* shown = ui.screen.get_if<Screen::Backlog>();
    if (shown == nullptr) return;
    const size_t start = items.size();
    append_texture_quad(items, renderer.white(), 0, 0, kDrawBacklogFlowchartCanvasW, kDrawBacklogFlowchartCanvasH, {0, 0, 0, 0.75f});
    const uint64_t page = shown->scroll;
    const auto& filed = game::filed_backlog_pages(game);
    const uint64_t pages = filed.size();
    const KeptItemsKey key{int64_t(std::min<uint64_t>(page, INT64_MAX)),
                           page < pages ? page_hash(filed[size_t(pages - 1 - page)]) : 0,
                           game::asset_store(game).language, text_scale()};
    if (backlog_page_items.key != key) {
        backlog_page_items.items = game::build_backlog_page_draw_list(game, renderer, page);
        backlog_page_items.key = key;
    }
    items.insert(items.end(), backlog_page_items.items.begin(), backlog_page_items.items.end());
    // The newest page puts the slider at the bottom.
    if (pages >= 2)
        draw_list_scroll_bar(ui, items, 1 - float(page) / float(pages - 1), kBacklogTravel);
    else if (game::second_title(game))
        draw_list_scroll_bar(ui, items, 0, kBacklogTravel);
    fade_draw_items(ui.nested_draw, items, start, ui.screen_fade);
}

void FlowchartScreen::draw_flowchart(Ui& ui, game::Game& game, render::Renderer& renderer,
                                     std::vector<render::DrawItem>& items) {
    const Screen::Flowchart* shown = ui.screen.get_if<Screen::Flowchart>();
    if (shown == nullptr) return;
    const size_t start = items.size();
    const float a = ui.screen_fade;
    const bool from_game = !shown->replay;
    // The screen below keeps its own fade, (1 - a)^2: it fades out as the chart fades in;
    // everything else fades in by a^2.
    size_t own = start;
    if (from_game) {
        append_texture_quad(items, renderer.white(), 0, 0, kDrawBacklogFlowchartCanvasW, kDrawBacklogFlowchartCanvasH, {0, 0, 0, 1});
        draw_menu_background(ui, game, renderer, items);
        fade_draw_items(ui.nested_draw, items, start, a * a);
        if (a < 1) draw_screen_below_directly(ui, game, renderer, items);
        own = items.size();
    }
    draw_part(ui, items, "flow_bg", 0, 0, kDrawBacklogFlowchartCanvasW, kViewBottom,
              {true, 0, 0, kDrawBacklogFlowchartCanvasW, kViewBottom});
    const auto* base = ui.part_table.find("flow_infobase");
    const float base_h = base && *base ? float((*base)->height) : kInfoBaseMissingH;
    draw_part(ui, items, "flow_infobase", kInfoBaseX, kInfoBaseY, kInfoBaseW, base_h);

    const float now = ui.extras_clocks.now;
    const float s = ui.flow_scroll.current;
    const size_t clipped = items.size();
    if (flow_grid) {
        draw_chart_cells(ui, *flow_grid, items, s);
        draw_sticky_titles(ui, *flow_grid, items, s);
        draw_cursor(ui, *this, items, s, now);
    }
    for (size_t i = clipped; i < items.size(); ++i) items[i].clip = kViewClip;

    const float H = max_scroll();
    if (H > 0) draw_list_scroll_bar(ui, items, s / H, kFlowTravel);
    if (flow_grid) draw_node_panels(ui, *this, game, renderer, items, now);
    if (focused_kind() == 1) draw_part(ui, items, "flow_info", kInfoLabelX, kInfoLabelY, kInfoLabelW, kInfoLabelH);

    fade_draw_items(ui.nested_draw, items, own, a * a);
}

}  // namespace ostrel::ui
