// Save-slot previews on the headless backend: the requests of `image_by_id`, the
// saved-layer filter, thumbnail names, waiting for images, the passes a rendered
// picture takes and the dropping of stale pictures. The pixels are checked on llvmpipe
// (preview_pixels_test.cpp).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "assets/images.hpp"
#include "game/frame/compose.hpp"
#include "testing/canvas_model.hpp"
#include "testing/thread_refusal.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace preview_test {
namespace {

using Trace = std::vector<std::string>;

// Both passes go into targets labelled "preview", so the text tells them apart by the draw count
// alone. A test that has to know which target it is looking at checks the width instead.
const std::string kScratchPassBlank = "draw into preview clear 0 0 0 1 draws 0";
const std::string kReductionPass = "draw into preview clear 0 0 0 1 draws 1";

// A colour fill over the whole stage.
SavedLayer fill_layer(float alpha = 1, int32_t priority = 1) {
    SavedLayer s;
    // A default-built SavedLayer is an empty slot, and the filter tests use one as such, so a
    // layer meant to be seen has to clear this flag.
    s.empty = false;
    s.fill = {1, Rgb{0.5f, 0.25f, 1}};
    // The middle of the 480x272 layout. The scale keeps its default, and alpha and priority are
    // parameters because the filter reads both.
    s.x = 240;
    s.y = 136;
    s.alpha = alpha;
    s.priority = priority;
    return s;
}

// Built from a visible fill layer whose fill is then taken away, so position, alpha and priority
// pass the filter and the name is the only thing left to draw.
SavedLayer image_layer(std::string name) {
    SavedLayer s = fill_layer();
    s.fill = {};
    s.name = std::move(name);
    return s;
}

// Tracing is switched on before a test body runs, because compose() and the pass checks read the
// frame back from the device's trace.
struct PreviewFixture : test::GameFixture {
    explicit PreviewFixture(unsigned variant = 0) : GameFixture(variant) { renderer->device().set_trace(true); }

    Trace compose() {
        // Throws away whatever was recorded before, so that the summary returned below covers this
        // one frame.
        renderer->device().take_trace();
        compose_game_frame(*game, *renderer, {});
        return testing::trace_summary(*renderer);
    }
    // The passes into a "preview" target of one frame.
    Trace preview_passes() {
        Trace out;
        // The loop owns the returned trace, so its lines can be moved out rather than copied.
        for (std::string& line : compose())
            if (line.find(" into preview") != std::string::npos) out.push_back(std::move(line));
        return out;
    }
    // Frames until the picture of `id` is rendered, within a deadline.
    render::SharedTexture wait_for_picture(uint64_t id) {
        // Loads finish in their own time and a finished image is only taken up by a frame, so each
        // round composes one before it looks. After ten seconds the result is null, which the
        // callers assert on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            compose();
            if (auto picture = game->previews.picture(id)) return picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }
    // Goes past image_by_id, which queues an id once and picks the fixed image itself. Tests can
    // so queue one id twice or name a fixed image of their own.
    void queue(uint64_t id, std::vector<SavedLayer> layers, std::optional<std::string> image = std::nullopt) {
        game->previews.queue.push_back({std::move(layers), id, std::move(image)});
    }
    // A load may still be running or already be over when a test asks, so either place counts. A
    // failed load counts too, since it leaves a cache entry without an image.
    bool requested(const std::string& key) const {
        return game->assets->pending_images.contains(key) || game->assets->texture_cache.contains(key);
    }
};

TEST(SlotPreviews, AnAllFilteredRequestRendersAnOpaqueBlackPicture) {
    PreviewFixture f;
    GameSnapshot s;
    // Each layer fails the filter for a different reason: alpha 0, display value 0 and an empty
    // slot.
    s.layers = {fill_layer(0.0f), fill_layer(1, 0), SavedLayer{}};
    EXPECT_EQ(f.game->image_by_id(5, s), nullptr);
    ASSERT_EQ(f.game->previews.queue.size(), 1u);
    // Nothing to draw: the scratch target is only cleared black, then reduced.
    EXPECT_EQ(f.preview_passes(), (Trace{kScratchPassBlank, kReductionPass}));
    EXPECT_TRUE(f.game->previews.queue.empty());
    // The same call that returned null above is now a hit, because the frame in between rendered
    // the queued request.
    const render::SharedTexture picture = f.game->image_by_id(5, s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->texture->desc.label, "preview");
    EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(248u, 140u));
    ASSERT_TRUE(f.game->previews.scratch.texture);
    EXPECT_EQ(std::pair(f.game->previews.scratch.texture->width, f.game->previews.scratch.texture->height),
              std::pair(256u, 144u));
    // A hit queues nothing and renders nothing again.
    EXPECT_EQ(f.game->image_by_id(5, s), picture);
    EXPECT_TRUE(f.preview_passes().empty());
}

