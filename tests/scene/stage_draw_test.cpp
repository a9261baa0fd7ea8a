// The stage's draw records: layer quads, the draw order, clip frames and soft masks,
// and the group operation stream with its log line.

#include "stage/stage_draw.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "stage/image_adapter.hpp"
#include "stage/stage_items.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::stage {
namespace stage_draw_test {
namespace {

using render::BlendMode;
using render::ShaderKind;

render::SharedTexture texture(uint32_t w = 4, uint32_t h = 4) {
    auto t = std::make_shared<render::GpuTexture>();
    t->width = w;
    t->height = h;
    return t;
}

struct Stage {
    testing::ScopedTitleVariant title{0};
    LayerTable table;
    render::SharedTexture white = texture(1, 1);
    std::vector<render::SharedTexture> borders;
    Stage() {
        for (int i = 0; i < 12; ++i) borders.push_back(texture(64, 64));
    }
    LayerRecord& put(size_t slot, int32_t priority, float alpha = 1.0f) {
        LayerRecord r;
        r.x = Tween::at(240);
        r.y = Tween::at(136);
        r.alpha = Tween::at(alpha);
        r.priority = priority;
        table.replace_layer(int32_t(slot), r);
        return *table.records[slot];
    }
    LayerRecord& put_image(size_t slot, int32_t priority, float alpha = 1.0f) {
        LayerRecord& r = put(slot, priority, alpha);
        r.content = std::make_shared<const StageImage>(StageImage{texture(), {320, 181}, {160, 90}, 1.0f, false});
        return r;
    }
    std::vector<StageGroupOp> ops() { return stage_composite_groups(table, white, borders); }
};

// "Mask clear", "Pixel", "Draw", "Composite 25 0.500" per op.
std::vector<std::string> summary(const std::vector<StageGroupOp>& ops) {
    static constexpr std::array<const char*, 4> kNames{"Draw", "Pixel", "Mask", "Composite"};
    std::vector<std::string> out;
    for (const auto& op : ops) {
        if (op.kind == StageGroupOp::Composite)
            out.push_back(fmt::format("Composite {} {:.3f}", op.flag, op.alpha));
        else
            out.push_back(fmt::format("{}{}", kNames[op.kind], op.flag ? " clear" : ""));
    }
    return out;
}
using Strings = std::vector<std::string>;

TEST(StageDraw, ColourFillCoversMoreThanTheScreen) {
    Stage s;
    s.put(0, 1);
    auto item = stage_layer_draw_items(s.table, 0, s.white);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->corners, (render::Quad{{{-192, -108}, {2112, -108}, {2112, 1188}, {-192, 1188}}}));
    EXPECT_EQ(item->texture, s.white);
    EXPECT_EQ(item->blend, BlendMode::Alpha);
    // Invisible or empty slots give no record.
    s.put(1, 1, 0.0f);
    EXPECT_FALSE(stage_layer_draw_items(s.table, 1, s.white));
    EXPECT_FALSE(stage_layer_draw_items(s.table, 2, s.white));
    EXPECT_FALSE(stage_layer_draw_items(s.table, 99, s.white));
}

TEST(StageDraw, ImagesAreAnchoredAndTinted) {
    Stage s;
    LayerRecord& r = s.put_image(3, 1);
    r.tint = LayerColour{0.5f, 0.25f, 0};
    s.table.rule_masks[3] = {texture(), 5};
    auto item = stage_layer_draw_items(s.table, 3, s.white);
    ASSERT_TRUE(item);
    // Anchor (160, 90) with the default origin: the image's top-left at the layout centre
    // moved by (o + m) = 0, the quad spans the image size from -anchor.
    EXPECT_FLOAT_EQ(item->corners[0][0], 960 - 160 * 3.0f);
    EXPECT_FLOAT_EQ(item->corners[2][0], 960 + (320 - 160) * 3.0f);
    EXPECT_FLOAT_EQ(item->corners[0][1], 540 - 90 * 2.9834254f);
    EXPECT_EQ(item->kind, ShaderKind::Fill);
    EXPECT_EQ(item->color, (render::Color{0.5f, 0.25f, 0, 1}));
    ASSERT_TRUE(item->rule);
    EXPECT_EQ(item->rule->flip, 0);  // flip bytes of 4 and more count as none
    EXPECT_EQ(item->rule->vague, s.table.rule_soft);
}

TEST(StageDraw, DrawOrderByPriorityThenSlot) {
    Stage s;
    s.put(5, 3);
    s.put(2, 3);
    s.put(9, 1);
    s.put(1, 0);
    s.put(4, 2).pending_show = true;
    const StageOrder order = stage_draw_order(s.table);
    EXPECT_EQ(std::vector<size_t>(order.begin(), order.end()), (std::vector<size_t>{9, 2, 5}));
    EXPECT_EQ(stage_collect_draw_items(s.table, s.white).size(), 3u);
}

TEST(StageDraw, SoftMasksAndClipQuads) {
    Stage s;
    LayerRecord& r = s.put(0, 1);
    r.clip = LayerClip{{100, 200, 400, 300}};
    r.clip_shape = 1;
    r.clip_soft_width = 10;
    auto item = stage_layer_draw_items(s.table, 0, s.white);
    ASSERT_TRUE(item && item->clip);
    // Axis-aligned framed shapes have no soft mask; their clip is inset by the soft width.
    EXPECT_FALSE(item->mask);
    EXPECT_EQ(*item->clip, (render::Quad{{{110, 210}, {490, 210}, {490, 490}, {110, 490}}}));

    // Shape 0 softens: class 0 (r = 5), no inset on the side past the screen's left edge.
    auto m = clip_soft_mask({-10, 100, 800, 600}, 0, 10);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rect, (std::array<float, 4>{-400, -290, 390, 290}));
    EXPECT_EQ(m->center, (std::array<float, 2>{390, 400}));
    EXPECT_EQ(m->radius, 10.0f);
    EXPECT_EQ(m->lut_row, 0u);
    EXPECT_EQ(m->steps, 10u);
    EXPECT_EQ(m->inner, 1.0f);
    // Shape 7 doubles the width and takes the second LUT block; a rotated clip insets all
    // sides and keeps a fringe.
    m = clip_soft_mask({100, 100, 800, 600}, 30, (7u << 16) | 40);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lut_row, 3u + 12);  // r = 40
    EXPECT_EQ(m->steps, 64u);
    EXPECT_FLOAT_EQ(m->radius, 2 * (0.5f + 40));
    EXPECT_FLOAT_EQ(m->inner, 0.98823529f);
    EXPECT_FALSE(clip_soft_mask({100, 100, 800, 600}, 0, 0));
}

