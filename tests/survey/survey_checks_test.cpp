// The survey's checks on small made-up frames: each fault it is to catch is caught and
// named, and a clean frame passes.

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/survey/survey.hpp"

namespace ostrel::survey {
namespace {

using Text = text::DrawTrace::Text;
using Part = text::DrawTrace::Part;

// A 192 x 108 frame (a tenth of the canvas) of one grey, with what it drew.
SurveyFrame checks_frame(std::vector<Text> texts, std::vector<Part> parts, uint8_t grey = 20,
                         StopKind kind = StopKind::Screen) {
    // Boxes are in canvas units, so an edge at 200 falls on pixel 20. Texts and parts exist only
    // in the trace and are not painted: the pixels under a part are one flat colour, and the
    // ground under a text is the given grey.
    SurveyFrame f;
    f.title = "t";
    f.screen = "s";
    f.kind = kind;
    f.width = 192, f.height = 108;
    f.rgba.assign(size_t(f.width) * f.height * 4, grey);
    f.trace.texts = std::move(texts);
    f.trace.parts = std::move(parts);
    return f;
}
// Opaque and without a border, because the contrast check and the trimming to the letters skip
// other texts. On grey 20 no row shows the text's white, and on grey 230 each row is within the
// tolerance of 40, so either way the box is not trimmed.
Text white_text(std::string s, Box b, size_t parts_before = SIZE_MAX) {
    return {std::move(s), b, {1, 1, 1, 1}, false, parts_before};
}

// The parts of the fixtures whose pictures carry their words.
constexpr std::string_view kWorded[] = {"caution page"};
SurveyFrame with_worded_parts(SurveyFrame f) {
    f.worded = kWorded;
    return f;
}

// Keeps the order in which check_frame adds faults: those of the single texts, then overlaps,
// contrast, flat parts and last the question or notice. A fault with an empty text ends in a colon
// and a space.
std::vector<std::string> checks_of(const SurveyFrame& f) {
    std::vector<std::string> out;
    for (const SurveyFault& fault : check_frame(f)) out.push_back(fault.check + ": " + fault.text);
    return out;
}

// The lists are compared whole, so a side effect of a fixture, such as a slider that also counts
// as flat, has to be listed in its place.
TEST(SurveyChecks, EachFaultIsNamedAndACleanFramePasses) {
    // At 600 x 200 it is large enough for the flat check, so it needs a text centred on it to
    // pass, and for the 400 x 50 that makes a part the box of a question or notice.
    const Part panel{"panel", {100, 100, 700, 300}};
    // Only 20 units tall, under the 40 the flat check asks for, unlike the 70 unit slider written
    // out in the crossing case.
    const Part slider{"slider", {250, 225, 650, 245}};
    const Part bubble{"bubble", {280, 210, 560, 260}};
    struct Case {
        const char* name;
        SurveyFrame frame;
        std::vector<std::string> faults;
    };
    // The boxes are chosen against the limits in check_frame. In the crossing case 30 x 50 = 1500
    // of the text's 5000 lie on the slider, over the fifth allowed; in the overlap case the texts
    // share 80 x 40 = 3200, over 15 percent of 5000. White on grey 230 has a ratio of about 1.25,
    // on grey 20 about 18. The text leaving the panel has its centre at 700, exactly on the
    // panel's edge, which still makes the panel its own part; further right it would have none.
    const Case cases[] = {
        {"clean", checks_frame({white_text("Yes", {200, 150, 300, 200})}, {panel}), {}},
        {"message number", checks_frame({white_text("M301", {200, 150, 300, 200})}, {panel}),
         {"message number shown: M301"}},
        {"empty label", checks_frame({white_text("", {1, 1, 0, 0})}, {}), {"empty label: "}},
        {"outside the frame", checks_frame({white_text("Far", {1880, 20, 1990, 60})}, {}),
         {"text outside the frame: Far"}},
        {"leaves its part", checks_frame({white_text("Longer than its box", {500, 150, 900, 200})}, {panel}),
         {"text leaves its part: Longer than its box"}},
        {"crosses a part", checks_frame({white_text("Over", {200, 150, 300, 200})}, {panel, {"slider", {270, 140, 600, 210}}}),
         {"text crosses a part: Over", "flat part without label: slider"}},
        {"overlap", checks_frame({white_text("One", {200, 150, 300, 200}), white_text("Two", {220, 160, 320, 210})}, {panel}),
         {"texts overlap: One / Two"}},
        {"contrast", checks_frame({white_text("Pale", {200, 150, 300, 200})}, {panel}, 230),
         {"contrast below 3:1: Pale"}},
        {"flat part", checks_frame({}, {{"slot", {1000, 500, 1400, 700}}}), {"flat part without label: slot"}},
        {"empty question", checks_frame({}, {{"popup", {0, 80, 420, 140}}}, 20, StopKind::Question),
         {"flat part without label: popup", "question without text and answers: "}},
        {"question with its answers as buttons",
         checks_frame({white_text("Load this?", {300, 150, 500, 200})},
                      {panel, {"yes", {150, 220, 250, 280}}, {"no", {550, 220, 650, 280}}}, 20,
                      StopKind::Question),
         {}},
        {"a question's box hides what lies under it",
         checks_frame({white_text("Save here?", {300, 150, 500, 200})},
                      {{"cell", {250, 120, 390, 195}}, panel, {"yes", {150, 220, 250, 280}}, {"no", {550, 220, 650, 280}}},
                      20, StopKind::Question),
         {}},
        {"notice without text", checks_frame({}, {panel}, 20, StopKind::Notice),
         {"flat part without label: panel", "notice without text: "}},
        // A hint's bubble drawn over a slider: its text lies on the bubble, not the slider;
        // but a part drawn after the text crosses it, and a text past its bubble leaves it.
        {"on a bubble over a part", checks_frame({white_text("Hint", {300, 220, 500, 250})}, {panel, slider, bubble}), {}},
        {"under a part drawn over it",
         checks_frame({white_text("Hint", {300, 220, 500, 250}, 3)}, {panel, slider, bubble, {"band", {0, 0, 1920, 240}}}),
         {"text crosses a part: Hint"}},
        {"past its bubble", checks_frame({white_text("Hint", {300, 220, 700, 250})}, {panel, slider, bubble}),
         {"text leaves its part: Hint", "text crosses a part: Hint"}},
        // Ink that meets a part's edge within the slack does not cross it; past it, it does.
        {"an edge within the slack",
         checks_frame({white_text("Yes", {200, 150, 300, 164})}, {panel, {"bar", {150, 120, 350, 153.5f}}}), {}},
        {"an edge past the slack",
         checks_frame({white_text("Yes", {200, 150, 300, 164})}, {panel, {"bar", {150, 120, 350, 156}}}),
         {"text crosses a part: Yes"}},
        {"notice whose page carries its words",
         with_worded_parts(checks_frame({}, {{"caution page", {0, 0, 1920, 1080}}}, 20, StopKind::Notice)), {}},
        {"notice of a page without words",
         with_worded_parts(checks_frame({}, {{"title_bg", {0, 0, 1920, 1080}}}, 20, StopKind::Notice)),
         {"notice without text: "}},
        {"question whose only words are a picture",
         with_worded_parts(checks_frame({}, {{"caution page", {0, 0, 1920, 1080}}}, 20, StopKind::Question)),
         {"question without text and answers: "}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing case by name.
    for (const Case& c : cases) EXPECT_EQ(checks_of(c.frame), c.faults) << c.name;
}

TEST(SurveyChecks, AFaultNamesTheScreenTheTextAndBothBoxes) {
    const auto faults = check_frame(checks_frame({white_text("Over", {200, 150, 300, 200})},
                                                 {{"panel", {100, 100, 700, 300}}, {"slider", {270, 140, 600, 210}}}));
    // The second fault is the slider's own, flat and without a label. ASSERT ends the test here on
    // another count, before an index could pass the end.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].key(), "t | s | text crosses a part | Over");
    // A box is printed as its corner and size, not two corners: 600 - 270 = 330 wide and 210 - 140
    // = 70 tall.
    EXPECT_EQ(faults[0].detail, "text [200,150 100x50] part slider [270,140 330x70]");
}

}  // namespace
}  // namespace ostrel::survey
