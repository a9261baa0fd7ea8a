// The second title's title screen through the loaded library: a first start shows the
// cards and goes into the story; a later start shows the menu, whose new game starts the
// story; the in-game menu's quit saves into the automatic slot and returns to the title.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "savedata/layout.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_title_session_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::savedata::kSecondTitleLayout;
using ostrel::testing::e2e::OrvainPluginSession;
using Rgba = std::array<uint8_t, 4>;

// M is the menu key; Escape on the story's screen hides or shows the message window.
constexpr int32_t kKeyM = 16, kKeyEnter = 40, kKeyEscape = 41, kKeyDown = 81;
// A slot record's in-use word follows its family tag.
constexpr uint64_t kInUseOffset = 2;
// The title's main menu sheet in its part set.
constexpr uint32_t kMainMenuSheet = 2;
// The cards take about 600 steps; the menu fades in over about 90.
constexpr int kCardsTicks = 900, kMenuTicks = 300, kFadeInTicks = 100;

class OrvainTitleSession : public OrvainPluginSession {
protected:
    void start(bool skip_intro) { OrvainPluginSession::start(json{{"skip_intro", skip_intro}}); }
    // The frame's pixels within 3 per channel of a colour as the sRGB frame shows it.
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
    // A first start on the fresh save folder, through the cards into the story.
    void first_start() {
        start(false);
        ASSERT_EQ(screen(), "title");
        int title_ticks = 0;
        while (screen() == "title" && title_ticks < kCardsTicks) {
            ASSERT_NO_FATAL_FAILURE(step());
            ++title_ticks;
        }
        // The cards' fade, hold and fades: no quick way past them on a first start.
        EXPECT_GT(title_ticks, 500);
        ASSERT_EQ(screen(), "game");
        EXPECT_EQ(summary()["engineSpecific"]["sceneIndex"], 0);
        // The story's start marks the first start done.
        ASSERT_TRUE(tick_until([&] { return summary()["execution"]["phase"] == "waiting"; }, 120));
        stop();
    }
    // The save a first start leaves, without its cards: the story's first scene started
    // directly marks the story begun as it does after the cards, and is saved once it
    // waits. The cards themselves are the first-start test's.
    void story_begun() {
        OrvainPluginSession::start(json{{"start_scene", "0"}});
        ASSERT_EQ(screen(), "game");
        ASSERT_TRUE(tick_until([&] { return summary()["execution"]["phase"] == "waiting"; }, 120));
        stop();
    }
    // A later start skipping the intro, up to its main menu.
    void later_start_to_menu() {
        start(true);
        ASSERT_EQ(screen(), "title");
        const Rgba sheet = ostrel::testing::orvain_title_part_colour(kMainMenuSheet);
        ASSERT_TRUE(tick_until_drawn([&] { return pixels_of(sheet) > 0; }, kMenuTicks)) << ui().dump();
        EXPECT_EQ(screen(), "title");
        // The menu takes input once the title has faded in with its music (84 steps).
        ASSERT_NO_FATAL_FAILURE(ticks(kFadeInTicks));
        if (!headless) {
            EXPECT_GT(pixels_of(sheet), 0u);
        }
    }
    // A later start whose menu's first item goes into the story, up to its first shown
    // line: a position can be saved once the story shows it (the story opens with its
    // picture fading in).
    void story_from_the_title() {
        ASSERT_NO_FATAL_FAILURE(story_begun());
        ASSERT_NO_FATAL_FAILURE(later_start_to_menu());
        key(kKeyEnter);
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 300)) << ui().dump();
        ASSERT_TRUE(tick_until(
            [&] { return summary()["engineSpecific"]["game"]["execution"]["wait"] == "click"; }, 300));
    }
    void open_the_menu() {
        key(kKeyM);
        ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 60)) << ui().dump();
        ticks(60);  // the menu fades in
    }
    // The menu's quit item, from its first item; the title comes back.
    void quit_from_the_menu() {
        for (int i = 0; i < 3; ++i) key(kKeyDown);
        key(kKeyEnter);
        ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 600)) << ui().dump();
    }
};

TEST_F(OrvainTitleSession, AFirstStartShowsTheCardsThenTheStory) {
    run_headless();  // reads no pixels
    first_start();
}

TEST_F(OrvainTitleSession, ALaterStartShowsTheMenuWhoseNewGameStartsTheStory) {
    ASSERT_NO_FATAL_FAILURE(story_begun());
    later_start_to_menu();
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 300)) << ui().dump();
    EXPECT_EQ(summary()["engineSpecific"]["sceneIndex"], 0);
}

TEST_F(OrvainTitleSession, TheInGameMenusQuitSavesTheAutomaticSlotAndReturnsToTheTitle) {
    run_headless();  // reads no pixels: the menu's are the later start's check
    ASSERT_NO_FATAL_FAILURE(story_from_the_title());
    ASSERT_NO_FATAL_FAILURE(open_the_menu());
    ASSERT_NO_FATAL_FAILURE(quit_from_the_menu());
    ASSERT_EQ(d->flush_save(h), 0) << error();
    const std::vector<uint8_t> bytes = ostrel::testing::read_file(fs::path(save) / "savedata000");
    const uint64_t record = kSecondTitleLayout.slot_offset(122);
    ASSERT_GT(bytes.size(), record + kInUseOffset + 1);
    EXPECT_EQ(int16_t(bytes[record] | (bytes[record + 1] << 8)), ostrel::savedata::kFamilyTagSecondTitle);
    const size_t in_use = record + kInUseOffset;
    EXPECT_NE(bytes[in_use] | (bytes[in_use + 1] << 8), 0);
    EXPECT_EQ(ui()["populatedSaveSlots"], 1);
}

// As a player tries it: a save into the first cell, the quit (whose automatic save starts
// the cool-down), then the title's load page on that cell.
TEST_F(OrvainTitleSession, AfterTheQuitTheTitlesLoadPageLoadsItsFocusedSlot) {
    run_headless();  // reads no pixels: the menu's are the later start's check
    ASSERT_NO_FATAL_FAILURE(story_from_the_title());
    ASSERT_NO_FATAL_FAILURE(open_the_menu());
    key(kKeyEnter);    // its save item
    ticks(90);         // the page fades in
    key(kKeyEnter);    // the first cell
    ticks(30);
    key(kKeyEnter);    // the dialog's yes
    ASSERT_TRUE(tick_until([&] { return ui().value("populatedSaveSlots", 0) == 1; }, 60)) << ui().dump();
    ticks(120);        // the saved pop-up
    key(kKeyEscape);   // back to the menu
    ticks(120);
    ASSERT_NO_FATAL_FAILURE(quit_from_the_menu());
    EXPECT_EQ(ui()["populatedSaveSlots"], 2) << "the first cell and the automatic slot";
    EXPECT_GT(ui().value("saveCool", 0), 0) << "the quit's save cools down";
    ASSERT_TRUE(tick_until([&] { return ui().value("saveCool", 1) == 0; }, 240)) << ui().dump();

    ticks(kMenuTicks);  // the title's menu comes back, continue first
    for (int i = 0; i < 2; ++i) key(kKeyDown);
    key(kKeyEnter);    // load
    ticks(90);
    key(kKeyEnter);    // the focused cell
    ticks(30);
    key(kKeyEnter);    // the dialog's yes
    ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 300)) << ui().dump();
}

}  // namespace
}  // namespace orvain_title_session_test