TEST(SlotPreviews, AMissQueuesOneRequestPerId) {
    PreviewFixture f;
    GameSnapshot s;
    s.layers = {fill_layer()};
    // The first call queues the request; the other two find it waiting and must not add to it.
    // They still return null, since no frame has run.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.game->image_by_id(1, s), nullptr);
    EXPECT_EQ(f.game->image_by_id(2, s), nullptr);
    ASSERT_EQ(f.game->previews.queue.size(), 2u);
    EXPECT_EQ(f.game->previews.queue[0].id, 1u);
    EXPECT_EQ(f.game->previews.queue[0].layers, s.layers);
    EXPECT_EQ(f.game->previews.queue[1].id, 2u);
    // Forgetting an id drops its request and its picture only.
    f.game->previews.forget(1);
    ASSERT_EQ(f.game->previews.queue.size(), 1u);
    f.compose();
    EXPECT_TRUE(f.game->previews.picture(2));
    // Id 1 has neither a request nor a picture by now, so this call has nothing to remove and must
    // leave the picture of id 2 alone.
    f.game->previews.forget(1);
    EXPECT_TRUE(f.game->previews.picture(2));
    f.game->previews.clear();
    EXPECT_TRUE(f.game->previews.pictures.empty());
}

TEST(SlotPreviews, TwoRequestsOfOneIdBothRenderAndTheLaterStays) {
    PreviewFixture f;
    f.queue(9, {fill_layer()});
    f.queue(9, {fill_layer(0.0f)});
    // The commands themselves are needed here, not their summary, because the end of the test
    // compares target textures. So the frame is composed by hand instead of through compose().
    f.renderer->device().take_trace();
    compose_game_frame(*f.game, *f.renderer, {});
    // These point into `commands` below, which therefore has to stay alive and unchanged until the
    // last check.
    std::vector<const gpu::RenderPassCommand*> reductions;
    std::vector<gpu::Command> commands = testing::trace_commands(*f.renderer);
    Trace scratch;
    for (const gpu::Command& c : commands) {
        const auto* pass = std::get_if<gpu::RenderPassCommand>(&c);
        if (!pass || pass->target->desc.label != "preview") continue;
        // Both kinds of pass carry the same label. The reduced picture is 248 wide and the scratch
        // target 256, so the width decides.
        if (pass->target->desc.width == 248) reductions.push_back(pass);
        else scratch.push_back(testing::describe_command(c));
    }
    ASSERT_EQ(reductions.size(), 2u);
    ASSERT_EQ(scratch.size(), 2u);
    EXPECT_NE(scratch[0], kScratchPassBlank);  // the first request's fill
    EXPECT_EQ(scratch[1], kScratchPassBlank);  // the second's is filtered out
    ASSERT_EQ(f.game->previews.pictures.size(), 1u);
    // The second request's reduction wrote the texture that is kept. Had the first one stayed,
    // this would be reductions[0]'s target.
    EXPECT_EQ(f.game->previews.picture(9)->texture, reductions[1]->target);
}

