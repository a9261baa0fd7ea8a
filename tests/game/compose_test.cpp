#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "testing/canvas_model.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace compose_test {
namespace {

using Trace = std::vector<std::string>;

// The GPU commands of one frame: each pass with its target, clear and draw count, each copy
// with its source and destination.
struct ComposeFixture : test::GameFixture {
    ComposeFixture() : GameFixture(0) { renderer->device().set_trace(true); }

    // The commands of one composed frame, described.
    Trace compose(const OverlayCallback& overlay = {}) {
        renderer->device().take_trace();
        compose_game_frame(*game, *renderer, overlay);
        return testing::trace_summary(*renderer);
    }
    // Composes a frame and returns its transition pass; null without one.
    const gpu::RenderPassCommand* transition_pass() {
        renderer->device().take_trace();
        compose_game_frame(*game, *renderer, {});
        last = renderer->device().take_trace();
        for (gpu::CommandBuffer& b : last)
            for (gpu::Command& c : b.commands)
                if (auto* p = std::get_if<gpu::RenderPassCommand>(&c); p && p->label == "transition") return p;
        return nullptr;
    }
    // The progress and the flags (8 x vague width) of a transition pass.
    std::pair<float, float> progress_and_flags(const gpu::RenderPassCommand& pass) {
        const gpu::Buffer* params = pass.draws.at(0).groups[0]->buffer(4);
        std::vector<uint8_t> bytes = *renderer->device().debug_buffer_bytes(*params);
        float v[2];
        std::memcpy(v, bytes.data(), sizeof v);
        return {v[0], v[1]};
    }

