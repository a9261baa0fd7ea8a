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

// A quarter-size frame: 480x270 pixels, 4 logical pixels each.
constexpr int32_t kW = 480, kH = 270;
constexpr float kScale = 0.25f;

class StageScene : public PluginSession {
protected:
    std::array<uint8_t, 4> pixel(const Picture& p, float logical_x, float logical_y) const {
        const size_t at = (size_t(logical_y * kScale) * size_t(p.width) + size_t(logical_x * kScale)) * 4;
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
    const std::vector<uint8_t> shown = ostrel::testing::presented(m.stored());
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
    const Picture first = copy_picture();
    ASSERT_EQ(first.width, kW);
    ASSERT_EQ(first.height, kH);

    // A background point: black until the placement is shown, then the blue picture.
    const std::array<uint8_t, 4> blue = modelled({{"STAGE_BLUE", 1}});
    const std::array<uint8_t, 4> black = modelled({});
    int frames_until_shown = -1;
    Picture last = first;
    for (int frame = 0; frame < 150; ++frame) {
        const auto at = pixel(last, 100, 100);
        if (frames_until_shown < 0 && !within_one_step(at, black)) {
            frames_until_shown = frame;
        }
        ASSERT_EQ(d->tick(h, 1.0 / 60), 1) << error();
        last = copy_picture();
    }
    ASSERT_GE(frames_until_shown, 0) << "the stage never left black";
    EXPECT_LT(ostrel::testing::e2e::opaque_black_pixels(last.rgba.data(), last.rgba.size()), size_t(kW) * kH / 2);

    // The final stage: the blue background, the red picture moved to layout (320, 160),
    // the green one at (120, 200) at alpha 128.
    const std::array<uint8_t, 4> red = modelled({{"STAGE_BLUE", 1}, {"STAGE_RED", 1}});
    const std::array<uint8_t, 4> green = modelled({{"STAGE_BLUE", 1}, {"STAGE_GREEN", 128.0f / 255.0f}});
    EXPECT_TRUE(within_one_step(pixel(last, 100, 100), blue)) << text(pixel(last, 100, 100)) << " " << text(blue);
    EXPECT_TRUE(within_one_step(pixel(last, 1280, 635), red)) << text(pixel(last, 1280, 635)) << " " << text(red);
    EXPECT_TRUE(within_one_step(pixel(last, 480, 794), green)) << text(pixel(last, 480, 794)) << " " << text(green);
}

}  // namespace
