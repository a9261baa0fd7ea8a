// The questions of both titles answered as a player answers them: the quick-load
// question asked over the story, its Yes and its No each taken by key, gamepad, mouse
// and touch. Where each label is drawn is read from the frame (each button cell of the
// sample sheets has a colour of its own, and the sample writer says which row carries
// which label); the key and pad paths first bring the highlight onto the label and see it
// there. Yes loads the quick save (the story returns to the saved line), No leaves the
// story where it is.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/frame_probe.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace question_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;
using ostrel::testing::e2e::Rgba;

// USB HID usages and Android key codes.
constexpr int32_t kKeyEnter = 40, kKeySelect = 24, kKeyRight = 79, kKeyLeft = 80;
constexpr int32_t kDpadLeft = 21, kDpadRight = 22, kButtonA = 96;
constexpr int64_t kPadDevice = 2;
constexpr int kBoxOpens = 60, kFocusSettles = 20;

enum class Input { Key, Pad, Mouse, Touch };
enum class Answer { Yes, No };

const char* input_name(Input i) {
    switch (i) {
    case Input::Key: return "key";
    case Input::Pad: return "pad";
    case Input::Mouse: return "mouse";
    default: return "touch";
    }
}

// Where a button is drawn, in canvas units, and whether it shows its focused cell.
struct DrawnButton {
    bool found = false;
    float x = 0, y = 0;
    bool focused = false;
};

// The sheet cells of one title's question buttons: the plain and the focused look of the
// Yes and the No label.
struct ButtonLooks {
    Rgba yes_plain, yes_focused, no_plain, no_focused;
};

Rgba shown(unsigned variant, const char* part, uint32_t x, uint32_t y) {
    Rgba c = ostrel::testing::sample_part_texel(variant, "ja", part, x, y);
    for (size_t i = 0; i < 3; ++i) c[i] = ostrel::testing::srgb_byte(c[i] / 255.0);
    return c;
}

ButtonLooks first_title_looks() {
    using ostrel::testing::kSampleDialogHighlightedRows, ostrel::testing::kSampleDialogNoRow,
        ostrel::testing::kSampleDialogYesRow;
    const auto cell = [](uint32_t row, bool focused) {
        // Plain cells in the right column, focused ones in the left, 135 rows lower.
        return shown(0, "dialog_btn_ja", focused ? 108 : 224 + 108,
                     row + (focused ? kSampleDialogHighlightedRows : 0) + 28);
    };
    return {cell(kSampleDialogYesRow, false), cell(kSampleDialogYesRow, true), cell(kSampleDialogNoRow, false),
            cell(kSampleDialogNoRow, true)};
}

ButtonLooks second_title_looks() {
    using ostrel::testing::kSampleOrvainDialogNoRow, ostrel::testing::kSampleOrvainDialogYesRow;
    // Rows of 64 texels; column 0 plain, column 1 focused, 172 wide.
    const auto cell = [](uint32_t row, bool focused) {
        return shown(2, "orvain_dialog_buttons", focused ? 172 + 86 : 86, row * 64 + 32);
    };
    return {cell(kSampleOrvainDialogYesRow, false), cell(kSampleOrvainDialogYesRow, true),
            cell(kSampleOrvainDialogNoRow, false), cell(kSampleOrvainDialogNoRow, true)};
}

class QuestionSession : public PluginSession {
protected:
    void use_second_title() {
        game = (tmp.path() / "orvain").string();
        facts = ostrel::testing::place_sample_game(game, 2);
        second = true;
    }
    json ui() { return summary()["engineSpecific"]["ui"]; }
    std::string screen() { return ui().value("screen", ""); }
    uint64_t pc() { return summary()["pc"]; }
    void step() { ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << error(); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(step());
    }
    void send(HostInputEvent e) { d->input_event(h, &e); }
    void press_key(int32_t usage) {
        send({QVOSTREL_INPUT_KEY, usage, 1, 0, 0, 0, 0});
        ASSERT_NO_FATAL_FAILURE(step());
        send({QVOSTREL_INPUT_KEY, usage, 0, 0, 0, 0, 0});
        ASSERT_NO_FATAL_FAILURE(step());
    }
    void press_pad(int32_t code) {
        send({QVOSTREL_INPUT_GAMEPAD_BUTTON, code, 1, 0, 0, 0, kPadDevice});
        ASSERT_NO_FATAL_FAILURE(step());
        send({QVOSTREL_INPUT_GAMEPAD_BUTTON, code, 0, 0, 0, 0, kPadDevice});
        ASSERT_NO_FATAL_FAILURE(step());
    }
    // The pointer moves onto the point, then the primary button clicks there.
    void click(float x, float y) {
        send({QVOSTREL_INPUT_HOVER, 0, 0, x, y, 0, 0});
        ASSERT_NO_FATAL_FAILURE(step());
        send({QVOSTREL_INPUT_MOUSE_BUTTON, 0, 1, x, y, 0, 0});
        ASSERT_NO_FATAL_FAILURE(steps(5));
        send({QVOSTREL_INPUT_MOUSE_BUTTON, 0, 0, x, y, 0, 0});
        ASSERT_NO_FATAL_FAILURE(step());
    }
    void touch(float x, float y) {
        send({QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, x, y, 0, 1});
        ASSERT_NO_FATAL_FAILURE(steps(5));
        send({QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_UP, x, y, 0, 1});
        ASSERT_NO_FATAL_FAILURE(step());
    }
    bool asking() { return screen() == (second ? "orvain_ui" : "confirm"); }

