// Message window metrics and styles: the box per title, language and style, the style
// rows and offsets, the second window and the second title's default line colours.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "game/model/window_metrics.hpp"
#include "game_fixture.hpp"
#include "linebreak/text_globals.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel::game::test {
namespace {

// Variant 2 takes its styles from a loaded table, while variants 0 and 1 have rows without one.
// Tests that measure a styled window of variant 2 must therefore supply these records, or its row
// count is 0.
std::vector<WindowStyleRecord> second_title_styles() { return testing::fixture_window_styles(); }

// Script variables to set before measuring. A variable left out keeps the value the fixture gave
// it.
struct Vars {
    std::vector<std::pair<const char*, int32_t>> values;
};

void set_vars(Game& g, const Vars& v) {
    for (const auto& [name, value] : v.values) g.set_var(name, value);
}

// The order of `want` is the order of `got` and `fields`; the three lists must be changed
// together, or a value is compared with the wrong metric. The tolerance absorbs float rounding in
// the expected expressions.
void expect_metrics(const MessageBoxMetrics& m, std::array<float, 9> want, const std::string& name) {
    const float got[] = {m.left, m.right, m.size, m.gap, m.width_scale, m.pitch, m.ascent, m.spacing, m.first_y};
    const char* fields[] = {"left", "right", "size", "gap", "width_scale", "pitch", "ascent", "spacing", "first_y"};
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 2e-3) << name << " " << fields[i];
}

TEST(WindowMetrics, BoxPerTitleLanguageAndStyle) {
    struct Case {
        const char* name;
        unsigned variant;
        bool english;
        Vars vars;
        uint8_t line_kind;
        std::array<float, 9> want;
    };
    // The ascent follows the text size: 44.4 / 45.6 gives the factor 0.97368 for the second title,
    // and English text at 41.04 / 45.6 gives 0.9. Each expected first_y is the top of the text
    // plus this ascent.
    const float b = 47.88f, b2 = 47.88f * 0.97368425f, b_en = 47.88f * 0.9f;
    // F822 switches from the fixed window to the styled ones. The factor 448 / 720 * 2.4107144 is
    // 1.5, so style 9 starts at 111 * 1.5 = 166.5. With F1106 at 10 and F1107 at 1 the offsets are
    // 500 and 10, which move it by 750 across and to 121 * 1.5 = 181.5 down. In the second title's
    // cases a line of kind 1 takes 8 off the pitch, a bubble takes 8 too, and the last case has
    // both and loses 16.
    const Case cases[] = {
        {"fixed window", 0, false, {}, 2, {508.74f, 1884, 45.6f, 4, 1, 81, b, -2, 104.00062f + b}},
        {"fixed window, second title", 2, false, {}, 2,
         {508.74f, 1816.74f, 44.4f, 4, 1, 23 + 55.5f, b2, -2.4f, 104.00062f + b2}},
        {"fixed window, English", 1, true, {}, 2, {508.74f, 1884, 41.04f, 4, 1, 24 + 51.3f, b_en, -2, 104.00062f + b_en}},
        {"unstyled", 0, false, {{{"F822", 1}, {"F1105", 2}}}, 2, {264, 1656, 45.6f, 4, 1, 81, b, -2, b + 156.69644f}},
        {"unstyled, English", 1, true, {{{"F822", 1}}}, 2, {96, 1815, 41.04f, 4, 1, 75.3f, b_en, -2, b_en + 132.58929f}},
        {"unstyled '@z' line", 2, false, {{{"F822", 1}}}, 1,
         {276, 1584, 44.4f, 4, 1, 23 + 55.5f - 8, b2, -2.4f, 156.69644f + b2}},
        {"style 9", 0, false, {{{"F822", 1}, {"F1105", 9}}}, 2,
         {934.5f, 934.5f + 899.49f, 45.6f, 4, 1, 81, b, -2, 166.5f + b}},
        {"style 9 moved by the offsets", 0, false, {{{"F822", 1}, {"F1105", 9}, {"F1106", 10}, {"F1107", 1}}}, 2,
         {934.5f + 750, 934.5f + 750 + 899.49f, 45.6f, 4, 1, 81, b, -2, (111 + 10) * 448.0f / 720 * 2.4107144f + b}},
        {"wide style 42", 1, false, {{{"F822", 1}, {"F1105", 42}}}, 2,
         {60, 60 + 1740, 45.6f, 4, 1, 81, b, -2, 102 * 448.0f / 720 * 2.4107144f + b}},
        {"English uses F1109", 1, true, {{{"F822", 1}, {"F1105", 3}, {"F1109", 40}}}, 2,
         {244.5f, 244.5f + 1719, 41.04f, 4, 1, 75.3f, b_en, -2, 114 * 448.0f / 720 * 2.4107144f + b_en}},
        {"English without F1109 uses F1105", 1, true, {{{"F822", 1}, {"F1105", 3}}}, 2,
         {934.5f, 934.5f + 899.49f, 41.04f, 4, 1, 75.3f, b_en, -2, 494 * 448.0f / 720 * 2.4107144f + b_en}},
        {"second title bubble", 2, false, {{{"F822", 1}, {"F1105", 3}, {"F1108", 1}}}, 2,
         {592.5f, 592.5f + 785.7f, 44.4f, 4, 1, 23 + 55.5f - 8, b2, -2.4f, (275 * 0.77778f - 26 * 0.41481f) * 2.4107144f + b2}},
        {"second title English bubble", 2, true, {{{"F822", 1}, {"F1105", 3}, {"F1108", 2}}}, 1,
         {592.5f, 592.5f + 785.7f, 39.96f * 0.95f, 4, 0.8947369f, 23 + 50 * 0.95f * 39.96f / 40 - 16, b2 * 0.9f * 0.95f,
          -2.4f, (275 * 0.77778f - 67 * 0.41481f) * 2.4107144f + b2 * 0.9f * 0.95f}},
    };
    for (const Case& c : cases) {
        // A new game for each case keeps the variables of one case from leaking into the next. The
        // language, styles and variables must all be in place before the metrics are asked for, as
        // they are inputs to that one call.
        GameFixture f(c.variant);
        if (c.english) f.game->assets->language = kLanguageEnglish;
        f.game->assets->title_tables.window_styles = second_title_styles();
        set_vars(*f.game, c.vars);
        expect_metrics(f.game->message_layout_metrics(c.line_kind), c.want, c.name);
    }
}

