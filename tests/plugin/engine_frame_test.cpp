// The engine frame on a started engine (headless GPU): the frame serial's rules, a
// fatal game error, the stick latches, the release of latched input and hold-to-skip
// off the game screen.

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio/host_pull.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/startup.hpp"
#include "qvostrel/worker.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "tests/plugin/worker_fixture.hpp"

namespace {

using namespace qvostrel;

class EngineFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::testing::place_sample_game(tmp.path() / "game", 0);
        ctx = test::test_worker_context((tmp.path() / "game").string(), (tmp.path() / "save").string());
        ctx.config.start_scene = "5";  // the game screen, waiting for a click
        // The frame buffer already holds the picture the start renders.
        frame.resize(size_t(1920) * 1080 * 4);
        for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
        first_picture = frame;
        ASSERT_TRUE(start_engine(ctx, frame)) << "start";
        ASSERT_TRUE(ctx.engine);
    }
    void TearDown() override {
        ctx.engine.reset();
        ostrel::audio::host_pull_clear();
    }
    EngineInstance& e() { return *ctx.engine; }

    test::ScopedHeadlessGpu headless;
    ostrel::testing::TempDir tmp{"engine-frame"};
    WorkerContext ctx;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> first_picture;  // opaque black
};

TEST_F(EngineFrame, SerialAdvancesOnlyForANewPicture) {
    // The first picture equals what the buffer held; it still counts as new.
    EXPECT_EQ(e().frame_serial, 1u);
    EXPECT_EQ(e().frames_read_back, 1u);
    EXPECT_EQ(frame, first_picture);
    ASSERT_TRUE(engine_frame(e(), frame, 16.666666f));
    ASSERT_TRUE(engine_render_frame(e(), frame));
    EXPECT_EQ(e().frames_read_back, 3u);
    EXPECT_EQ(e().frames_ticked, 2u);
    EXPECT_EQ(e().frame_serial, 1u);

    renderer_set_display(e(), true, 0.5f);
    ASSERT_TRUE(engine_render_frame(e(), frame));
    EXPECT_TRUE(e().renderer->present_nearest);
    EXPECT_EQ(e().frame_serial, 2u);
    EXPECT_EQ(e().width, 960u);
    EXPECT_EQ(e().height, 540u);
    EXPECT_EQ(e().stride, 960u * 4);
    EXPECT_EQ(frame.size(), size_t(960) * 540 * 4);
}

TEST_F(EngineFrame, AFatalGameErrorStopsTheEngineBeforeRendering) {
    const uint64_t read_back = e().frames_read_back, ticked = e().frames_ticked;
    e().game->fatal_error = "movie restart x: y";
    const auto result = engine_frame(e(), frame, 16.666666f);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().chain(), "movie restart x: y");
    EXPECT_FALSE(e().running);
    EXPECT_EQ(e().frames_read_back, read_back);
    EXPECT_EQ(e().frames_ticked, ticked);
    EXPECT_EQ(e().game->fatal_error, "movie restart x: y");  // the text stays in the game
}

TEST_F(EngineFrame, SticksFromLatchesAndGamepads) {
    struct Case {
        const char* name;
        std::array<bool, 4> directions;  // up, down, left, right
        std::array<bool, 2> scroll;      // up, down
        float pad_left_x;
        float pad_right_y;
        std::array<int32_t, 2> left;
        int32_t right_y;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"up and right latched", {true, false, false, true}, {false, false}, 0.0f, 0.0f, {128, 128}, 0},
        {"pad full left, right latched", {false, false, false, true}, {false, false}, -1.0f, 0.0f, {0, 0}, 0},
        {"down and left latched", {false, true, true, false}, {false, false}, 0.0f, 0.0f, {-128, -128}, 0},
        {"pad half right", {false, false, false, false}, {false, false}, 0.5f, 0.0f, {64, 0}, 0},
        {"scroll up over a pad's right stick", {false, false, false, false}, {true, false}, 0.0f, -0.5f, {0, 0}, 64},
        {"scroll both ways", {false, false, false, false}, {true, true}, 0.0f, 1.0f, {0, 0}, 128},
        {"not a number counts as centred", {false, false, false, false}, {false, false}, nan, nan, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release_latched_inputs(e());
        e().direction_latches = c.directions;
        e().scroll_latches = c.scroll;
        gamepad_set_axis(e(), 7, 0, c.pad_left_x);
        gamepad_set_axis(e(), 7, 3, c.pad_right_y);
        poll_pad_sticks(e(), 0.0f);
        EXPECT_EQ(e().ui->left_stick, c.left);
        EXPECT_EQ(e().ui->right_stick_y, c.right_y);
    }
}

