// The screens through the loaded library: the first screen a start shows on each title
// and save, and the UI section's part-set and save-slot counts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace screens_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

class Screens : public HeadlessSession<PluginSession> {
protected:
    // Starts a new session with the options and runs two ticks.
    void start_and_tick(const json& options) {
        if (h) d->destroy(h);
        h = create(small_frames(options).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    json ui() { return summary()["engineSpecific"]["ui"]; }
    fs::path save_file() const { return fs::path(save) / "savedata000"; }
    json execution() { return summary()["engineSpecific"]["game"]["execution"]; }

    // The second title at scene TEA, its tea-time selection open.
    void start_tea_time() {
        game = (tmp.path() / "orvain").string();
        facts = ostrel::testing::place_sample_game(game, 2);
        start_and_tick(json{{"start_scene", "TEA"}});
        ASSERT_TRUE(tick_until([&] { return execution().value("teatimeActive", false); }));
    }
    // A touch in the middle of the selection's row r.
    void tap_tea_row(int r) {
        static constexpr float kTops[] = {218.1926f, 264.65186f, 311.1111f, 361.7185f};
        tap(577.0f * 3.0f, (kTops[r] + 18.0f) * 2.4107144f);
    }
};

TEST_F(Screens, ABlankSaveStartsOnTheGameScreenWithPartSetsAndNoSlots) {
    start_and_tick(json::object());
    const json section = ui();
    EXPECT_EQ(section["screen"], "game");
    EXPECT_GT(section["loadedUiTextures"].get<int64_t>(), 0);
    EXPECT_EQ(section["populatedSaveSlots"], 0);
}

TEST_F(Screens, APlayedPrologueStartsOnTheIntroOrWithSkipOnTheTitle) {
    start_and_tick(json::object());
    ASSERT_EQ(d->flush_save(h), 0) << error();
    d->destroy(h);
    h = nullptr;
    // Bit 485 of the first flag set is bit 5 of G140 (G000 lies at byte 108).
    std::vector<uint8_t> bytes = ostrel::testing::read_file(save_file());
    ASSERT_GT(bytes.size(), 108u + 2 * 140);
    bytes[108 + 2 * 140] |= uint8_t(1u << 5);
    ostrel::testing::write_file(save_file(), bytes);

    struct Case {
        const char* name;
        json options;
        const char* screen;
    };
    const Case cases[] = {
        {"without skip", json::object(), "intro"},
        {"with skip_intro", json{{"skip_intro", true}}, "title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_and_tick(c.options);
        EXPECT_EQ(ui()["screen"], c.screen);
    }
}

TEST_F(Screens, TheSecondTitleStartsOnItsTitle) {
    game = (tmp.path() / "orvain").string();
    facts = ostrel::testing::place_sample_game(game, 2);
    start_and_tick(json::object());
    EXPECT_EQ(ui()["screen"], "title");
}

// The screens moving with time alone.
using ScreensByTime = Screens;

TEST_F(ScreensByTime, TheIntroWalksToTheTitleByTicks) {
    start_and_tick(json::object());
    ASSERT_EQ(d->flush_save(h), 0) << error();
    d->destroy(h);
    h = nullptr;
    std::vector<uint8_t> bytes = ostrel::testing::read_file(save_file());
    bytes[108 + 2 * 140] |= uint8_t(1u << 5);  // the prologue has been played
    ostrel::testing::write_file(save_file(), bytes);
    start_and_tick(json::object());
    ASSERT_EQ(ui()["screen"], "intro");
    // No logo movie or caution picture in the sample: the caution page's 40 + 480 + 40
    // frames alone.
    int ticks = 2;
    while (ticks < 700 && ui()["screen"] == "intro") {
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ++ticks;
    }
    EXPECT_EQ(ui()["screen"], "title");
    EXPECT_GE(ticks, 560);
    EXPECT_LE(ticks, 600);
}

TEST_F(ScreensByTime, TeaTimeRowOneOpensTheSavePageOverTheGame) {
    start_tea_time();
    // Row 1 holds the cursor as the selection opens: one accepted touch confirms it.
    ASSERT_TRUE(tick_until([&] {
        if (ui()["screen"] == "orvain_ui") return true;
        tap_tea_row(1);
        return false;
    }, 400)) << ui().dump();
    EXPECT_EQ(ui()["stack"], json::array({"game"}));
}

TEST_F(ScreensByTime, TeaTimeRowTwoRunsTheSaveBadgeAndTheStoryEndsOnTheTitle) {
    start_tea_time();
    // The first accepted touch moves the cursor to row 2, the second confirms it; the
    // automatic save then starts its cool-down and its badge, which is no save wait.
    ASSERT_TRUE(tick_until([&] {
        if (ui()["saveCool"].get<int>() > 0) return true;
        tap_tea_row(2);
        return false;
    }, 400)) << ui().dump();
    // Set in the frame's first step, counted once by its UI step.
    EXPECT_GE(ui()["saveCool"].get<int>(), 179);
    EXPECT_EQ(ui()["saveWaitActive"], false);
    // The badge ends the selection, the story ends and the exit fade leaves for the title.
    ASSERT_TRUE(tick_until([&] { return ui()["screen"] == "title"; }, 400)) << ui().dump() << execution().dump();
}

}  // namespace
}  // namespace screens_test