TEST(StageDraw, ClipFramePieces) {
    Stage s;
    // Shape 3 (red), soft width 40 around a 400x300 rect: r = 20, size class 1.
    const uint32_t bits = (3u << 16) | 40;
    auto pieces = clip_frame_items({100, 100, 400, 300}, 0, bits, s.borders, s.white);
    ASSERT_EQ(pieces.size(), 16u);
    for (const auto& p : pieces) {
        EXPECT_EQ(p.color, (render::Color{1, 0, 0, 1}));
        EXPECT_EQ(p.blend, BlendMode::Over);
        ASSERT_TRUE(p.clip);
        EXPECT_EQ((*p.clip)[0], (render::Point{140, 140}));
    }
    // Solid corner, then its inverted gradation (class 1 + 6) a quadrant of the 64-texel image.
    EXPECT_EQ(pieces[0].texture, s.white);
    EXPECT_EQ(pieces[0].corners, (render::Quad{{{100, 100}, {140, 100}, {140, 140}, {100, 140}}}));
    EXPECT_EQ(pieces[1].texture, s.borders[7]);
    EXPECT_EQ(pieces[1].uvs, (render::Quad{{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}}));
    // The top edge's gradation is the plain image's one-texel line 6 (n-1..n, n..2n).
    EXPECT_EQ(pieces[9].texture, s.borders[1]);
    EXPECT_EQ(pieces[9].uvs[0], (render::Point{31 / 64.0f, 0.5f}));
    // Any angle: sixteen gradation pieces without a clip.
    pieces = clip_frame_items({100, 100, 400, 300}, 15, bits, s.borders, s.white);
    ASSERT_EQ(pieces.size(), 16u);
    for (const auto& p : pieces) {
        EXPECT_NE(p.texture, s.white);
        EXPECT_FALSE(p.clip);
    }
    // Nothing without the twelve images, for shape 0 or a width below 2.
    EXPECT_TRUE(clip_frame_items({100, 100, 400, 300}, 0, bits, std::span(s.borders).first(11), s.white).empty());
    EXPECT_TRUE(clip_frame_items({100, 100, 400, 300}, 0, 40, s.borders, s.white).empty());
    EXPECT_TRUE(clip_frame_items({100, 100, 400, 300}, 0, (3u << 16) | 1, s.borders, s.white).empty());
}

