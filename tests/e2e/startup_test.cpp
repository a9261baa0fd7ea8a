// Start-up through the loaded library on the sample games: what a start shows, the
// start-scene option, the start errors, and a stop and restart.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace startup_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;

// Drives start-up through the library's function table: a helper destroys any earlier session,
// creates a new one from JSON options and starts it, and the tests then read frames, errors and
// the JSON summary from that handle. The game and save paths have to be set before the helper
// runs, because a session is created from them. Stopping takes two steps, a stop mark and then a
// tick that returns 0, after which the same handle can be started again. Tick results tell the
// states apart: 1 while running, 0 once stopped, -1 when never started.
class Startup : public PluginSession {
protected:
    // Starts with the options (a JSON text) and returns the start's result.
    int32_t start_with(const std::string& options) {
        // A test may start several sessions in a row, so the old handle is released before it is
        // overwritten.
        if (h) d->destroy(h);
        h = create(options.c_str());
        // -2 keeps a failed create apart from a start that fails with -1, the value the error
        // cases expect.
        if (h == nullptr) return -2;
        return d->start(h);
    }
    json start_scene_summary(const std::string& scene) {
        // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function
        // and this one returns the summary.
        EXPECT_EQ(start_with(json{{"start_scene", scene}}.dump()), 0) << scene << ": " << error();
        return summary();
    }
};

// One case per title variant, so the three run side by side.
class SampleGameStartup : public Startup, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SampleGameStartup, StartsTicksStopsAndRestarts) {
    const unsigned variant = GetParam();
    // Each variant gets its own game and save folder, so a save written by one cannot affect
    // another.
    game = (tmp.path() / ("variant" + std::to_string(variant))).string();
    save = (tmp.path() / ("save" + std::to_string(variant))).string();
    ostrel::testing::place_sample_game(game, variant);
    ASSERT_EQ(start_with("{}"), 0) << error();
    FrameInfo info = frame_info();
    EXPECT_EQ(info.running, 1u);
    EXPECT_EQ(frame_serial(), 1u);
    EXPECT_EQ(info.frames_read_back, 1u);
    FrameView view{};
    ASSERT_EQ(d->acquire_frame(h, &view), 1);
    EXPECT_EQ(view.width, 1920);
    EXPECT_EQ(view.height, 1080);
    EXPECT_EQ(view.stride, 1920 * 4);
    EXPECT_EQ(view.serial, 1u);
    // The sample scene on an empty stage.
    EXPECT_EQ(ostrel::testing::e2e::opaque_black_pixels(view.pixels, size_t(view.stride) * size_t(view.height)),
              size_t(1920) * 1080);

    // An idle engine shows the same picture: the serial stays.
    ASSERT_EQ(d->tick(h, 0.016), 1);
    ASSERT_EQ(d->tick(h, 0.016), 1);
    info = frame_info();
    // One read-back from the start plus one for each of the two ticks; the serial counts changed
    // pictures, not read-backs.
    EXPECT_EQ(info.frames_read_back, 3u);
    EXPECT_EQ(frame_serial(), 1u);

    // Scale 1.5: a new size, a new serial.
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_RENDER_SCALE_PERCENT, 150), 0) << error();
    // No tick runs between the command and this copy, so the new scale must already show: 1920 x
    // 1.5 = 2880 and 1080 x 1.5 = 1620.
    const auto big = copy_picture();
    EXPECT_EQ(big.width, 2880);
    EXPECT_EQ(big.height, 1620);
    EXPECT_EQ(frame_serial(), 2u);

    // Stop writes the save file; a new start keeps the last scale.
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, variant == 0 ? 0 : 1), 0) << error();
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::path(save) / "savedata000"));
    // Restarts the same handle directly; start_with would destroy the session and with it the
    // scale set above.
    ASSERT_EQ(d->start(h), 0) << error();
    EXPECT_EQ(frame_info().running, 1u);
    EXPECT_EQ(copy_picture().width, 2880);
    EXPECT_EQ(summary()["language"], variant == 0 ? "ja" : "en");
}

INSTANTIATE_TEST_SUITE_P(Variant, SampleGameStartup, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores here, so the folder names must keep to that.
                             return std::string(ostrel::testing::sample_game_folder_name(info.param));
                         });

