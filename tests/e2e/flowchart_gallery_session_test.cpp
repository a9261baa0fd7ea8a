// The flowchart and the gallery through the loaded library: a save with the chart and the
// whole gallery open, the extras reached from the title by keys; the chart's tab opens
// the chart, whose first node replays when chosen, and a one-image group opens in the CG
// viewer. A replay left by a load is over.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace flowchart_gallery_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

class FlowchartGallerySession : public HeadlessSession<PluginSession> {
protected:
    // A save whose first flag set has bit 485 (the prologue played) and whose second has
    // bits 1 and 557 (the whole gallery open). G000 lies at byte 108, a G word is two
    // bytes, low byte first.
    void write_progress_save() {
        h = create();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
        const auto file = std::filesystem::path(save) / "savedata000";
        std::vector<uint8_t> bytes = ostrel::testing::read_file(file);
        const auto set_bit = [&](size_t g, unsigned bit) {
            bytes.at(108 + 2 * g + bit / 8) |= uint8_t(1u << (bit % 8));
        };
        set_bit(140, 5);   // bit 485 of the first set
        set_bit(300, 1);   // bit 1 of the second set
        set_bit(334, 13);  // bit 557 of the second set
        ostrel::testing::write_file(file, bytes);
    }
    void key(int32_t usage) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        }
    }
    std::string screen() { return summary()["engineSpecific"]["ui"].value("screen", ""); }
    // The title by keys to the extras, which open on the gallery. No slot is used: new
    // game (focused), load, configuration, extras.
    void open_extras() {
        ASSERT_TRUE(reach("title"));
        for (int i = 0; i < 3; ++i) key(kDown);
        key(kEnter);
        ASSERT_TRUE(reach("gallery")) << screen();
    }
    // Ticks until the screen shows, then two seconds for its fade-in (the title's takes
    // 84 frames), so input reaches it.
    bool reach(const std::string& name) {
        if (!tick_until([&] { return screen() == name; }, 240)) return false;
        for (int i = 0; i < 120; ++i)
            if (d->tick(h, 1.0 / 60.0) < 0) return false;
        return screen() == name;
    }

    json execution() { return summary()["engineSpecific"]["game"]["execution"]; }
    // From a save with the chart open, by the extras' chart tab to the chart, whose one
    // node replays when chosen: the game screen, the replay running.
    void replay_first_node() {
        write_progress_save();
        h = create(small_frames(json{{"skip_intro", true}}).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        open_extras();
        // The tab column's third row is the chart's (rows 80 apart from y 160, 256 x 96).
        tap(80 + 128, 160 + 2 * 80 + 48);
        ASSERT_TRUE(reach("flowchart")) << screen();
        // The sample's chart is one node, at (438, 4) and 104 x 64 in the view. The tap left
        // the pointer over the tab column, where the chart has no item, so the pointer's
        // focus is none: the node is chosen with the pointer too.
        tap(438 + 52, 4 + 32);
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 240)) << summary()["engineSpecific"]["ui"].dump();
        // The replay runs the archive scene, which goes on to the node's scene (id 260,
        // the sample's scene 0) by G008. The game's own flags follow the screens a frame later.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ASSERT_TRUE(execution().value("flowReplay", false)) << execution().dump();
    }

    static constexpr int32_t kEnter = 0x28, kDown = 0x51;
};

TEST_F(FlowchartGallerySession, TheGalleryTabReachesTheGalleryAndItsFirstGroupTheViewer) {
    write_progress_save();
    h = create(small_frames(json{{"skip_intro", true}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    open_extras();
    // A tap on its first group (row 0: one image), the list's first cell.
    tap(392 + 115, 109 + 65);
    EXPECT_TRUE(reach("cg_view")) << screen();
}

TEST_F(FlowchartGallerySession, TheChartsTabOpensTheChartAndItsFirstNodeReplays) {
    replay_first_node();
    const json game = execution();
    EXPECT_EQ(game.value("sceneIndex", uint64_t(0)), facts.archive_scene) << game.dump();
    EXPECT_TRUE(game.value("archive", false)) << game.dump();
}

// A save loaded during a replay is ordinary play: the game's replay flag is down (seen
// text may be skipped again).
TEST_F(FlowchartGallerySession, ALoadEndsAReplay) {
    replay_first_node();
    // Saved at the replay's first saveable line, then loaded at once.
    ASSERT_TRUE(tick_until([&] { return d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 0) == 0; }, 600)) << error();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LOAD_SLOT, 0), 0) << error();
    ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    EXPECT_EQ(screen(), "game");
    EXPECT_FALSE(execution().value("flowReplay", true)) << execution().dump();
}

}  // namespace
}  // namespace flowchart_gallery_session_test
