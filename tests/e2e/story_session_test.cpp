// The first title's playable sample, by key presses alone: a fresh save plays the
// prologue of the story, whose text reaches the text-layout document over a drawn stage
// (the loaded library); the story runs through its choice to an ending, and a later start
// shows the title's menu with the ending recorded (the headless backend: no pixels read).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace story_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;

constexpr int32_t kEnter = 40;  // USB HID usage of the Enter key
constexpr const char* kFonts = "/usr/share/fonts/opentype/noto";

class StorySession : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        game = (tmp.path() / "story").string();
        ostrel::testing::SampleGameOptions options;
        options.story = true;
        facts = ostrel::testing::place_sample_game(game, 0, options);
    }
    void start(const json& options = json::object()) {
        start_small(options, std::filesystem::is_directory(kFonts) ? kFonts : nullptr);
    }
    // Enter pressed and released, a step after each.
    void enter() {
        for (const int32_t action : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, kEnter, action, 0, 0, 0, 0};
            d->input_event(h, &e);
            ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << error();
        }
    }
    // The text of the document's dialogue blocks, joined.
    std::string dialogue() {
        std::string text;
        const json doc = text_layout();
        if (doc.contains("blocks"))
            for (const json& b : doc["blocks"])
                if (b.value("role", "") == "dialogue") text += b.value("utf8_text", "");
        return text;
    }
    std::string screen() { return summary()["engineSpecific"]["ui"].value("screen", ""); }
    int scene() { return summary().value("scene_index", -1); }
    // Every 20 steps: the condition asked, and Enter pressed while it does not hold.
    ::testing::AssertionResult advance_until(const std::function<bool()>& done, int limit) {
        int step = 0;
        return tick_until([&] {
            if (++step % 20 != 0) return false;
            if (done()) return true;
            enter();
            return false;
        }, limit);
    }
    // A fresh save starts with the prologue: its second line (plain text) appears in the
    // document once the first has been passed.
    void into_the_prologue() {
        ASSERT_GE(facts.story_lines.size() + facts.story_choice_options.size(), 30u);
        ASSERT_EQ(facts.story_scenes.size(), 5u);
        start();
        const std::string second_line = facts.story_lines.at(1);
        ASSERT_TRUE(advance_until([&] { return dialogue().find(second_line) != std::string::npos; }, 1200))
            << text_layout().dump();
        EXPECT_EQ(scene(), 0);
    }
};

TEST_F(StorySession, ANewSaveOpensWithThePrologueOverItsBackground) {
    ASSERT_NO_FATAL_FAILURE(into_the_prologue());
    // The page shows the background behind the text: most of the frame is neither
    // black nor one flat colour.
    const Picture picture = copy_picture();
    ASSERT_FALSE(picture.rgba.empty());
    const size_t pixels = picture.rgba.size() / 4;
    EXPECT_LT(ostrel::testing::e2e::opaque_black_pixels(picture.rgba.data(), picture.rgba.size()), pixels / 4);
    size_t like_first = 0;
    for (size_t i = 0; i < pixels; ++i)
        like_first += std::equal(picture.rgba.begin(), picture.rgba.begin() + 4, picture.rgba.begin() + ptrdiff_t(4 * i));
    EXPECT_LT(like_first, pixels / 2);
    for (const auto& [level, line] : events.logs) EXPECT_LT(level, QVOSTREL_LOG_WARN) << line;
}

// The rest of the story reads no pixels: it runs on the headless GPU backend.
TEST_F(StorySession, ANewSavePlaysTheStoryToAnEndingAndTheNextStartShowsTheTitle) {
    run_headless();
    ASSERT_NO_FATAL_FAILURE(into_the_prologue());

    // On through the street and the room to the choice; a touch on an option leads to
    // one of the two endings, and the ending's end returns to the title.
    const int first_ending = int(facts.story_scenes.at(3)), second_ending = int(facts.story_scenes.at(4));
    int step = 0;
    ASSERT_TRUE(tick_until([&] {
        if (++step % 20 != 0) return false;
        if (const int now = scene(); now == first_ending || now == second_ending) return true;
        const json doc = text_layout();
        if (const json* option = layout_block(doc, "choice-0")) {
            const json& c = option->at("clusters").at(0);
            tap(c["x"].get<float>() + c["w"].get<float>() / 2, c["y"].get<float>() + c["h"].get<float>() / 2);
        } else {
            enter();
        }
        return false;
    }, 20000)) << summary().dump();
    ASSERT_TRUE(advance_until([&] { return screen() == "title"; }, 6000)) << summary().dump();
    stop();

    // The next start shows the title's menu, not the prologue, with the prologue and the
    // ending on the save's records.
    start(json{{"skip_intro", true}});
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 60));
    const json banks = summary()["data"]["bankDigests"];
    EXPECT_GE(banks.value("nodesSetBits", 0), 1) << banks.dump();
    EXPECT_GE(banks.value("endingsSetBits", 0), 1) << banks.dump();
    EXPECT_GE(banks.value("heardSetBits", 0), 2) << banks.dump();

    // The gallery's first picture was shown by the story.
    EXPECT_GE(banks.value("seenSetBits", 0), 1) << banks.dump();
    // Its lines were read: the read marks of the prologue's, the street's, the room's and
    // the ending's blocks are kept, so skip passes them on a later reading.
    EXPECT_EQ(summary()["data"].value("nonZeroFlagCount", 0), 4) << summary()["data"].dump();

    // Nothing the sample holds made the engine warn.
    for (const auto& [level, line] : events.logs) EXPECT_LT(level, QVOSTREL_LOG_WARN) << line;
}

}  // namespace
}  // namespace story_session_test
