// The second title's title screen through the loaded library: a first start shows the
// cards and goes into the story; a later start shows the menu, whose new game starts the
// story; the in-game menu's quit saves into the automatic slot and returns to the title;
// every item of both menus answers the mouse (with or without the move a pointer sends
// first) and a finger.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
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
constexpr int32_t kKeyM = 16, kKeyEnter = 40, kKeyEscape = 41, kKeyRight = 79, kKeyDown = 81;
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

    // How a test points at a row: the mouse's primary button after the move a pointer
    // sends before its click, the button alone, or a finger.
    enum class Way { MoveThenClick, ClickAlone, Touch };
    static const char* name(Way way) {
        return way == Way::MoveThenClick ? "move, then click" : way == Way::ClickAlone ? "click alone" : "touch";
    }
    // A press on the menu's display row `row`, held for a click's length, then released.
    void point_at_row(Way way, size_t row) {
        const float x = kRowX, y = kRowY.at(row);
        HostInputEvent down{QVOSTREL_INPUT_MOUSE_BUTTON, 0, 1, x, y, 0, 0};
        HostInputEvent up{QVOSTREL_INPUT_MOUSE_BUTTON, 0, 0, x, y, 0, 0};
        if (way == Way::Touch) {
            down = {QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, x, y, 0, 1};
            up = {QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_UP, x, y, 0, 1};
        } else if (way == Way::MoveThenClick) {
            const HostInputEvent move{QVOSTREL_INPUT_HOVER, 0, 0, x, y, 0, 0};
            d->input_event(h, &move);
            ASSERT_NO_FATAL_FAILURE(step());
        }
        d->input_event(h, &down);
        ASSERT_NO_FATAL_FAILURE(ticks(kClickSteps));
        d->input_event(h, &up);
        ASSERT_NO_FATAL_FAILURE(step());
    }
    std::string page() { return ui().value("page", ""); }
    // From the extras menu, its row `row` opens its page of the second title's UI; Escape
    // closes it and the title fades back into the extras menu.
    void open_an_extras_page(Way way, size_t row, const std::string& expected) {
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, row));
        ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, kLeaveTicks)) << "extras row " << row;
        EXPECT_EQ(page(), expected) << "extras row " << row;
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        key(kKeyEscape);
        ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, kLeaveTicks)) << ui().dump();
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
    }
    static constexpr std::array<Way, 3> kWays{Way::MoveThenClick, Way::ClickAlone, Way::Touch};
    // The rows' middles on the canvas (x 693..1227, bands 96 high from the rows' tops).
    static constexpr float kRowX = 960;
    static constexpr std::array<float, 5> kRowY{518, 624, 730, 836, 942};
    // A click held for 8 steps: a press on another row takes the cursor there, and a
    // release after 6 to 198 steps on the cursor's row confirms it.
    static constexpr int kClickSteps = 8;
    // A leaving fade takes about 60 steps; pages and menus fade in over about 90.
    static constexpr int kLeaveTicks = 150, kPageTicks = 100;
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

// Without a save to continue the menu's rows are new game, load, settings and extras;
// the extras' are archive, gallery, music room and back. A click or a tap on a row that
// is not the cursor's opens it at once, as on the cursor's, and the page opened is the
// row's.
TEST_F(OrvainTitleSession, EveryMenuRowOpensItsPageByMouseAndTouch) {
    run_headless();  // reads no pixels
    ASSERT_NO_FATAL_FAILURE(story_begun());
    for (const Way way : kWays) {
        SCOPED_TRACE(name(way));
        ASSERT_NO_FATAL_FAILURE(later_start_to_menu());
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 3));  // the extras
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        const std::pair<size_t, const char*> extras[] = {{1, "gallery"}, {2, "music"}, {0, "archive"}};
        for (const auto& [row, expected] : extras) ASSERT_NO_FATAL_FAILURE(open_an_extras_page(way, row, expected));
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 3));  // back
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));

        // The load page opens over the title though no cell holds a save; Escape closes it.
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 1));
        ASSERT_TRUE(tick_until([&] { return page() == "load"; }, kLeaveTicks)) << ui().dump();
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        key(kKeyEscape);
        ASSERT_TRUE(tick_until([&] { return page() == "title"; }, kLeaveTicks)) << ui().dump();
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));

        // The settings page takes the keys: a changed value is written as it closes.
        const uint64_t saves = summary()["engineSpecific"].value("saves", uint64_t(0));
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 2));
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        EXPECT_EQ(page(), "config");
        key(kKeyRight);
        key(kKeyEscape);
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        EXPECT_EQ(summary()["engineSpecific"].value("saves", uint64_t(0)), saves + 1) << "the settings page";
        EXPECT_EQ(screen(), "title");

        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 0));  // new game
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, kLeaveTicks)) << ui().dump();
        ASSERT_NO_FATAL_FAILURE(stop());
    }
}

// After a save and the quit, continue is the first row and the cursor's: a click or a
// tap on it loads the newest save; the load row opens the load page, whose focused cell
// loads. The saves were made a line into the story, where a new game does not wait.
TEST_F(OrvainTitleSession, ContinueAndTheLoadPageOpenByMouseAndTouch) {
    run_headless();  // reads no pixels
    ASSERT_NO_FATAL_FAILURE(story_from_the_title());
    const auto execution = [&] { return summary()["engineSpecific"]["game"]["execution"]; };
    const auto at_a_click_wait = [&] { return tick_until([&] { return execution()["wait"] == "click"; }, 300); };
    const uint64_t first_line = execution().value("pc", uint64_t(0));
    // Enter shows the whole line first, then goes on to the next.
    for (int i = 0; i < 4 && execution().value("pc", uint64_t(0)) == first_line; ++i) {
        key(kKeyEnter);
        ticks(30);
    }
    ASSERT_TRUE(at_a_click_wait());
    const uint64_t saved_line = execution().value("pc", uint64_t(0));
    ASSERT_NE(saved_line, first_line);
    ASSERT_NO_FATAL_FAILURE(save_into_the_first_cell());
    ASSERT_TRUE(tick_until([&] { return ui().value("populatedSaveSlots", 0) == 1; }, 60)) << ui().dump();
    ticks(120);       // the saved pop-up
    key(kKeyEscape);  // back to the menu
    ticks(120);
    ASSERT_NO_FATAL_FAILURE(quit_from_the_menu());
    ASSERT_NO_FATAL_FAILURE(stop());
    for (const Way way : kWays) {
        SCOPED_TRACE(name(way));
        ASSERT_NO_FATAL_FAILURE(later_start_to_menu());
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 0));  // continue
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 600)) << ui().dump();
        ASSERT_TRUE(at_a_click_wait());
        EXPECT_EQ(execution().value("pc", uint64_t(0)), saved_line) << "continue";

        ASSERT_NO_FATAL_FAILURE(later_start_to_menu());
        ASSERT_NO_FATAL_FAILURE(point_at_row(way, 2));  // load
        ASSERT_NO_FATAL_FAILURE(ticks(kPageTicks));
        key(kKeyEnter);  // the focused cell
        ticks(30);
        key(kKeyEnter);  // the dialog's yes
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 300)) << ui().dump();
        ASSERT_TRUE(at_a_click_wait());
        EXPECT_EQ(execution().value("pc", uint64_t(0)), saved_line) << "the load page";
        ASSERT_NO_FATAL_FAILURE(stop());
    }
}

}  // namespace
}  // namespace orvain_title_session_test
