// The engine frame on a started engine (headless GPU): the frame serial's rules, a
// fatal game error, the stick latches, the release of latched input, hold-to-skip off
// the game screen, and the settled frames left out of the composition.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "audio/host_pull.hpp"
#include "base/channel.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "movie/player.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/settled_frame.hpp"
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
        EXPECT_EQ(e().ui->input.left_stick, c.left);
        EXPECT_EQ(e().ui->input.right_stick_y, c.right_y);
    }
}

TEST_F(EngineFrame, ReleasingLatchedInput) {
    // Nothing latched: the gamepads and the stick values still go.
    gamepad_set_axis(e(), 3, 0, 1.0f);
    poll_pad_sticks(e(), 0.0f);
    ASSERT_EQ(e().ui->input.left_stick[0], 128);
    ASSERT_EQ(e().ui->input.held_buttons, 1u << kPadStickRight);  // the stick counts as a pressed direction
    release_latched_inputs(e());
    EXPECT_TRUE(e().hub.devices().empty());
    EXPECT_EQ(e().ui->input.left_stick, (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(e().ui->input.right_stick_y, 0);
    poll_pad_sticks(e(), 0.0f);  // the hub's next merge releases the direction
    EXPECT_EQ(e().ui->input.held_buttons, 0u);

    // Held buttons, a touch and the secondary button are released to the screens.
    e().button_latches[kPadConfirm] = true;
    ui_on_pad_button(e(), kPadConfirm, true, false);
    e().secondary_latched = true;
    ui_on_pad_button(e(), kPadCancel, true, false);
    e().touch_latched = true;
    ui_on_touch_down(e());
    e().hold_skip = true;
    e().game->skip = true;
    ASSERT_NE(e().ui->input.held_buttons, 0u);
    release_latched_inputs(e());
    EXPECT_EQ(e().ui->input.held_buttons, 0u);
    EXPECT_FALSE(e().ui->input.pointer_down);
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
        // First: a black canvas presents alike however it is sampled.
        {"white stage backdrop", [&] { e().game->layers.backdrop = true; }},
        {"render scale", [&] { renderer_set_display(e(), false, 0.5f); }},
        {"nearest present", [&] { renderer_set_display(e(), true, 0.5f); }},
        {"screen capture", [&] { e().game->capture = {1, 1.0f}; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        settle();
        c.apply();
        ASSERT_TRUE(still_frame());
        EXPECT_FALSE(device.last_submission_repeated());
    }
}

// Frames of a 60 Hz host, so that the clocks run as they do between real frames.
constexpr float kHostFrameMs = 16.666666f;

TEST_F(EngineFrame, TheClickIconsAnimationKeepsEveryFrameComposed) {
    // Scene 5 waits for a click under its animated icon, which its drawing moves on.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(engine_frame(e(), frame, kHostFrameMs));
    EXPECT_GT(e().game->click_icon_phase, 0.0f);
    EXPECT_EQ(e().settled.frames_skipped, 0u);
}

class SettledFrames : public EngineFrame {
protected:
    void SetUp() override {
        EngineFrame::SetUp();
        if (HasFatalFailure()) return;
        // Without its click icon the page waits holding still.
        auto& parts = e().game->window_parts;
        for (size_t i = 2; i <= 4 && i < parts.size(); ++i) parts[i] = nullptr;
    }
    bool host_frame() { return bool(engine_frame(e(), frame, kHostFrameMs)); }
    uint64_t skipped() { return e().settled.frames_skipped; }
    // Runs frames until two in a row are left out.
    void settle() {
        int left_out = 0;
        for (int i = 0; i < 60 && left_out < 2; ++i) {
            const uint64_t before = skipped();
            ASSERT_TRUE(host_frame());
            left_out = skipped() > before ? left_out + 1 : 0;
        }
        ASSERT_EQ(left_out, 2) << "no frame settled";
    }
    // A change to the settled page and whether the next picture differs from the settled one.
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool shows;
    };
    // From a settled page, the change's frame is composed, and a change that shows is
    // drawn, not repeated.
    void expect_composed_next(const Change& c) {
        settle();
        const uint64_t before = skipped();
        c.apply();
        ASSERT_TRUE(host_frame());
        EXPECT_EQ(skipped(), before);
        if (c.shows) {
            EXPECT_FALSE(e().renderer->device().last_submission_repeated());
        }
    }
};

TEST_F(SettledFrames, ASettledFrameIsLeftOutAndShowsWhatItsCompositionWould) {
    settle();
    const std::vector<uint8_t> picture = frame;
    const uint64_t serial = e().frame_serial, read_back = e().frames_read_back, ticked = e().frames_ticked;
    const uint64_t before = skipped();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(host_frame());
    EXPECT_EQ(skipped(), before + 5);
    // The host sees a read-back frame each time, with the same picture and serial.
    EXPECT_EQ(e().frames_read_back, read_back + 5);
    EXPECT_EQ(e().frames_ticked, ticked + 5);
    EXPECT_EQ(e().frame_serial, serial);
    EXPECT_EQ(frame, picture);
    // Composed after all, the frame gives the GPU layer the submission it ran last.
    ASSERT_TRUE(engine_render_frame(e(), frame));
    EXPECT_TRUE(e().renderer->device().last_submission_repeated());
    EXPECT_EQ(frame, picture);
    EXPECT_EQ(e().frame_serial, serial);
}

// The in-place comparison of a frame's inputs against the plain one, the list copied
// and compared whole: random records (a byte changed anywhere, the list cut short or
// made longer) and random live clocks, which neither form sees.
TEST_F(SettledFrames, TheInPlaceComparisonAgreesWithTheCopiedBytesOnRandomRecords) {
    settle();
    std::vector<uint8_t> recorded, live;
    frame_input_bytes(e(), recorded);
    ASSERT_TRUE(same_frame_inputs(e(), recorded));
    std::mt19937 rng(11);
    int differing = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint8_t> record = recorded;
        switch (rng() % 4) {
            case 0: record[rng() % record.size()] ^= uint8_t(1 + rng() % 255); break;
            case 1: record.resize(rng() % record.size()); break;
            case 2: record.push_back(uint8_t(rng())); break;
            default: {
                ostrel::game::Game& g = *e().game;
                float* clocks[] = {&g.click_wait_ms, &g.text_done_ms, &g.auto_wait_ms, &g.step_clock_ms,
                                   &g.run_clock_ms};
                *clocks[rng() % std::size(clocks)] += float(rng() % 1000);
                g.frame_no += rng() % 3;
                break;
            }
        }
        frame_input_bytes(e(), live);
        ASSERT_EQ(same_frame_inputs(e(), record), live == record);
        differing += live != record;
    }
    EXPECT_GT(differing, 1500);  // most trials change the record
    EXPECT_LT(differing, 3000);  // and the clocks' trials do not
}

// The gaps left out of the game's bytes, merged from the clocks and the slots, lie in
// offset order without overlaps for random sets of slots in use: each slot's haze clock
// where it holds a layer, and each run of slots without one as one gap over them all.
TEST_F(SettledFrames, TheInputGapsLieInOffsetOrderForAnySlotsInUse) {
    ostrel::game::Game& g = *e().game;
    const auto offset = [&g](const void* p) {
        return size_t(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(&g));
    };
    std::mt19937_64 rng(5);
    InputGaps gaps;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const uint64_t wanted = trial == 0 ? 0 : trial == 1 ? ~uint64_t{0} : rng();
        uint64_t in_use = 0;
        size_t empty_runs = 0;
        for (size_t slot = 0; slot < ostrel::stage::kLayerSlots; ++slot) {
            auto& record = g.layers.records[slot];
            if ((wanted >> slot) & 1) {
                if (!record) record.emplace();
                in_use |= uint64_t{1} << slot;
            } else {
                record.reset();
                empty_runs += slot == 0 || g.layers.records[slot - 1].has_value();
            }
        }
        frame_input_gaps(g, gaps);
        ASSERT_EQ(gaps.used_slots, in_use);
        ASSERT_EQ(gaps.count, kMaxInputGaps - ostrel::stage::kLayerSlots + size_t(std::popcount(in_use)) + empty_runs);
        const std::span<const InputGap> list(gaps.list.data(), gaps.count);
        std::vector<InputGap> sorted(list.begin(), list.end());
        std::ranges::sort(sorted, {}, &InputGap::at);
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i].at, sorted[i].at) << i;
            ASSERT_GT(list[i].size, 0u) << i;
            if (i + 1 < list.size()) {
                ASSERT_LE(list[i].at + list[i].size, list[i + 1].at) << i;
            }
        }
        ASSERT_LE(list.back().at + list.back().size, sizeof(g));
        for (size_t slot = 0; slot < ostrel::stage::kLayerSlots; ++slot) {
            const auto& record = g.layers.records[slot];
            const size_t at = record ? offset(&record->haze.frame_fraction) : offset(&record);
            const size_t size = record ? sizeof(float) : sizeof(record);
            const auto covers = [&](const InputGap& x) {
                return record ? x.at == at && x.size == size : x.at <= at && at + size <= x.at + x.size;
            };
            ASSERT_EQ(std::ranges::count_if(list, covers), 1) << slot;
        }
    }
}

