// The survey's checks on small made-up frames: each fault it is to catch is caught and
// named, and a clean frame passes.

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/survey/survey.hpp"

namespace ostrel::survey {
namespace {

using Text = text::DrawTrace::Text;
using Part = text::DrawTrace::Part;

// A 192 x 108 frame (a tenth of the canvas) of one grey, with what it drew.
SurveyFrame checks_frame(std::vector<Text> texts, std::vector<Part> parts, uint8_t grey = 20,
                         StopKind kind = StopKind::Screen) {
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
Text white_text(std::string s, Box b) { return {std::move(s), b, {1, 1, 1, 1}, false}; }
// The frame with white letters over each text's box, from canvas row y0 to y1.
SurveyFrame inked(SurveyFrame f, float y0, float y1) {
    for (const Text& t : f.trace.texts)
        for (uint32_t y = uint32_t(y0 / 10); y < uint32_t(y1 / 10); ++y)
            for (uint32_t x = uint32_t(t.box.x0 / 10); x < uint32_t(t.box.x1 / 10); x += 2)
                std::fill_n(f.rgba.begin() + (size_t(y) * f.width + x) * 4, 3, uint8_t(255));
    return f;
}

std::vector<std::string> checks_of(const SurveyFrame& f) {
    std::vector<std::string> out;
    for (const SurveyFault& fault : check_frame(f)) out.push_back(fault.check + ": " + fault.text);
    return out;
}

TEST(SurveyChecks, EachFaultIsNamedAndACleanFramePasses) {
    const Part panel{"panel", {100, 100, 700, 300}};
    struct Case {
        const char* name;
        SurveyFrame frame;
        std::vector<std::string> faults;
    };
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
        {"the same part over a screen's text",
         checks_frame({white_text("Save here?", {300, 150, 500, 200})}, {{"cell", {250, 120, 390, 195}}, panel}),
         {"text crosses a part: Save here?"}},
        {"letters inside their part, the line's top above it",
         inked(checks_frame({white_text("No.001", {200, 150, 500, 200})}, {{"panel", {100, 160, 700, 300}}}), 170, 200),
         {}},
        {"letters inside a frame round them, the line's top above it",
         inked(checks_frame({white_text("No.001", {200, 150, 500, 200})},
                            {{"panel", {100, 100, 700, 300}}, {"frame", {180, 160, 520, 210}}}),
               170, 200),
         {}},
        {"letters above their part",
         inked(checks_frame({white_text("No.001", {200, 150, 500, 200})}, {{"panel", {100, 160, 700, 300}}}), 150, 180),
         {"text leaves its part: No.001"}},
        {"notice without text", checks_frame({}, {panel}, 20, StopKind::Notice),
         {"flat part without label: panel", "notice without text: "}},
    };
    for (const Case& c : cases) EXPECT_EQ(checks_of(c.frame), c.faults) << c.name;
}

TEST(SurveyChecks, AFaultNamesTheScreenTheTextAndBothBoxes) {
    const auto faults = check_frame(checks_frame({white_text("Over", {200, 150, 300, 200})},
                                                 {{"panel", {100, 100, 700, 300}}, {"slider", {270, 140, 600, 210}}}));
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].key(), "t | s | text crosses a part | Over");
    EXPECT_EQ(faults[0].detail, "text [200,150 100x50] part slider [270,140 330x70]");
}

}  // namespace
}  // namespace ostrel::survey
