// The second title's save and configuration pages through the loaded library: from the
// in-game menu a save into the first cell reaches savedata000 at once, and the UI section
// shows the slot and the cooldown while the page is open; the configuration's language
// row, reached by the gamepad's R1, changes the summary's language, and closing the page
// writes the save file once.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "savedata/layout.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_save_session_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::savedata::kSecondTitleLayout;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::OrvainPluginSession;

// M opens the in-game menu, whose first item is the save page.
constexpr int32_t kKeyEnter = 40, kKeyEscape = 41, kKeyRight = 79, kKeyDown = 81, kKeyM = 16;
constexpr int32_t kAndroidR1 = 103;
constexpr int64_t kPadDevice = 1;
constexpr std::array<const char*, 4> kLanguages{"ja", "en", "zc", "zt"};
// A slot record's in-use word follows its family tag.
constexpr uint64_t kInUseOffset = 2;
// The menu fades in over 12 steps, the pages over 42, a tab change takes 40.
constexpr int kMenuTicks = 30, kPageTicks = 90, kTabTicks = 50;

class OrvainSaveSession : public HeadlessSession<OrvainPluginSession> {
protected:
    void r1() { pad_button(kAndroidR1, kPadDevice); }
    std::string language() { return summary()["engineSpecific"].value("language", ""); }
    uint64_t saves() { return summary()["engineSpecific"].value("saves", uint64_t(0)); }
    void start_at_a_click_wait() {
        ASSERT_NO_FATAL_FAILURE(start(json{{"start_scene", "5"}}));
        ASSERT_TRUE(tick_until(
            [&] { return summary()["engineSpecific"]["game"]["execution"].value("wait", "") == "click"; }, 240));
    }
    // The in-use word of slot 0's record in the file as it is now, with its family tag.
    std::pair<int16_t, uint16_t> slot_zero_on_disk() {
        const std::vector<uint8_t> bytes = ostrel::testing::read_file(fs::path(save) / "savedata000");
        const uint64_t record = kSecondTitleLayout.slot_offset(0);
        if (bytes.size() <= record + kInUseOffset + 1) return {0, 0};
        return {int16_t(bytes[record] | (bytes[record + 1] << 8)),
                uint16_t(bytes[record + kInUseOffset] | (bytes[record + kInUseOffset + 1] << 8))};
    }
};

TEST_F(OrvainSaveSession, ASaveFromTheMenuIsInTheSaveFileAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start_at_a_click_wait());
    EXPECT_EQ(ui()["populatedSaveSlots"], 0);

    ASSERT_NO_FATAL_FAILURE(save_into_the_first_cell());
    ASSERT_TRUE(tick_until([&] { return ui().value("populatedSaveSlots", 0) == 1; }, 60)) << ui().dump();
    EXPECT_NE(ui().value("saveCool", 0), 0) << ui().dump();

    // No flush: the page writes the file itself.
    const auto [tag, in_use] = slot_zero_on_disk();
    EXPECT_EQ(tag, ostrel::savedata::kFamilyTagSecondTitle);
    EXPECT_NE(in_use, 0);
    for (const auto& [level, line] : events.logs) EXPECT_EQ(line.find("save to slot"), std::string::npos) << line;
}

// A quick save that writes nothing answers -1 with why: its write failing, inside the
// 180-frame cooldown that every accepted quick save starts (a failed one too), and at
// the position the quick slot already holds.
TEST_F(OrvainSaveSession, AQuickSaveThatWritesNothingAnswersWhy) {
    ASSERT_NO_FATAL_FAILURE(start_at_a_click_wait());
    const fs::path blocker = fs::path(save) / "savedata000.tmp";  // the temporary file's name taken
    fs::create_directories(blocker);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error().rfind("save to slot 120: ", 0), 0u) << error();
    fs::remove(blocker);

    ticks(60);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error(), "quick save is cooling down: 120 of 180 frames left");
    ticks(120);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), 0) << error();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error(), "quick save is cooling down: 180 of 180 frames left");
    ticks(180);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), -1);
    EXPECT_EQ(error(), "the quick save slot already holds this position");
    EXPECT_EQ(ui().value("populatedSaveSlots", 0), 1) << ui().dump();
}

TEST_F(OrvainSaveSession, TheLanguageRowChangesTheLanguageAndClosingWritesTheSaveFileOnce) {
    ASSERT_NO_FATAL_FAILURE(start_at_a_click_wait());
    const std::string before = language();
    const auto at = std::find(kLanguages.begin(), kLanguages.end(), before);
    ASSERT_NE(at, kLanguages.end()) << before;
    const std::string next = kLanguages[size_t(at - kLanguages.begin() + 1) % kLanguages.size()];

    key(kKeyM);
    ASSERT_TRUE(tick_until([&] { return ui().value("screen", "") == "orvain_ui"; }, 60)) << ui().dump();
    ticks(kMenuTicks);
    key(kKeyDown);
    key(kKeyDown);
    key(kKeyEnter);
    ticks(kPageTicks);
    const uint64_t saves_at_open = saves();

    r1();
    ticks(kTabTicks);
    r1();
    ticks(kTabTicks);
    for (int i = 0; i < 4; ++i) key(kKeyDown);
    key(kKeyRight);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return language() == next; }, 30)) << language();

    key(kKeyEscape);
    ticks(kPageTicks);
    EXPECT_EQ(ui().value("screen", ""), "orvain_ui") << "the page closed back into the menu";
    EXPECT_EQ(saves() - saves_at_open, 1u);
}

}  // namespace
}  // namespace orvain_save_session_test