TEST_F(Startup, AnExistingSaveFileInAnotherCaseIsReused) {
    fs::create_directories(save);
    ASSERT_EQ(start_with("{}"), 0) << error();
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    fs::rename(fs::path(save) / "savedata000", fs::path(save) / "SaveData000");
    ASSERT_EQ(d->start(h), 0) << error();
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(save)) names.push_back(entry.path().filename().string());
    // Comparing the whole listing also catches a second file written beside the renamed one.
    EXPECT_EQ(names, std::vector<std::string>{"SaveData000"});
}

TEST_F(Startup, StartErrors) {
    struct Case {
        const char* name;
        std::string game_dir;
        std::string options;
        std::string error_start;
    };
    const std::string nothing = (tmp.path() / "nothing").string();
    fs::create_directories(nothing);
    const std::string no_bundle = (tmp.path() / "no-bundle").string();
    ostrel::testing::place_sample_game(no_bundle, 0);
    // The rest of the game stays in place, so the start gets past the game data check and fails on
    // the tables.
    fs::remove(fs::path(no_bundle) / "exe_tables_japanese.oxt");
    const Case cases[] = {
        {"no game data", nothing, "{}",
         "No Ostrel romfs files (allscr.mrg / script_text.mrg) found in " + nothing},
        {"no executable tables", no_bundle, "{}",
         "loading Ostrel executable tables: missing executable tables exe_tables_japanese.oxt"},
        {"unknown start scene", game, R"({"start_scene":"NOSUCH:top"})", "unknown start scene 'NOSUCH'"},
        {"a signed index is a name", game, R"({"start_scene":"-3"})", "unknown start scene '-3'"},
        {"an index past the scene table", game, R"({"start_scene":"9999"})", "unknown start scene '9999'"},
        {"an unknown label", game, R"({"start_scene":"5:nosuch"})", "unknown label 'nosuch' in start scene '5'"},
        {"an unknown label of a named scene", game, R"({"start_scene":"s005:nosuch"})",
         "unknown label 'nosuch' in start scene 's005'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game = c.game_dir;
        EXPECT_EQ(start_with(c.options), -1);
        // Only the beginning is compared, and before the tick below, which replaces the last error
        // with its own message.
        EXPECT_TRUE(error().starts_with(c.error_start)) << error();
        EXPECT_EQ(frame_info().running, 0u);
        EXPECT_EQ(d->tick(h, 0.016), -1);
        EXPECT_STREQ(d->last_error(h), "QvOstrel session has not been started");
    }
}

TEST_F(Startup, StartSceneOption) {
    json s = start_scene_summary("0");
    EXPECT_EQ(s["scene_index"], 0);
    EXPECT_EQ(s["scene_name"], "S000");

    // Scene 7 from its start waits at its first message; from "top" at its second.
    s = start_scene_summary("7");
    EXPECT_EQ(s["scene_index"], 7);
    // Kept now because the next start replaces both the session and the summary.
    const uint64_t pc_from_start = s["pc"];
    // A leading plus is still read as an index, unlike the minus sign in the error cases.
    s = start_scene_summary("+7:top");
    EXPECT_EQ(s["scene_index"], 7);
    EXPECT_GT(s["pc"].get<uint64_t>(), pc_from_start);

    s = start_scene_summary("s012");
    EXPECT_EQ(s["scene_index"], 12);
    EXPECT_EQ(s["scene_name"], "S012");
    s = start_scene_summary("flow");
    EXPECT_EQ(s["scene_index"], facts.control_flow_scene);
}

TEST_F(Startup, ConfirmEndsTheSceneClickWait) {
    ASSERT_EQ(start_with(R"({"start_scene":"7"})"), 0) << error();
    const uint64_t pc = summary()["pc"];
    ASSERT_EQ(d->tick(h, 0.016), 1);
    EXPECT_EQ(summary()["pc"], pc);  // the click wait holds
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_CONFIRM, 0), 0) << error();
    // The command alone is not expected to move the script; the program counter is compared after
    // the next tick.
    ASSERT_EQ(d->tick(h, 0.016), 1);
    EXPECT_GT(summary()["pc"].get<uint64_t>(), pc);
}

}  // namespace
}  // namespace startup_test
