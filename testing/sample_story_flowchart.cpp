#include "testing/sample_story_flowchart.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "testing/sample_canvas.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_story.hpp"
#include "testing/sample_story_media.hpp"

namespace ostrel::testing {
namespace {

using Json = nlohmann::json;

// The chart's nodes in reading order: the prologue, the street, the room and the two
// endings. Each has its scene id (a jump from the chart enters it), its picture (a
// thumbnail cell, and the panel's picture of the same number), the chapter it opens (the
// phase title's index, -1 for none) and its title and description messages.
struct FlowchartNode {
    int32_t node;
    int32_t scene_id;
    size_t picture;  // story_picture's number
    int32_t title;
    int32_t name_message, text_message;
};
constexpr std::array<FlowchartNode, 5> kFlowchartNodes{{
    {int32_t(kPrologueSeenNode), kPrologueSceneId, 0, 1, 900, 910},
    {int32_t(kStreetNode), kStoryStreetSceneId, 1, 2, 901, 911},
    {int32_t(kRoomNode), kStoryRoomSceneId, 2, 3, 902, 912},
    {int32_t(kFirstEndingBit), kStoryFirstEndingSceneId, 4, -1, 903, 913},
    {int32_t(kSecondEndingBit), kStorySecondEndingSceneId, 5, -1, 904, 914},
}};
enum FlowchartNodeIndex : size_t { kFlowPrologue, kFlowStreet, kFlowRoom, kFlowFirstEnding, kFlowSecondEnding };

// The edges (flag ids 564 + bit) of the story's transitions: into the street, into the
// room, and the room's two branches, which either ending records together (the one not
// taken then shows as a locked node).
constexpr int32_t kToStreet = 565, kToRoom = 566, kToFirstEnding = 567, kToSecondEnding = 568;

// The line kinds the chart's pieces draw (flow_line_merge): a straight line down, a line
// across, the branch leaving the line down to the right and the corner turning down.
constexpr int32_t kLineDown = 3, kLineAcross = 2, kLineBranch = 6, kLineCorner = 4;

// The entries of the current route: node n is bit n mod 8 of F(201 + n / 8), flag id k
// bit (k - 564) mod 8 of F(600 + (k - 564) / 8); the marks' flag words are two bytes of
// a variable, so the variable F(v) is flag word 2v.
Json flowchart_route_mark(int32_t first_var, int32_t entry) {
    return Json::array({"or_flag_word", 2 * (first_var + entry / 8), 1 << (entry % 8)});
}
Json flowchart_route_node(size_t n) { return flowchart_route_mark(201, kFlowchartNodes[n].node); }
Json flowchart_route_edge(int32_t flag) { return flowchart_route_mark(600, flag - 564); }

// Node k's cell: its thumbnail is cell k of the thumbnails, its panel's picture number k.
Json flowchart_cell(size_t k, int32_t kind, int32_t flag) {
    const FlowchartNode& n = kFlowchartNodes[k];
    return Json::array({n.node, kind, flag, n.scene_id, n.title, int32_t(k), int32_t(k), n.name_message,
                        n.text_message});
}
Json flowchart_line_cell(int32_t kind, int32_t flag) { return Json::array({0, kind, flag, -1, -1, -1, -1, -1, -1}); }
Json flowchart_row(int phase, std::initializer_list<Json> cells) {
    Json list = Json::array();
    for (const Json& c : cells) list.push_back(c);
    return Json::array({phase, std::move(list)});
}

// Phase-title cells t = 1..3 of the atlas: 200 x 32 from (8, 48 + 40 t), or in English
// 440 x 30 from (25, 51 + 40 t).
struct FlowchartTitleCell {
    int x, y, w, h;
};
FlowchartTitleCell flowchart_title_cell(int t, bool english) {
    return english ? FlowchartTitleCell{25, 51 + 40 * t, 440, 30} : FlowchartTitleCell{8, 48 + 40 * t, 200, 32};
}

struct FlowTexts {
    std::array<const char*, 3> chapters;
    const char* scene;
};
FlowTexts flow_texts(const std::string& code) {
    if (code == "en")
        return {{"Chapter 1: The Hill at Dusk", "Chapter 2: The Street of Lanterns", "Chapter 3: The Room Under the Stars"},
                "Scene"};
    if (code == "zc") return {{"第一章　黄昏的山丘", "第二章　灯笼之街", "第三章　看星星的房间"}, "场景"};
    if (code == "zt") return {{"第一章　黃昏的山丘", "第二章　燈籠之街", "第三章　看星星的房間"}, "場景"};
    return {{"第一章　夕暮れの丘", "第二章　提灯の灯る街", "第三章　星を見る部屋"}, "シーン"};
}

BntxWriterTexture flow_texture(const char* name, Canvas c) {
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

// The line pieces: the known routes' at x 9 in a muted blue, the current route's at x 129
// in gold. The line runs down the middle of a node's frame (52 texels in) and across at
// the top of a row, where the frames below begin.
Canvas flowchart_line_pieces() {
    Canvas c(232, 300);
    for (const int x : {9, 129}) {
        const Rgba8 v = x == 9 ? Rgba8{150, 168, 214, 255} : kGold;
        c.rect(x + 50, 11, x + 54, 67, v);                                 // down (and its upper parts)
        c.rect(x, 111, x + 96, 115, v);                                    // across
        c.rect(x + 50, 136, x + 54, 150, v), c.rect(x + 50, 137, x + 96, 141, v);  // branch
        c.rect(x, 210, x + 54, 214, v), c.rect(x + 50, 210, x + 54, 223, v);       // corner
    }
    return c;
}

// A node not reached yet: a dark frame with a padlock.
Canvas flowchart_locked_frame() {
    Canvas c(104, 64);
    c.rect(0, 0, 104, 64, {20, 26, 56, 240});
    c.frame(0, 0, 104, 64, 2, kMuted);
    c.arc(52, 28, 8, 3, -3.2, 0.0, kMuted);
    c.rect(40, 28, 65, 46, kMuted);
    c.disc(52, 35, 3, {20, 26, 56, 255});
    return c;
}

// The nodes' thumbnails: cell k at (104 k, 0), the picture in its inner 102 x 62 with a
// thin cream edge.
Canvas flowchart_thumbnails() {
    Canvas c(104 * uint32_t(kFlowchartNodes.size()), 64);
    for (size_t k = 0; k < kFlowchartNodes.size(); ++k) {
        const Canvas mini = story_miniature(kFlowchartNodes[k].picture, 102, 62);
        const int x0 = int(104 * k) + 1;
        for (uint32_t y = 0; y < mini.h; ++y)
            for (uint32_t x = 0; x < mini.w; ++x) {
                const uint8_t* p = &mini.px[(size_t(y) * mini.w + x) * 4];
                c.put(x0 + int(x), 1 + int(y), {p[0], p[1], p[2], 255});
            }
        c.frame(x0, 1, x0 + 102, 63, 2, kCream);
    }
    return c;
}

// The cursor: a gold frame at (8, 8), and at (120, 8) the glow it starts with.
Canvas flowchart_cursor_sheet() {
    Canvas c(232, 80);
    c.frame(8, 8, 112, 72, 4, kGold);
    c.rect(120, 8, 224, 72, {255, 240, 200, 70});
    c.frame(120, 8, 224, 72, 6, kCream);
    return c;
}

// The information panel (488 x 496 from (1352, 96)): a cream sheet with a gold edge, the
// node's picture well at (28, 24) and a rule between its title and its description.
Canvas flowchart_info_panel() {
    Canvas c(488, 496);
    c.rect(0, 0, 488, 496, {244, 235, 217, 245});
    c.frame(0, 0, 488, 496, 3, kGold);
    c.rect(24, 20, 464, 271, {30, 40, 72, 255});
    c.rect(28, 350, 460, 352, kGold);
    return c;
}

// The chart's page behind everything: one deep blue, so that it reads the same however
// much of it the screen's view cuts out; and the strips of a chapter: its body, which
// fades out under the panel, and the shadow and the gold rule of its header, which keep to
// the titles' lane left of the nodes (the header's strips lie across the first and last
// rows' frames, from x 438 on) and fade out before it.
Canvas flowchart_page() {
    Canvas c(8, 8);
    c.rect(0, 0, 8, 8, {14, 18, 44, 255});
    return c;
}
Canvas flowchart_strip(uint32_t h, Rgba8 v, int fade_from, int fade_to) {
    Canvas c(1440, h);
    for (int x = 0; x < std::min(fade_to, 1440); ++x) {
        const double f = x < fade_from ? 1.0 : double(fade_to - x) / double(fade_to - fade_from);
        c.rect(x, 0, x + 1, int(h), {v[0], v[1], v[2], uint8_t(v[3] * f)});
    }
    return c;
}
constexpr int kFlowNodesLeft = 438;

// The chapters' titles in the cells the chart cuts them from.
Canvas flowchart_titles(const FlowTexts& texts, bool english, LabelFonts& fonts) {
    Canvas c(english ? 472 : 216, 208);
    for (int t = 1; t <= 3; ++t) {
        const FlowchartTitleCell cell = flowchart_title_cell(t, english);
        uint16_t size = uint16_t(cell.h * 3 / 4);
        const char* text = texts.chapters[size_t(t - 1)];
        while (size > 12 && fonts.width(text, size) > cell.w - 4) --size;
        fonts.draw(c.px, c.w, c.h, text, cell.x + 2, cell.y + cell.h * 3 / 4, size, kCream, false);
    }
    return c;
}

// The tag over the panel while a node is focused.
Canvas flowchart_tag(const char* label, LabelFonts& fonts) {
    Canvas c(144, 32);
    c.rect(0, 0, 144, 32, {74, 56, 27, 235});
    c.frame(0, 0, 144, 32, 2, kGold);
    fonts.draw(c.px, c.w, c.h, label, 72, 23, 20, kCream);
    return c;
}

}  // namespace

Json story_flowchart_tables() {
    const FlowchartNode& prologue = kFlowchartNodes[kFlowPrologue];
    const FlowchartNode& street = kFlowchartNodes[kFlowStreet];
    const FlowchartNode& room = kFlowchartNodes[kFlowRoom];
    const FlowchartNode& first = kFlowchartNodes[kFlowFirstEnding];
    const FlowchartNode& second = kFlowchartNodes[kFlowSecondEnding];
    const Json rows = Json::array({
        flowchart_row(1, {flowchart_cell(kFlowPrologue, -1, kToStreet)}),
        flowchart_row(1, {flowchart_line_cell(kLineDown, kToStreet)}),
        flowchart_row(2, {flowchart_cell(kFlowStreet, kLineDown, kToStreet)}),
        flowchart_row(2, {flowchart_line_cell(kLineDown, kToRoom)}),
        flowchart_row(3, {flowchart_cell(kFlowRoom, kLineDown, kToRoom)}),
        flowchart_row(3, {flowchart_line_cell(kLineDown, kToFirstEnding)}),
        flowchart_row(3, {flowchart_cell(kFlowFirstEnding, kLineBranch, kToFirstEnding), flowchart_line_cell(kLineAcross, kToSecondEnding),
                flowchart_cell(kFlowSecondEnding, kLineCorner, kToSecondEnding)}),
    });
    // The story's jumps all come from scenes the chart does not map (every scene node is
    // -1), so each is told apart by the node it enters.
    Json targets = Json::array();
    for (const FlowchartNode* n : {&street, &room, &first, &second}) targets.push_back(Json::array({n->scene_id, n->node}));
    const Json edges = Json::array({
        Json::array({prologue.node, street.node, kToStreet}),
        Json::array({street.node, room.node, kToRoom}),
        Json::array({room.node, first.node, kToFirstEnding, kToSecondEnding}),
        Json::array({room.node, second.node, kToSecondEnding, kToFirstEnding}),
    });
    // Each jump records its edges and the current route; the way into the street opens
    // the chart of the current story (route node 1), and an ending the chart of every
    // play-through (ending bit 1: bit 1 of flag word 600).
    const auto rule = [](const FlowchartNode& from, const FlowchartNode& to, size_t from_index, size_t to_index,
                         std::initializer_list<Json> more) {
        Json actions = Json::array({Json::array({"mark_edges", from.node, to.node}), flowchart_route_node(from_index),
                                    flowchart_route_node(to_index)});
        for (const Json& a : more) actions.push_back(a);
        return Json{{"from", nullptr}, {"to", to.node}, {"do", std::move(actions)}};
    };
    const Json opens_story_chart = flowchart_route_mark(201, 1);
    const Json opens_chart = Json::array({"mark_bits", 600, 2});
    const Json rules = Json::array({
        rule(prologue, street, kFlowPrologue, kFlowStreet, {flowchart_route_edge(kToStreet), opens_story_chart}),
        rule(street, room, kFlowStreet, kFlowRoom, {flowchart_route_edge(kToRoom)}),
        rule(room, first, kFlowRoom, kFlowFirstEnding, {flowchart_route_edge(kToFirstEnding), flowchart_route_edge(kToSecondEnding), opens_chart}),
        rule(room, second, kFlowRoom, kFlowSecondEnding, {flowchart_route_edge(kToFirstEnding), flowchart_route_edge(kToSecondEnding), opens_chart}),
    });
    Json out = Json::object();
    out["flowchart_rows"] = rows;
    out["flowchart_scene_nodes"] = Json(527, -1);
    out["flowchart_targets"] = targets;
    out["flowchart_edges"] = edges;
    out["flowchart_rules"] = rules;
    return out;
}

std::vector<BntxWriterTexture> story_flowchart_parts(const std::string& code, LabelFonts& fonts) {
    // The parts without text are the same in every language: drawn once per process.
    static const std::vector<BntxWriterTexture> plain = [] {
        std::vector<BntxWriterTexture> out;
        out.push_back(flow_texture("flow_bg", flowchart_page()));
        out.push_back(flow_texture("flow_infobase", flowchart_info_panel()));
        out.push_back(flow_texture("flow_cur", flowchart_cursor_sheet()));
        out.push_back(flow_texture("flow_sam_bg_middle_fullhd", flowchart_strip(1, {40, 52, 100, 150}, 1320, 1440)));
        out.push_back(flow_texture("flow_sam_bg_under_fullhd", flowchart_strip(5, {6, 8, 22, 200}, kFlowNodesLeft - 120, kFlowNodesLeft - 16)));
        out.push_back(flow_texture("flow_sam_bg_upper_fullhd", flowchart_strip(5, kGold, kFlowNodesLeft - 120, kFlowNodesLeft - 16)));
        out.push_back(flow_texture("flow_thumb_all_nx", flowchart_thumbnails()));
        out.push_back(flow_texture("flow_sam_non", flowchart_locked_frame()));
        out.push_back(flow_texture("flow_line_merge", flowchart_line_pieces()));
        return out;
    }();
    const FlowTexts texts = flow_texts(code);
    std::vector<BntxWriterTexture> parts = plain;
    parts.push_back(flow_texture("flow_phasetitle", flowchart_titles(texts, code == "en", fonts)));
    parts.push_back(flow_texture("flow_info", flowchart_tag(texts.scene, fonts)));
    return parts;
}

std::vector<ArchiveWriterEntry> story_flowchart_pictures() {
    // Drawn once per process: both editions carry them.
    static const std::vector<ArchiveWriterEntry> entries = [] {
        std::vector<ArchiveWriterEntry> out{{"THUMCG_TOP.bntx", write_bntx({flow_texture("THUMCG_TOP", Canvas(4, 4))})}};
        for (size_t k = 0; k < kFlowchartNodes.size(); ++k) {
            const std::string name = fmt::format("THUMCG{:03}", k + 1);
            out.push_back({name + ".bntx",
                           write_bntx({flow_texture(name.c_str(), story_miniature(kFlowchartNodes[k].picture, 864, 486))})});
        }
        return out;
    }();
    return entries;
}

}  // namespace ostrel::testing
