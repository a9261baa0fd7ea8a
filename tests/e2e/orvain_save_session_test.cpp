// The second title's save page through the loaded library: the in-game menu's save item
// opens it, Enter on a cell and on the dialog writes the slot into the save file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "savedata/layout.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::savedata::kSecondTitleLayout;
using ostrel::testing::e2e::PluginSession;

// M opens the in-game menu (Escape on the story's screen hides the message window).
constexpr int32_t kKeyM = 16, kKeyEnter = 40;
// A slot record's in-use word follows its family tag.
constexpr uint64_t kInUseOffset = 2;
// The menu and the page each fade in within these many ticks.
constexpr int kFadeTicks = 120;

class OrvainSaveSession : public PluginSession {
protected:
    // A session of the second title's sample at the click wait of numbered scene 5.
    void start_at_scene_5() {
        game = (tmp.path() / "orvain").string();
        facts = ostrel::testing::place_sample_game(game, 2);
        h = create(json{{"start_scene", "5"}}.dump().c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ASSERT_EQ(summary()["execution"]["phase"], "waiting");
    }
    void key(int32_t hid) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, hid, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        }
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    json ui() { return summary()["engineSpecific"]["ui"]; }
};

TEST_F(OrvainSaveSession, TheMenusSaveItemWritesTheChosenCellIntoTheSaveFile) {
    start_at_scene_5();
    key(kKeyM);
    ASSERT_TRUE(tick_until([&] { return ui()["screen"] == "orvain_ui"; }, 30)) << ui().dump();
    ticks(kFadeTicks);
    key(kKeyEnter);  // the save item, the menu's first
    ticks(kFadeTicks);
    EXPECT_EQ(ui()["populatedSaveSlots"], 0);
    key(kKeyEnter);  // cell 0 of page 0, empty: the dialog's default is yes
    ticks(kFadeTicks);
    key(kKeyEnter);
    ticks(5);
    const json open = ui();
    EXPECT_EQ(open["screen"], "orvain_ui");
    EXPECT_EQ(open["populatedSaveSlots"], 1);
    EXPECT_GT(open["saveCool"].get<int>(), 0);

    const std::vector<uint8_t> bytes = ostrel::testing::read_file(fs::path(save) / "savedata000");
    const uint64_t record = kSecondTitleLayout.slot_offset(0);
    ASSERT_GT(bytes.size(), record + kInUseOffset + 1);
    EXPECT_EQ(int16_t(bytes[record] | (bytes[record + 1] << 8)), ostrel::savedata::kFamilyTagSecondTitle);
    EXPECT_NE(bytes[record + kInUseOffset] | (bytes[record + kInUseOffset + 1] << 8), 0);
    for (const auto& [level, line] : events.logs) EXPECT_EQ(line.find("save to slot"), std::string::npos) << line;
}

}  // namespace
