// The message page: page starts and filing.

#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace ostrel::game::test {
namespace {

// Each case loads the page with leftovers, starts a new page through clear_message_page and checks
// two things: what was filed in backlog_pages, and that the live page is empty again. Filing needs
// both the keep flag and at least one page line or choice line; the reset happens in either case.
TEST(MessagePage, PageStartFilesTheOldPage) {
    struct Case {
        const char* name;
        unsigned variant;
        bool keep;
        std::vector<std::string> lines;
        std::vector<std::string> choice_lines;
        int32_t style;
        size_t filed;      // pages filed
        bool styled;       // the filed page's flag
    };
    const Case cases[] = {
        {"a kept page is filed", 0, true, {"a", "b"}, {}, 0, 1, false},
        {"a discarded page is not", 0, false, {"a"}, {}, 0, 0, false},
        {"an empty page is not", 0, true, {}, {}, 0, 0, false},
        {"choice lines alone are filed", 0, true, {}, {"pick"}, 0, 1, false},
        {"first title: styled above style 2", 0, true, {"a"}, {}, 3, 1, true},
        {"second title: never styled", 2, true, {"a"}, {}, 9, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh game for each case means backlog_pages starts empty, so its size afterwards is
        // the number filed by this one call.
        GameFixture f(c.variant);
        Game& g = *f.game;
        MessagePage& p = g.message;
        g.vars.set("F1105", c.style);
        p.page_lines = c.lines;
        // Page gaps are 7 and choice values 9, so the merged list shows which source each number
        // came from.
        p.page_line_gaps.assign(c.lines.size(), 7);
        p.choice_lines = c.choice_lines;
        p.choice_line_values.assign(c.choice_lines.size(), 9);
        p.page_backlog_first = 4;
        p.page_backlog_last = 5;
        p.reveal_records.resize(c.lines.size());
        p.page_glyphs.resize(3);
        p.layout_counter = 3;
        p.reveal_cursor = 2;
        p.pending_shift = {true, 1, 2.0f};
        // Read before the call, because the page start must advance the serial by exactly one,
        // whether or not the page is kept.
        const uint64_t serial = p.message_serial;

        g.clear_message_page(c.keep);

        EXPECT_EQ(p.message_serial, serial + 1);
        EXPECT_EQ(p.page_discarded, !c.keep);
        // Stops the test on a wrong count, since back() on an empty vector is undefined.
        ASSERT_EQ(p.backlog_pages.size(), c.filed);
        if (c.filed) {
            const BacklogPage& page = p.backlog_pages.back();
            // A filed page holds the page lines first and the choice lines after them, with the
            // gaps in the same order. For the choice-only case that gives the single line pick and
            // the single gap 9.
            std::vector<std::string> lines = c.lines;
            lines.insert(lines.end(), c.choice_lines.begin(), c.choice_lines.end());
            EXPECT_EQ(page.lines, lines);
            std::vector<int32_t> gaps(c.lines.size(), 7);
            gaps.insert(gaps.end(), c.choice_lines.size(), 9);
            EXPECT_EQ(page.line_gaps, gaps);
            EXPECT_EQ(page.first_backlog_id, std::optional<uint64_t>(4));
            EXPECT_EQ(page.last_backlog_id, std::optional<uint64_t>(5));
            EXPECT_EQ(page.styled, c.styled);
        }
        EXPECT_TRUE(p.page_lines.empty() && p.page_line_gaps.empty() && p.choice_lines.empty() &&
                    p.choice_line_values.empty() && p.reveal_records.empty() && p.page_glyphs.empty());
        EXPECT_FALSE(p.page_backlog_first || p.page_backlog_last);
        EXPECT_FALSE(p.pending_shift.set);
        EXPECT_EQ(p.layout_counter, 0u);
        EXPECT_EQ(p.reveal_cursor, 0.0f);
    }
}

// A page start puts the layout cursor, which the click-wait icon of an empty page reads,
// at the window's left edge and first baseline: the fixed window (508.74, 104.00062 +
// 47.88), the unstyled window (264, 47.88 + 156.69644) and style 9 (934.5, 166.5 +
// 47.88), with the default line metrics.
TEST(MessagePage, PageStartPutsTheCursorAtTheFirstLine) {
    const struct {
        int32_t f822, style;
        float x, y;
    } cases[] = {
        {0, 0, 508.74f, 151.88062f},
        {1, 2, 264.0f, 204.57644f},
        {1, 9, 934.5f, 214.38f},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        Game& g = *f.game;
        g.vars.set("F822", c.f822);
        g.vars.set("F1105", c.style);
        // A position far from all three expected ones, so a cursor left unmoved fails the checks.
        g.message.layout_cursor_x = 1700;
        g.message.layout_cursor_y = 900;
        g.clear_message_page(true);
        EXPECT_NEAR(g.message.layout_cursor_x, c.x, 2e-3) << c.f822 << " " << c.style;
        EXPECT_NEAR(g.message.layout_cursor_y, c.y, 2e-3) << c.f822 << " " << c.style;
    }
}

}  // namespace
}  // namespace ostrel::game::test
