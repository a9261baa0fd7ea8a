// Draw records: clipping, batching, rule and layer-blend records, draw lists.

#include <algorithm>
#include <cmath>
#include <set>

#include "fixture.hpp"

namespace render_test {
namespace {

// Draws record lists with a headless renderer into one target and keeps the commands of the latest
// draw for inspection. The target has 200x100 physical pixels over 100x50 logical units, so
// logical coordinates double on their way to pixels.
struct DrawRun {
    std::unique_ptr<Renderer> r = ostrel::testing::headless_renderer(64, 36);
    RenderTarget target;
    SharedTexture tex;
    std::vector<gpu::Command> commands;

    DrawRun() {
        target = r->create_target_texture(200, 100, "target");
        target.logical_width = 100;
        target.logical_height = 50;
        tex = r->create_texture(1, 1, {PixelKind::Rgba8, std::vector<uint8_t>(4, 255)}, "tex");
        r->device().set_trace(true);
    }
    void draw(const std::vector<DrawItem>& items, std::optional<Color> clear = std::nullopt) {
        FrameEncoder f = r->begin_frame();
        r->draw_items(f, target, clear, items);
        // draw_items takes the clear by reference and empties it once a pass has used it. This
        // check holds for an empty list too, which still has to carry the clear out.
        EXPECT_FALSE(clear.has_value());
        r->device().queue().submit(f.commands().finish());
        // The tests count on the trace holding this submission alone: a draw that records nothing,
        // after one that cleared, must leave commands empty.
        commands = trace_commands(*r);
    }
    // The pointers aim into commands, so they last until the next draw() replaces that vector.
    std::vector<const gpu::RenderPassCommand*> passes() const {
        std::vector<const gpu::RenderPassCommand*> out;
        for (const auto& c : commands)
            if (auto* p = std::get_if<gpu::RenderPassCommand>(&c)) out.push_back(p);
        return out;
    }
    // "pipeline first+count" per draw of every pass, "copy" for each backdrop copy.
    std::vector<std::string> summary() const {
        // An unclipped rectangle takes six vertices, so "fs_sprite 0+18" is three of them in one
        // draw. First vertices run on from pass to pass within a frame instead of starting again
        // at 0. Commands of other types leave no entry.
        std::vector<std::string> out;
        for (const auto& c : commands) {
            if (auto* p = std::get_if<gpu::RenderPassCommand>(&c)) {
                out.push_back(p->clear ? "pass clear" : "pass");
                for (const auto& d : p->draws)
                    out.push_back(fmt::format("{} {}+{}", d.pipeline->label, d.first_vertex, d.vertex_count));
            } else if (std::holds_alternative<gpu::CopyTextureToTexture>(c)) {
                out.push_back("copy");
            }
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST(DrawItems, EmptyListsClearOnceOrRecordNothing) {
    DrawRun run;
    run.draw({}, Color{0, 0, 0, 0});
    EXPECT_EQ(run.summary(), Strings{"pass clear"});
    run.draw({});
    EXPECT_TRUE(run.commands.empty());
    // Records that all fall outside their clips draw nothing: no pass either.
    DrawItem gone = rect_item(run.tex, 0, 0, 10, 10);
    // The clip starts at 20 while the rectangle ends at 10, so no vertex is left.
    gone.clip = Quad{{{20, 20}, {30, 20}, {30, 30}, {20, 30}}};
    run.draw({gone, gone});
    EXPECT_TRUE(run.commands.empty());
    // The clear needs a pass even when no record leaves any vertices, as nothing else would carry
    // it out.
    run.draw({gone}, Color{0, 0, 0, 0});
    EXPECT_EQ(run.summary(), Strings{"pass clear"});
}

// Neighbours merge while texture, blend and kind all agree. The first three records make one draw
// of 18 vertices; then texture, blend and kind change one at a time, and each change starts a new
// draw of six.
TEST(DrawItems, BatchesEqualTextureBlendAndKind) {
    DrawRun run;
    SharedTexture other = run.r->create_texture(1, 1, {PixelKind::Rgba8, std::vector<uint8_t>(4, 9)}, "other");
    std::vector<DrawItem> items = {
        rect_item(run.tex, 0, 0, 10, 10), rect_item(run.tex, 10, 0, 20, 10), rect_item(run.tex, 20, 0, 30, 10),
        rect_item(other, 0, 0, 10, 10),   rect_item(other, 0, 0, 10, 10, BlendMode::Add),
        rect_item(other, 0, 0, 10, 10, BlendMode::Add, ShaderKind::Mono)};
    run.draw(items, Color{1, 1, 1, 1});
    EXPECT_EQ(run.summary(), (Strings{"pass clear", "fs_sprite 0+18", "fs_sprite 18+6", "fs_sprite 24+6",
                                      "fs_mono 30+6"}));
    const auto& draws = run.passes()[0]->draws;
    EXPECT_EQ(draws[0].groups[0], run.tex->bind_group);
    EXPECT_EQ(draws[1].groups[0], other->bind_group);
    EXPECT_EQ(draws[2].pipeline->desc.blend, hardware_blend(BlendMode::Add));
    // Four draws need just three pipelines: the first two differ in texture alone, which is
    // switched through the bind group and is no part of a pipeline.
    EXPECT_EQ(run.r->pipeline_count(), 3u);
}

// The three records are alike but for the rule on the middle one. It cannot join the draw before
// it, nor can the record after it join in, so what would be one draw of 18 vertices becomes three.
TEST(DrawItems, RuleRecordsDrawAlone) {
    DrawRun run;
    SharedTexture rule = run.r->create_texture(1, 1, {PixelKind::R8, std::vector<uint8_t>{128}}, "rule");
    std::vector<DrawItem> items(3, rect_item(run.tex, 0, 0, 10, 10));
    items[1].rule = RuleMask{rule, 0.25f, 300.0f, 3, true};
    run.draw(items);
    EXPECT_EQ(run.summary(), (Strings{"pass", "fs_sprite 0+6", "fs_rule 6+6", "fs_sprite 12+6"}));
    const gpu::DrawCommand& d = run.passes()[0]->draws[1];
    EXPECT_EQ(*d.groups[0]->texture(0), run.tex->texture);
    // Slot 2 is where a layer-blend record finds its backdrop. A rule record has none and gets the
    // white texture there.
    EXPECT_EQ(*d.groups[0]->texture(2), run.r->white()->texture);
    EXPECT_EQ(*d.groups[0]->texture(3), rule->texture);
    // One float carries flip, invert and width together, 2047 here, with the width in steps of 8
    // above the two smaller fields. The last two numbers are the target's physical size, not its
    // logical 100x50.
    TransUniform u = uniform_of(*run.r, d.groups[0]);
    // flip 3 + invert 4 + 8 x 255 (the vague width is clamped)
    EXPECT_EQ(u.params, (std::array<float, 4>{0.25f, 3 + 4 + 8 * 255, 200, 100}));
    EXPECT_EQ(u.params2, (std::array<float, 4>{0, 0, 0, 0}));
}

// A layer-blend record needs the pixels already drawn under it, and a pass cannot sample the
// target it is writing. So the open pass ends, the target is copied, and a new pass goes on
// without clearing, which would lose the earlier records.
TEST(DrawItems, LayerBlendRecordsCopyTheTargetFirst) {
    DrawRun run;
    std::vector<DrawItem> items = {rect_item(run.tex, 0, 0, 10, 10),
                                   rect_item(run.tex, 0, 0, 10, 10, ps_blend(PsBlendOp::Overlay), ShaderKind::Fill),
                                   rect_item(run.tex, 0, 0, 10, 10, ps_blend(PsBlendOp::Copy), ShaderKind::NoAlpha),
                                   rect_item(run.tex, 0, 0, 10, 10)};
    run.draw(items, Color{0, 0, 0, 1});
    // The record after a layer-blend record joins its pass.
    EXPECT_EQ(run.summary(), (Strings{"pass clear", "fs_sprite 0+6", "copy", "pass", "fs_ps 6+6", "copy", "pass",
                                      "fs_ps 12+6", "fs_sprite 18+6"}));
    // Two copies were made but one backdrop texture: the second record can overwrite it because
    // the pass that read the first copy comes before.
    EXPECT_EQ(run.r->backdrop_count(), 1u);
    const auto& copy = std::get<gpu::CopyTextureToTexture>(run.commands[1]);
    EXPECT_EQ(copy.src, run.target.texture->texture);
    EXPECT_EQ(copy.dst->desc.width, 200u);
    EXPECT_EQ(copy.dst->label, "backdrop");
    auto passes = run.passes();
    // Both layer-blend records run fs_ps, so their op and shader kind have to travel in the
    // uniform. The first number of params differs with the op; the Fill record has a 1 second in
    // params, the NoAlpha record a 1 third in params2.
    TransUniform overlay = uniform_of(*run.r, passes[1]->draws[0].groups[0]);
    EXPECT_EQ(overlay.params, (std::array<float, 4>{13, 1, 200, 100}));
    EXPECT_EQ(overlay.params2, (std::array<float, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(*passes[1]->draws[0].groups[0]->texture(2), copy.dst);
    TransUniform copy_op = uniform_of(*run.r, passes[2]->draws[0].groups[0]);
    EXPECT_EQ(copy_op.params, (std::array<float, 4>{24, 0, 200, 100}));
    EXPECT_EQ(copy_op.params2, (std::array<float, 4>{-1, 0, 1, 0}));
    // The backdrop is kept per target size.
    gpu::Texture backdrop = copy.dst;
    // The texture handle was copied out beforehand, because this draw replaces commands and `copy`
    // refers into it.
    run.draw(items);
    EXPECT_EQ(run.r->backdrop_count(), 1u);
    EXPECT_EQ(std::get<gpu::CopyTextureToTexture>(run.commands[1]).dst, backdrop);
}

// ... nor splits the pass of the records around it, with or without a rule, first or
// later in the list, before or after a layer-blend record that draws.
TEST(DrawItems, LayerBlendRecordWithoutVerticesNeitherCopiesNorDraws) {
    DrawRun run;
    DrawItem ps = rect_item(run.tex, 0, 0, 10, 10, ps_blend(PsBlendOp::Add));
    // This clip misses the rectangle, so the record and its ruled twin below are left without
    // vertices.
    ps.clip = Quad{{{50, 50}, {60, 50}, {60, 60}, {50, 60}}};
    DrawItem ruled = ps;
    ruled.rule = RuleMask{run.tex, 0.5f, 8};
    const DrawItem sprite = rect_item(run.tex, 0, 0, 10, 10), added = rect_item(run.tex, 0, 0, 10, 10, BlendMode::Add);
    const DrawItem drawn = rect_item(run.tex, 0, 0, 10, 10, ps_blend(PsBlendOp::Overlay));
    struct Case {
        std::vector<DrawItem> items;
        Strings summary;
        size_t backdrops;  // made so far: the first for a record that draws
    };
    // `added` has another blend than `sprite`, so those two are separate draws in any case; what
    // matters is whether a pass or a copy comes between them. Records without vertices use up no
    // vertex numbers, so the next draw starts at 6, or at 12 after `drawn`.
    const Case cases[] = {
        {{ps, sprite}, {"pass", "fs_sprite 0+6"}, 0},
        {{sprite, ps, added}, {"pass", "fs_sprite 0+6", "fs_sprite 6+6"}, 0},
        {{sprite, ruled, ps, added}, {"pass", "fs_sprite 0+6", "fs_sprite 6+6"}, 0},
        {{sprite, drawn, ps, added}, {"pass", "fs_sprite 0+6", "copy", "pass", "fs_ps 6+6", "fs_sprite 12+6"}, 1},
        {{sprite, ps, drawn, added}, {"pass", "fs_sprite 0+6", "copy", "pass", "fs_ps 6+6", "fs_sprite 12+6"}, 1},
    };
    // One DrawRun serves all the cases and keeps its backdrop, so the cases that expect 0 must
    // come before those that expect 1.
    for (size_t i = 0; i < std::size(cases); ++i) {
        run.draw(cases[i].items);
        EXPECT_EQ(run.summary(), cases[i].summary) << i;
        EXPECT_EQ(run.r->backdrop_count(), cases[i].backdrops) << i;
    }
}

// A list that starts with a layer-blend record and names the texture holding what lies
// under it: that record reads the texture with no copy (and no backdrop made), in the
// first pass; a later
// layer-blend record still reads a copy of the target. The named texture must have the
// target's size and a layer-blend record to read it.
TEST(DrawItems, FirstLayerBlendRecordReadsTheTextureUnderTheList) {
    DrawRun run;
    const RenderTarget under = run.r->create_target_texture(200, 100, "under");
    const DrawItem ps = rect_item(run.tex, 0, 0, 10, 10, ps_blend(PsBlendOp::Overlay));
    // Stands in for DrawRun::draw, which has no way to name the texture under the list. If
    // draw_items throws, the submission and the trace are skipped and run.commands keeps the
    // previous frame.
    const auto draw_over = [&](const std::vector<DrawItem>& items, const GpuTexture& t,
                               std::optional<Color> clear = std::nullopt) {
        FrameEncoder f = run.r->begin_frame();
        run.r->draw_items(f, run.target, clear, items, &t);
        run.r->device().queue().submit(f.commands().finish());
        run.commands = trace_commands(*run.r);
    };
    draw_over({ps, rect_item(run.tex, 0, 0, 10, 10)}, *under.texture);
    EXPECT_EQ(run.summary(), (Strings{"pass", "fs_ps 0+6", "fs_sprite 6+6"}));
    EXPECT_EQ(run.r->backdrop_count(), 0u);
    EXPECT_EQ(*run.passes()[0]->draws[0].groups[0]->texture(2), under.texture->texture);
    // A clear joins that record's pass.
    draw_over({ps}, *under.texture, Color{0, 0, 0, 1});
    EXPECT_EQ(run.summary(), (Strings{"pass clear", "fs_ps 0+6"}));
    // By the third record the target has been drawn on, so the named texture no longer shows what
    // lies under it and a copy is needed.
    draw_over({ps, rect_item(run.tex, 0, 0, 10, 10), ps}, *under.texture);
    EXPECT_EQ(run.summary(), (Strings{"pass", "fs_ps 0+6", "fs_sprite 6+6", "copy", "pass", "fs_ps 12+6"}));
    const auto& copy = std::get<gpu::CopyTextureToTexture>(run.commands[1]);
    EXPECT_EQ(copy.src, run.target.texture->texture);
    EXPECT_EQ(*run.passes()[1]->draws[0].groups[0]->texture(2), copy.dst);

    // Half the target's width: pixels in the target's right half would have no counterpart in it.
    const RenderTarget small = run.r->create_target_texture(100, 100, "small");
    EXPECT_THROW(draw_over({ps}, *small.texture), ostrel::InternalError);
    // The list starts with a sprite, so the layer-blend record behind it does not count as a
    // reader; it would take a copy of the target.
    EXPECT_THROW(draw_over({rect_item(run.tex, 0, 0, 10, 10), ps}, *under.texture), ostrel::InternalError);
    EXPECT_THROW(draw_over({}, *under.texture), ostrel::InternalError);
}

// The backdrop copy of a layer-blend record covers the pixels the record can touch:
// its clipped outline's bounding box (physical 200x100 over logical 100x50), whole
// pixels outward, within the target.
TEST(DrawItems, LayerBlendCopiesOnlyTheCoveredRectangle) {
    struct Case {
        const char* name;
        DrawItem item;
        std::array<uint32_t, 4> rect;  // x, y, width, height
    };
    DrawRun run;
    DrawItem clipped = rect_item(run.tex, 0, 0, 100, 50, ps_blend(PsBlendOp::Overlay));
    // Logical 20 to 40 across and 10 to 30 down become pixels 40 to 80 and 20 to 60, hence a copy
    // of {40, 20, 40, 40} although the unclipped record covers the whole target.
    clipped.clip = Quad{{{20, 10}, {40, 10}, {40, 30}, {20, 30}}};
    DrawItem turned = rect_item(run.tex, 0, 0, 0, 0, ps_blend(PsBlendOp::Add));
    // A diamond replaces the empty rectangle. Its bounding box, 20 to 40 by 5 to 25, is what gets
    // copied, corners outside the diamond included.
    turned.corners = {{{30, 5}, {40, 15}, {30, 25}, {20, 15}}};
    // In the first case the left edge 10.25 x 2 = 20.5 goes down to 20 and the right edge is 61,
    // so the width is 41; the top is 11 and the bottom 40, so the height is 29.
    const Case cases[] = {
        {"fractional edges", rect_item(run.tex, 10.25f, 5.5f, 30.5f, 20, ps_blend(PsBlendOp::Add)), {20, 11, 41, 29}},
        {"beyond the target", rect_item(run.tex, -10, -10, 500, 500, ps_blend(PsBlendOp::Add)), {0, 0, 200, 100}},
        {"clipped", clipped, {40, 20, 40, 40}},
        {"turned", turned, {40, 10, 40, 40}},
    };
    for (const Case& c : cases) {
        run.draw({c.item});
        // With one record and no clear, the copy comes first and its pass second. The assertion
        // guards the index used next.
        ASSERT_EQ(run.commands.size(), 2u) << c.name;
        const auto& copy = std::get<gpu::CopyTextureToTexture>(run.commands[0]);
        EXPECT_EQ((std::array<uint32_t, 4>{copy.x, copy.y, copy.width, copy.height}), c.rect) << c.name;
    }
}

// Clipped vertex counts, per clip quadrilateral over the square (0,0)-(10,10).
TEST(DrawItems, ClipsToConvexQuadsOfEitherWinding) {
    // A convex polygon of n corners is drawn as n - 2 triangles, so 3, 6 and 9 vertices stand for
    // a triangle, a quadrilateral and a pentagon.
    struct Case {
        const char* name;
        Quad clip;
        uint32_t vertices;
    } cases[] = {
        {"inside", {{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}}, 6},
        {"below diagonal", {{{0, 0}, {10, 10}, {0, 10}, {-5, 5}}}, 3},
        {"below diagonal reversed", {{{-5, 5}, {0, 10}, {10, 10}, {0, 0}}}, 3},
        {"corner cut", {{{-15, -20}, {30, 25}, {-20, 30}, {-20, -20}}}, 9},
        {"corner cut reversed", {{{-20, -20}, {-20, 30}, {30, 25}, {-15, -20}}}, 9},
        {"outside", {{{20, 20}, {30, 20}, {30, 30}, {20, 30}}}, 0},
    };
    for (const Case& c : cases) {
        DrawRun run;
        DrawItem d = rect_item(run.tex, 0, 0, 10, 10);
        d.clip = c.clip;
        // The clear forces a pass, so the "outside" case has one to look into and its missing draw
        // counts as 0 vertices.
        run.draw({d}, Color{0, 0, 0, 0});
        auto passes = run.passes();
        ASSERT_EQ(passes.size(), 1u) << c.name;
        uint32_t n = passes[0]->draws.empty() ? 0 : passes[0]->draws[0].vertex_count;
        EXPECT_EQ(n, c.vertices) << c.name;
    }
    // Both windings give the same polygon, crossings interpolating position and texture
    // coordinate alike.
    auto q = [](float x) { return std::round(x * 1000) / 1000; };
    // Gathers the polygon's corners in a set: corners shared by triangles fall together, and the
    // order, which may depend on the winding, no longer matters. Rounding to thousandths hides
    // float noise at the crossings.
    auto corners_for = [&](Quad clip) {
        DrawRun run;
        DrawItem d = rect_item(run.tex, 0, 0, 10, 10);
        d.clip = clip;
        run.draw({d});
        std::set<std::array<float, 4>> out;
        // This undoes the mapping to clip space, where y points up: position (-0.8, 0.8) comes
        // back as (-0.8 + 1) x 50 = 10 and (1 - 0.8) x 25 = 5.
        for (const Vertex& v : vertices_of(*run.r, run.passes()[0]->draws[0].vertex_buffer))
            out.insert({q((v.pos[0] + 1) * 50), q((1 - v.pos[1]) * 25), q(v.uv[0]), q(v.uv[1])});
        return out;
    };
    std::set<std::array<float, 4>> a = corners_for({{{-15, -20}, {30, 25}, {-20, 30}, {-20, -20}}});
    std::set<std::array<float, 4>> b = corners_for({{{-20, -20}, {-20, 30}, {30, 25}, {-15, -20}}});
    EXPECT_EQ(a, b);
    // The clip edge from (-15, -20) to (30, 25) is the line y = x - 5. It cuts off the corner (10,
    // 0), meeting the top side at (5, 0) and the right side at (10, 5), each halfway along, hence
    // the texture coordinates of 0.5.
    EXPECT_EQ(a, (std::set<std::array<float, 4>>{
                     {0, 0, 0, 0}, {5, 0, 0.5f, 0}, {10, 5, 1, 0.5f}, {10, 10, 1, 1}, {0, 10, 0, 1}}));
}

// The middle record adds no vertices and must not split its neighbours either: one draw of 6 + 0 +
// 6.
TEST(DrawItems, EmptyClippedRecordJoinsItsBatch) {
    DrawRun run;
    DrawItem gone = rect_item(run.tex, 0, 0, 10, 10);
    gone.clip = Quad{{{20, 20}, {30, 20}, {30, 30}, {20, 30}}};
    run.draw({rect_item(run.tex, 0, 0, 10, 10), gone, rect_item(run.tex, 0, 0, 10, 10)});
    EXPECT_EQ(run.summary(), (Strings{"pass", "fs_sprite 0+12"}));
}

TEST(DrawItems, VerticesCarryPositionColourParametersAndSoftMask) {
    DrawRun run;
    DrawItem d = rect_item(run.tex, 25, 0, 100, 50);
    d.color = {0.5f, 0.25f, 1, 0.75f};
    d.hx = {1, 2, 3, 4};
    d.hy = {5, 6, 7, 8};
    d.mask = SoftMask{{-4, -3, 4, 3}, {50, 25}, 0.5f, 6, 2, 16, 0.25f};
    run.draw({d});
    std::vector<Vertex> v = vertices_of(*run.r, run.passes()[0]->draws[0].vertex_buffer);
    ASSERT_EQ(v.size(), 6u);
    // Logical x 25 of 100 becomes 25 / 50 - 1 = -0.5, and y 0, the top edge, becomes 1.
    EXPECT_EQ((std::array<float, 2>{v[0].pos[0], v[0].pos[1]}), (std::array<float, 2>{-0.5f, 1}));
    EXPECT_EQ((std::array<float, 2>{v[2].pos[0], v[2].pos[1]}), (std::array<float, 2>{1, -1}));
    EXPECT_EQ((std::array<float, 2>{v[2].uv[0], v[2].uv[1]}), (std::array<float, 2>{1, 1}));
    // Colour and parameters belong to the record and are repeated at its vertices, so these checks
    // can each pick a different vertex.
    EXPECT_EQ(v[1].color[1], 0.25f);
    EXPECT_EQ(v[4].hx[3], 4.0f);
    EXPECT_EQ(v[4].hy[2], 7.0f);
    // Physical 200 over logical 100: the mask geometry doubles on both axes.
    EXPECT_EQ((std::array<float, 4>{v[3].s0[0], v[3].s0[1], v[3].s0[2], v[3].s0[3]}),
              (std::array<float, 4>{-8, -6, 8, 6}));
    EXPECT_EQ(v[3].s1[0], 100.0f);
    EXPECT_EQ(v[3].s1[1], 50.0f);
    EXPECT_FLOAT_EQ(v[3].s1[2], std::sin(0.5f));
    EXPECT_FLOAT_EQ(v[3].s1[3], std::cos(0.5f));
    // The radius 6 is a length and doubles to 12, while the table row 2 and the 16 after it go
    // through unscaled.
    EXPECT_EQ((std::array<float, 4>{v[3].s2[0], v[3].s2[1], v[3].s2[2], v[3].s2[3]}),
              (std::array<float, 4>{12, 2, 16, 0.75f}));
    DrawRun plain;
    plain.draw({rect_item(plain.tex, 0, 0, 1, 1)});
    std::vector<Vertex> p = vertices_of(*plain.r, plain.passes()[0]->draws[0].vertex_buffer);
    // Without a mask these slots are zero, even the cosine's, where a mask of angle 0 would put 1.
    EXPECT_EQ((std::array<float, 3>{p[0].s0[0], p[0].s1[3], p[0].s2[0]}), (std::array<float, 3>{0, 0, 0}));
}

TEST(DrawLists, LeadingListComesFirst) {
    DrawLists lists;
    auto item = [](float x) {
        DrawItem d;
        d.corners[0] = {x, 0};
        return d;
    };
    // The first push into empty lists decides which list leads. True names the second list, so its
    // items 1 and 3 go out before 2, which was pushed between them.
    lists.push(true, item(1));
    lists.push(false, item(2));
    lists.push(true, item(3));
    EXPECT_EQ(lists.order(), DrawLists::Order::SecondLeads);
    // An item already in the output shows that append_to adds behind it and replaces nothing.
    std::vector<DrawItem> out{item(0)};
    lists.append_to(out);
    std::vector<float> xs;
    for (const DrawItem& d : out) xs.push_back(d.corners[0][0]);
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 3, 2}));
    // Appending also empties both lists and forgets the order, so the next push chooses the leader
    // anew.
    EXPECT_EQ(lists.order(), DrawLists::Order::None);
    EXPECT_TRUE(lists.first().empty() && lists.second().empty());
    lists.push(false, item(4));
    lists.push(true, item(5));
    out.clear();
    lists.append_to(out);
    EXPECT_EQ(out[0].corners[0][0], 4);
}

TEST(DrawItemScaled, ScalesGeometryButNotAnglesOrRows) {
    DrawItem d;
    d.corners = {{{1, 2}, {3, 2}, {3, 4}, {1, 4}}};
    d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    d.clip = Quad{{{0, 0}, {5, 0}, {5, 5}, {0, 5}}};
    d.mask = SoftMask{{-1, -2, 1, 2}, {3, 4}, 0.7f, 1.5f, 5, 8, 0.5f};
    DrawItem s = d.scaled(2);
    // Positions and lengths double, such as the corner (3, 4) and the radius 1.5. Texture
    // coordinates, the angle, the table row and `inner` are no logical lengths and must stay as
    // they are.
    EXPECT_EQ(s.corners[2], (Point{6, 8}));
    EXPECT_EQ(s.uvs[2], (Point{1, 1}));
    EXPECT_EQ((*s.clip)[1], (Point{10, 0}));
    EXPECT_EQ(s.mask->rect, (std::array<float, 4>{-2, -4, 2, 4}));
    EXPECT_EQ(s.mask->center, (std::array<float, 2>{6, 8}));
    EXPECT_EQ(s.mask->radius, 3.0f);
    EXPECT_EQ(s.mask->angle, 0.7f);
    EXPECT_EQ(s.mask->lut_row, 5u);
    EXPECT_EQ(s.mask->inner, 0.5f);
}

TEST(Pipelines, KeysIgnoreTheBlendOfUnblendedKinds) {
    using F = gpu::TextureFormat;
    PipelineKeyHash h;
    PipelineKey a{ShaderKind::Ps, ps_blend(PsBlendOp::Add), F::Rgba8UnormSrgb};
    PipelineKey b{ShaderKind::Ps, ps_blend(PsBlendOp::Copy), F::Rgba8UnormSrgb};
    EXPECT_EQ(a, b);
    // The hash has to ignore the same field as the comparison: equal keys with different hashes
    // would miss each other in a hash table.
    EXPECT_EQ(h(a), h(b));
    PipelineKey c{ShaderKind::Sprite, ps_blend(PsBlendOp::Add), F::Rgba8UnormSrgb};
    PipelineKey d{ShaderKind::Sprite, ps_blend(PsBlendOp::Copy), F::Rgba8UnormSrgb};
    EXPECT_FALSE(c == d);
    // The differing blends are ignored for this kind, so the texture format alone keeps these keys
    // apart.
    EXPECT_FALSE((PipelineKey{ShaderKind::Ps, BlendMode::Alpha, F::Rgba8Unorm} == a));
    EXPECT_EQ(fragment_entry(ShaderKind::Present, F::Rgba8Unorm), "fs_present");
    EXPECT_EQ(fragment_entry(ShaderKind::Present, F::Rgba8UnormSrgb), "fs_present_srgb");
    EXPECT_EQ(fragment_entry(ShaderKind::Present, F::Bgra8UnormSrgb), "fs_present_srgb");
    EXPECT_EQ(blend_mode_name(ps_blend(PsBlendOp::SoftLight)), "Ps(SoftLight)");
    EXPECT_EQ(blend_mode_name(BlendMode::FootprintMask), "FootprintMask");
    EXPECT_EQ(fmt::format("{} {}", BlendMode::Over, ps_blend(PsBlendOp::Copy)), "Over Ps(Copy)");

    auto r = ostrel::testing::headless_renderer(4, 4);
    r->pipeline_for(ShaderKind::Ps, ps_blend(PsBlendOp::Add), F::Rgba8UnormSrgb);
    r->pipeline_for(ShaderKind::Ps, ps_blend(PsBlendOp::Copy), F::Rgba8UnormSrgb);
    EXPECT_EQ(r->pipeline_count(), 1u);
    EXPECT_EQ(r->pipeline(a)->desc.layout->label, "transition");
    r->pipeline_for(ShaderKind::Present, BlendMode::Opaque, F::Rgba8UnormSrgb);
    // The lookup asks with Alpha for what was made with Opaque and still finds it, so Present
    // ignores the blend as Ps does.
    EXPECT_EQ(r->pipeline({ShaderKind::Present, BlendMode::Alpha, F::Rgba8UnormSrgb})->label, "fs_present_srgb");
    // pipeline() finds but does not build: pipeline_for was not called for Blur, so the lookup
    // throws.
    EXPECT_THROW(r->pipeline({ShaderKind::Blur, BlendMode::Opaque, F::Rgba8UnormSrgb}), ostrel::InternalError);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// The tint maps' source: the first row holds each 8-bit value at its own texel; in the
// rows after it, each value's linear value, even a little off (as a GPU's decoding may
// leave it), finds that value at the texel k nearest 8191 times it.
TEST(TintRamp, EachValueIsFoundByItsLinearValue) {
    const std::array<uint8_t, kTintMapTexels> values = tint_ramp_values();
    for (uint32_t i = 0; i < kTintMapEntries; ++i) EXPECT_EQ(values[i], i);
    // This is the sRGB decoding curve, worked in double so that its own rounding stays far below
    // the offsets tried.
    const auto linear = [](uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const size_t last = kTintMapTexels - kTintMapEntries - 1;
    for (uint32_t v = 0; v < 256; ++v)
        for (double off : {0.0, -2e-5, 2e-5}) {
            // Dark values lie closest together. 1 decodes to about 0.000304, which is texel 2.49,
            // and the offsets move that to 2.32 or 2.65, so texels 2 and 3 must both hold 1. The
            // clamp keeps 0 and 255 in range when shifted.
            const double at = std::clamp(linear(v) + off, 0.0, 1.0) * double(last);
            EXPECT_EQ(values[kTintMapEntries + size_t(std::lround(at))], v) << off;
        }
    // The loop reaches only texels near a value's exact place. Sorted order settles the rest: a
    // texel between two of those holds a value between theirs.
    EXPECT_TRUE(std::is_sorted(values.begin() + kTintMapEntries, values.end()));
    EXPECT_EQ(values.back(), 255);
}

TEST(DrawItems, TargetsWithoutTexturesAreInternalErrors) {
    auto r = ostrel::testing::headless_renderer(4, 4);
    RenderTarget none;
    // One encoder serves all three calls, so present, which takes it by move, has to come last.
    FrameEncoder f = r->begin_frame();
    std::optional<Color> clear;
    EXPECT_THROW(r->draw_items(f, none, clear, {}), ostrel::InternalError);
    EXPECT_THROW(r->blur_pass(f, *r->white(), none, 1, 0, 1, 0), ostrel::InternalError);
    EXPECT_THROW(r->present(std::move(f), none), ostrel::InternalError);
}

}  // namespace
}  // namespace render_test
