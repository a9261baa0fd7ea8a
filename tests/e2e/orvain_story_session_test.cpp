// The second title's sample story through the loaded library, by input events only: a
// first start plays the notice cards into the story, whose first line shows in the text
// layout over its drawn pictures; after the opening the tea-time selection opens, and its
// last row goes on to the next scene; a save through the in-game menu's save page, and a
// load through the title's load page on a later start, return to the saved line. No play
// logs a warning.

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/sample_game_fixture.hpp"
#include "testing/sample_orvain_story.hpp"
#include "tests/e2e/frame_probe.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_story_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::OrvainPluginSession;

constexpr int32_t kKeyEnter = 40, kKeyRight = 79;
// The story's third line (English is the sample's language at a first start).
constexpr const char* kThirdLine = "Good morning! I knew you would be up here.";
// The cards take about 600 steps; the title's menu takes input about 100 steps after a
// later start.
constexpr int kCardsTicks = 1200, kTitleTicks = 400;

class OrvainStorySession : public OrvainPluginSession {
protected:
    // The text of every dialogue block of the layout. The story's framed window is
    // narrower than a line, and a word it breaks across two rows comes with a row break
    // between its parts: the rows are read as one line.
    std::string dialogue() {
        const json doc = text_layout();
        std::string text;
        for (int line = 0; const json* block = layout_block(doc, "dialogue-" + std::to_string(line)); ++line)
            text += block->value("utf8_text", "");
        std::erase(text, '\n');
        return text;
    }
    bool shows(const std::string& wanted) { return dialogue().find(wanted) != std::string::npos; }
    // Enter at intervals until the story shows `wanted`.
    void advance_to(const std::string& wanted) {
        int ticks = 0;
        ASSERT_TRUE(tick_until([&] {
            if (shows(wanted)) return true;
            if (++ticks % 40 == 0) key(kKeyEnter);
            return false;
        }, 900)) << dialogue();
    }
    void first_start_into_the_story() {
        ASSERT_NO_FATAL_FAILURE(start(json::object()));
        ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, kCardsTicks)) << ui().dump();
        ASSERT_TRUE(tick_until([&] { return shows(ostrel::testing::kOrvainStoryFirstLineEn); }, 300)) << dialogue();
    }
    bool teatime_open() { return summary()["engineSpecific"]["game"]["execution"].value("teatimeActive", false); }
    // Every warning and error the engine logged.
    std::string warnings() const {
        std::string out;
        for (const auto& [level, line] : events.logs)
            if (level >= QVOSTREL_LOG_WARN) out += line + "\n";
        return out;
    }
};

TEST_F(OrvainStorySession, TheFirstStartPlaysTheStoryOverItsPictures) {
    ASSERT_NO_FATAL_FAILURE(first_start_into_the_story());
    // The drawn sky, sea and hill: many colours, not a test pattern or a blank stage.
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    std::set<uint32_t> colours;
    size_t black = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        colours.insert(uint32_t(p.rgba[i]) << 16 | uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2]);
        black += p.rgba[i] < 8 && p.rgba[i + 1] < 8 && p.rgba[i + 2] < 8;
    }
    EXPECT_GT(colours.size(), 200u);
    EXPECT_LT(black, p.rgba.size() / 4 / 10);
    // The top row is the sky: blue above red.
    EXPECT_GT(int(p.rgba[2]), int(p.rgba[0]) + 60);
    ASSERT_NO_FATAL_FAILURE(advance_to(kThirdLine));
    EXPECT_EQ(warnings(), "");
}

// The playable sample `ostrel-mkgame` writes, whose parts are drawn (the tests' games keep
// numbered parts and have no tea-time set).
class OrvainPlayableStorySession : public OrvainStorySession {
protected:
    void SetUp() override {
        // The session's own set-up without the tests' game, which this one replaces.
        ostrel::testing::e2e::PluginSession::SetUp();
        ostrel::testing::SampleGameOptions options;
        options.story = true;
        game = (tmp.path() / "orvain").string();
        facts = ostrel::testing::place_sample_game(game, 2, options);
    }
};

TEST_F(OrvainPlayableStorySession, TheTeaTimeAfterTheOpeningGoesOnByItsLastRow) {
    // The rows' strips at the screen's right edge (rows 0 to 3 from these tops, 88 high):
    // the cursor's row shows gold, the others night blue.
    constexpr int kRowX = 1552;
    constexpr std::array<int, 4> kRowTop{526, 638, 750, 872};
    // Red over blue: how far the row's middle is from night blue towards gold.
    const auto warmth = [&](const Picture& p, size_t row) {
        const ostrel::testing::e2e::Rgba c = ostrel::testing::e2e::frame_pixel(p, kRowX, kRowTop[row] + 44);
        return int(c[0]) - int(c[2]);
    };
    ASSERT_NO_FATAL_FAILURE(first_start_into_the_story());
    ASSERT_NO_FATAL_FAILURE(advance_to(ostrel::testing::kOrvainStoryOpeningLastLineEn));
    // Enter reads the opening's last line out; no key falls on the open selection.
    int steps = 0;
    ASSERT_TRUE(tick_until([&] {
        if (teatime_open()) return true;
        if (++steps % 40 == 0) key(kKeyEnter);
        return false;
    }, 600)) << dialogue();
    // It fades in over a second; then the cursor's row (the second) is lit.
    ticks(90);
    Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    EXPECT_GT(warmth(p, 1), 60);
    for (const size_t row : {0, 2, 3}) EXPECT_LT(warmth(p, row), -20) << "row " << row;
    // Right takes the cursor to the last row; Enter leaves the selection.
    key(kKeyRight);
    ticks(10);
    p = copy_picture();
    EXPECT_GT(warmth(p, 3), 60);
    EXPECT_LT(warmth(p, 1), -20);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return !teatime_open(); }, 120));
    ASSERT_NO_FATAL_FAILURE(advance_to(ostrel::testing::kOrvainStoryStreetFirstLineEn));
    EXPECT_EQ(screen(), "game");
    EXPECT_EQ(warnings(), "");
}

TEST_F(OrvainStorySession, ASaveThroughTheSavePageLoadsBackFromTheTitle) {
    run_headless();  // reads no pixels
    ASSERT_NO_FATAL_FAILURE(first_start_into_the_story());
    ASSERT_NO_FATAL_FAILURE(advance_to(kThirdLine));
    ASSERT_NO_FATAL_FAILURE(save_into_the_first_cell());
    ASSERT_TRUE(tick_until([&] { return ui().value("populatedSaveSlots", 0) == 1; }, 60)) << ui().dump();
    ASSERT_NO_FATAL_FAILURE(stop());

    // A later start: the title's menu, whose first item with a manual save is load;
    // Enter takes it, the page's first cell and the dialog's yes.
    ASSERT_NO_FATAL_FAILURE(start(json{{"skip_intro", true}}));
    ASSERT_EQ(screen(), "title");
    ticks(kTitleTicks);
    EXPECT_EQ(screen(), "title");
    int ticks = 0;
    ASSERT_TRUE(tick_until([&] {
        if (screen() == "game") return true;
        if (ticks++ % 60 == 0) key(kKeyEnter);
        return false;
    }, 900)) << ui().dump();
    ASSERT_TRUE(tick_until([&] { return shows(kThirdLine); }, 300)) << dialogue();
}

}  // namespace
}  // namespace orvain_story_session_test