TEST(WindowMetrics, FollowsTheScaleAndTheFontLineMetrics) {
    GameFixture f(0);
    set_text_scale(1.5f);
    FontMetricGlobals fm;
    fm.message_font_ascent = 44, fm.message_font_height = 60, fm.bubble_font_ascent = 35, fm.bubble_font_height = 40;
    set_font_metric_globals(fm);
    // The message font's ascent of 44 enters as 45, which gives 47.88 * 1.5 * 45 / 42 = 76.95. The
    // size v is 68.4, so the pitch is 24 + 60 * 68.4 / 40 = 126.6.
    const float b = 47.88f * 1.5f * 45 / 42;
    const float v = 1.5f * 45.6f;
    expect_metrics(f.game->message_layout_metrics(2), {508.74f, 1884, v, 4, 1, 24 + 60 * v / 40, b, -2, 104.00062f + b},
                   "fixed");
    f.game->set_var("F822", 1);
    // A framed style switches to the bubble font's line metrics: its height of 40 gives a pitch of
    // 24 + 68.4 = 92.4, and its ascent of 35 enters as 36, giving 76.95 * 36 / 45 = 61.56.
    f.game->set_var("F1105", 3);
    const MessageBoxMetrics m = f.game->message_layout_metrics(2);
    EXPECT_NEAR(m.pitch, 24 + 40 * v / 40, 1e-3);
    EXPECT_NEAR(m.ascent, b * 36 / 45, 1e-3);
    // The scale is set through a free function and not through the fixture, so it would outlive
    // this test and change what later ones measure.
    set_text_scale(1.0f);
}

