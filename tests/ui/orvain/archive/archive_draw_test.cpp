// The archive page's drawing by part: the edge pieces, hidden figures, unseen marks on the
// figure rows and in the list, the start button's pulse, the scroll bar's looks, the
// thumbnails' language bands and the lower entries' panel.

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "render/types.hpp"
#include "tests/ui/orvain/archive/archive_fixture.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace archive_draw_test {
namespace {

using archive_test::ArchiveFixture;
using render::DrawItem;

// Layout units are 3 pixels wide but 1080/448, about 2.41, pixels high, so x and y need separate
// factors. A y of 73.837 is pixel row 178.
constexpr float kYScale = 1080.0f / 448.0f;

// One drawn frame, with a lookup from texture to part id so that tests can ask for the items of a
// part.
struct Drawn {
    std::vector<DrawItem> items;
    // Keyed by texture address. Items whose texture has no id here, such as the glow surface,
    // belong to no part.
    std::map<const render::GpuTexture*, uint32_t> parts;

    // The items of a part, in drawing order.
    std::vector<const DrawItem*> of(uint32_t part) const {
        // The pointers lead into items, so they hold only while this Drawn lives and items stays
        // unchanged.
        std::vector<const DrawItem*> out;
        for (const DrawItem& i : items) {
            const auto p = parts.find(i.texture.get());
            if (p != parts.end() && p->second == part) out.push_back(&i);
        }
        return out;
    }
};

// The item's top-left corner in layout units.
std::array<float, 2> at(const DrawItem& item) { return {item.corners[0][0] / 3.0f, item.corners[0][1] / kYScale}; }
// Its texture rectangle in texels.
std::array<float, 4> texels(const DrawItem& item) {
    // Corner 0 of the uvs is the top left and corner 2 the bottom right, which gives left, top,
    // right, bottom.
    const float w = float(item.texture->width), h = float(item.texture->height);
    return {item.uvs[0][0] * w, item.uvs[0][1] * h, item.uvs[2][0] * w, item.uvs[2][1] * h};
}

// Draws one frame of the page. The call can also move the page's objects, so a second call may
// give another result than the first.
Drawn draw(ArchiveFixture& t) {
    Drawn d;
    // The ids span the figures, icons and previews that the tests look up. An id without a texture
    // in the registry is skipped, and of() then finds nothing for it.
    for (uint32_t id = 4201; id <= 4416; ++id)
        if (const auto* texture = t.ui().orvain->registry.texture_by_id(id)) d.parts[texture->get()] = id;
    OrvainArchive::draw(t.ui(), t.game(), t.renderer(), d.items);
    return d;
}

void expect_at(const DrawItem& item, float x, float y) {
    EXPECT_NEAR(at(item)[0], x, 0.01f);
    EXPECT_NEAR(at(item)[1], y, 0.01f);
}

// Flags give entries their items: 48 for entry 8, 57 for entry 9, 66 for entry 10 and 128 for
// entry 20. The piece of entry 8 disappears once entry 9 has items too.
TEST(OrvainArchiveDraw, EdgePiecesCompleteFiguresWhoseRightNeighbourIsHidden) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        uint32_t part;
        std::optional<std::array<float, 2>> place;  // none: not drawn
    };
    const Case cases[] = {
        {"entry 8 with items, entry 9 without", {48}, 4233, std::array<float, 2>{514.3334f, 73.837f}},
        {"entry 8 and entry 9 with items", {48, 57}, 4233, std::nullopt},
        {"entry 20 with items", {128}, 4244, std::array<float, 2>{538.6667f, 237.6889f}},
        {"entry 20 without items", {48}, 4244, std::nullopt},
        {"entry 10 with items, entry 11 without", {66}, 4234, std::array<float, 2>{157.3333f, 251.7926f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        for (uint32_t flag : c.flags) t.set_flag(flag);
        t.enter();
        const Drawn d = draw(t);
        const auto drawn = d.of(c.part);
        // A failed ASSERT leaves the test, so drawn[0] is not read from an empty list.
        ASSERT_EQ(drawn.size(), c.place ? 1u : 0u);
        if (c.place) expect_at(*drawn[0], (*c.place)[0], (*c.place)[1]);
    }
}

TEST(OrvainArchiveDraw, EntriesWithoutItemsHideTheirFigures) {
    ArchiveFixture t;
    t.set_flag(48);  // entry 8 alone
    t.enter();
    const Drawn d = draw(t);
    for (int32_t e = 1; e <= 20; ++e) {
        // Figures are objects 326 to 345 and their parts run in step from 4206, so object 330 is
        // drawn with part 4210. The entry number has to go through this mapping first.
        const int32_t k = orvain_archive_entry_object(e);
        const OrvainUiObject& figure = t.object(k);
        const bool shown = e == 8;
        // Being hidden shows in three ways that must agree: the parked position, zero alpha and no
        // drawn item.
        EXPECT_EQ(figure.pos == (std::array<float, 2>{-500, -500}), !shown) << "entry " << e;
        EXPECT_EQ(figure.alpha == 0, !shown) << "entry " << e;
        EXPECT_EQ(d.of(4206 + uint32_t(k - 326)).empty(), !shown) << "entry " << e;
    }
}

// Marks are compared by count and in drawing order, so an extra mark fails a case as well. For
// entry 13, item 131 gets no mark while 128 is clear. Flag 136 is in the last two cases, but the
// mark at x 560 is expected only beside flags 6 to 9.
TEST(OrvainArchiveDraw, UnseenMarksOnTheFigureRows) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        std::vector<std::array<float, 2>> marks;
    };
    const Case cases[] = {
        {"entry 2, nothing seen", {5},
         {{131.3333f, 185.837f}, {147, 185.837f}, {165.6667f, 185.837f}, {191.3333f, 185.837f}}},
        {"entry 2, its second seen", {5, 7}, {{131.3333f, 185.837f}, {165.6667f, 185.837f}, {191.3333f, 185.837f}}},
        {"entry 13, 129 unseen", {72}, {{269.3333f, 377.8963f}}},
        {"entry 13, 129 and 130 seen, 128 clear", {72, 129, 130}, {}},
        {"entry 13, 131 unseen with 128 set", {72, 129, 130, 128, 132, 136},
         {{269.3333f, 377.8963f}}},
        {"entry 19, 206 unseen", {6, 7, 8, 9, 136}, {{560, 377.8963f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        for (uint32_t flag : c.flags) t.set_flag(flag);
        t.enter();
        const Drawn d = draw(t);
        const auto marks = d.of(4205);
        ASSERT_EQ(marks.size(), c.marks.size());
        for (size_t i = 0; i < marks.size(); ++i) expect_at(*marks[i], c.marks[i][0], c.marks[i][1]);
    }
}

TEST(OrvainArchiveDraw, ListRowsShowTheUnseenMarkOrTheStyleIcon) {
    ArchiveFixture t;
    t.set_flag(5);
    t.set_flag(7);  // entry 2's second item was seen
    t.enter();
    t.open_list(2);
    const Drawn d = draw(t);
    const auto icons = d.of(4248);
    ASSERT_EQ(icons.size(), 1u);
    expect_at(*icons[0], 209.67f, 311.11f);
    // Icon columns are 56 texels apart and 45 wide, so column 5 spans 288 to 333.
    const std::array<float, 4> icon = texels(*icons[0]), column5{8 + 56 * 5, 16, 53 + 56 * 5, 61};
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(icon[k], column5[k], 1e-3) << k;
    // Rows 0, 2 and 3 carry the mark, after the three marks on the figure row.
    const auto marks = d.of(4205);
    // Figure rows are drawn before the list, so indices 3 to 5 are the list's marks. List rows are
    // 24.89 units apart, and the gap at 311.11 is row 1, which has the icon instead.
    ASSERT_EQ(marks.size(), 6u);
    expect_at(*marks[3], 209.67f, 286.22f);
    expect_at(*marks[4], 209.67f, 336.0f);
    expect_at(*marks[5], 209.67f, 360.89f);
}

TEST(OrvainArchiveDraw, TheStartButtonsPulseIsRedWhileNothingIsChosen) {
    // -1 means that no item is chosen, 0 is the first item.
    for (const int32_t choice : {-1, 0}) {
        SCOPED_TRACE(choice);
        ArchiveFixture t;
        t.unlock_all();
        t.enter();
        t.open_list(14);
        t.a().archive_cursor = OrvainArchive::kStartButton;
        t.a().archive_choice = choice;
        t.a().shine_phases[1] = 0.5f;
        // The sine is mapped from -1..1 to 0..1. Phase 0.5 gives about 0.74, which is then scaled
        // by the list's fade.
        const float p = (std::sin(0.5f) + 1) * 0.5f;
        // The pulse follows the button where the previous frame put it.
        draw(t);
        const Drawn d = draw(t);
        const DrawItem* pulse = nullptr;
        // The button and its pulse share part 4251, and additive blending tells the pulse apart.
        for (const DrawItem* i : d.of(4251))
            if (i->blend == render::BlendMode::Add) pulse = i;
        ASSERT_NE(pulse, nullptr);
        EXPECT_EQ(pulse->kind, render::ShaderKind::Fill);
        // With green and blue at 0 the pulse is red, with both at 1 it is white.
        const float c = choice < 0 ? 0.0f : 1.0f;
        EXPECT_EQ(pulse->color, (render::Color{1, c, c, p * t.a().list_fade}));
        EXPECT_EQ(texels(*pulse), (std::array<float, 4>{16, 16, 169, 72}));
        expect_at(*pulse, t.object(350).pos[0], t.object(350).pos[1]);
    }
}

TEST(OrvainArchiveDraw, TheScrollBarsLooks) {
    struct Case {
        const char* name;
        int32_t entry;
        float drag;
        int32_t scroll;
        std::array<float, 4> strip;
        float length, y;
    };
    // Four rows fit in the list, so nine items give a bar of 4/9 of the full length, about 42.40
    // units.
    const float full = 95.407f, nine = 4.0f / 9.0f * 95.407f;
    // The bar's y follows the scroll row over the free length, with items minus 4 steps. Nine
    // items at row 2 give 285.81 + 2 * 53.00 / 5, about 307.01. A drag of -1 means not dragged;
    // any other value here changes the strip but not the place. Lists of four items or fewer keep
    // the disabled strip.
    const Case cases[] = {
        {"three items: full and disabled", 3, -1, 0, {97, 1, 123, 2}, full, 285.81f},
        {"one item, even while dragged", 4, 0.5f, 0, {97, 1, 123, 2}, full, 285.81f},
        {"nine items", 7, -1, 2, {1, 1, 27, 2}, nine, 285.81f + 2 * (full - nine) / 5},
        {"nine items, dragged", 7, 0.3f, 5, {33, 1, 59, 2}, nine, 285.81f + full - nine},
        {"entry 14, five items, lower", 14, -1, 1, {1, 1, 27, 2}, 4.0f / 5.0f * full,
         285.81f + (full - 4.0f / 5.0f * full) - 171.73f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        t.unlock_all();
        t.enter();
        t.open_list(c.entry);
        t.a().scroll_drag = c.drag;
        t.a().archive_scroll = c.scroll;
        const Drawn d = draw(t);
        const auto bar = d.of(4247);
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_EQ(texels(*bar[0]), c.strip);
        expect_at(*bar[0], 467, c.y);
        EXPECT_NEAR((bar[0]->corners[2][1] - bar[0]->corners[0][1]) / kYScale, c.length, 0.01f);
    }
}

// Language bands are 8 texels high and stacked downwards, so language 2 reads rows 16 to 24. Entry
// 1's preview has no bands and keeps its whole texture under the same language.
TEST(OrvainArchiveDraw, PreviewsTakeTheLanguagesBandAndLowerEntriesShiftThePanel) {
    struct Case {
        const char* name;
        int32_t entry, choice;
        uint64_t language;
        uint32_t part;
        std::array<float, 4> source;
        float y;
    };
    const Case cases[] = {
        {"entry 13's first, Japanese", 13, 0, 0, 4281 + 128, {0, 0, 8, 8}, 265.07f - 171.73f},
        {"entry 13's sixth, third language", 13, 5, 2, 4281 + 133, {0, 16, 8, 24}, 265.07f - 171.73f},
        {"entry 1's second, whole", 1, 1, 2, 4281 + 1, {0, 0, 8, 8}, 265.07f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        t.unlock_all();
        t.enter();
        t.open_list(c.entry);
        t.a().archive_choice = c.choice;
        // Set after the list is open, so the band has to be picked while drawing.
        t.game().assets->language = c.language;
        const Drawn d = draw(t);
        const auto preview = d.of(c.part);
        ASSERT_EQ(preview.size(), 1u);
        EXPECT_EQ(texels(*preview[0]), c.source);
        expect_at(*preview[0], 483, c.y);
        const auto panel = d.of(4245);
        ASSERT_EQ(panel.size(), 1u);
        // For entry 13 the panel sits at 211.56 - 171.73 = 39.83, and the preview moves up by the
        // same amount.
        expect_at(*panel[0], 183.3333f, 211.56f + (c.entry >= 10 ? -171.73f : 0.0f));
    }
}

// The figures are first drawn flat into a separate surface, which is then added over the page.
// Black adds nothing there, so only the selected figure brightens.
TEST(OrvainArchiveDraw, TheSelectedFigureShinesThroughTheGlowSurface) {
    ArchiveFixture t;
    t.unlock_all();
    t.enter();
    t.a().archive_entry = 7;
    t.a().shine_phases[0] = 1.0f;
    // Draws collect in this list, so it is emptied for the counts below to cover one frame.
    t.game().surface_draws.clear();
    const Drawn d = draw(t);
    // A null surface would make the texture comparisons below pass or match without meaning.
    ASSERT_TRUE(t.a().archive_shine_surface.texture);
    ASSERT_EQ(t.game().surface_draws.size(), 1u);
    const auto& batch = t.game().surface_draws[0];
    EXPECT_EQ(batch.target.texture, t.a().archive_shine_surface.texture);
    // Every figure and the back button, the selected one white and the rest black.
    ASSERT_EQ(batch.items.size(), 21u);
    size_t white = 0;
    for (const DrawItem& i : batch.items) {
        EXPECT_EQ(i.kind, render::ShaderKind::Fill);
        EXPECT_EQ(i.blend, render::BlendMode::Over);
        if (i.color == render::Color{1, 1, 1, 1}) ++white;
    }
    EXPECT_EQ(white, 1u);
    const DrawItem* glow = nullptr;
    for (const DrawItem& i : d.items)
        if (i.texture == t.a().archive_shine_surface.texture) glow = &i;
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->kind, render::ShaderKind::ForceAlpha);
    EXPECT_EQ(glow->blend, render::BlendMode::Add);
    // The glow peaks at a quarter: phase 1 gives (0.841 + 1) / 2 * 0.25, about 0.23.
    EXPECT_FLOAT_EQ(glow->color[3], (std::sin(1.0f) + 1) * 0.5f * 0.25f);

    // At the phase's trough there is no glow.
    t.a().shine_phases[0] = -1.5707964f;
    t.game().surface_draws.clear();
    draw(t);
    EXPECT_TRUE(t.game().surface_draws.empty());
}

TEST(OrvainArchiveDraw, WithoutTheFigureTableFiguresAreNeitherDrawnNorHitButKeysChoose) {
    ArchiveFixture t;
    // The table is removed before the page is entered, so the objects are set up without sprites.
    t.game().assets->title_tables.orvain_archive_figures.reset();
    t.unlock_all();
    t.enter();
    for (int32_t k = 326; k <= 345; ++k) EXPECT_EQ(t.object(k).sprites, nullptr) << k;
    const Drawn d = draw(t);
    for (uint32_t part = 4206; part <= 4225; ++part) EXPECT_TRUE(d.of(part).empty()) << part;
    // -1 means that no object was hit.
    EXPECT_EQ(t.ui().orvain->objects.hit_test(100, 60), -1);
    // Choosing by keys does not depend on the sprites: up reaches entry 14, and confirm still
    // opens its list.
    t.press(kPadUp);
    EXPECT_EQ(t.a().archive_entry, 14);
    t.press(kPadConfirm);
    EXPECT_TRUE(t.step_until(archive_test::kList));
}

}  // namespace
}  // namespace archive_draw_test
}  // namespace ostrel::ui
