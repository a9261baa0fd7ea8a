// The second title's archive through the loaded library: after the unlock scene a later
// start takes the title's extras into the archive, opens entry 14's list and starts its
// first item as the archive scene; without that scene the title comes back.

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/gpu_model.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_archive_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::OrvainPluginSession;
using Rgba = std::array<uint8_t, 4>;

constexpr int32_t kKeyEnter = 40, kKeyRight = 79, kKeyUp = 82;
// The title's menu shows after about 240 frames of a start that skips the intro; the
// archive's fade-in and its start's fade-out take 50 steps each.
constexpr int kMenuTicks = 300, kFadeTicks = 80;

class OrvainArchiveSession : public OrvainPluginSession {
protected:
    // The sample with or without the archive scene, in a folder of its own.
    void write_game(bool archive_scenes) {
        ostrel::testing::SampleGameOptions options;
        options.archive_scenes = archive_scenes;
        game = (tmp.path() / (archive_scenes ? "orvain-archive" : "orvain-no-archive")).string();
        ostrel::testing::place_sample_game(game, 2, options);
    }
    void wait(int n) { ticks(n); }
    size_t pixels_of(const Rgba& linear) {
        Rgba c = linear;
        for (size_t i = 0; i < 3; ++i) c[i] = ostrel::testing::srgb_byte(c[i] / 255.0);
        const Picture p = copy_picture();
        size_t n = 0;
        for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
            bool near = true;
            for (size_t k = 0; k < 3; ++k) near = near && std::abs(int(p.rgba[i + k]) - int(c[k])) <= 3;
            n += near;
        }
        return n;
    }
    // UNLK's flags kept in the save file, then a start that skips the intro, through the
    // title's extras (right, confirm) into the archive (its first row, confirm).
    void into_archive() {
        start(json{{"start_scene", "UNLK"}});
        wait(30);
        ASSERT_EQ(d->flush_save(h), 0) << error();
        start(json{{"skip_intro", true}});
        ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 60));
        wait(kMenuTicks);
        key(kKeyRight);
        key(kKeyEnter);
        wait(60);
        key(kKeyEnter);
        ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 120)) << ui().dump();
        EXPECT_TRUE(ui()["stack"].empty()) << ui().dump();
        // The background (part 4201) shows once the page has faded in.
        const auto background = ostrel::testing::sample_part_texel(2, "ja", "archive_00", 0, 0);
        ASSERT_TRUE(tick_until_drawn([&] { return pixels_of(background) > 0; }, kFadeTicks)) << ui().dump();
        wait(kFadeTicks);
    }
    // Entry 14 from the back button, its list, its first item, the start button.
    void start_first_item_of_entry_14() {
        key(kKeyUp);
        key(kKeyEnter);
        wait(10);
        key(kKeyEnter);
        key(kKeyEnter);
    }
};

TEST_F(OrvainArchiveSession, AnItemStartsTheArchiveSceneWithItsValue) {
    write_game(true);
    into_archive();
    start_first_item_of_entry_14();
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, kFadeTicks)) << ui().dump();
    const json game = summary()["engineSpecific"]["game"];
    EXPECT_EQ(game["execution"]["archive"], true);
    EXPECT_EQ(game["execution"]["sceneName"], "ARCH");
    EXPECT_EQ(game["data"]["sampleNumbers"].value("G008", 0), 284) << game["data"].dump();
}

TEST_F(OrvainArchiveSession, WithoutTheArchiveSceneTheTitleComesBack) {
    run_headless();  // reads no pixels: the archive's are the other test's check
    write_game(false);
    into_archive();
    events.logs.clear();
    start_first_item_of_entry_14();
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, kFadeTicks)) << ui().dump();
    bool logged = false;
    for (const auto& [level, line] : events.logs)
        logged = logged || line.find("528_ARCHIVE missing") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace orvain_archive_session_test
