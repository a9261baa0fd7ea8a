/*
 * Exercises how a GamepadHub merges several devices into one stream of press, release and repeat
 * events. Each test sets buttons or axes per device id and then polls; a poll reports what changed
 * in the merged state since the last one, and its argument is the elapsed time in frames that
 * drives the repeat timer. Since a poll uses up the changes and advances the timer, the number and
 * order of polls matter in these tests. The last test reads the summed stick values instead, which
 * need no poll.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/input/gamepad.hpp"

namespace ostrel::ui {
namespace gamepad_test {
namespace {

using Events = std::vector<PadButtonEvent>;

// The fields are pressed, button code and repeat. A repeat also counts as pressed, so only the
// last field separates it from a first press.
PadButtonEvent press(uint8_t code) { return {true, code, false}; }
PadButtonEvent release(uint8_t code) { return {false, code, false}; }
PadButtonEvent repeat(uint8_t code) { return {true, code, true}; }

// Polls `n` frames of `frames` each and returns the poll (1-based) of every repeat event.
std::vector<int> repeat_polls(GamepadHub& hub, int n, float frames) {
    // A poll that repeats two directions adds its number twice, so the list also shows how many
    // were held.
    std::vector<int> at;
    for (int i = 1; i <= n; ++i)
        for (const PadButtonEvent& e : hub.poll_button_events(frames))
            if (e.repeat) at.push_back(i);
    return at;
}

TEST(GamepadHub, TwoDevicesHoldingOneButtonReleaseItOnlyWhenBothLetGo) {
    GamepadHub hub;
    hub.set_button(1, 4, true);
    hub.set_button(2, 4, true);
    EXPECT_EQ(hub.poll_button_events(1), Events{press(4)});
    hub.set_button(1, 4, false);
    // Zero frames still merge the devices; only the timer stands still. Device 2 holds code 4, so
    // the merged button has not changed.
    EXPECT_EQ(hub.poll_button_events(0), Events{});
    hub.set_button(2, 4, false);
    EXPECT_EQ(hub.poll_button_events(0), Events{release(4)});
}

TEST(GamepadHub, StickDirectionsPressOnlyBeyondTheThreshold) {
    struct Case {
        const char* name;
        bool left;
        uint32_t axis;
        float value;
        Events want;
    };
    // Axis 0 is x and axis 1 is y. The right stick yields codes 0 to 3 and the left stick 14 to
    // 17; 0.625 itself does not press in either direction.
    const Case cases[] = {
        {"right y at the threshold", false, 1, 0.625f, {}},
        {"right y beyond it is up", false, 1, 0.626f, {press(0)}},
        {"right y below minus it is down", false, 1, -0.626f, {press(1)}},
        {"right x negative is left", false, 0, -0.626f, {press(2)}},
        {"right x positive is right", false, 0, 0.626f, {press(3)}},
        {"left x at minus the threshold", true, 0, -0.625f, {}},
        {"left y up is code 14", true, 1, 0.626f, {press(14)}},
        {"left y down is code 15", true, 1, -0.626f, {press(15)}},
        {"left x left is code 16", true, 0, -0.626f, {press(16)}},
        {"left x right is code 17", true, 0, 0.626f, {press(17)}},
        {"NaN is centred", true, 0, std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        // A new hub for each case keeps a direction held in one row from hiding the press in the
        // next.
        GamepadHub hub;
        if (c.left)
            hub.set_left_stick_axis(7, c.axis, c.value);
        else
            hub.set_right_stick_axis(7, c.axis, c.value);
        EXPECT_EQ(hub.poll_button_events(1), c.want) << c.name;
    }
}

TEST(GamepadHub, ButtonCodesComeBackUnchangedInSlotOrder) {
    GamepadHub hub;
    for (uint32_t code = 0; code < kControllerButtons; ++code) hub.set_button(3, code, true);
    // Codes 20 and above are not controller buttons.
    hub.set_button(3, 20, true);
    std::vector<int> codes;
    for (const PadButtonEvent& e : hub.poll_button_events(0)) {
        EXPECT_TRUE(e.pressed);
        EXPECT_FALSE(e.repeat);
        codes.push_back(e.button);
    }
    // The left-stick directions are stored before the stick clicks, select and start.
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 12, 13}));
}

TEST(GamepadHub, HeldDirectionsRepeatAfterFifteenFramesThenEveryFive) {
    GamepadHub hub;
    hub.set_right_stick_axis(1, 1, 1.0f);   // up, code 0
    hub.set_left_stick_axis(2, 0, -1.0f);   // left-stick left, code 16
    EXPECT_EQ(hub.poll_button_events(1), (Events{press(0), press(16)}));
    // These are polls 1 to 14 after the press; the fifteenth, below, brings the first repeat.
    for (int i = 1; i < 15; ++i) ASSERT_EQ(hub.poll_button_events(1), Events{}) << "frame " << i;
    EXPECT_EQ(hub.poll_button_events(1), (Events{repeat(0), repeat(16)}));
    // The two directions sit on different devices yet repeat in the same polls: at 5 and 10, with
    // two events each time. Poll 12 falls short of the next repeat at 15.
    EXPECT_EQ(repeat_polls(hub, 12, 1), (std::vector<int>{5, 5, 10, 10}));
}

TEST(GamepadHub, ALongFrameLowersTheRepeatTimerByTwoFramesOnly) {
    GamepadHub hub;
    hub.set_button(1, 3, true);
    // This poll reports the press, and the delay is counted from here. Seven polls of 2 give 14,
    // still under 15, and the eighth gives 16.
    hub.poll_button_events(6);
    // 15 frames at 2 per poll: the eighth 100 ms poll repeats, not the third.
    EXPECT_EQ(repeat_polls(hub, 8, 6), std::vector<int>{8});
    // Negative and non-finite frame times do not advance it.
    EXPECT_EQ(repeat_polls(hub, 3, -4), std::vector<int>{});
    // Three polls counted at 2 frames would reach 6 and pass the five-frame interval, so an empty
    // list proves that the time was ignored.
    EXPECT_EQ(repeat_polls(hub, 3, std::numeric_limits<float>::infinity()), std::vector<int>{});
}

TEST(GamepadHub, ADirectionPressedInARepeatingMergeGetsItsPressButNoRepeat) {
    GamepadHub hub;
    hub.set_button(1, 0, true);
    hub.poll_button_events(1);
    for (int i = 1; i < 15; ++i) hub.poll_button_events(1);
    // Code 2 goes down just before the poll in which the timer for code 0 runs out.
    hub.set_button(1, 2, true);
    EXPECT_EQ(hub.poll_button_events(1), (Events{press(2), repeat(0)}));
    // From then on both repeat together.
    for (int i = 1; i < 5; ++i) hub.poll_button_events(1);
    EXPECT_EQ(hub.poll_button_events(1), (Events{repeat(0), repeat(2)}));
}

TEST(GamepadHub, ReleasingEveryDirectionStopsTheRepeatAndRestartsItsDelay) {
    GamepadHub hub;
    hub.set_button(1, 1, true);
    hub.poll_button_events(1);
    EXPECT_EQ(repeat_polls(hub, 15, 1), std::vector<int>{15});
    hub.set_button(1, 1, false);
    // The release has to be polled before the button goes down again, so that a merge sees no
    // direction held. The next repeat then takes 15 frames again, not 5.
    EXPECT_EQ(hub.poll_button_events(1), Events{release(1)});
    hub.set_button(1, 1, true);
    EXPECT_EQ(hub.poll_button_events(1), Events{press(1)});
    EXPECT_EQ(repeat_polls(hub, 15, 1), std::vector<int>{15});
}

TEST(GamepadHub, ClearAndRemoveReleaseWhatWasHeldAtTheNextMerge) {
    GamepadHub hub;
    hub.set_button(1, 4, true);
    hub.set_button(2, 9, true);
    hub.set_left_stick_axis(2, 1, 1.0f);
    EXPECT_EQ(hub.poll_button_events(1), (Events{press(4), press(9), press(14)}));
    hub.remove_device(1);
    EXPECT_EQ(hub.devices().size(), 1u);
    EXPECT_EQ(hub.poll_button_events(1), Events{release(4)});
    hub.clear();
    EXPECT_TRUE(hub.devices().empty());
    EXPECT_EQ(hub.poll_button_events(1), (Events{release(9), release(14)}));
    EXPECT_EQ(hub.poll_button_events(1), Events{});
    EXPECT_EQ(hub.left_stick_vector(), std::pair(0, 0));
}

TEST(GamepadHub, AxesAreClampedAndStickSumsStayInRange) {
    GamepadHub hub;
    hub.set_left_stick_axis(1, 0, 3.0f);
    EXPECT_EQ(hub.devices().at(1).left_stick[0], 1.0f);
    // An axis of 2 or more adds no device.
    hub.set_left_stick_axis(9, 2, 1.0f);
    hub.set_right_stick_axis(9, 5, 1.0f);
    EXPECT_FALSE(hub.devices().contains(9));

    for (uint64_t id = 1; id <= 5; ++id) {
        hub.set_left_stick_axis(id, 0, 1.0f);
        hub.set_left_stick_axis(id, 1, -1.0f);
        hub.set_right_stick_axis(id, 1, 0.9f);
    }
    // Each axis sum is limited to 128 either way: five devices at full deflection would give 640
    // and -640, and five at 0.9 about 575.
    EXPECT_EQ(hub.left_stick_vector(), std::pair(128, -128));
    EXPECT_EQ(hub.right_stick_vertical(), 128);

    GamepadHub fine;
    fine.set_right_stick_axis(1, 1, 0.3f);   // 38.4 truncated
    fine.set_right_stick_axis(2, 1, -0.1f);  // -12.8 truncated
    // Each device is truncated before the sum, giving 26. Adding the axes first would give 0.2 x
    // 128 = 25.6, truncated to 25.
    EXPECT_EQ(fine.right_stick_vertical(), 38 - 12);
}

}  // namespace
}  // namespace gamepad_test
}  // namespace ostrel::ui
