// The host's save commands through the loaded library: a slot saved into the file and
// loaded back, a slot the file lacks refused with its reason, the quick save and the
// quick-load question, and the language command on a running game.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "savedata/layout.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace save_commands_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::savedata::kFirstTitleLayout;
using ostrel::testing::e2e::PluginSession;

uint16_t u16_at(const std::vector<uint8_t>& bytes, uint64_t offset) {
    return uint16_t(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

int current_year() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

class SaveCommands : public PluginSession {
protected:
    // The session at the click wait of numbered scene 5.
    void start_at_scene_5() {
        h = create(json{{"start_scene", "5"}}.dump().c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ASSERT_EQ(summary()["execution"]["phase"], "waiting");
    }
    std::vector<uint8_t> save_file() const { return ostrel::testing::read_file(fs::path(save) / "savedata000"); }
    std::string screen() { return summary()["engineSpecific"]["ui"]["screen"]; }
};

TEST_F(SaveCommands, ASavedSlotReachesTheFileAndLoadsBack) {
    start_at_scene_5();
    const json before = summary();
    const uint64_t scene = before["scene_index"], pc = before["pc"];
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 0), 0) << error();

    const std::vector<uint8_t> bytes = save_file();
    ASSERT_EQ(bytes.size(), kFirstTitleLayout.file_size);
    const uint64_t record = kFirstTitleLayout.slot_offset(0);
    EXPECT_EQ(u16_at(bytes, record), uint16_t(ostrel::savedata::kFamilyTagJapanese));
    EXPECT_NE(u16_at(bytes, record + 2), 0);  // in use
    EXPECT_EQ(u16_at(bytes, record + kFirstTitleLayout.timestamp_offset), current_year());

    // The inspection lists the slot the session wrote.
    std::vector<char> out(1 << 20);
    const std::string options = json{{"game_root", game}}.dump();
    ASSERT_EQ(d->inspect_savedata(bytes.data(), bytes.size(), options.c_str(), out.data(), out.size()), 1);
    const json doc = json::parse(std::string(out.data()));
    ASSERT_EQ(doc["slots"].size(), 1u) << doc.dump();
    EXPECT_EQ(doc["slots"][0]["slot"], 0);
    EXPECT_EQ(doc["slots"][0]["kind"], "manual");
    EXPECT_EQ(doc["slots"][0]["scene_index"], scene);
    EXPECT_EQ(doc["slots"][0]["year"], current_year());

    // Past the click wait, then back to the saved position.
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_CONFIRM, 0), 0);
    ASSERT_TRUE(tick_until([&] { return summary()["pc"] != pc; }));
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LOAD_SLOT, 0), 0) << error();
    ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    const json after = summary();
    EXPECT_EQ(after["engineSpecific"]["ui"]["screen"], "game");
    EXPECT_EQ(after["scene_index"], scene);
    EXPECT_EQ(after["pc"], pc);
}

TEST_F(SaveCommands, ASlotTheFileLacksIsRefusedAndTheFileStaysAsItWas) {
    start_at_scene_5();
    ASSERT_EQ(d->flush_save(h), 0) << error();
    const std::vector<uint8_t> before = save_file();
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 200), -1);
    EXPECT_STREQ(d->last_error(h), "save slot 200 is outside 0..139");
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 140), -1);
    EXPECT_STREQ(d->last_error(h), "save slot 140 is outside 0..139");
    // Loading an unused slot answers 0 and changes nothing.
    const uint64_t pc = summary()["pc"];
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_LOAD_SLOT, 7), 0);
    ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    EXPECT_EQ(summary()["pc"], pc);
    EXPECT_NE(summary()["recent_log"].get<std::string>().find("load slot 7: no saved game there"), std::string::npos);
    EXPECT_EQ(save_file(), before);
}

TEST_F(SaveCommands, QuickSaveFillsTheQuickSlotAndQuickLoadAsks) {
    start_at_scene_5();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), 0) << error();
    const std::vector<uint8_t> bytes = save_file();
    EXPECT_NE(u16_at(bytes, kFirstTitleLayout.slot_offset(kFirstTitleLayout.quick_slot) + 2), 0);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_LOAD, 0), 0) << error();
    ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    EXPECT_EQ(screen(), "confirm");
}

TEST_F(SaveCommands, SaveCommandsWhoseFileWriteFailsAnswerWithTheWritesError) {
    start_at_scene_5();
    // The save folder stops taking writes mid-session: a folder holds the temporary
    // file's name.
    const fs::path blocker = fs::path(save) / "savedata000.tmp";
    fs::create_directories(blocker);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_NE(error().find("savedata000.tmp"), std::string::npos) << error();
    EXPECT_EQ(error().rfind("save to slot 139: ", 0), 0u) << error();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 3), -1);
    EXPECT_EQ(error().rfind("save to slot 3: ", 0), 0u) << error();
    EXPECT_EQ(error().find("saveable message point"), std::string::npos) << error();

    fs::remove(blocker);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 3), 0) << error();
    EXPECT_NE(u16_at(save_file(), kFirstTitleLayout.slot_offset(3) + 2), 0);
}

// A quick save that writes nothing answers -1 with why, and the slot command in the
// same state says the same: under the menu, and on the game screen while the game
// waits for time rather than a click. The quick slot stays empty.
class QuickSaveRefusals : public ostrel::testing::e2e::HeadlessSession<SaveCommands> {};

TEST_F(QuickSaveRefusals, AQuickSaveThatWritesNothingAnswersWhy) {
    start_at_scene_5();
    key(16);  // M: the menu opens over the game
    ASSERT_TRUE(tick_until([&] { return screen() == "menu"; }, 120)) << screen();
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error(), "quick save needs the game screen");
    stop();

    h = create(json{{"start_scene", ostrel::testing::kDemoSceneName}}.dump().c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    const auto waiting_for = [&](const char* kind) {
        return tick_until([&] {
            const json s = summary();
            return s["engineSpecific"]["ui"]["screen"] == "game" && s["engineSpecific"]["game"]["execution"]["wait"] == kind;
        }, 240);
    };
    ASSERT_TRUE(waiting_for("time"));
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error(), "game is not currently at a saveable message point");
    EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 0), -1);
    EXPECT_EQ(error(), "game is not currently at a saveable message point");
    ASSERT_EQ(d->flush_save(h), 0) << error();
    EXPECT_EQ(u16_at(save_file(), kFirstTitleLayout.slot_offset(kFirstTitleLayout.quick_slot) + 2), 0);
}

TEST_F(SaveCommands, TheLanguageCommandSwitchesTheOverseasEditionAndFramesGoOn) {
    game = (tmp.path() / "overseas").string();
    facts = ostrel::testing::place_sample_game(game, 1);
    start_at_scene_5();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, 1), 0) << error();
    const uint64_t serial = frame_serial();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    EXPECT_EQ(summary()["engineSpecific"]["language"], "en");
    EXPECT_GT(frame_serial(), serial);
}

}  // namespace
}  // namespace save_commands_test
