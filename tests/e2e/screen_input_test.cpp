// The screens driven through the loaded library's input entry point as a host drives
// them: keyboard keys, touches, the mouse's secondary button and a gamepad's buttons
// and sticks, each moving the screens the way the summary's "screen" and "stack" show.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace screen_input_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

// USB HID keyboard usages.
constexpr int32_t kKeyEnter = 40, kKeyEscape = 41, kKeyDown = 81, kKeyM = 16, kKeyH = 11, kKeyJ = 13;
// Android key codes of a gamepad's D-pad down and A button.
constexpr int32_t kDpadDown = 20, kButtonA = 96;
constexpr int64_t kDevice = 3;
// Frames after a screen change until its fade-in has ended (the save screen's, the
// slowest, takes 42) and, on the title, until its menu has faded in (120).
constexpr int kSettleFrames = 130;

class ScreenInput : public HeadlessSession<PluginSession> {
protected:
    void start(const json& options) {
        ASSERT_NO_FATAL_FAILURE(start_small(options));
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    // A save whose prologue has been played, started with skip_intro: the title, its
    // menu shown.
    void start_on_title() {
        start(json::object());
        ASSERT_NO_FATAL_FAILURE(end_with_prologue_played());
        start(json{{"skip_intro", true}});
        expect_screen("title");
    }
    // A blank save starts on the game screen.
    void start_on_game() {
        start(json::object());
        expect_screen("game");
    }

    json ui() { return summary()["engineSpecific"]["ui"]; }
    // Ticks until the screen is `name`, then until its fade-in has ended.
    void expect_screen(const std::string& name) {
        const ::testing::AssertionResult reached = tick_until([&] { return ui()["screen"] == name; }, 300);
        ASSERT_TRUE(reached) << "waiting for " << name << ": " << ui().dump();
        for (int i = 0; i < kSettleFrames; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << error();
        ASSERT_EQ(ui()["screen"], name) << ui().dump();
    }

    void send(HostInputEvent e) { d->input_event(h, &e); }
    void pad(int32_t android_code) {
        send({QVOSTREL_INPUT_GAMEPAD_BUTTON, android_code, 1, 0, 0, 0, kDevice});
        send({QVOSTREL_INPUT_GAMEPAD_BUTTON, android_code, 0, 0, 0, 0, kDevice});
    }
    // The right stick's vertical axis pushed to `value` and let go, as a host reports it.
    void right_stick_y(float value) {
        send({QVOSTREL_INPUT_GAMEPAD_AXIS, 3, 0, 0, 0, value, kDevice});
        send({QVOSTREL_INPUT_GAMEPAD_AXIS, 3, 0, 0, 0, 0.0f, kDevice});
    }
    // One tick between the inputs of a sequence, so each acts on what the last left.
    void then() { ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << error(); }
};

TEST_F(ScreenInput, TheTitleFollowsKeysTapsAndGamepads) {
    struct Step {
        std::function<void()> input;
        const char* screen;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"keyboard down then enter", {{[this] { key(kKeyDown); then(); key(kKeyEnter); }, "load"}}},
        // Inside the new-game item's target (816, 761.8, 297 x 53.0).
        {"a tap on the new-game item", {{[this] { tap(816.0f + 150.0f, 761.8f + 26.0f); }, "game"}}},
        {"gamepad down then A, then escape",
         {{[this] { pad(kDpadDown); then(); pad(kButtonA); }, "load"}, {[this] { key(kKeyEscape); }, "title"}}},
        // A host reports a stick pushed up as -1: up moves up whatever sign it uses.
        {"right stick up after two downs",
         {{[this] { pad(kDpadDown); then(); pad(kDpadDown); then(); right_stick_y(-1.0f); then(); pad(kButtonA); },
           "load"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_on_title());
        for (const Step& step : c.steps) {
            step.input();
            ASSERT_NO_FATAL_FAILURE(expect_screen(step.screen));
        }
    }
}

TEST_F(ScreenInput, TheMenuKeyOpensTheMenuAndTheSecondaryButtonLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(start_on_game());
    key(kKeyM);
    ASSERT_NO_FATAL_FAILURE(expect_screen("menu"));
    key(kKeyEnter);
    ASSERT_NO_FATAL_FAILURE(expect_screen("save"));
    // The save screen opens over the menu, which waits on the stack.
    const json stack = ui()["stack"];
    ASSERT_TRUE(stack.is_array() && !stack.empty()) << stack.dump();
    EXPECT_EQ(stack.back(), "menu") << stack.dump();
    secondary_click();
    ASSERT_NO_FATAL_FAILURE(expect_screen("menu"));
    secondary_click();
    ASSERT_NO_FATAL_FAILURE(expect_screen("game"));
}

TEST_F(ScreenInput, TheShoulderKeysToggleAutoAndSkip) {
    ASSERT_NO_FATAL_FAILURE(start_on_game());
    struct Case {
        int32_t usage;
        uint32_t auto_mode, skip_mode;  // after the press
    };
    // L1 (H) and R1 (J), each on and off again.
    const Case cases[] = {{kKeyH, 1, 0}, {kKeyH, 0, 0}, {kKeyJ, 0, 1}, {kKeyJ, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        key(c.usage);
        then();
        const FrameInfo info = frame_info();
        EXPECT_EQ(info.auto_mode, c.auto_mode);
        EXPECT_EQ(info.skip_mode, c.skip_mode);
    }
}

}  // namespace
}  // namespace screen_input_test
