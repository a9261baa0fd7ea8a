// A player's round through the loaded library: from the title into the first title's
// story, three saves through the save screen, and a load of the first of them, which
// brings back the line it was saved on: the scene, the command and the click wait.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace save_load_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

// USB HID keyboard usages.
constexpr int32_t kKeyEnter = 40, kKeyDown = 81, kKeyM = 16;
// The save screen's four slot tiles (canvas pixels).
constexpr float kTileX = 433.001038f, kTileW = 898, kTileH = 212;
constexpr float kTileY[] = {117.00116f, 343.000793f, 569.000488f, 795.000122f};

class SaveLoadSession : public HeadlessSession<PluginSession> {
protected:
    void start(const json& options) {
        // The host's Latin fonts: the sample game carries none that lay out its lines.
        ASSERT_NO_FATAL_FAILURE(start_small(options, "/usr/share/fonts/truetype/dejavu"));
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    // A save whose prologue has been played, started with skip_intro: the title.
    void start_on_title() {
        start(json::object());
        ASSERT_NO_FATAL_FAILURE(end_with_prologue_played());
        start(json{{"skip_intro", true}});
        ASSERT_NO_FATAL_FAILURE(settle_on("title"));
    }
    json ui() { return summary()["engineSpecific"]["ui"]; }
    // Ticks until the screen is `name`, then until its fade-in (and a notice) has ended.
    void settle_on(const std::string& name) {
        ASSERT_TRUE(tick_until([&] { return ui()["screen"] == name; }, 400)) << name << ": " << ui().dump();
        ASSERT_TRUE(ticks(130));
        ASSERT_EQ(ui()["screen"], name) << ui().dump();
    }
    ::testing::AssertionResult ticks(int n) {
        for (int i = 0; i < n; ++i)
            if (d->tick(h, 1.0 / 60.0) != 1) return ::testing::AssertionFailure() << "tick: " << error();
        return ::testing::AssertionSuccess();
    }
    void tap_tile(size_t i) { tap(kTileX + kTileW / 2, kTileY[i] + kTileH / 2); }
    bool choice_shown() { return summary()["engineSpecific"]["game"]["execution"]["wait"] == "choice"; }
    // Where the story stands: its scene and command, and what it waits for.
    json position() {
        const json e = summary()["engineSpecific"]["game"]["execution"];
        return json{{"scene", e["sceneIndex"]}, {"pc", e["pc"]}, {"wait", e["wait"]}};
    }
    // The position once the story waits for a click on a shown line.
    json line_waiting() {
        json at;
        EXPECT_TRUE(tick_until([&] {
            at = position();
            return at["wait"] == "click" && summary()["engineSpecific"]["game"]["media"]["page"].value("waiting", false);
        }, 300)) << position().dump();
        return at;
    }
    // From the game screen: the menu, its first item (save), a tap on the first tile,
    // the completion, and back to the game.
    void save_through_the_screen(int64_t saved_before) {
        key(kKeyM);
        ASSERT_NO_FATAL_FAILURE(settle_on("menu"));
        key(kKeyEnter);
        ASSERT_NO_FATAL_FAILURE(settle_on("save"));
        tap_tile(0);
        ASSERT_TRUE(tick_until([&] { return ui()["populatedSaveSlots"].get<int64_t>() == saved_before + 1; }, 60))
            << "the first tile offers a free slot: " << ui().dump();
        ASSERT_TRUE(ticks(150));  // the completion and its notice
        EXPECT_EQ(ui()["screen"], "save") << "no question: the slot was free";
        secondary_click();
        ASSERT_NO_FATAL_FAILURE(settle_on("menu"));
        secondary_click();
        ASSERT_NO_FATAL_FAILURE(settle_on("game"));
    }
};

TEST_F(SaveLoadSession, ThreeSavesThroughTheSaveScreenAndALoadBringBackTheSavedLine) {
    ASSERT_NO_FATAL_FAILURE(start_on_title());
    // Inside the new-game item's target (816, 761.8, 297 x 53.0).
    tap(816.0f + 150.0f, 761.8f + 26.0f);
    ASSERT_NO_FATAL_FAILURE(settle_on("game"));
    // The first scene's first line, waiting for a click.
    const json first = line_waiting();
    ASSERT_EQ(first["scene"], 0) << first.dump();

    // Saved at the first line, at the choice after it, and in the scene an option leads to.
    ASSERT_NO_FATAL_FAILURE(save_through_the_screen(0));
    EXPECT_EQ(position(), first) << "the save screen moves the story nowhere";
    ASSERT_TRUE(tick_until([&] {
        if (choice_shown()) return true;
        d->command(h, QVOSTREL_COMMAND_CONFIRM, 0);
        return false;
    }, 300)) << position().dump();
    ASSERT_NO_FATAL_FAILURE(save_through_the_screen(1));
    ASSERT_TRUE(tick_until([&] {
        if (!choice_shown() && position()["scene"] != 0) return true;
        key(kKeyDown);
        key(kKeyEnter);
        return false;
    }, 600)) << position().dump();
    const json last = line_waiting();
    ASSERT_NE(last, first);
    ASSERT_NO_FATAL_FAILURE(save_through_the_screen(2));

    // The load screen lists the three newest first: the first save is on tile 2. Over
    // the game a load asks first.
    key(kKeyM);
    ASSERT_NO_FATAL_FAILURE(settle_on("menu"));
    key(kKeyDown);
    ASSERT_TRUE(ticks(1));
    key(kKeyEnter);
    ASSERT_NO_FATAL_FAILURE(settle_on("load"));
    tap_tile(2);
    ASSERT_NO_FATAL_FAILURE(settle_on("confirm"));
    tap(990.0f + 108.0f, 595.44647f + 28.0f);  // yes
    ASSERT_NO_FATAL_FAILURE(settle_on("game"));
    EXPECT_EQ(line_waiting(), first) << "before the load: " << last.dump();
}

}  // namespace
}  // namespace save_load_session_test