TEST(WindowMetrics, StyleRowsAndCounts) {
    const auto second = second_title_styles();
    // A row and a valid style are separate answers. Style 0 has a row but counts as not valid
    // because it is unstyled, while style 33 of variant 0 has neither. The count depends on the
    // source alone, so it is reported even for a negative style.
    struct Case {
        const char* name;
        WindowStyleSource source;
        int32_t style;
        std::optional<WindowFrameRow> row;
        uint32_t count;
        bool valid;
    };
    // English shifts the unstyled windows' parts by three: style 1 has part 61 in Japanese and 64
    // in English. Variant 0 ignores the language flag and keeps 61.
    const Case cases[] = {
        {"Japanese unstyled", {0, false, {}}, 0, WindowFrameRow{1, 60, 1}, 33, false},
        {"Japanese first framed", {0, false, {}}, 3, WindowFrameRow{1, 91, 1}, 33, true},
        {"Japanese last", {0, false, {}}, 32, WindowFrameRow{1, 120, 1}, 33, true},
        {"Japanese beyond", {0, false, {}}, 33, std::nullopt, 33, false},
        {"negative", {0, false, {}}, -1, std::nullopt, 33, false},
        {"multi paired parts", {1, false, {}}, 3, WindowFrameRow{1, 94, 1}, 56, true},
        {"multi own style", {1, false, {}}, 34, WindowFrameRow{1.12f, 96, 1.09f}, 56, true},
        {"multi last", {1, false, {}}, 55, WindowFrameRow{1.11f, 123, 1}, 56, true},
        {"multi English unstyled", {1, true, {}}, 1, WindowFrameRow{1, 64, 1}, 56, false},
        {"Japanese edition ignores English", {0, true, {}}, 1, WindowFrameRow{1, 61, 1}, 33, false},
        {"second title", {2, false, second}, 48, WindowFrameRow{1.2f, 92, 1.52f}, 99, true},
        {"second title last", {2, false, second}, 98, WindowFrameRow{1, 88, 1}, 99, true},
        {"second title English unstyled", {2, true, second}, 2, WindowFrameRow{1, 64, 1}, 99, false},
        {"second title without its table", {2, false, {}}, 3, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_layout_row(c.source, c.style), c.row) << c.name;
        const WindowStyleCount n = window_layout_row_count(c.source, c.style);
        EXPECT_EQ(n.count, c.count) << c.name;
        EXPECT_EQ(n.valid, c.valid) << c.name;
    }
    // Frame positions: the records' 640x448 positions in the rows' 1280x720 space.
    const auto table = window_layout_table_for_variant({2, false, second});
    ASSERT_EQ(table.rows.size(), 99u);
    // The scaling is 1280 / 640 = 2 across and 720 / 448, about 1.607, down. A record at 168.75,
    // 142.333 lands at about 337.5, 228.75, and the 93.75 here comes from 46.875.
    EXPECT_NEAR(table.rows[4].x, 93.75f, 1e-4);
    EXPECT_EQ(table.rows[4].y, 413.75003f);
    const auto multi = window_layout_table_for_variant({1, false, {}});
    ASSERT_EQ(multi.rows.size(), 56u);
    EXPECT_EQ(multi.rows[42].x, -5);
    EXPECT_EQ(multi.rows[10].x, 525);  // styles 9 and 10 share their position
}