TEST(StageDraw, GroupMemberAlphaDividesByTheGroupAlpha) {
    // Root alpha byte 200, members resolving to bytes 100 and 200 of it.
    for (auto [member_alpha, want] : {std::pair{100.5f / 200.5f, 127 / 255.0f}, std::pair{1.0f, 1.0f}}) {
        Stage s;
        LayerRecord& root = s.put_image(1, 1, 200.5f / 255);
        root.clip = LayerClip{{0, 0, 800, 600}};
        s.put_image(2, 2, member_alpha).group_parent = 1;
        auto ops = s.ops();
        // Root: its footprint, its picture drawn Opaque as the mask (soft width 0), its pixels;
        // member: pixels; then the composite with the group alpha.
        ASSERT_EQ(summary(ops), (Strings{"Mask clear", "Mask clear", "Pixel clear", "Pixel", "Composite 25 0.784"}));
        EXPECT_EQ(ops[1].item.blend, BlendMode::Opaque);
        EXPECT_EQ(ops[1].item.texture, s.table.records[1]->image()->texture);
        EXPECT_EQ(ops[2].item.blend, render::ps_blend(render::PsBlendOp::Normal));
        EXPECT_EQ(ops[2].item.color[3], 1.0f);
        EXPECT_FLOAT_EQ(ops[3].item.color[3], want);
        EXPECT_EQ(s.table.group_alpha, 200);
        EXPECT_EQ(s.table.group_state, 0);
    }
}

TEST(StageDraw, SoftRootMasksWithAWhiteQuad) {
    Stage s;
    LayerRecord& root = s.put_image(1, 1);
    root.clip = LayerClip{{100, 100, 800, 600}};
    root.clip_soft_width = 20;
    s.put_image(2, 2).group_parent = 1;
    auto ops = s.ops();
    ASSERT_EQ(summary(ops), (Strings{"Mask clear", "Mask clear", "Pixel clear", "Pixel", "Composite 25 1.000"}));
    EXPECT_EQ(ops[1].item.texture, s.white);
    EXPECT_EQ(ops[1].item.blend, BlendMode::Opaque);
    EXPECT_TRUE(ops[1].item.mask);  // the root's soft edge cuts the whole group
    EXPECT_EQ(ops[2].item.kind, ShaderKind::NoAlpha);
    EXPECT_FALSE(ops[2].item.mask);
}

TEST(StageDraw, FramedLayerIsAGroupOfItsOwn) {
    Stage s;
    LayerRecord& r = s.put_image(0, 1, 0.5f);
    r.clip = LayerClip{{100, 100, 400, 300}};
    r.clip_shape = 3;
    r.clip_soft_width = 40;
    auto ops = s.ops();
    ASSERT_EQ(ops.size(), 2u + 16 + 1);
    EXPECT_EQ(summary(ops).front(), "Mask clear");
    EXPECT_EQ(summary(ops)[1], "Pixel clear");
    EXPECT_EQ(summary(ops).back(), "Composite 25 0.500");
    EXPECT_EQ(ops[1].item.blend, BlendMode::Over);
    EXPECT_EQ(ops[1].item.color[3], 1.0f);
}