    // Where the frame shows the button of `plain` / `focused`: the middle of the pixels
    // of either look.
    DrawnButton find(const Picture& p, const Rgba& plain, const Rgba& focused) {
        DrawnButton b;
        int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
        size_t plain_pixels = 0, focused_pixels = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint8_t* at = p.rgba.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
                const Rgba c{at[0], at[1], at[2], at[3]};
                const bool is_plain = ostrel::testing::e2e::near_colour(c, plain);
                const bool is_focused = ostrel::testing::e2e::near_colour(c, focused);
                if (!is_plain && !is_focused) continue;
                plain_pixels += is_plain;
                focused_pixels += is_focused;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        // A button is some hundreds of pixels at the least scale; stray matches are few.
        if (plain_pixels + focused_pixels < 200) return b;
        b.found = true;
        b.x = (float(x0 + x1) / 2.0f) * 1920.0f / float(p.width);
        b.y = (float(y0 + y1) / 2.0f) * 1080.0f / float(p.height);
        b.focused = focused_pixels > plain_pixels;
        return b;
    }
    // The button of an answer as the frame shows it now.
    DrawnButton drawn(Answer a) {
        const Picture p = copy_picture();
        EXPECT_FALSE(p.rgba.empty());
        const ButtonLooks looks = second ? second_title_looks() : first_title_looks();
        return a == Answer::Yes ? find(p, looks.yes_plain, looks.yes_focused)
                                : find(p, looks.no_plain, looks.no_focused);
    }

    // The story at the click wait of numbered scene 5 with the quick save written there,
    // one line further on, and the quick-load question open.
    void ask_quick_load() {
        ASSERT_NO_FATAL_FAILURE(start_small(json{{"start_scene", "5"}}));
        ASSERT_NO_FATAL_FAILURE(steps(2));
        saved_pc = pc();
        if (second) {
            ASSERT_NO_FATAL_FAILURE(press_key(12));  // start: the quick save
        } else {
            ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), 0) << error();
        }
        ASSERT_NO_FATAL_FAILURE(press_key(kKeyEnter));
        ASSERT_TRUE(tick_until([&] { return pc() != saved_pc; }));
        moved_pc = pc();
        if (second) {
            ASSERT_NO_FATAL_FAILURE(press_key(kKeySelect));
        } else {
            ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_LOAD, 0), 0) << error();
        }
        ASSERT_TRUE(tick_until([&] { return asking(); }, 60)) << ui().dump();
        ASSERT_NO_FATAL_FAILURE(steps(kBoxOpens));
    }

    // Answers by `input` with the button that carries the label of `answer`.
    void answer(Answer a, Input input) {
        const DrawnButton target = drawn(a), other = drawn(a == Answer::Yes ? Answer::No : Answer::Yes);
        ASSERT_TRUE(target.found && other.found) << "both buttons are drawn";
        // The quick-load question asks first whether to leave the story: No has the focus.
        EXPECT_TRUE(other.focused != target.focused) << "one button shows the focus";
        EXPECT_EQ(drawn(Answer::No).focused, true) << "the quick-load question opens on No";
        switch (input) {
        case Input::Key:
        case Input::Pad: {
            const bool key = input == Input::Key;
            if (!target.focused) {
                const bool right = target.x > other.x;
                if (key)
                    ASSERT_NO_FATAL_FAILURE(press_key(right ? kKeyRight : kKeyLeft));
                else
                    ASSERT_NO_FATAL_FAILURE(press_pad(right ? kDpadRight : kDpadLeft));
                ASSERT_NO_FATAL_FAILURE(steps(kFocusSettles));
                ASSERT_TRUE(drawn(a).focused) << "the highlight moved onto the label";
            }
            if (key)
                ASSERT_NO_FATAL_FAILURE(press_key(kKeyEnter));
            else
                ASSERT_NO_FATAL_FAILURE(press_pad(kButtonA));
            break;
        }
        case Input::Mouse:
        case Input::Touch:
            // The second title's first touch on the unfocused button only moves the
            // focus there; the next one answers.
            for (int tries = 0; tries < 2 && asking(); ++tries) {
                if (input == Input::Mouse)
                    ASSERT_NO_FATAL_FAILURE(click(target.x, target.y));
                else
                    ASSERT_NO_FATAL_FAILURE(touch(target.x, target.y));
                ASSERT_NO_FATAL_FAILURE(steps(kFocusSettles));
            }
            break;
        }
    }

    void run_table() {
        for (const Answer a : {Answer::Yes, Answer::No})
            for (const Input input : {Input::Key, Input::Pad, Input::Mouse, Input::Touch}) {
                SCOPED_TRACE(std::string(a == Answer::Yes ? "Yes" : "No") + " by " + input_name(input));
                ASSERT_NO_FATAL_FAILURE(ask_quick_load());
                ASSERT_NO_FATAL_FAILURE(answer(a, input));
                ASSERT_TRUE(tick_until([&] { return screen() == "game"; }, 120)) << ui().dump();
                if (a == Answer::Yes) {
                    // The quick save's line runs again and waits where it was saved.
                    EXPECT_TRUE(tick_until([&] { return pc() == saved_pc; }, 60)) << pc();
                } else {
                    ASSERT_NO_FATAL_FAILURE(steps(30));
                    EXPECT_EQ(pc(), moved_pc);
                }
            }
    }

    bool second = false;
    uint64_t saved_pc = 0, moved_pc = 0;
};

TEST_F(QuestionSession, TheFirstTitlesQuickLoadQuestionDoesWhatItsLabelSays) { run_table(); }

TEST_F(QuestionSession, TheSecondTitlesQuickLoadQuestionDoesWhatItsLabelSays) {
    use_second_title();
    run_table();
}

}  // namespace
}  // namespace question_session_test
