// The backlog page's drawing: the list's slide and fade, which rows draw, the jump
// markers, the prompt with its preview, the scroll bar, and the objects that follow them.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "testing/sample_game.hpp"
#include "testing/title_tables_writer.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace backlog_draw_test {
namespace {

// Expected positions are written in layout units and turned into canvas pixels with these factors.
// A layout height of 448 fills 1080 pixels, so y scales by about 2.4107 while x scales by 3, and
// the two must not be swapped.
constexpr float kKx = 3, kKy = 1080.0f / 448.0f;

std::string part(uint32_t id) { return testing::sample_backlog_part_name(id); }

// An item may carry no texture, and its texture handle may be empty, so both pointers are tested
// before the label is read. Untextured items simply do not match.
bool labelled(const render::DrawItem& item, std::string_view label) {
    return item.texture && item.texture->texture && item.texture->texture->desc.label == label;
}

// Matches keep their drawing order, which the tests use to tell the scroll bar's track from its
// thumb. The pointers lead into `items`, so they die once that vector is cleared or grows.
std::vector<const render::DrawItem*> with_label(const std::vector<render::DrawItem>& items, std::string_view label) {
    std::vector<const render::DrawItem*> out;
    for (const auto& item : items)
        if (labelled(item, label)) out.push_back(&item);
    return out;
}

// The page opened over `n` message lines, its record set as the steps leave it while
// browsing the newest rows, every cache slot i holding row i.
struct DrawFixture {
    explicit DrawFixture(int32_t n) {
        f.ui->screen = Screen::Game{};
        f.env.use_latin_fonts();
        f.env.game->assets->title_tables.window_styles = testing::fixture_window_styles();
        // Entries are pushed from the oldest to the newest, so row 0 is the last one pushed. With
        // n = 3 the order is "Backlog row 2", then 1, then 0.
        for (int32_t i = n - 1; i >= 0; --i) {
            game::GameSnapshot s;
            s.message_text = "Backlog row " + std::to_string(i);
            game().push_backlog_entry(s, {0, 0, 1}, false, game::kBacklogMessage);
        }
        OrvainBacklog::open(*f.ui, game(), renderer());
        OrvainBacklog& b = page();
        // Every slot is given a row number even when the list is shorter. With two rows, slots 2
        // and up name rows that do not exist, which the test of slots past the rows depends on.
        for (int32_t i = 0; i < OrvainBacklog::kSlots; ++i) b.row_cache[size_t(i)] = {i, false, false};
        b.list_alpha = 1;
        // A row's top is 440 - (116 x row + offset + 116), so an offset of 8 puts row 0 at 316,
        // row 1 at 200 and row 2 at 84. Both offsets are equal, leaving no scrolling to finish.
        b.scroll_offset = b.target_offset = 8;
        b.thumb = 322;
    }
    // The same vector is refilled on each call, so the returned reference shows the latest drawing
    // only, and item pointers taken from an earlier call must not be used after it.
    const std::vector<render::DrawItem>& draw() {
        items.clear();
        OrvainBacklog::draw(*f.ui, game(), renderer(), items);
        return items;
    }
    OrvainBacklog& page() { return f.ui->orvain->backlog; }
    const OrvainUiObject& object(int32_t i) { return f.ui->orvain->objects.objects[size_t(i)]; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    std::vector<render::DrawItem> items;
};

TEST(OrvainBacklogDraw, TheListSlidesInFromTheLeftAndTheBarFromTheRight) {
    struct Case {
        float alpha;
        float dx, bar_x;
    } cases[] = {{1, 0, 620}, {0.5f, -75, 628}};
    // At half fade the list is shifted by -300 x 0.5 x 0.5 = -75, while the bar stands 8 units
    // right of its resting x of 620.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        DrawFixture d(3);
        d.page().list_alpha = c.alpha;
        const auto& items = d.draw();
        const auto bg = with_label(items, part(70));
        ASSERT_EQ(bg.size(), 1u);
        // The background takes nine tenths of the list's alpha, 0.45 at half fade, and its corner
        // stays at the origin: it fades but does not slide with the rows.
        EXPECT_FLOAT_EQ(bg[0]->color[3], 0.9f * c.alpha);
        EXPECT_EQ(bg[0]->corners[0], (std::array<float, 2>{0, 0}));
        const auto rows = with_label(items, part(69));
        ASSERT_FALSE(rows.empty());
        for (const auto* r : rows) {
            EXPECT_FLOAT_EQ(r->corners[0][0], (37 + c.dx) * kKx);
            EXPECT_FLOAT_EQ(r->color[3], c.alpha);
        }
        const auto bar = with_label(items, part(73));
        // The two bar items share one part texture. The first is the track, the second the thumb.
        ASSERT_EQ(bar.size(), 2u);
        EXPECT_FLOAT_EQ(bar[0]->corners[0][0], c.bar_x * kKx);
        EXPECT_FLOAT_EQ(bar[0]->corners[0][1], 39.822f * kKy);
        // The track's source (0, 0)-(44, 944) at the bar's part scale.
        EXPECT_NEAR(bar[0]->corners[2][1] - bar[0]->corners[0][1], 944 * kKy * 0.35556f, 0.01);
        // Object 42 belongs to slot 0 and must slide with its row: y is 440 - (0 + 8 + 116) = 316.
        // Object 40 follows the bar's x in the same way.
        EXPECT_EQ(d.object(42).pos, (std::array<float, 2>{c.dx, 316}));
        EXPECT_EQ(d.object(40).pos, (std::array<float, 2>{c.bar_x, 0}));
    }
    DrawFixture d(3);
    // A fully faded list must produce no items at all, background included.
    d.page().list_alpha = 0;
    EXPECT_TRUE(d.draw().empty());
}

// A row whose y is -116 or 448 is out of the band: no frame, but its object moves.
TEST(OrvainBacklogDraw, RowsOutsideTheBandAreNotDrawnButTheirObjectsMove) {
    struct Case {
        int32_t offset;
        int32_t slot;
        float hidden_y;
        std::vector<float> frame_tops;  // layout y of the drawn frames
    } cases[] = {
        {-124, 0, 448, {331, 215, 99, -17}},
        {92, 3, -116, {231, 115, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        DrawFixture d(8);
        // At offset -124 row 0 lands on 440 - (-124 + 116) = 448 and is hidden, while row 1 lands
        // on 332. At offset 92 row 3 lands on exactly -116. Both limits are therefore exclusive,
        // and a frame's top lies one unit above its row, hence 331 rather than 332.
        d.page().scroll_offset = c.offset;
        const auto frames = with_label(d.draw(), part(69));
        std::vector<float> tops;
        for (const auto* f : frames) tops.push_back(f->corners[0][1] / kKy);
        ASSERT_EQ(tops.size(), c.frame_tops.size());
        for (size_t i = 0; i < tops.size(); ++i) EXPECT_NEAR(tops[i], c.frame_tops[i], 0.001) << i;
        // The hidden row's object still gets the row's exact place and full alpha, so its position
        // cannot go stale while no frame is drawn.
        EXPECT_EQ(d.object(42 + c.slot).pos, (std::array<float, 2>{0, c.hidden_y}));
        EXPECT_EQ(d.object(42 + c.slot).alpha, 1.0f);
    }
}

// Jumpable rows show the marker; the selected row swaps it for the prompt while the
// prompt shows, with the entry's preview beside it.
TEST(OrvainBacklogDraw, MarkersPromptAndPreview) {
    DrawFixture d(4);
    OrvainBacklog& b = d.page();
    b.row_cache[0].jumpable = b.row_cache[2].jumpable = true;
    b.rows[0].line_mode_one = b.rows[2].line_mode_one = true;
    b.selected = 2;
    b.jump_key = b.rows[2].id;
    const float y2 = 84;  // 440 - (2 x 116 + 8 + 116)
    d.game().previews.pictures[game::kBacklogPreviewId] = d.renderer().white();
    const std::string_view white = d.renderer().white()->texture->desc.label;

    // With the prompt at 0, rows 0 and 2 both show markers. At any tested value above 0 the
    // selected row 2 loses its marker, even at half fade, leaving only row 0's.
    struct Case {
        float prompt;
        size_t markers;
    } cases[] = {{0, 2}, {1, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        b.prompt_alpha = c.prompt;
        const auto& items = d.draw();
        const auto markers = with_label(items, part(65));
        ASSERT_EQ(markers.size(), c.markers);
        // Row 0's marker is first in every case, so its place is checked against row 0's top of
        // 316.
        EXPECT_FLOAT_EQ(markers[0]->corners[0][0], 13.333f * kKx);
        EXPECT_FLOAT_EQ(markers[0]->corners[0][1], (316 + 49.778f) * kKy);
        const auto prompt = with_label(items, part(71));
        const auto previews = with_label(items, white);
        // The drawing itself sets this flag, so it is read only after `draw()` has run for the
        // case.
        EXPECT_EQ(d.page().preview_ready, c.prompt > 0);
        if (c.prompt == 0) {
            EXPECT_TRUE(prompt.empty());
            EXPECT_TRUE(previews.empty());
            continue;
        }
        // The prompt slides in by a straight line: -120 when hidden, -60 at half, 0 when fully
        // shown.
        const float sx = -120 * (1 - c.prompt);
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_FLOAT_EQ(prompt[0]->corners[0][0], (sx + 1.6129f) * kKx);
        EXPECT_FLOAT_EQ(prompt[0]->corners[0][1], (y2 + 23.683f) * kKy);
        EXPECT_FLOAT_EQ(prompt[0]->color[3], c.prompt);
        ASSERT_EQ(previews.size(), 1u);
        // The preview shares the prompt's slide: its left edge is at 75 pixels when fully shown
        // and at 3 x (-60 + 25) = -105 at half, partly off the canvas. Its size stays the same
        // throughout.
        EXPECT_FLOAT_EQ(previews[0]->corners[0][0], 3 * (sx + 25));
        EXPECT_FLOAT_EQ(previews[0]->corners[0][1], 2.410714f * (y2 + 40.109f));
        EXPECT_NEAR(previews[0]->corners[2][0] - previews[0]->corners[0][0], 248.001f, 1e-4);
        EXPECT_NEAR(previews[0]->corners[2][1] - previews[0]->corners[0][1], 138.7431f, 1e-4);
        EXPECT_FLOAT_EQ(previews[0]->color[3], c.prompt);
    }
    // Without a picture of the key: no quad, and the page learns it is not ready.
    d.game().previews.pictures.clear();
    // The last case left the prompt at half. It is shown fully here, so a missing preview can only
    // come from the missing picture.
    b.prompt_alpha = 1;
    d.game().previews.queue.clear();
    EXPECT_TRUE(with_label(d.draw(), white).empty());
    EXPECT_FALSE(d.page().preview_ready);
}

TEST(OrvainBacklogDraw, TheThumbFollowsItsPosition) {
    struct Case {
        int32_t thumb;
        float y;
    } cases[] = {{322, 315.822f}, {0, 39.822f}, {161, 177.822f}};
    // The thumb's 322 steps cover 276 layout units starting at 39.822. Position 161 gives 39.822 +
    // 161 x 276 / 322 = 177.822.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumb);
        DrawFixture d(3);
        d.page().thumb = c.thumb;
        const auto bar = with_label(d.draw(), part(73));
        ASSERT_EQ(bar.size(), 2u);
        // The drawn quad is inset from the thumb's place by 2.6667 across and 3.3185 down, whereas
        // object 38 holds the place without the inset.
        EXPECT_NEAR(bar[1]->corners[0][1] / kKy, c.y + 3.3185f, 1e-3);
        EXPECT_NEAR(bar[1]->corners[0][0] / kKx, 620 + 2.6667f, 1e-4);
        EXPECT_NEAR(d.object(38).pos[1], c.y, 1e-4);
    }
}

// Text is laid out only for slots that name a row of the list.
TEST(OrvainBacklogDraw, ASlotPastTheRowsDrawsNoText) {
    // Slots 2 and 3 would sit at 84 and -32, inside the visible band, so only the missing rows can
    // explain their lack of text.
    DrawFixture d(2);
    const auto& items = d.draw();
    std::vector<render::DrawItem> expected;
    for (int32_t v : {0, 1}) {
        const auto text =
            d.game().backlog_row_draw_items(d.renderer(), d.page().rows[size_t(v)], uint64_t(v), 55,
                                            float(440 - (116 * v + 8 + 116)) + 18, 1);
        ASSERT_FALSE(text.empty());
        expected.insert(expected.end(), text.begin(), text.end());
    }
    // The texts lie between the last row frame and the first voice icon or marker.
    const auto last_frame = std::find_if(items.rbegin(), items.rend(), [](const auto& i) { return labelled(i, part(69)); });
    ASSERT_NE(last_frame, items.rend());
    // The base of a reverse iterator points one past the element found, so this is the first item
    // after the last frame.
    const auto after = last_frame.base();
    const auto end = std::find_if(after, items.end(), [](const auto& i) {
        return i.texture && i.texture->texture && i.texture->texture->desc.label.starts_with("backlog_part_");
    });
    // Equal counts show that no slot added text beyond the two real rows.
    ASSERT_EQ(size_t(end - after), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after[ptrdiff_t(i)].corners, expected[i].corners) << i;
        EXPECT_EQ(after[ptrdiff_t(i)].texture, expected[i].texture) << i;
    }
}

// The page keeps each slot's laid-out text between frames; whatever a row's text depends
// on (its place, the list's fade, the slot's row, the message, the text scale) lays it
// out again, so the items always equal a fresh layout of the row.
TEST(OrvainBacklogDraw, KeptRowTextsEqualAFreshLayoutAfterEachChange) {
    struct Case {
        const char* name;
        void (*change)(OrvainBacklog&);
    };
    const Case cases[] = {
        {"steady", [](OrvainBacklog&) {}},
        {"scrolled", [](OrvainBacklog& b) { b.scroll_offset = b.target_offset = -30; }},
        {"fading", [](OrvainBacklog& b) { b.list_alpha = 0.5f; }},
        {"another row in a slot", [](OrvainBacklog& b) { b.row_cache[1].row = 2; }},
        {"another message", [](OrvainBacklog& b) { b.rows[0].message_text = "A message of another length"; }},
        {"another window style", [](OrvainBacklog& b) { b.rows[1].window_style = 5; }},
        {"larger text", [](OrvainBacklog&) { set_text_scale(1.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture d(3);
        // This first drawing fills the kept texts. The change comes after it, so the second
        // drawing fails the comparison if it reuses a stale layout.
        d.draw();
        c.change(d.page());
        const auto& items = d.draw();
        const OrvainBacklog& b = d.page();
        const float a = b.list_alpha, dx = -300 * (1 - a) * (1 - a);
        std::vector<render::DrawItem> expected;
        for (int32_t i = 0; i < OrvainBacklog::kSlots; ++i) {
            const int32_t v = b.row_cache[size_t(i)].row, y = 440 - (116 * v + b.scroll_offset + 116);
            // Slots past the list or outside the band contribute no text. When slot 1 is pointed
            // at row 2, slots 1 and 2 both name that row, and its text is expected twice.
            if (v < 0 || v >= int32_t(b.rows.size()) || y <= -116 || y >= 448) continue;
            // The slot number, not the row number, is passed as the third argument; the two differ
            // once slot 1 names row 2.
            const auto text =
                d.game().backlog_row_draw_items(d.renderer(), b.rows[size_t(v)], uint64_t(i), 55 + dx, float(y) + 18, a);
            expected.insert(expected.end(), text.begin(), text.end());
        }
        // The text scale is global. It is restored only after the fresh layouts have used it, yet
        // before the first assertion that could leave the test and carry the larger scale into
        // later ones.
        set_text_scale(1.0f);
        ASSERT_FALSE(expected.empty());
        const auto last_frame =
            std::find_if(items.rbegin(), items.rend(), [](const auto& i) { return labelled(i, part(69)); });
        ASSERT_NE(last_frame, items.rend());
        const auto after = last_frame.base();
        // Other items, such as the scroll bar, follow the texts, so the remainder may be longer
        // than the expected glyphs.
        ASSERT_GE(size_t(items.end() - after), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const render::DrawItem& got = after[ptrdiff_t(i)];
            EXPECT_EQ(got.texture, expected[i].texture) << i;
            EXPECT_EQ(got.corners, expected[i].corners) << i;
            EXPECT_EQ(got.uvs, expected[i].uvs) << i;
            EXPECT_EQ(got.color, expected[i].color) << i;
        }
        // The item after the texts is no glyph of them.
        if (size_t(items.end() - after) > expected.size()) {
            // The loop compares only as many items as were expected, so a leftover glyph at the
            // end would otherwise pass unnoticed.
            EXPECT_NE(after[ptrdiff_t(expected.size())].texture, expected.back().texture);
        }
    }
}

}  // namespace
}  // namespace backlog_draw_test
}  // namespace ostrel::ui
