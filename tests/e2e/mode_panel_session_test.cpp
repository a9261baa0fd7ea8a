// The mode panel and its controller as a host sees them: the panel in the frames, auto
// and skip in the frame information, skip and speed in the state summary.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/frame_probe.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace mode_panel_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::frame_pixel;
using ostrel::testing::e2e::near_colour;
using ostrel::testing::e2e::PluginSession;
using ostrel::testing::e2e::shown_part_texel;

// The panel fully slid in: its window from the top edge, button k's row-1 cell at
// (76 + 221 k, 16) canvas, 224 x 64. Probes inside the window below the buttons and
// inside button 2; the sheet's cell (k, row) starts at (8 + 232 k, 8 + 72 row).
constexpr int kWindowProbeX = 960, kWindowProbeY = 95;
constexpr int kButton0X = 188, kButtonStride = 221, kButtonY = 48;
constexpr int kButton2X = kButton0X + 2 * kButtonStride, kButton2Y = kButtonY;
constexpr int kVoiceButton = 7;
constexpr int kSlideFrames = 20;
constexpr int32_t kAndroidR2 = 105;

class ModePanelSession : public PluginSession {
protected:
    json execution() { return summary()["engineSpecific"]["game"]["execution"]; }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    // The window's and button k's plain colours at their probes (a button the pointer
    // or the pad cursor rests on shows its highlighted row instead).
    bool panel_shown(int k = 2) {
        const Picture p = copy_picture();
        if (p.rgba.empty()) return false;
        const int button_x = kButton0X + kButtonStride * k;
        return near_colour(frame_pixel(p, kWindowProbeX, kWindowProbeY), shown_part_texel("modepanel_window", 960, 95)) &&
               near_colour(frame_pixel(p, button_x, kButtonY),
                           shown_part_texel("mode_panel_btn_ja", 8 + 232 * k + 112, 8 + 72 + 32));
    }
    void r2(bool pressed) {
        HostInputEvent e{QVOSTREL_INPUT_GAMEPAD_BUTTON, kAndroidR2, pressed ? 1 : 0, 0, 0, 0, 1};
        d->input_event(h, &e);
    }
};

TEST_F(ModePanelSession, TheHostSeesThePanelAutoSkipAndSpeed) {
    h = create(small_frames(json{{"start_scene", "5"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(tick_until([&] { return execution().value("wait", "") == "click"; }, 240)) << execution().dump();
    ASSERT_FALSE(panel_shown());

    // A touch on the top edge slides the panel in.
    tap(960, 20);
    ticks(kSlideFrames + 1);
    EXPECT_TRUE(panel_shown());

    // Button 2 switches auto mode on and off.
    tap(kButton2X, kButton2Y);
    ticks(1);
    EXPECT_EQ(frame_info().auto_mode, 1);
    tap(kButton2X, kButton2Y);
    ticks(1);
    EXPECT_EQ(frame_info().auto_mode, 0);

    // The host's backlog request closes the panel, and opens it again. Button 2 keeps
    // the pad cursor and the resting pointer now, so the voice button is probed: it is
    // never disabled.
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_BACKLOG, 0), 0) << error();
    ticks(kSlideFrames + 1);
    EXPECT_FALSE(panel_shown(kVoiceButton));
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_BACKLOG, 0), 0) << error();
    ticks(kSlideFrames + 1);
    EXPECT_TRUE(panel_shown(kVoiceButton));
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_BACKLOG, 0), 0) << error();
    ticks(kSlideFrames + 1);
    ASSERT_FALSE(panel_shown(kVoiceButton));

    // R2 held fast-forwards without the latch; released, one step a frame again.
    r2(true);
    ticks(1);
    json e = execution();
    EXPECT_TRUE(e.value("skip", false)) << e.dump();
    EXPECT_EQ(e.value("speed", 0), 64);
    EXPECT_EQ(frame_info().skip_mode, 0);
    r2(false);
    ticks(1);
    e = execution();
    EXPECT_FALSE(e.value("skip", true));
    EXPECT_EQ(e.value("speed", 0), 1);
    EXPECT_EQ(frame_info().skip_mode, 0);

    // The host's skip command turns the latch on: full speed from the next tick.
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_SKIP_MODE, 1), 0) << error();
    ticks(1);
    EXPECT_EQ(frame_info().skip_mode, 1);
    EXPECT_EQ(execution().value("speed", 0), 64);
}

}  // namespace
}  // namespace mode_panel_session_test