TEST_F(EngineFrame, ReleasingLatchedInput) {
    // Nothing latched: the gamepads and the stick values still go.
    gamepad_set_axis(e(), 3, 0, 1.0f);
    poll_pad_sticks(e(), 0.0f);
    ASSERT_EQ(e().ui->left_stick[0], 128);
    ASSERT_EQ(e().ui->held_buttons, 1u << kPadStickRight);  // the stick counts as a pressed direction
    release_latched_inputs(e());
    EXPECT_TRUE(e().hub.devices().empty());
    EXPECT_EQ(e().ui->left_stick, (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(e().ui->right_stick_y, 0);
    poll_pad_sticks(e(), 0.0f);  // the hub's next merge releases the direction
    EXPECT_EQ(e().ui->held_buttons, 0u);

    // Held buttons, a touch and the secondary button are released to the screens.
    e().button_latches[kPadConfirm] = true;
    ui_on_pad_button(e(), kPadConfirm, true, false);
    e().secondary_latched = true;
    ui_on_pad_button(e(), kPadCancel, true, false);
    e().touch_latched = true;
    ui_on_touch_down(e());
    e().hold_skip = true;
    e().game->skip = true;
    ASSERT_NE(e().ui->held_buttons, 0u);
    release_latched_inputs(e());
    EXPECT_EQ(e().ui->held_buttons, 0u);
    EXPECT_FALSE(e().ui->pointer_down);
    EXPECT_FALSE(e().touch_latched);
    EXPECT_FALSE(e().secondary_latched);
    EXPECT_FALSE(e().hold_skip);
    EXPECT_FALSE(e().game->skip);
    EXPECT_EQ(e().button_latches, (std::array<bool, 20>{}));
}

TEST_F(EngineFrame, HoldToSkipOnlyOnTheGameScreen) {
    e().hold_skip = true;
    ASSERT_TRUE(engine_frame(e(), frame, 16.666666f));
    EXPECT_TRUE(e().game->skip);
    e().game->skip_stopped = true;
    ASSERT_TRUE(engine_frame(e(), frame, 16.666666f));
    EXPECT_FALSE(e().game->skip);  // a stopped skip stays stopped while held

    e().ui->push_screen(ostrel::ui::Screen::Menu{});
    e().game->skip = true;
    ASSERT_TRUE(engine_frame(e(), frame, 16.666666f));
    EXPECT_FALSE(e().game->skip);
    EXPECT_FALSE(e().game->skip_stopped);
    EXPECT_TRUE(e().game->paused);  // off the game screen the game pauses
}

TEST_F(EngineFrame, ASteadyPictureIsDrawnOnceAndEveryChangeShowsInTheNextFrame) {
    ostrel::gpu::Device& device = e().renderer->device();
    // Frames of no time: nothing animates, so the picture holds still unless changed.
    auto still_frame = [&] { return bool(engine_frame(e(), frame, 0.0f)); };
    auto settle = [&] {
        int repeated = 0;
        for (int i = 0; i < 20 && repeated < 2; ++i) {
            ASSERT_TRUE(still_frame());
            repeated = device.last_submission_repeated() ? repeated + 1 : 0;
        }
        ASSERT_EQ(repeated, 2) << "the picture never held still";
    };
    settle();
    const uint64_t serial = e().frame_serial, read_back = e().frames_read_back;
    ASSERT_TRUE(still_frame());
    EXPECT_TRUE(device.last_submission_repeated());
    EXPECT_EQ(e().frames_read_back, read_back + 1);  // the host still gets a frame
    EXPECT_EQ(e().frame_serial, serial);

    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"render scale", [&] { renderer_set_display(e(), false, 0.5f); }},
        {"nearest present", [&] { renderer_set_display(e(), true, 0.5f); }},
        {"screen capture", [&] { e().game->capture = {1, 1.0f}; }},
        {"white stage backdrop", [&] { e().game->layers.backdrop = true; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        settle();
        c.apply();
        ASSERT_TRUE(still_frame());
        EXPECT_FALSE(device.last_submission_repeated());
    }
}

}  // namespace
