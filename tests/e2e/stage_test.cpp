// The sample games' stage scene through the loaded library: pictures placed, moved,
// faded and transitioned show up in the frames the host copies.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/canvas_model.hpp"
#include "testing/sample_game_stage.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace {

using ostrel::testing::CanvasModel;
using ostrel::testing::e2e::PluginSession;
using ostrel::render::BlendMode;

// A half-size frame: 960x540 pixels, 2 logical pixels each.
constexpr int32_t kW = 960, kH = 540;
constexpr float kScale = 0.5f;

class StageScene : public PluginSession {
protected:
    // Starts the stage scene on a half-size frame.
    void start() {
        h = create(nlohmann::json{{"start_scene", ostrel::testing::kStageSceneName}, {"backing_scale", kScale}}
                       .dump()
                       .c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    // The current frame through copy_frame, into a buffer of the known size.
    Picture frame() {
        Picture p;
        p.rgba.resize(size_t(kW) * kH * 4);
        if (d->copy_frame(h, p.rgba.data(), p.rgba.size(), &p.width, &p.height) != int32_t(p.rgba.size()))
            p.rgba.clear();
        return p;
    }
    std::array<uint8_t, 4> pixel(const Picture& p, float logical_x, float logical_y) const {
        const size_t at = (size_t(logical_y * kScale) * size_t(p.width) + size_t(logical_x * kScale)) * 4;
        if (at + 4 > p.rgba.size()) {
            ADD_FAILURE() << "no picture";
            return {};
        }
        return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
    }
};

std::array<uint8_t, 4> colour_of(const char* name) {
    for (const auto& p : ostrel::testing::stage_pictures())
        if (p.name == name) return p.colour;
    return {};
}

// The canvas bytes of pictures drawn over black, one over the other, with alphas. The
// image store uploads the pictures through the alter pass, so the canvas mixes their
// altered values.
std::array<uint8_t, 4> modelled(std::initializer_list<std::pair<const char*, float>> layers) {
    CanvasModel m(1, 1);
    m.clear({0, 0, 0, 1});
    for (const auto& [name, alpha] : layers)
        m.draw(0, 0, 1, 1, CanvasModel::altered(colour_of(name)), {1, 1, 1, alpha}, BlendMode::Alpha);
    const std::vector<uint8_t> stored = m.stored();
    return {stored[0], stored[1], stored[2], stored[3]};
}

// Whether a pixel of the host's frame shows the canvas bytes within one step of the
// canvas. The present pass raises the canvas to the power 2.2, so in the mid tones one
// step of the canvas is two of the frame: each channel lies between what the pass makes
// of the neighbouring canvas steps, give or take its own rounding.
bool within_one_step(const std::array<uint8_t, 4>& frame, const std::array<uint8_t, 4>& canvas) {
    const auto presented = [](int step) {
        return int(ostrel::testing::model_present(ostrel::testing::srgb_sample(uint8_t(std::clamp(step, 0, 255)))));
    };
    for (size_t i = 0; i < 3; ++i)
        if (int(frame[i]) < presented(canvas[i] - 1) - 1 || int(frame[i]) > presented(canvas[i] + 1) + 1) return false;
    return frame[3] == 255;
}

std::string text(const std::array<uint8_t, 4>& c) { return fmt::format("({}, {}, {}, {})", c[0], c[1], c[2], c[3]); }
// A canvas colour and what the host should see of it.
std::string expected(const std::array<uint8_t, 4>& canvas) {
    const std::vector<uint8_t> shown = ostrel::testing::presented({canvas.begin(), canvas.end()});
    return fmt::format("canvas {} shown as ({}, {}, {})", text(canvas), shown[0], shown[1], shown[2]);
}

TEST_F(StageScene, PlacedPicturesShowAndEndAsTheModelOfTheStage) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Picture first = frame();
    ASSERT_EQ(first.width, kW);
    ASSERT_EQ(first.height, kH);
    ASSERT_EQ(first.rgba.size(), size_t(kW) * kH * 4);

    // A background point: black until the placement is shown, then the blue picture.
    const std::array<uint8_t, 4> blue = modelled({{"STAGE_BLUE", 1}});
    const std::array<uint8_t, 4> black = modelled({});
    int frames_until_shown = -1;
    Picture last = first;
    for (int tick = 0; tick < 150; ++tick) {
        const auto at = pixel(last, 100, 100);
        if (frames_until_shown < 0 && !within_one_step(at, black)) {
            frames_until_shown = tick;
        }
        ASSERT_EQ(d->tick(h, 1.0 / 60), 1) << error();
        // Once the scene has ended the screens fade the game out towards the title: the
        // stage's last picture is the frame before.
        if (summary()["engineSpecific"]["game"]["execution"].value("ended", false)) break;
        last = frame();
    }
    ASSERT_GE(frames_until_shown, 0) << "the stage never left black";
    EXPECT_LT(ostrel::testing::e2e::opaque_black_pixels(last.rgba.data(), last.rgba.size()), size_t(kW) * kH / 2);

    // The final stage: the blue background, the red picture moved to layout (320, 160),
    // the green one at (120, 200) at alpha 128.
    const std::array<uint8_t, 4> red = modelled({{"STAGE_BLUE", 1}, {"STAGE_RED", 1}});
    const std::array<uint8_t, 4> green = modelled({{"STAGE_BLUE", 1}, {"STAGE_GREEN", 128.0f / 255.0f}});
    EXPECT_TRUE(within_one_step(pixel(last, 100, 100), blue)) << text(pixel(last, 100, 100)) << " " << expected(blue);
    EXPECT_TRUE(within_one_step(pixel(last, 1280, 635), red)) << text(pixel(last, 1280, 635)) << " " << expected(red);
    EXPECT_TRUE(within_one_step(pixel(last, 480, 794), green)) << text(pixel(last, 480, 794)) << " " << expected(green);
}

// The stage scene's two fades: the first (a rule image over 400 ms) holds the black
// frame and then shows the stage; the second (300 ms without a rule) mixes the stage
// with the green picture step by step.
TEST_F(StageScene, StageFadesRunTheirTransitions) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Tick {
        bool transition;
        std::array<uint8_t, 4> background, green;
    };
    std::vector<Tick> ticks;
    for (int tick = 0; tick < 150; ++tick) {
        ASSERT_EQ(d->tick(h, 1.0 / 60), 1) << error();
        const Picture p = frame();
        ticks.push_back({summary()["execution"]["waitState"] == "transition", pixel(p, 100, 100), pixel(p, 480, 794)});
    }
    // The two runs of transition waits, as (first tick, ticks).
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i].transition && (i == 0 || !ticks[i - 1].transition)) runs.emplace_back(i, 0);
        else if (ticks[i].transition) ++runs.back().second;
    std::string trace;
    for (const Tick& t : ticks) trace += fmt::format("{}{} {} | ", t.transition ? "T " : "", text(t.background), text(t.green));
    ASSERT_EQ(runs.size(), 2u) << trace;
    EXPECT_NEAR(double(runs[0].second + 1), 400.0 / (1000.0 / 60), 3) << trace;
    EXPECT_NEAR(double(runs[1].second + 1), 300.0 / (1000.0 / 60), 3) << trace;

    // The first fade: black while it holds and as it starts, the stage when it is over.
    const std::array<uint8_t, 4> black = modelled({}), blue = modelled({{"STAGE_BLUE", 1}});
    for (size_t i = 0; i <= runs[0].first; ++i) EXPECT_TRUE(within_one_step(ticks[i].background, black)) << i << trace;
    const size_t after_first = runs[0].first + runs[0].second + 1;
    EXPECT_TRUE(within_one_step(ticks[after_first].background, blue)) << trace;

    // The second fade: the green picture's point moves from the blue stage towards its
    // end colour in several steps, never back.
    const size_t second = runs[1].first, second_end = second + runs[1].second + 1;
    const std::array<uint8_t, 4> start = ticks[second].green, end = ticks[second_end + 1].green;
    EXPECT_TRUE(within_one_step(start, blue)) << trace;
    EXPECT_GT(int(end[1]), int(start[1]) + 40) << trace;
    std::set<int> between;
    for (size_t i = second; i <= second_end + 1; ++i) {
        const int g = ticks[i].green[1];
        if (i > second) {
            EXPECT_GE(g + 1, int(ticks[i - 1].green[1])) << i << trace;
        }
        if (g > start[1] + 2 && g < end[1] - 2) between.insert(g);
    }
    EXPECT_GE(between.size(), 5u) << trace;
}

}  // namespace
