// The second title's unlock flags, its UI text lines and its controller-help bar.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/settings_access.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/font_set.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/text_item.hpp"

namespace ostrel::ui::test {
namespace text_test {
namespace {

constexpr unsigned kOrvain = 2;

// The loop over this table scans bits 0 to 15, so a mask bit above 15 would be set but never
// tested by its absence.
struct Flag {
    const char* var;
    int32_t bits;
};
// The all-unlock set as the save keeps it: flags 128..134 in G138, 65, 72 and 73 in
// G134, 206 in G142.
constexpr Flag kAllUnlock[] = {{"G138", 0x7F}, {"G134", 0x302}, {"G142", 0x4000}};

// A variable holds sixteen flags: flag 206 = 12 * 16 + 14 is bit 14 of G142, and flag 65 = 4 * 16
// + 1 is bit 1 of G134. The masks carry 7, 3 and 1 bits, which makes eleven.
TEST(OrvainText, AllUnlockNeedsEachOfItsElevenFlags) {
    UiFixture f(kOrvain);
    game::Game& game = *f.env.game;
    EXPECT_FALSE(orvain_all_unlock_flags_set(game)) << "a new game";
    for (const Flag& v : kAllUnlock) game.set_var(v.var, v.bits);
    EXPECT_TRUE(orvain_all_unlock_flags_set(game));
    for (const Flag& v : kAllUnlock)
        for (int bit = 0; bit < 16; ++bit) {
            if (!((v.bits >> bit) & 1)) continue;
            // 0x302 without bit 8 becomes 0x202. The full mask goes back after the check;
            // otherwise the next round would lack two flags and could pass for the wrong reason.
            game.set_var(v.var, v.bits & ~(1 << bit));
            EXPECT_FALSE(orvain_all_unlock_flags_set(game)) << v.var << " bit " << bit;
            game.set_var(v.var, v.bits);
        }
    // Other bits and variables do not stand in for a missing one.
    game.set_var("G142", 0);
    // -1 sets each bit of the neighbours while G142 stays 0, so flag 206 is the one missing. G138
    // keeps its mask, which is why flag 128, its bit 0, still reads as set.
    game.set_var("G141", -1);
    game.set_var("G143", -1);
    EXPECT_FALSE(orvain_all_unlock_flags_set(game));
    EXPECT_TRUE(orvain_unlock_flag(game, 128));
    EXPECT_FALSE(orvain_unlock_flag(game, 256)) << "no flag past 255";
}

TEST(OrvainText, TheHelpBubbleOptionLeavesTheSecondTitlesRevealAlone) {
    savedata::GameSettings s;
    for (bool flag : {false, true}) {
        s.flag13 = flag;
        EXPECT_EQ(game::settings::help_bubbles(s), flag);
        EXPECT_EQ(game::settings::reveal_animation(s, false), flag) << "the first title's reveal option";
        EXPECT_TRUE(game::settings::reveal_animation(s, true)) << "the second title always reveals gradually";
    }
}

// The glyph items' horizontal extent.
std::pair<float, float> extent(const std::vector<render::DrawItem>& items) {
    // The limits start crossed, so the first corner replaces both. An empty list would return them
    // crossed, hence the callers' checks that something was drawn. lowest() is needed because a
    // float's min() is its smallest positive value.
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (const auto& item : items)
        for (const auto& c : item.corners) lo = std::min(lo, c[0]), hi = std::max(hi, c[0]);
    return {lo, hi};
}

text::FontSet dejavu() {
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_TRUE(font);
    return std::move(*font);
}

TEST(OrvainText, AlignmentPutsTheLinesStartCentreOrEndAtThePoint) {
    UiFixture f(kOrvain);
    game::Game& game = *f.env.game;
    {
        // No font loaded: nothing to draw with, and no failure.
        std::vector<render::DrawItem> none;
        orvain_draw_text_item(*f.ui, game, *f.env.renderer, none, "ABC", 100, 50, 0, 0.5f, 0.5f, TextAlign::Left,
                              {1, 1, 1, 1});
        EXPECT_TRUE(none.empty());
    }
    *game.fonts = dejavu();
    // kTextItemBubbleFont draws with this second font. Without it the draw warns and falls back,
    // and the loop's second round would measure the wrong font.
    f.ui->ui_font_set = dejavu();
    f.ui->ui_font_tried = true;
    for (uint32_t flags : {0u, kTextItemBubbleFont}) {
        std::vector<render::DrawItem> left, centre, right;
        orvain_draw_text_item(*f.ui, game, *f.env.renderer, left, "ABC", 100, 50, flags, 0.5f, 0.5f, TextAlign::Left,
                              {1, 1, 1, 1});
        ASSERT_FALSE(left.empty()) << flags;
        orvain_draw_text_item(*f.ui, game, *f.env.renderer, centre, "ABC", 100, 50, flags, 0.5f, 0.5f,
                              TextAlign::Centre, {1, 1, 1, 1});
        orvain_draw_text_item(*f.ui, game, *f.env.renderer, right, "ABC", 100, 50, flags, 0.5f, 0.5f,
                              TextAlign::Right, {1, 1, 1, 1});
        const auto [l0, l1] = extent(left);
        const auto [c0, c1] = extent(centre);
        const auto [r0, r1] = extent(right);
        // The shift comes from the line's measured width, which need not match the outer edges of
        // its quads, so it gets a tolerance of 6. Centring must be exactly half of the shift: if
        // right alignment moves the line by 90, centring moves it by 45.
        const float shift = l0 - r0;
        EXPECT_NEAR(shift, l1 - l0, 6.0f) << "right-aligned: moved left by about the drawn width";
        EXPECT_NEAR(l0 - c0, shift / 2, 0.01f) << "centred: moved by half of it";
        EXPECT_NEAR(c1 - c0, l1 - l0, 0.01f);
        EXPECT_NEAR(r1 - r0, l1 - l0, 0.01f);
        // x 100 in the 640-wide layout is 300 on the 1920-wide canvas.
        EXPECT_LT(std::abs(r1 - 300), 6.0f) << "the right end at 3 x";
    }
}

// The glyph items' vertical extent.
std::pair<float, float> rows(const std::vector<render::DrawItem>& items) {
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (const auto& item : items)
        for (const auto& c : item.corners) lo = std::min(lo, c[1]), hi = std::max(hi, c[1]);
    return {lo, hi};
}

// Flag 0x10000 draws a line as English is drawn in every language: the same glyphs at the
// same scale; only the baseline keeps the language's own offset, 0.9 of it in English.
TEST(OrvainText, TheDashFlagGivesTheEnglishScaleInEveryLanguage) {
    UiFixture f(kOrvain);
    game::Game& game = *f.env.game;
    *game.fonts = dejavu();
    f.ui->ui_font_set = dejavu();
    f.ui->ui_font_tried = true;
    // The text language is global state. The destructor restores it even when an ASSERT leaves the
    // test early, so later tests don't inherit Chinese.
    struct LanguageBack {
        ~LanguageBack() { set_text_language(0); }
    } back;
    const float hy = 0.5f;
    const float m = float(font_metric_globals().message_font_ascent);
    // Each offset must use the same hy as the draw call. For the bubble font it is 1.156 * 60 *
    // 0.5 = 34.68 times text_scale(), so English should sit 3.468 times text_scale() higher.
    const struct {
        uint32_t flags;
        float offset;  // the Japanese baseline offset, canvas rows
    } cases[] = {
        {kTextItemDashes, text_scale() * (47.88f * 60 * hy / 45.6f) * (m + 1) / 42},
        {kTextItemDashes | kTextItemBubbleFont, 1.156f * text_scale() * 60 * hy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The language is set both in the text globals and in the game's assets, so the two agree
        // while the line is drawn.
        const auto line = [&](uint32_t language, TextAlign align) {
            set_text_language(language);
            game.assets->language = language;
            std::vector<render::DrawItem> items;
            orvain_draw_text_item(*f.ui, game, *f.env.renderer, items, "No.046 12:34", 100, 50, c.flags, 0.5f, hy,
                                  align, {1, 1, 1, 1});
            return items;
        };
        // Left alignment alone would miss a wrong measured width; with right alignment it moves
        // the start of the line.
        for (TextAlign align : {TextAlign::Left, TextAlign::Right}) {
            const auto japanese = line(0, align), english = line(1, align), chinese = line(2, align);
            ASSERT_FALSE(japanese.empty());
            ASSERT_EQ(japanese.size(), english.size());
            const auto [j0, j1] = extent(japanese);
            const auto [e0, e1] = extent(english);
            const auto [z0, z1] = extent(chinese);
            EXPECT_NEAR(j0, e0, 0.01f);
            EXPECT_NEAR(j1, e1, 0.01f) << "the English width, not 1/0.9 of it";
            EXPECT_NEAR(z1 - z0, e1 - e0, 0.01f);
            const auto [jt, jb] = rows(japanese);
            const auto [et, eb] = rows(english);
            // Top and bottom must move by the same tenth of the offset (1 - 0.9), which shows a
            // plain shift down and no change of glyph height.
            EXPECT_NEAR(jt - et, 0.1f * c.offset, 0.01f);
            EXPECT_NEAR(jb - eb, 0.1f * c.offset, 0.01f);
            EXPECT_EQ(rows(chinese), rows(japanese));
        }
    }
}

TEST(OrvainText, WithoutAUiFontTheBubbleFontWarnsAndFallsBack) {
    UiFixture f(kOrvain);
    // The capture has to exist before the draw, or the warning would go unrecorded.
    log::ScopedCapture capture(log::Level::Warn);
    std::vector<render::DrawItem> items;
    orvain_draw_text_item(*f.ui, *f.env.game, *f.env.renderer, items, "ABC", 10, 10, kTextItemBubbleFont, 1, 1,
                          TextAlign::Left, {1, 1, 1, 1});
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "bubble game font fallback: "));
}

// Registers the controller-help sheets alone, or the icons without the labels.
void register_help_parts(UiFixture& f, bool labels) {
    // Part 76 is the icon sheet and part 77 the label sheet. The helper returns void because
    // ASSERT_EQ requires it, and a failure there leaves the helper, not the calling test.
    std::vector<PartRef> refs;
    for (const PartRef& r : disp_part_refs())
        if (r.part_id == 76 || (labels && r.part_id == 77)) refs.push_back(r);
    ASSERT_EQ(refs.size(), labels ? 2u : 1u);
    f.ui->orvain->registry.register_parts(*f.env.game, *f.env.renderer, refs);
}

std::vector<render::DrawItem> help_bar(UiFixture& f, uint32_t layout) {
    std::vector<render::DrawItem> items;
    orvain_draw_control_help(*f.ui, items, OrvainDrawContext{}, layout);
    return items;
}

bool same_items(const std::vector<render::DrawItem>& a, const std::vector<render::DrawItem>& b) {
    // The sizes are compared first so that the index stays valid in both lists. Colour and blend
    // mode are not compared, so a difference there goes unnoticed.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].corners != b[i].corners || a[i].uvs != b[i].uvs || a[i].texture != b[i].texture) return false;
    return true;
}

TEST(OrvainText, TheHelpBarPacksIconsAndLabelsFromTheRightEdge) {
    UiFixture f(kOrvain);
    register_help_parts(f, true);
    // Left, top, right and bottom on the label sheet, so the labels are 60, 90 and 30 wide.
    f.ui->draw_cache.help_label_rects = {{0, 0, 60, 20}, {0, 20, 90, 40}, {0, 40, 30, 60}};
    const auto six = help_bar(f, 6);
    // label 0, icon 10, label 1, icon 7, label 2, icon 0: six parts.
    ASSERT_EQ(six.size(), 6u);
    EXPECT_TRUE(same_items(six, help_bar(f, 7))) << "layout 7 is layout 6";
    EXPECT_TRUE(same_items(help_bar(f, 9), help_bar(f, 10))) << "layout 10 is layout 9";
    EXPECT_TRUE(help_bar(f, 11).empty());
    // The first label ends 10 from the right edge; each next part 4 (after a label) or
    // 10 (after an icon) to the left of the one before.
    EXPECT_NEAR(six[0].corners[1][0], 1910, 0.05f);
    EXPECT_NEAR(six[0].corners[0][0], 1850, 0.05f);
    EXPECT_NEAR(six[1].corners[1][0], 1846, 0.05f);
    EXPECT_NEAR(six[2].corners[1][0], 1796, 0.05f);
    EXPECT_NEAR(six[2].corners[0][1], 3.3185f * 1080 / 448, 0.01f) << "labels sit 3.3185 layout rows down";
    EXPECT_NEAR(six[1].corners[0][1], 0, 0.01f);

    // Without label rectangles only the icons, packed against the right edge.
    f.ui->draw_cache.help_label_rects.clear();
    const auto icons = help_bar(f, 6);
    ASSERT_EQ(icons.size(), 3u);
    // With no label between them the icons are 10 apart: the first spans 1870 to 1910, so the
    // second ends at 1860.
    EXPECT_NEAR(icons[0].corners[1][0], 1910, 0.05f);
    EXPECT_NEAR(icons[1].corners[1][0], 1860, 0.05f);
}

TEST(OrvainText, AMissingLabelSheetKeepsTheIconsInPlace) {
    UiFixture with(kOrvain), without(kOrvain);
    register_help_parts(with, true);
    register_help_parts(without, false);
    // Both fixtures get the rectangles, since the layout takes label widths from them and not from
    // the sheet. The missing sheet therefore leaves gaps where the labels would be.
    for (UiFixture* f : {&with, &without})
        f->ui->draw_cache.help_label_rects = {{0, 0, 60, 20}, {0, 20, 90, 40}, {0, 40, 30, 60}};
    const auto all = help_bar(with, 6);
    const auto icons = help_bar(without, 6);
    ASSERT_EQ(all.size(), 6u);
    ASSERT_EQ(icons.size(), 3u);
    // Labels and icons alternate from a label, so icon i is item 2 * i + 1 of the full bar: 1, 3
    // and 5.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(icons[i].corners, all[2 * i + 1].corners) << i;
}

}  // namespace
}  // namespace text_test
}  // namespace ostrel::ui::test
