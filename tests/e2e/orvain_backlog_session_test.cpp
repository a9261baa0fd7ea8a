// The second title's backlog through the loaded library: the B key opens it over the
// story (the screens' state names it above the game, its background shows in the
// frame), Escape closes it, and a jump through its prompt and dialog brings an earlier
// line back.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/gpu_model.hpp"
#include "testing/sample_game.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_backlog_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::OrvainPluginSession;

constexpr int32_t kKeyB = 5, kKeyEnter = 40, kKeyEscape = 41, kKeyLeft = 80, kKeyUp = 82;
// A point of the page's background (layout 640 x 448) that no other part covers.
constexpr float kProbeX = 6.0f, kProbeY = 12.0f;

class OrvainBacklogSession : public OrvainPluginSession {
protected:
    void SetUp() override {
        OrvainPluginSession::SetUp();
        ASSERT_NO_FATAL_FAILURE(start(json{{"start_scene", "BLOG"}}));
    }
    std::string dialogue() {
        const json doc = text_layout();
        const json* block = layout_block(doc, "dialogue-0");
        return block ? block->value("utf8_text", "") : "";
    }
    // The frame's pixel at a layout point.
    std::array<uint8_t, 3> pixel_at(float x, float y) {
        const Picture p = copy_picture();
        const size_t px = size_t(x * float(p.width) / 640), py = size_t(y * float(p.height) / 448);
        const size_t at = (py * size_t(p.width) + px) * 4;
        if (p.rgba.size() < at + 4) return {};
        return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]};
    }
    // Enter until the story shows line `n` of the scene.
    void advance_to_line(int n) {
        const std::string wanted = "Backlog line " + std::to_string(n) + ".";
        int ticks = 0;
        ASSERT_TRUE(tick_until([&] {
            if (dialogue().find(wanted) != std::string::npos) return true;
            if (++ticks % 30 == 0) key(kKeyEnter);
            return false;
        }, 900)) << dialogue();
    }
};

TEST_F(OrvainBacklogSession, OpensOverTheStoryAndJumpsBackToAnEarlierLine) {
    advance_to_line(4);
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 60));
    const auto under = pixel_at(kProbeX, kProbeY);

    key(kKeyB);
    ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 10)) << ui().dump();
    EXPECT_EQ(ui()["stack"], json::array({"game"}));
    // Faded in: the background at 0.9 over the (here even) game frame.
    tick_until([] { return false; }, 60);
    const auto colour = ostrel::testing::sample_backlog_part_colour(70);
    const auto shown = pixel_at(kProbeX, kProbeY);
    for (size_t k = 0; k < 3; ++k) {
        const double linear = 0.9 * (colour[k] / 255.0) + 0.1 * ostrel::testing::srgb_sample(under[k]);
        EXPECT_NEAR(int(shown[k]), int(ostrel::testing::srgb_byte(linear)), 4) << k;
    }

    key(kKeyEscape);
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 40)) << ui().dump();

    // Line 2 is the third row from the newest, and the story may jump back to it.
    key(kKeyB);
    ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 10));
    tick_until([] { return false; }, 60);
    key(kKeyUp);
    key(kKeyUp);
    key(kKeyLeft);
    tick_until([] { return false; }, 30);
    key(kKeyEnter);
    tick_until([] { return false; }, 30);
    key(kKeyLeft);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 120)) << ui().dump();
    ASSERT_TRUE(tick_until([&] {
        const std::string text = dialogue();
        return text.find("Backlog line 2.") != std::string::npos && text.find("Backlog line 4.") == std::string::npos;
    }, 240)) << dialogue();
}

}  // namespace
}  // namespace orvain_backlog_session_test