TEST_F(SettledFrames, EveryChangeIsComposedInTheNextFrame) {
    const Change changes[] = {
        {"a host request", [&] { e().settled.host_changes += 1; }, false},
        {"a flash over the screens", [&] { e().game->white_out = 0.5f; }, true},
        {"a white stage backdrop", [&] { e().game->layers.backdrop = true; }, true},
        {"a screen capture", [&] { e().game->capture = {1, 1.0f}; }, true},
        {"a render scale", [&] { renderer_set_display(e(), false, 0.5f); }, true},
        {"a preview to render", [&] { e().game->previews.queue.push_back({}); }, false},
        {"the message window closed",
         [&] { e().game->vars.set(ostrel::game::var_names::kWindowClosed, 1); }, false},
        {"a timed wait", [&] { e().game->wait = ostrel::game::WaitState::time(200.0f, false); }, false},
        {"a variable the drawing does not name",
         [&] { e().game->vars.set("F500", e().game->vars.get("F500") + 1); }, false},
        {"a stage fade",
         [&] {
             ostrel::game::TransitionState& t = e().game->transition;
             t.state = 0;
             t.elapsed = 0;
             t.duration = 100.0f;
         },
         false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        expect_composed_next(c);
        if (HasFatalFailure()) return;
        // What would go on changing is put back, so that the next change starts settled.
        e().game->previews.queue.clear();
        e().game->white_out = 0;
        e().game->capture = {};
    }
}

TEST_F(SettledFrames, NoFrameIsLeftOutWhileATimerRuns) {
    settle();
    const uint64_t before = skipped();
    e().game->delay_ms = 0;
    e().game->wait = ostrel::game::WaitState::time(100.0f, false);
    // The wait's time left changes every frame until it ends.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(host_frame());
    EXPECT_EQ(skipped(), before);
}

// A looping movie over the settled page (no movie sound to wait for): once its picture
// has faded in, the frames that upload a new picture are composed and those between
// pictures are left out, one composition per picture; with the movie held, a changed
// layer or variable is composed in the next frame.
TEST_F(SettledFrames, AMovieFrameIsComposedOncePerPicture) {
    settle();
    auto player =
        ostrel::movie::MoviePlayer::open(*e().renderer, (tmp.path() / "game" / "movie" / "prologue.mp4").string(), true);
    ASSERT_TRUE(player) << player.error().chain();
    e().game->movie = std::make_unique<ostrel::movie::MoviePlayer>(std::move(*player));
    ostrel::movie::MoviePlayer& movie = *e().game->movie;
    const auto steady = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        uint64_t before = skipped();
        while (std::chrono::steady_clock::now() < deadline && (movie.alpha < 1.0f || skipped() == before)) {
            if (movie.alpha < 1.0f) before = skipped();
            ASSERT_TRUE(host_frame());
        }
        ASSERT_EQ(movie.alpha, 1.0f);
        ASSERT_GT(skipped(), before) << "no frame between pictures was left out";
    };
    steady();
    const uint64_t pictures = movie.pictures_written, left_out = skipped(), ticked = e().frames_ticked;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && movie.pictures_written < pictures + 8)
        ASSERT_TRUE(host_frame());
    ASSERT_GE(movie.pictures_written, pictures + 8) << "the movie stopped";
    const uint64_t composed = (e().frames_ticked - ticked) - (skipped() - left_out);
    EXPECT_EQ(composed, movie.pictures_written - pictures);
    EXPECT_GT(skipped(), left_out);

    movie.paused = true;
    const Change changes[] = {
        {"a white stage backdrop", [&] { e().game->layers.backdrop = !e().game->layers.backdrop; }, true},
        {"a variable the drawing does not name",
         [&] { e().game->vars.set("F500", e().game->vars.get("F500") + 1); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        expect_composed_next(c);
        if (HasFatalFailure()) return;
    }
}

// Requests served by the worker on this thread, each answered before the next is read.
class SettledFramesThroughTheWorker : public SettledFrames {
protected:
    // Sends `request`, then a tick, through the worker; true when the tick was composed.
    bool tick_after(WorkerRequest request) {
        auto [tx, rx] = ostrel::make_channel<WorkerRequest>(kRequestQueueCapacity);
        auto [tick_tx, tick_rx] = ostrel::make_reply<FrameReply>();
        if (tx.try_send(std::move(request)) != ostrel::SendStatus::Ok) return false;
        if (tx.try_send(req::Tick{std::move(frame), 1.0 / 60.0, false, std::move(tick_tx)}) != ostrel::SendStatus::Ok)
            return false;
        tx = {};
        const uint64_t before = skipped();
        worker_run_session(ctx, rx);  // ends once the requests are served: no sender is left
        std::optional<FrameReply> reply = tick_rx.wait_for(std::chrono::seconds(10));
        EXPECT_TRUE(reply && *reply);
        if (reply && *reply) frame = std::move((**reply).frame);
        return skipped() == before;
    }
};

TEST_F(SettledFramesThroughTheWorker, EveryRequestButATickIsComposedInTheNextFrame) {
    struct Kind {
        const char* name;
        std::function<WorkerRequest()> make;
    } kinds[] = {
        {"pointer move", [] { return req::Pointer{2, 1, 100.0f, 100.0f, ostrel::make_reply<StatusReply>().first}; }},
        {"pad release", [] { return req::Pad{kPadConfirm, false, ostrel::make_reply<StatusReply>().first}; }},
        {"skip movies", [] { return req::SkipMovies{false, ostrel::make_reply<StatusReply>().first}; }},
        {"layout refresh", [] { return req::LayoutRefresh{ostrel::make_reply<StatusReply>().first}; }},
        {"state document", [] { return req::StateSnapshot{true, ostrel::make_reply<std::string>().first}; }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        settle();
        EXPECT_TRUE(tick_after(k.make()));
        // A plain tick after it may be left out again.
        settle();
    }
}

}  // namespace