TEST(SlotPreviews, AScaleChangeDropsEveryPictureAndTheScratchTarget) {
    PreviewFixture f;
    f.queue(1, {fill_layer()});
    f.queue(2, {fill_layer()});
    f.compose();
    ASSERT_EQ(f.game->previews.pictures.size(), 2u);
    f.renderer->set_render_scale(0.5f);
    // Nothing is queued, so this frame only notices the new scale and drops the old textures. It
    // does not render the lost pictures again by itself.
    EXPECT_TRUE(f.preview_passes().empty());
    EXPECT_TRUE(f.game->previews.pictures.empty());
    EXPECT_FALSE(f.game->previews.scratch.texture);
    // Asked again, the picture is rendered at the new scale.
    GameSnapshot s;
    s.layers = {fill_layer()};
    // The result is not needed: the picture is gone, so this is a miss that queues the request for
    // the next frame.
    f.game->image_by_id(1, s);
    f.compose();
    const render::SharedTexture picture = f.game->previews.picture(1);
    ASSERT_TRUE(picture);
    // Half of 248x140; the scratch target below is likewise half of 256.
    EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(124u, 70u));
    EXPECT_EQ(f.game->previews.scratch.texture->width, 128u);
    // An unchanged scale keeps them.
    f.compose();
    EXPECT_EQ(f.game->previews.picture(1), picture);
}

TEST(SlotPreviews, ARequestWaitsUntilItsImagesAreLoaded) {
    PreviewFixture f;
    // The fill could be drawn at once, but a request is rendered whole or not at all: one layer
    // still loading holds back the picture.
    f.queue(3, {image_layer("img0002"), fill_layer()});
    // The frame starts the load and keeps the request.
    EXPECT_TRUE(f.preview_passes().empty());
    ASSERT_EQ(f.game->previews.queue.size(), 1u);
    EXPECT_TRUE(f.requested("THUMB:IMG0002"));
    const render::SharedTexture picture = f.wait_for_picture(3);
    ASSERT_TRUE(picture) << "the thumbnail never arrived";
    EXPECT_TRUE(f.game->previews.queue.empty());
    EXPECT_TRUE(f.game->assets->texture_cache.at("THUMB:IMG0002").image);

    // A fixed picture that cannot be had renders black once its load has failed.
    f.queue(4, {fill_layer()}, "THUMB:NOPE");
    ASSERT_TRUE(f.wait_for_picture(4));
    // The entry without an image is what remains of a failed load. It is what lets the request
    // stop waiting; an image merely absent from the cache would hold it back.
    EXPECT_FALSE(f.game->assets->texture_cache.at("THUMB:NOPE").image);
}