    std::vector<gpu::CommandBuffer> last;
};

// A canvas that holds black is presented by the present pass's clear; any other, drawn.
const std::string kPresent = "present-offscreen into ostrel offscreen present clear 0 0 0 1 draws 0";
const std::string kPresentDrawn = "present-offscreen into ostrel offscreen present clear 0 0 0 1 draws 1";

TEST(ComposeGameFrame, WithoutStageOrTransitionTheClearedStageIsPresented) {
    ComposeFixture f;
    // The stage is drawn straight into "scene".
    EXPECT_EQ(f.compose(), (Trace{"draw into scene clear 0 0 0 1 draws 0", "copy scene to canvas", kPresent,
                                  "read back"}));
    // The layer table's backdrop flag clears the stage white.
    f.game->layers.backdrop = true;
    const Trace white = f.compose();
    EXPECT_EQ(white.at(0), "draw into scene clear 1 1 1 1 draws 0");
    EXPECT_EQ(white.at(2), kPresentDrawn);
}

TEST(ComposeGameFrame, TheTransitionStatesChooseTheCanvas) {
    ComposeFixture f;
    auto rule = f.renderer->white();
    struct Case {
        const char* name;
        uint8_t state;
        float duration, elapsed;
        float progress;
    };
    const Case cases[] = {
        {"running", 0, 400, 100, 0.25f},
        {"running past its end", 0, 400, 900, 1.0f},
        {"running without a duration", 0, 0, 0, 1.0f},
        {"held shows the old frame", 1, 400, 100, 0.0f},
        {"a state of no meaning is held", 7, 400, 100, 0.0f},
    };
    for (const Case& c : cases) {
        f.game->transition = {nullptr, c.duration, c.elapsed, c.state};
        const gpu::RenderPassCommand* pass = f.transition_pass();
        ASSERT_TRUE(pass) << c.name;
        EXPECT_EQ(pass->target, f.game->canvas_target.texture->texture) << c.name;
        const gpu::BindGroup& group = pass->draws.at(0).groups[0];
        EXPECT_EQ(*group->texture(0), f.game->old_frame_target.texture->texture) << c.name;
        EXPECT_EQ(*group->texture(2), f.game->scene_target.texture->texture) << c.name;
        const auto [progress, flags] = f.progress_and_flags(*pass);
        EXPECT_FLOAT_EQ(progress, c.progress) << c.name;
        EXPECT_EQ(flags, 8 * 128.0f) << c.name;  // the first title's rule softness
    }
    // With a rule image the pass samples it.
    f.game->transition = {rule, 400, 0, 0};
    const gpu::RenderPassCommand* pass = f.transition_pass();
    ASSERT_TRUE(pass);
    EXPECT_EQ(*pass->draws.at(0).groups[0]->texture(3), rule->texture);

    // State 2 is none: "canvas" is a copy of "scene".
    f.game->transition.release();
    EXPECT_EQ(f.compose().at(1), "copy scene to canvas");
}

TEST(ComposeGameFrame, QueuedSurfaceDrawsReuseTheirListsFromFrameToFrame) {
    ComposeFixture f;
    render::RenderTarget extra = f.renderer->create_render_target(320, 180, "extra");
    const render::DrawItem* first_list = nullptr;
    int frame = 0;
    const auto overlay = [&](Game& game, render::Renderer& renderer, std::vector<render::DrawItem>&) {
        SurfaceDraw& d = game.queue_surface_draw(extra, std::nullopt);
        EXPECT_TRUE(d.items.empty());
        d.items.push_back(full_screen_item(renderer.white()));
        d.items.push_back(full_screen_item(renderer.white(), {1, 0, 0, 1}));
        if (frame++ == 0)
            first_list = d.items.data();
        else
            EXPECT_EQ(d.items.data(), first_list) << "frame " << frame;
    };
    // The two items share a texture and draw as one batch.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.compose(overlay).at(2), "draw into extra draws 1");
    // Drawn entries wait as spares, holding no texture and no item.
    EXPECT_TRUE(f.game->surface_draws.empty());
    ASSERT_EQ(f.game->spare_surface_draws.size(), 1u);
    EXPECT_EQ(f.game->spare_surface_draws[0].target.texture, nullptr);
    EXPECT_TRUE(f.game->spare_surface_draws[0].items.empty());
    // A frame that queues nothing draws nothing off-screen.
    EXPECT_EQ(f.compose().at(2), kPresent);
}

TEST(ComposeGameFrame, TheOverlayAndQueuedDrawsComeAfterTheTransitionAndBeforeTheCapture) {
    ComposeFixture f;
    render::RenderTarget extra = f.renderer->create_render_target(320, 180, "extra");
    f.game->capture.state = 1;
    const auto overlay = [&](Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
        items.push_back(full_screen_item(renderer.white()));
        items.push_back(full_screen_item(renderer.white(), {1, 0, 0, 0.5f}));
        // A draw queued by the overlay is drawn in the same frame.
        game.surface_draws.push_back({extra, render::Color{0, 0, 0, 0}, {full_screen_item(renderer.white())}});
    };
    EXPECT_EQ(f.compose(overlay),
              (Trace{"draw into scene clear 0 0 0 1 draws 0", "copy scene to canvas", "draw into extra clear 0 0 0 0 draws 1", "draw into canvas draws 1", "copy canvas to screen capture",
                     kPresentDrawn, "read back"}));
    EXPECT_TRUE(f.game->surface_draws.empty());
    EXPECT_EQ(f.game->capture.state, 0);

    // A showing capture is drawn over the canvas with its alpha clamped to 0..1.
    f.game->capture.alpha = 3.0f;
    EXPECT_EQ(f.compose(), (Trace{"draw into scene clear 0 0 0 1 draws 0", "copy scene to canvas",
                                  "draw into canvas draws 1", kPresentDrawn, "read back"}));
    f.game->capture.state = 2;
    EXPECT_EQ(f.compose().size(), 4u);
}

TEST(ComposeGameFrame, ARenderScaleChangeRemakesThePersistentTargets) {
    ComposeFixture f;
    f.compose();
    f.renderer->set_render_scale(1.5f);
    const Trace trace = f.compose();
    // Each of the five targets is remade with its old content before the stage is drawn.
    EXPECT_EQ(Trace(trace.begin(), trace.begin() + 5),
              (Trace{"draw into stage clear 0 0 0 0 draws 1", "draw into scene clear 0 0 0 0 draws 1",
                     "draw into old frame clear 0 0 0 0 draws 1", "draw into blur clear 0 0 0 0 draws 1",
                     "draw into canvas clear 0 0 0 0 draws 1"}));
    for (const render::RenderTarget* t : {&f.game->stage_target, &f.game->scene_target, &f.game->old_frame_target,
                                          &f.game->blur_target, &f.game->canvas_target}) {
        EXPECT_EQ(t->texture->width, 2880u);
        EXPECT_EQ(t->texture->height, 1620u);
    }
}

}  // namespace
}  // namespace compose_test
}  // namespace ostrel::game