TEST(WindowMetrics, SecondTitleRowsAsPrinted) {
    const auto records = second_title_styles();
    const auto rows = build_orvain_window_layout(records);
    ASSERT_EQ(rows.size(), 99u);
    // Equal size and capacity show that the rows were allocated once at their final number instead
    // of growing.
    EXPECT_EQ(rows.capacity(), 99u);
    struct Case {
        size_t style;
        WindowLayoutRow row;
    };
    // The rows are compared exactly, down to values such as 413.75003 and -35.000004, so
    // reordering the multiplication and division in the conversion can fail this test even when
    // the result is mathematically the same.
    const Case cases[] = {
        {0, {0, 59, 0}},          {1, {0, 60, 0}},          {2, {0, 61, 0}},
        {3, {337.5f, 85, 228.75f}}, {4, {93.75f, 86, 413.75003f}}, {12, {196.25f, 90, 210}},
        {48, {0, 92, -35.000004f}}, {98, {525, 88, 413.75003f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows[c.style], c.row) << "built row " << c.style;
        // The built table and the single lookup are two ways to the same row and must agree bit
        // for bit. The lookup of one style is checked against the same expected value for that
        // reason.
        const auto single = window_style_row({2, false, records}, int32_t(c.style));
        ASSERT_TRUE(single) << c.style;
        EXPECT_EQ((WindowLayoutRow{single->x, single->part, single->y}), c.row) << "looked up " << c.style;
    }
    // Negative positions stay negative.
    EXPECT_EQ(rows[38].x, -12.5f);
    EXPECT_EQ(rows[53].x, -25.0f);
    EXPECT_EQ(window_style_row({2, false, records}, 53)->x, -25.0f);
    // Identical records give equal rows of their own.
    EXPECT_EQ(rows[4], rows[5]);
    EXPECT_NE(&rows[4], &rows[5]);
    // English swaps the unstyled windows' parts at lookup; the rows keep theirs.
    for (int32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(window_layout_row({2, true, records}, s), (WindowFrameRow{1, uint16_t(62 + s), 1})) << s;
        EXPECT_EQ(window_style_row({2, true, records}, s)->part, 62 + s) << s;
        EXPECT_EQ(rows[size_t(s)].part_id, 59 + s) << s;
    }
    // 99 is one past the last style, and both lookups answer it with no row; 98 still has one.
    EXPECT_FALSE(window_style_row({2, false, records}, 99));
    EXPECT_FALSE(window_layout_row({2, false, records}, 99));
    EXPECT_TRUE(window_layout_row({2, false, records}, 98));
}

TEST(WindowMetrics, OffsetsAndTheSecondWindow) {
    struct Case {
        unsigned variant;
        int32_t x_index, y_index;
        std::pair<float, float> want;
    };
    // An index that selects no offset gives zero instead of failing, as with 27 and 37 or with -1.
    // Variant 2 has values of its own: 13 and 20 give -350 and -62.5.
    for (const Case& c : {Case{0, 10, 36, {500, -60}}, Case{0, 27, 37, {0, 0}}, Case{0, -1, 0, {0, 0}},
                          Case{2, 13, 20, {-350, -62.5f}}, Case{2, 18, 21, {0, 0}}}) {
        GameFixture f(c.variant);
        f.game->set_var("F1106", c.x_index);
        f.game->set_var("F1107", c.y_index);
        EXPECT_EQ(f.game->message_window_offset(), c.want) << c.variant << " " << c.x_index;
    }

    GameFixture f(0);
    f.game->set_var("F1111", 9);
    EXPECT_FALSE(f.game->second_window_style()) << "F822 is not 1";
    f.game->set_var("F822", 1);
    EXPECT_EQ(f.game->second_window_style(), 9);
    f.game->set_var("F1112", 1);  // x 100
    f.game->set_var("F1113", 1);  // y 10
    const MessageBoxMetrics m = f.game->message_layout_metrics(2);
    const auto offset = f.game->second_window_offset();
    ASSERT_TRUE(offset);
    // The offset is relative to the first window. Style 9's text starts at 525 + 98, and F1112
    // adds 100, so the second window's left edge is 723 * 1.5 = 1084.5, from which the first
    // window's left is taken.
    EXPECT_NEAR(offset->first, (100 + 525 + 98) * 1.5f - m.left, 1e-3);
    // The vertical offset also takes off one pitch, so it is measured from the first window's
    // second line and not from its first. The top is (10 + 44 + 67) * 1.5 = 181.5 before the
    // ascent is added.
    EXPECT_NEAR(offset->second, (10 + 44 + 67) * 448.0f / 720 * 2.4107144f + 47.88f - m.first_y - m.pitch, 1e-3);
    f.game->set_var("F1111", 2);
    EXPECT_FALSE(f.game->second_window_offset()) << "unstyled second window";

    GameFixture second(2);
    second.game->assets->title_tables.window_styles = second_title_styles();
    second.game->set_var("F822", 1);
    second.game->set_var("F1111", 9);
    // Variant 2 reports no second window although F822, F1111 and the style table are all set.
    EXPECT_FALSE(second.game->second_window_style());
}

TEST(WindowMetrics, WritesTheSecondTitleLineColours) {
    struct Case {
        const char* name;
        unsigned variant;
        int32_t style;
        uint16_t tone;
        uint16_t colour;
    };
    // A framed style in variant 2 decides the colour before the tone is looked at. The tone
    // matters for the unstyled window alone, and variant 0 gets 0xFFFF whatever the style and tone
    // are.
    for (const Case& c : {Case{"first title", 0, 5, 1, 0xFFFF}, Case{"styled", 2, 5, 1, 0x79E0},
                          Case{"read tone", 2, 0, 1, 0xDC6D}, Case{"plain", 2, 0, 0, 0xFFFF}}) {
        GameFixture f(c.variant);
        f.game->set_var("F1105", c.style);
        f.game->settings.word_g = c.tone;
        f.game->write_window_tone_vars();
        // Each 16-bit colour is split over two runs of eleven variables, the high byte in F800 to
        // F810 and the low byte in F811 to F821. For 0x79E0 these hold 0x79 and 0xE0.
        for (int i = 0; i <= 10; ++i) {
            EXPECT_EQ(f.game->var(fmt::format("F{}", 800 + i)), c.colour >> 8) << c.name << " " << i;
            EXPECT_EQ(f.game->var(fmt::format("F{}", 811 + i)), c.colour & 0xFF) << c.name << " " << i;
        }
    }
}

TEST(WindowStylesTable, ReadsAndChecksTheRows) {
    const auto parse = [](const nlohmann::json& rows) { return window_styles_from_json({{"window_styles", rows}}); };
    auto ok = parse({{168.75, 142.333, 1, 85, 1, 316, 275, 261.9}});
    ASSERT_TRUE(ok) << ok.error().chain();
    // The result has two layers: the outer one tells whether parsing succeeded, the inner one
    // whether the document had the key. A document without window_styles is therefore a success
    // that holds nothing.
    ASSERT_TRUE(*ok);
    EXPECT_EQ((**ok)[0], (WindowStyleRecord{168.75f, 142.333f, 1, 85, 1, 316, 275, 261.9f}));
    EXPECT_FALSE(*window_styles_from_json(nlohmann::json::object()));
    // The sample games' documents carry the fixture rows.
    log::ScopedCapture quiet;
    const auto written = parse_title_tables(testing::write_title_tables(), 2);
    ASSERT_TRUE(written) << written.error().chain();
    EXPECT_EQ(written->window_styles, testing::fixture_window_styles());

    // One message covers a short row, a part id that is negative, fractional or above 65535, a
    // string in place of a number, and the value 1e30.
    const std::string row_error = "window_styles row 0 is not a list of 8 finite numbers with a 16-bit part id";
    for (const nlohmann::json& bad : {nlohmann::json{{1, 2, 3, 4, 5, 6, 7}}, nlohmann::json{{1, 2, 3, 65536, 5, 6, 7, 8}},
                                      nlohmann::json{{1, 2, 3, 4.5, 5, 6, 7, 8}}, nlohmann::json{{1, 2, 3, 4, "5", 6, 7, 8}},
                                      nlohmann::json{{1, 2, 3, -1, 5, 6, 7, 8}}, nlohmann::json{{1e30, 2, 3, 4, 5, 6, 7, 8}}})
        EXPECT_EQ(parse(bad).error().message(), row_error) << bad.dump();
    // A hundred rows that are well-formed on their own, so the row limit of 99 is what refuses
    // them. A value that is no list at all gets the same message.
    EXPECT_EQ(parse(nlohmann::json(100, nlohmann::json{0, 0, 1, 85, 1, 0, 0, 0})).error().message(),
              "window_styles is not a list of at most 99 rows");
    EXPECT_EQ(parse(5).error().message(), "window_styles is not a list of at most 99 rows");
}

}  // namespace
}  // namespace ostrel::game::test
