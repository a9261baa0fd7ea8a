/*
 * Pins down when two values count as the same although their structs hold more fields than their
 * kind uses: UI actions, the game's wait states, and focus keys looked up in a list of entries.
 * Actions and focus keys run through tables whose `what` text names the failing row, while wait
 * states are compared one pair at a time.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/model/wait_state.hpp"
#include "ui/core/focus_keys.hpp"
#include "ui/model/action.hpp"

namespace ostrel::ui {
namespace {

TEST(UiActionEquality, PayloadsCountOnlyForTheCodesThatCarryThem) {
    struct Case {
        const char* what;
        UiAction a, b;
        bool equal;
    };
    // The braces fill the code, the control byte, the 16-bit node, the config value and the 64-bit
    // payload, in that order. The rows below rely on it: flowchart_node(5) equals {FlowchartNode,
    // 0, 5, 0, 99}, because a node action compares only the third field.
    const UiAction stray_byte{UiAction::OpenLoad, 7, 3, 9, 11};
    const Case cases[] = {
        {"different codes", UiAction::of(UiAction::OpenLoad), UiAction::of(UiAction::OpenSave), false},
        {"code without payload ignores stray bytes", UiAction::of(UiAction::OpenLoad), stray_byte, true},
        {"slot differs", UiAction::with_u64(UiAction::LoadSlot, 3), UiAction::with_u64(UiAction::LoadSlot, 4), false},
        {"slot equal, stray byte", UiAction::with_u64(UiAction::SaveLoadSlot, 3), {UiAction::SaveLoadSlot, 1, 2, 3, 3},
         true},
        {"cg group differs", UiAction::with_u64(UiAction::CgItem, 1), UiAction::with_u64(UiAction::CgItem, 2), false},
        {"track differs", UiAction::with_u64(UiAction::MusicTrack, 1), UiAction::with_u64(UiAction::MusicTrack, 0),
         false},
        {"movie differs", UiAction::with_u64(UiAction::PlayMovie, 1), UiAction::with_u64(UiAction::PlayMovie, 2), false},
        {"ending differs", UiAction::with_u64(UiAction::Ending, 1), UiAction::with_u64(UiAction::Ending, 2), false},
        {"node differs", UiAction::flowchart_node(5), UiAction::flowchart_node(6), false},
        {"node equal, 64-bit differs", UiAction::flowchart_node(5), {UiAction::FlowchartNode, 0, 5, 0, 99}, true},
        {"control byte differs", UiAction::music_control(1), UiAction::music_control(2), false},
        {"control byte equal, 64-bit differs", UiAction::music_control(1), {UiAction::MusicControl, 1, 0, 0, 8}, true},
        {"config value differs", UiAction::config_control(1, 4), UiAction::config_control(2, 4), false},
        {"config id differs", UiAction::config_control(1, 4), UiAction::config_control(1, 5), false},
        {"config equal, 16-bit differs", UiAction::config_control(1, 4), {UiAction::ConfigControl, 0, 9, 1, 4}, true},
        {"none equals none", UiAction{}, UiAction{}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        // The stray bytes sit on one side of a row only, so the swapped comparison catches an
        // operator that treats its two sides differently.
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
}

TEST(WaitStateEquality, OnlyTheFieldsOfTheKindCount) {
    using game::WaitKind;
    using game::WaitState;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WaitState nan_time = WaitState::time(nan, false);
    // The time is compared as a float, and NaN is unequal even to itself. A shortcut that compared
    // addresses or raw bytes would break this.
    EXPECT_FALSE(nan_time == nan_time);
    EXPECT_TRUE(WaitState::time(5, true) == WaitState::time(5, true));
    EXPECT_FALSE(WaitState::time(5, true) == WaitState::time(5, false));
    EXPECT_FALSE(WaitState::time(5, true) == WaitState::time(6, true));

    // Fields a kind does not carry are left over from earlier waits and do not count.
    WaitState click = WaitState::of(WaitKind::Click);
    WaitState stray = click;
    stray.left = 300;
    stray.click = true;
    stray.layer = 2;
    stray.voice = true;
    EXPECT_TRUE(click == stray);

    // One argument changes per pair, which proves that both arguments of layer_wait take part.
    EXPECT_FALSE(WaitState::layer_wait(1, 2) == WaitState::layer_wait(1, 3));
    EXPECT_FALSE(WaitState::layer_wait(1, 2) == WaitState::layer_wait(0, 2));
    WaitState layer = WaitState::layer_wait(1, 2);
    layer.voice = true;
    EXPECT_TRUE(layer == WaitState::layer_wait(1, 2));
    EXPECT_FALSE(WaitState::message(true) == WaitState::message(false));
    EXPECT_FALSE(WaitState::of(WaitKind::Click) == WaitState::of(WaitKind::Choice));
}

// The result follows the order of the keys, not of the entries. In the first row {1, 0, 5} finds
// entry 1 by its kind alone, {12, 0, 0} adds nothing and {3, 0, 7} finds entry 0, giving {1, 0}.
TEST(FocusPositions, KeysMapToTheFirstMatchingEntry) {
    struct Case {
        const char* what;
        std::vector<FocusKey> keys, entries;
        std::vector<size_t> positions;
    };
    const Case cases[] = {
        {"kind 1 matches any value; unknown kinds add nothing",
         {{1, 0, 5}, {12, 0, 0}, {3, 0, 7}},
         {{3, 0, 7}, {1, 0, 9}},
         {1, 0}},
        {"kind 6 needs the second byte", {{6, 2, 4}}, {{6, 1, 4}, {6, 2, 4}}, {1}},
        {"other kinds need the value", {{3, 9, 4}}, {{3, 0, 5}, {3, 1, 4}}, {1}},
        {"first match wins", {{2, 0, 1}}, {{2, 0, 1}, {2, 0, 1}}, {0}},
        {"no match adds nothing", {{4, 0, 1}, {5, 0, 1}}, {{4, 0, 2}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(collect_focus_positions(c.keys, c.entries), c.positions) << c.what;
}

}  // namespace
}  // namespace ostrel::ui
