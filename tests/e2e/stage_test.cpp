// The sample games' stage scene through the loaded library: pictures placed, moved,
// faded and transitioned show up in the frames the host copies.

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

// What the host gets for pictures drawn over black, one over the other, with alphas.
std::array<uint8_t, 4> modelled(std::initializer_list<std::pair<const char*, float>> layers) {
    CanvasModel m(1, 1);
    m.clear({0, 0, 0, 1});
    for (const auto& [name, alpha] : layers) m.draw(0, 0, 1, 1, colour_of(name), {1, 1, 1, alpha}, BlendMode::Alpha);
    const std::vector<uint8_t> shown = m.stored();
    return {shown[0], shown[1], shown[2], shown[3]};
}

bool within_one_step(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b) {
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
    return true;
}

std::string text(const std::array<uint8_t, 4>& c) { return fmt::format("({}, {}, {}, {})", c[0], c[1], c[2], c[3]); }

TEST_F(StageScene, PlacedPicturesShowAndEndAsTheModelOfTheStage) {
    h = create(nlohmann::json{{"start_scene", ostrel::testing::kStageSceneName}, {"backing_scale", kScale}}
                   .dump()
                   .c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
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
        last = frame();
    }
    ASSERT_GE(frames_until_shown, 0) << "the stage never left black";
    EXPECT_LT(ostrel::testing::e2e::opaque_black_pixels(last.rgba.data(), last.rgba.size()), size_t(kW) * kH / 2);

    // The final stage: the blue background, the red picture moved to layout (320, 160),
    // the green one at (120, 200) at alpha 128.
    const std::array<uint8_t, 4> red = modelled({{"STAGE_BLUE", 1}, {"STAGE_RED", 1}});
    const std::array<uint8_t, 4> green = modelled({{"STAGE_BLUE", 1}, {"STAGE_GREEN", 128.0f / 255.0f}});
    EXPECT_TRUE(within_one_step(pixel(last, 100, 100), blue)) << text(pixel(last, 100, 100)) << " " << text(blue);
    EXPECT_TRUE(within_one_step(pixel(last, 1280, 635), red)) << text(pixel(last, 1280, 635)) << " " << text(red);
    // The half-transparent green one shows over the blue; its exact blend is left to the
    // frame-composition pixel tests.
    EXPECT_FALSE(within_one_step(pixel(last, 480, 794), blue)) << text(pixel(last, 480, 794));
    EXPECT_GT(pixel(last, 480, 794)[1], blue[1]) << text(pixel(last, 480, 794)) << " " << text(green);
}

}  // namespace