// While the system refuses new threads, an image load cannot be handed to a loader: the
// frames go on asking for it, and each image is warned about once, not once a frame.
TEST(SlotPreviewsDeathTest, RefusedLoadsWarnOncePerImageAndAreAskedForAgain) {
    PreviewFixture f;
    // Two images to load, so that a warning per image can be told from a warning per request.
    f.queue(3, {image_layer("img0002"), image_layer("img0003"), fill_layer()});
    render::FrameEncoder encoder = f.renderer->begin_frame();
    // The block runs in a child process, so the refusal of threads ends with it and cannot reach
    // other tests. The counts go to stderr, where the pattern is matched: two images over five
    // frames give 2 warnings, not 10, the request is still queued, and no image is left marked as
    // pending.
    EXPECT_EXIT(
        {
            if (const std::string why = testing::refuse_new_threads(); !why.empty()) {
                std::fprintf(stderr, "no refusal: %s\n", why.c_str());
                // Any code but 0 fails the test, so a system where threads cannot be refused shows
                // up as a failure with its reason printed. _Exit also skips the exit handlers and
                // static destructors in the child.
                std::_Exit(2);
            }
            log::ScopedCapture capture;
            for (int frame = 0; frame < 5; ++frame) render_ready_previews(*f.game, *f.renderer, encoder);
            size_t warnings = 0;
            for (const auto& r : capture.capture().records())
                warnings += r.target == "ostrel::assets" && r.message.starts_with("image decode thread: ");
            std::fprintf(stderr, "warnings %zu queued %zu pending %zu\n", warnings, f.game->previews.queue.size(),
                         f.game->assets->pending_images.size());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "warnings 2 queued 1 pending 0");
}

TEST(SlotPreviews, LayerImagesAreRequestedAsThumbnails) {
    PreviewFixture f;
    assets::AssetStore& store = *f.game->assets;
    // A record whose thumbnail drops the name's two-number suffix, and a known image whose
    // name is shorter than the prefix.
    store.exe_tables.images[1].thumb_suffix = true;
    // Points at record 1, the one just marked. The value must not be 0, because index 0 stands for
    // no image.
    store.image_index["IMG0002_01_02"] = 1;
    // Five characters against the six of "THUMB:", so a prefix test must cope with a name that
    // ends before the prefix does.
    store.image_index["THUMB"] = 2;
    struct Case {
        std::string name;
        std::string key;
    };
    // Names are upper-cased first. For example "img0002_01_02" becomes "IMG0002_01_02", loses
    // "_01_02" because of its record, and gets the prefix: "THUMB:IMG0002".
    const Case cases[] = {
        {"img0003", "THUMB:IMG0003"},
        {"img0002_01_02", "THUMB:IMG0002"},
        {"THUMB:IMG0002_01_02", "THUMB:IMG0002_01_02"},  // a thumbnail name stays as it is
        {"THUMB", "THUMB:THUMB"},
        {"unknown", "UNKNOWN"},  // no thumbnail: the image itself
    };
    std::vector<SavedLayer> layers;
    for (const Case& c : cases) layers.push_back(image_layer(c.name));
    // The layer's grade goes with it.
    SavedLayer graded = image_layer("img0004");
    graded.brightness = {1, 0.5f};
    layers.push_back(graded);
    f.queue(1, layers);
    // One frame must ask for every layer's image. Stopping at the first one not yet loaded would
    // leave the later keys unrequested.
    f.compose();
    for (const Case& c : cases) EXPECT_TRUE(f.requested(c.key)) << c.name;
    // A graded image has a key of its own, so the plain thumbnail must not be requested in its
    // place. The last check guards against prefixing a name twice.
    EXPECT_TRUE(f.requested("THUMB:IMG0004#0#0.5#1"));
    EXPECT_FALSE(f.requested("THUMB:IMG0004"));
    EXPECT_FALSE(f.requested("THUMB:THUMB:IMG0002_01_02"));
}

TEST(SlotPreviews, FirstTitleScenesShowTheirFixedPicture) {
    PreviewFixture f;
    for (const char* name : {"IMG6000", "IMG6003", "IMG6005", "IMG6016"}) f.game->assets->image_index[name] = 1;
    f.game->assets->image_index["IMG6007"] = 0;  // index 0 is no image
    struct Case {
        uint64_t scene;
        std::optional<int32_t> f1122;
        std::optional<std::string> image;
    };
    // Scene 157 depends on F1122: 10015, -3 and a missing variable give IMG6005, while 5 and 10000
    // give no fixed picture. Scenes 81 and 109 share one picture.
    const Case cases[] = {
        {157, 10015, "IMG6005"}, {157, 5, std::nullopt},     {157, std::nullopt, "IMG6005"}, {157, -3, "IMG6005"},
        {157, 10000, std::nullopt}, {322, 10029, "IMG6016"}, {4, 10000, "IMG6000"},         {81, 0, "IMG6003"},
        {109, 0, "IMG6003"},     {158, 0, std::nullopt},     {183, 0, std::nullopt},         {494, 0, std::nullopt},
    };
    uint64_t id = 0;
    for (const Case& c : cases) {
        GameSnapshot s;
        s.scene_index = c.scene;
        // An unrelated variable in front, so F1122 has to be found by its name and not by its
        // place in the list.
        s.vars = {{"F1", 3}};
        if (c.f1122) s.vars.emplace_back("F1122", *c.f1122);
        // A fresh id each time, as a repeated one would queue nothing. No frame runs inside the
        // loop, so the queue's length equals the id.
        f.game->image_by_id(++id, s);
        ASSERT_EQ(f.game->previews.queue.size(), id);
        EXPECT_EQ(f.game->previews.queue.back().image, c.image) << c.scene << " " << c.f1122.value_or(0);
    }
    // The queued picture is requested as its thumbnail.
    f.game->previews.queue.erase(f.game->previews.queue.begin() + 1, f.game->previews.queue.end());
    f.compose();
    EXPECT_TRUE(f.requested("THUMB:IMG6005"));

    // Same scene and a known image, but on variant 2: the fixed pictures do not apply there.
    PreviewFixture second(2);
    second.game->assets->image_index["IMG6005"] = 1;
    GameSnapshot s;
    s.scene_index = 157;
    second.game->image_by_id(1, s);
    ASSERT_EQ(second.game->previews.queue.size(), 1u);
    EXPECT_EQ(second.game->previews.queue[0].image, std::nullopt);
}

TEST(SlotPreviews, SavedLayerFilter) {
    const auto with = [](auto change) {
        SavedLayer s = fill_layer();
        change(s);
        return s;
    };
    // The change is made after the collapse, so a case can also make the parent transparent or
    // undisplayed. A collapsed parent hides its child only while it would otherwise be visible
    // itself.
    const auto collapsed_parent = [&](auto change) {
        return with([&](SavedLayer& p) {
            p.scale_y = 0;
            change(p);
        });
    };
    // The link is an index into the layer list, so the parent has to come first in each case that
    // uses this child.
    const SavedLayer child = with([](SavedLayer& s) { s.base_parent = 0; });
    struct Case {
        const char* what;
        std::vector<SavedLayer> layers;  // the last one is asked about
        bool shown;
    };
    // Alpha counts as a rounded byte: 0.0019 x 255 is 0.48 and gives 0, which hides the layer,
    // while 0.002 x 255 is 0.51 and gives 1, which shows it. The rule case needs both words set;
    // either one alone leaves the layer shown.
    const Case cases[] = {
        {"plain", {fill_layer()}, true},
        {"alpha rounding to 0", {fill_layer(0.0019f)}, false},
        {"alpha rounding to 1", {fill_layer(0.002f)}, true},
        {"display value 0", {fill_layer(1, 0)}, false},
        {"negative display value", {fill_layer(1, -4)}, false},
        {"no width", {with([](SavedLayer& s) { s.scale_x = 0; })}, false},
        {"no height", {with([](SavedLayer& s) { s.scale_y = 0; })}, false},
        {"attached to a collapsed visible parent", {collapsed_parent([](SavedLayer&) {}), child}, false},
        {"the parent is transparent", {collapsed_parent([](SavedLayer& p) { p.alpha = 0; }), child}, true},
        {"the parent is not displayed", {collapsed_parent([](SavedLayer& p) { p.priority = 0; }), child}, true},
        {"the parent's slot is empty", {SavedLayer{}, child}, true},
        {"the parent is not collapsed", {fill_layer(), child}, true},
        {"the parent link is outside the list",
         {with([](SavedLayer& s) { s.base_parent = 7; })}, true},
        {"only a group parent", {collapsed_parent([](SavedLayer&) {}), with([](SavedLayer& s) { s.group_parent = 0; })},
         true},
        {"shown through a rule image", {with([](SavedLayer& s) { s.stage_words = {1, 3}; })}, false},
        {"rule flag without a rule", {with([](SavedLayer& s) { s.stage_words = {1, 0}; })}, true},
        {"rule number without the flag", {with([](SavedLayer& s) { s.stage_words = {0, 3}; })}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(preview_layer_shown(c.layers, c.layers.size() - 1), c.shown) << c.what;
}

}  // namespace
}  // namespace preview_test
}  // namespace ostrel::game