TEST(StageDraw, UngroupedLayersAreDrawsAndNoiseLayersStayDraws) {
    Stage s;
    s.put(0, 1);
    s.put(1, 2).layer_kind = 1;
    s.put(2, 3);
    EXPECT_EQ(summary(s.ops()), (Strings{"Draw", "Draw", "Draw"}));
}

TEST(StageDraw, GroupLogLinesAndOffScreenMembers) {
    log::ScopedCapture capture(log::Level::Debug);
    Stage s;
    LayerRecord& root = s.put_image(1, 1);
    root.clip = LayerClip{{2000, 0, 100, 100}};  // right of the screen
    s.put_image(2, 2).group_parent = 1;
    LayerRecord& lone = s.put_image(3, 3);
    lone.clip = LayerClip{{2000, 0, 100, 100}};
    EXPECT_EQ(summary(s.ops()), Strings{});
    s.ops();  // the same stage again logs nothing new
    auto lines = capture.capture().records();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "ostrel::group");
    EXPECT_EQ(lines[0].message, "1 (mode 1): off screen, 2 (mode 2): off screen");

    s.table.records[1]->clip->rect = {0, 0, 800, 600};
    s.ops();
    lines = capture.capture().records();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].message, "1 (mode 1): pixel (clear), 2 (mode 2): pixel, 2: composite Alpha 1.000");
}

TEST(StageDraw, HazeParameters) {
    HazeState h;
    EXPECT_FALSE(haze_params(h, 100, 50, {1, 1}));
    h.on = 1;
    h.params = {0.5f, 0.25f, 2, 0.5f, 0.75f, 3, 1, 10, 3};
    h.phase = 30;
    auto p = haze_params(h, 100, 50, {0.5f, 0.5f});
    ASSERT_TRUE(p);
    const float a = 1000 * 0.001874995f;
    EXPECT_FLOAT_EQ(p->first[0], a * 2 / 100 * 0.5f);
    EXPECT_FLOAT_EQ(p->first[1], (1 + 0.5f) * 50 / 1080.0f * 0.5f / 0.5f);
    EXPECT_FLOAT_EQ(p->first[2], (0.25f + 0.5f) * 0.99999f);
    EXPECT_EQ(p->first[3], 1.0f);
    EXPECT_EQ(p->second[3], 0.0f);
    // Fading in over 1000 ms, half way at frame 30.
    h.fade_in_end = 60;
    h.fade_in_ms = 1000;
    p = haze_params(h, 0, 50, {1, 1});
    EXPECT_EQ(p->first[0], 0.0f);  // no width: no x amplitude
    EXPECT_FLOAT_EQ(p->second[0], 500 * 0.001874995f * 3 / 50);
}

TEST(StageDraw, CollectItemsForTheStateDocument) {
    Stage s;
    LayerRecord& r = s.put(4, 2, 0.5f);
    r.name = "BLACK";
    r.group_parent = 1;
    r.x = Tween::animate(0, 10, 0, 5);
    s.put_image(7, 1).pending_show = true;
    auto items = stage_collect_items(s.table, 64);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dump(),
              R"({"slot":4,"name":"BLACK","kind":"color","visible":true,"pending":false,"alpha":0.5,"prio":2,)"
              R"("parent":1,"activeTweens":1,"hasMotion":false})");
    EXPECT_EQ(items[1]["kind"], "image");
    EXPECT_EQ(items[1]["visible"], false);
    EXPECT_EQ(items[1]["parent"], nullptr);
    EXPECT_EQ(stage_collect_items(s.table, 1).size(), 1u);
}

TEST(StageDraw, AssetImagesBecomeStageImages) {
    assets::ImageTexture t{texture(), {10, 20}, {3, 4}, 0.5f, true};
    auto img = shared_stage_image(std::make_shared<const assets::ImageTexture>(t));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->texture, t.texture);
    EXPECT_EQ(img->size, t.size);
    EXPECT_EQ(img->anchor, t.center);
    EXPECT_EQ(img->scale, 0.5f);
    EXPECT_TRUE(img->pinned);
    EXPECT_FALSE(shared_stage_image(nullptr));
}

}  // namespace
}  // namespace stage_draw_test
}  // namespace ostrel::stage
