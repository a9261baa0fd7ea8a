// The second title's save and load page drawn: the cells' contents, frames, newest-save
// marker and chapter icons, the cells' animation, the info panel's texts; and on
// llvmpipe the backgrounds composed through the page's two surfaces.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "game/model/backlog_draw.hpp"
#include "render/renderer.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/font_set.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/text_item.hpp"

namespace ostrel::ui {
namespace save_drawing_test {
namespace {

// The layout is 640 by 448 units on a 1920 by 1080 canvas, so y scales by about 2.4107 while x
// scales by 3, which the tests write as a plain 3. Layout y 100 lands at canvas y 241.07.
constexpr float kLayoutY = 1080.0f / 448.0f;

// Reads the font file anew on each call, so the game and the UI can each be given a set of their
// own. The font has to be installed at this path.
text::FontSet dejavu() {
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_TRUE(font);
    return std::move(*font);
}

// The orvain sample with the save page shown whole on page 0 in load mode, its parts
// bound; the steps that set the page up are not run, so each test sets the fields.
struct SaveDrawFixture {
    // Binding the parts comes before any draw because part() dereferences the registry's answer
    // for an id. A content_alpha of 2 leaves the cells at their resting places, and an info_row of
    // -1 keeps the panel's texts out until a test asks for them.
    SaveDrawFixture() {
        ui().screen = Screen::OrvainUi{};
        ui().orvain->page = kOrvainSaveLoadPage;
        ui().orvain->registry.register_parts(game(), renderer(), save_part_refs());
        OrvainSave& p = page();
        p.state = OrvainSaveState::Selecting;
        p.fade = 1;
        p.content_alpha = 2;
        p.shown_marks.assign(OrvainSave::kManualSlots, 0);
        p.info_row = -1;
    }
    // Writes slot n and gives it a decoded position of its own.
    game::GameSnapshot& save_at(int64_t n, int64_t timestamp, uint64_t scene = 1, int32_t f024 = 0) {
        // The slot has to be written before the list is refreshed, since the snapshot edited below
        // is the one the refreshed list holds. The returned reference is to that same snapshot, so
        // a test can change it later and the next draw shows the change.
        f.put_slot(n, timestamp);
        refresh_save_slot_list(ui(), game());
        auto& s = ui().save_data.slots.at(size_t(n));
        EXPECT_TRUE(s);
        s->scene_index = scene;
        s->vars.set("F024", f024);
        return *s;
    }
    // Clears the recorded surface draws first, so that a test counting them after this call sees
    // those of this one draw.
    std::vector<render::DrawItem> draw() {
        game().surface_draws.clear();
        std::vector<render::DrawItem> items;
        OrvainUi::draw(ui(), game(), renderer(), items);
        return items;
    }
    const render::SharedTexture& part(uint32_t id) { return *ui().orvain->registry.texture_by_id(id); }
    // Matches by texture identity, in draw order. The pointers lead into `items`, so a result
    // taken from a temporary list may be counted within the same expression but not kept.
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items, uint32_t id) {
        std::vector<const render::DrawItem*> out;
        for (const auto& i : items)
            if (i.texture == part(id)) out.push_back(&i);
        return out;
    }
    // The texel rectangle an item cuts from its part.
    std::array<float, 4> source(const render::DrawItem& i) {
        // Multiplies the uvs of corners 0 and 2, top left and bottom right, by the texture size.
        // Rounding removes the float error, so that tests can compare whole texels with ==.
        const float w = float(i.texture->width), h = float(i.texture->height);
        return {std::round(i.uvs[0][0] * w), std::round(i.uvs[0][1] * h), std::round(i.uvs[2][0] * w),
                std::round(i.uvs[2][1] * h)};
    }
    // The item of a part whose top left corner is at the layout point, or null.
    const render::DrawItem* at(const std::vector<render::DrawItem>& items, uint32_t id, float x, float y) {
        // Converts the layout point to canvas units and allows 0.05 of a unit each way. The first
        // match in draw order wins, so a second item at the same place is noticed only by counting
        // with of().
        for (const auto* i : of(items, id))
            if (std::abs(i->corners[0][0] - 3 * x) < 0.05f && std::abs(i->corners[0][1] - kLayoutY * y) < 0.05f)
                return i;
        return nullptr;
    }
    OrvainSave& page() { return ui().orvain->save; }
    // The 20 cells own objects 8 to 27, so cell 0 is object 8 and cell 19 is object 27. The page
    // tabs follow from object 28.
    OrvainUiObject& cell(int32_t i) { return ui().orvain->objects.objects[size_t(8 + i)]; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
};

// A cell's place at rest.
float cell_x(int32_t i) { return 101.33f * float(i % 5) + 74.667f; }
// Integer division gives the row and the remainder the column, five cells to a row. Cell 7 is
// column 2 of row 1, so it rests at about (277.33, 110.34).
float cell_y(int32_t i) { return 76.326f * float(i / 5) + 34.015f; }

// Whether `want` appears in `items` as one run, item for item.
bool contains_run(const std::vector<render::DrawItem>& items, const std::vector<render::DrawItem>& want) {
    // An empty expectation counts as not found, so a text that produced no items cannot pass as
    // shown. The reverse holds for a check that something is absent: it would pass on an empty
    // list, so callers first make sure that theirs has items.
    if (want.empty() || want.size() > items.size()) return false;
    for (size_t at = 0; at + want.size() <= items.size(); ++at) {
        bool same = true;
        for (size_t k = 0; k < want.size() && same; ++k) {
            // Floats are compared exactly, which works because the expected items are built by the
            // same drawing functions from the same inputs. Blend mode, mask, rule and clip are
            // left out of the comparison.
            const auto& a = items[at + k];
            const auto& b = want[k];
            same = a.texture == b.texture && a.corners == b.corners && a.uvs == b.uvs && a.color == b.color;
        }
        if (same) return true;
    }
    return false;
}

// ---------------------------------------------------------------- OrvainSaveDrawing

TEST(OrvainSaveDrawing, TheChapterIconFollowsTheSavedSceneWhenF024IsOne) {
    struct Case {
        uint64_t scene;
        float column;
    };
    // The pairs 150 and 151, and 245 and 246, sit on both sides of a change: column 0 turns to 7
    // at 151 and back to 0 at 246. Scene 0 also falls to column 0.
    const Case cases[] = {{1, 8}, {2, 9}, {150, 0}, {151, 7}, {245, 7}, {0, 0}, {246, 0}, {30, 2}, {49, 7}};
    SaveDrawFixture x;
    game::GameSnapshot& saved = x.save_at(6, 100);
    // Slot 6 is row 6 of page 0, so the same save appears on its cell and in the info panel, and
    // one draw checks both icons.
    x.page().info_row = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        saved.scene_index = c.scene;
        saved.vars.set("F024", 1);
        const auto items = x.draw();
        // Icons sit 56 texels apart in the sheet, each a 45 texel square starting 8 in and 16
        // down. Column 8 is therefore cut from x 456 to 501.
        const float u0 = 56 * c.column + 8;
        const std::array<float, 4> icon{u0, 16, u0 + 45, 61};
        // On the cell, at half scale, and in the info panel.
        const auto* on_cell = x.at(items, 418, cell_x(6) + 71, cell_y(6) - 9.1259f);
        ASSERT_NE(on_cell, nullptr);
        EXPECT_EQ(x.source(*on_cell), icon);
        EXPECT_NEAR(on_cell->corners[1][0] - on_cell->corners[0][0], 45 * 0.5f, 1e-3);
        // The vertical factor is in layout units: 0.20741 times 1080/448 is 0.5, the same as the
        // horizontal scale, so the icon stays square at 22.5 canvas units.
        EXPECT_NEAR(on_cell->corners[2][1] - on_cell->corners[1][1], 45 * 0.20741f * kLayoutY, 1e-3);
        const auto* in_panel = x.at(items, 418, 125.33f, 326.87f + 4.1481f);
        ASSERT_NE(in_panel, nullptr);
        EXPECT_EQ(x.source(*in_panel), icon);
        // Scaled by 0.23333 in layout units, which is 0.7 on the canvas: 45 texels become about
        // 31.5 units.
        EXPECT_NEAR(in_panel->corners[1][0] - in_panel->corners[0][0], 45 * 0.23333f * 3, 1e-3);
        // Exactly two items use the icon part, so no other cell and no empty slot shows an icon.
        EXPECT_EQ(x.of(items, 418).size(), 2u);
    }
    // Without F024 at 1 no icon shows.
    for (int32_t f024 : {0, 2}) {
        saved.vars.set("F024", f024);
        EXPECT_TRUE(x.of(x.draw(), 418).empty()) << f024;
    }
}

// One draw covers all the cases, each on its own cell. A ready picture replaces the placeholder; a
// decoded save without one shows the pending picture whatever its mark; a slot without a save
// chooses between the empty and visited pictures by its mark.
TEST(OrvainSaveDrawing, EachCellShowsItsPreviewOrTheRightPlaceholder) {
    // The three pictures are each 248 by 140 texels, with 4 texels between neighbours in the
    // sheet.
    const std::array<float, 4> empty{0, 0, 248, 140}, visited{0, 144, 248, 284}, pending{252, 144, 500, 284};
    struct Case {
        const char* name;
        bool used, decodes, ready;
        uint8_t mark;
        std::array<float, 4> placeholder;  // all 0: the preview shows
    };
    const Case cases[] = {
        {"never used", false, false, false, 0, empty},
        {"deleted after its preview showed", false, false, false, 1, visited},
        {"preview not ready", true, true, false, 0, pending},
        {"preview not ready, shown before", true, true, false, 1, pending},
        {"undecodable", true, false, false, 0, empty},
        {"preview ready", true, true, true, 0, {}},
    };
    // Each case on its own cell of page 2; the cells after them stay empty.
    SaveDrawFixture x;
    x.page().shown_page = 2;
    // Any texture can serve as the preview, because it is recognised below by identity and
    // position and not by its pixels.
    const render::SharedTexture preview = x.renderer().white();
    // Page 2 starts at slot 40, so case k uses slot 40 + k and cell k; the ready preview, case 5,
    // is slot 45 on cell 5.
    const auto slot_of = [](size_t k) { return int64_t(2 * 20 + k); };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        if (c.used) x.save_at(slot_of(k), 100 + int64_t(k));
    }
    // This runs after all the saves are written, because save_at refreshes the slot list each time
    // and a slot emptied in between would have to survive that refresh.
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        // The save image still holds the slot while its decoded snapshot is gone, which is how a
        // save that cannot be decoded looks to the page.
        if (c.used && !c.decodes) x.ui().save_data.slots[size_t(slot_of(k))].reset();
        x.page().shown_marks[size_t(slot_of(k))] = c.mark;
        if (c.ready) x.game().previews.pictures[uint64_t(slot_of(k))] = preview;
    }
    const auto items = x.draw();
    size_t ready = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const int32_t row = int32_t(k);
        const size_t slot = size_t(slot_of(k));
        const auto* placeholder = x.at(items, 416, cell_x(row), cell_y(row));
        if (c.ready) {
            ++ready;
            EXPECT_EQ(placeholder, nullptr);
            const render::DrawItem* shown = nullptr;
            // at() searches by part id and the preview is not a registered part, so the search is
            // written out here. The position matters as well, since the white texture could be
            // drawn elsewhere.
            for (const auto& i : items)
                if (i.texture == preview && std::abs(i.corners[0][0] - 3 * cell_x(row)) < 1e-3f &&
                    std::abs(i.corners[0][1] - kLayoutY * cell_y(row)) < 1e-3f)
                    shown = &i;
            ASSERT_NE(shown, nullptr);
            // The preview covers 82.7 by 57.876 layout units: times 3 that is 248.1 wide, and
            // times 1080/448 it is 139.5225 high.
            EXPECT_NEAR(shown->corners[2][0] - shown->corners[0][0], 248.1f, 1e-3);
            EXPECT_NEAR(shown->corners[2][1] - shown->corners[0][1], 139.5225f, 1e-3);
            EXPECT_EQ(x.page().shown_marks[slot], 1) << "a shown preview marks its slot";
        } else {
            ASSERT_NE(placeholder, nullptr);
            EXPECT_EQ(x.source(*placeholder), c.placeholder);
            // Drawing a placeholder leaves the mark alone, so a slot marked earlier keeps its 1
            // and an unmarked one does not gain it.
            EXPECT_EQ(x.page().shown_marks[slot], c.mark);
        }
    }
    for (int32_t row = int32_t(std::size(cases)); row < 20; ++row) {
        const auto* placeholder = x.at(items, 416, cell_x(row), cell_y(row));
        ASSERT_NE(placeholder, nullptr) << row;
        EXPECT_EQ(x.source(*placeholder), empty) << row;
    }
    // With one preview ready, 19 placeholders remain: no cell draws two, and the ready cell draws
    // none.
    EXPECT_EQ(x.of(items, 416).size(), 20u - ready);
}

// Slot 29 is written last and has the highest number, yet slot 27 holds the latest timestamp, so
// the marker has to follow the time and not the order of writing.
TEST(OrvainSaveDrawing, TheNewestSaveIsMarkedOnItsOwnCellOnly) {
    SaveDrawFixture x;
    x.save_at(3, 100);
    x.save_at(27, 300);  // the newest: page 1, row 7
    x.save_at(29, 200);
    x.ui().save_data.image.update_latest_slot();
    // Page 0 holds a save as well, in slot 3, but the newest one is on page 1, so page 0 must show
    // no marker at all.
    for (int32_t shown : {0, 1}) {
        SCOPED_TRACE(shown);
        x.page().shown_page = shown;
        const auto items = x.draw();
        const auto markers = x.of(items, 410);
        if (shown == 0) {
            EXPECT_TRUE(markers.empty());
            continue;
        }
        ASSERT_EQ(markers.size(), 1u);
        const auto* m = x.at(items, 410, cell_x(7), cell_y(7) - 9.5407f);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(x.source(*m), (std::array<float, 4>{0, 0, 80, 20}));
        EXPECT_NEAR(m->corners[1][0] - m->corners[0][0], 80, 1e-3);
        // 0.4144 times 1080/448 is just under 1, so the marker is drawn at nearly its native 80 by
        // 20 texels.
        EXPECT_NEAR(m->corners[2][1] - m->corners[1][1], 20 * 0.4144f * kLayoutY, 1e-3);
    }
}

// The frames: the cursor's cell lit while the grid has the focus; in the copy states the
// source lit and both the source and the cursor's cell framed again.
TEST(OrvainSaveDrawing, FramesLightTheCursorOrTheCopySource) {
    const std::array<float, 4> lit{16, 16, 272, 186}, plain{288, 16, 544, 186};
    struct Case {
        const char* name;
        OrvainSaveState state;
        bool tab_focus;
        int32_t source_page;
        int32_t lit_cell;                      // -1: none
        std::vector<std::pair<int32_t, std::array<float, 4>>> copy_frames;
    };
    // The source is in row 4 throughout and the cursor in row 9. While copying, the source stays
    // lit even with the focus on the tabs. With the source on page 3 and page 0 shown, nothing is
    // lit, but the cursor's cell still gets its second frame.
    const Case cases[] = {
        {"selecting", OrvainSaveState::Selecting, false, 0, 9, {}},
        {"focus on the tabs", OrvainSaveState::Selecting, true, 0, -1, {}},
        {"copy target, source shown", OrvainSaveState::CopyTarget, false, 0, 4, {{4, lit}, {9, plain}}},
        {"copy flip, source elsewhere", OrvainSaveState::CopyFlipIn, false, 3, -1, {{9, plain}}},
        {"copying", OrvainSaveState::Copying, true, 0, 4, {{4, lit}, {9, plain}}},
        {"a copy's source after the copy", OrvainSaveState::Saved, false, 0, 9, {}},
    };
    SaveDrawFixture x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvainSave& p = x.page();
        p.state = c.state;
        p.tab_focus = c.tab_focus;
        p.row = 9;
        p.copy_source_page = c.source_page;
        p.copy_source_row = 4;
        const auto items = x.draw();
        ASSERT_EQ(x.of(items, 415).size(), 20u);
        for (int32_t i = 0; i < 20; ++i) {
            // A frame starts 1.3333 and 10.785 layout units left of and above its cell's picture,
            // which is 4 and 26 canvas units.
            const auto* frame = x.at(items, 415, cell_x(i) - 1.3333f, cell_y(i) - 10.785f);
            ASSERT_NE(frame, nullptr) << i;
            EXPECT_EQ(x.source(*frame), i == c.lit_cell ? lit : plain) << i;
        }
        const auto copy = x.of(items, 407);
        // The count shows that cells outside the expected list get no second frame, and that none
        // are drawn outside the copy states.
        ASSERT_EQ(copy.size(), c.copy_frames.size());
        for (const auto& [i, rect] : c.copy_frames) {
            const auto* frame = x.at(items, 407, cell_x(i) - 1.3333f, cell_y(i) - 10.785f);
            ASSERT_NE(frame, nullptr) << i;
            EXPECT_EQ(x.source(*frame), rect) << i;
        }
    }
}

// Where the animation puts a cell: the slot objects follow the drawn cells.
TEST(OrvainSaveDrawing, CellsMoveByStateAndFlipDirection) {
    // dx and dy are offsets in layout units from the cell's resting place, as cell_x and cell_y
    // give it.
    struct Case {
        const char* name;
        OrvainSaveState state;
        float direction, content_alpha;
        int32_t drag_x;
        int32_t cell;
        float dx, dy;
    };
    const Case cases[] = {
        // Out towards the flip's direction, the far column first.
        {"flip out, +1, last column", OrvainSaveState::FlipOut, 1, 1, 0, 4, 259.2f, 0},
        {"flip out, +1, bottom left", OrvainSaveState::FlipOut, 1, 1, 0, 15, 0, 0},
        {"flip out, -1, first column", OrvainSaveState::FlipOut, -1, 1, 0, 0, -259.2f, 0},
        {"copy flip out, -1, last column, late", OrvainSaveState::CopyFlipOut, -1, 1.5f, 0, 4, 0, 0},
        // In from the other side.
        {"flip in, +1, top left", OrvainSaveState::FlipIn, 1, 1, 0, 0, -115.2f, 0},
        {"flip in, -1, bottom right", OrvainSaveState::FlipIn, -1, 1, 0, 19, 259.2f, 0},
        {"copy flip in, -1, top left", OrvainSaveState::CopyFlipIn, -1, 1, 0, 0, 0, 0},
        // Dropping in and rising out.
        {"fading in, top right", OrvainSaveState::FadingIn, 1, 1, 0, 4, 0, -231.2f},
        {"fading in, bottom left", OrvainSaveState::FadingIn, 1, 1, 0, 15, 0, 0},
        {"closing, top left", OrvainSaveState::Closing, 1, 0.5f, 0, 0, 0, -320},
        {"closing, bottom right", OrvainSaveState::Closing, 1, 0.5f, 0, 19, 0, -20},
        {"selecting, dragged", OrvainSaveState::Selecting, 1, 2, 40, 7, 1, 0},
    };
    // One fixture serves every case, so each case sets all the fields that move a cell; otherwise
    // a drag or direction from the case before would carry over.
    SaveDrawFixture x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvainSave& p = x.page();
        p.state = c.state;
        p.flip_direction = c.direction;
        p.content_alpha = c.content_alpha;
        p.drag_x = c.drag_x;
        // A fade that differs from every content_alpha in the table shows that the object's alpha
        // comes from the page's fade.
        p.fade = 0.75f;
        // Drawing is what moves the slot objects, so it has to come before their positions are
        // read. Hit tests on the objects then agree with what is on screen.
        const auto items = x.draw();
        EXPECT_NEAR(x.cell(c.cell).pos[0], cell_x(c.cell) + c.dx, 1e-3);
        EXPECT_NEAR(x.cell(c.cell).pos[1], cell_y(c.cell) + c.dy, 1e-3);
        EXPECT_FLOAT_EQ(x.cell(c.cell).alpha, 0.75f);
        // Looks for the frame at the object's own position, which ties the drawn cell to the
        // object and not just to the expected numbers.
        EXPECT_NE(x.at(items, 415, x.cell(c.cell).pos[0] - 1.3333f, x.cell(c.cell).pos[1] - 10.785f), nullptr);
    }
}

// Fade 0 is checked first, on a page that has not drawn yet, because the test also expects that no
// surface texture has been created by then.
TEST(OrvainSaveDrawing, NothingShowsAtFadeZeroAndNoCellsAtContentAlphaZero) {
    SaveDrawFixture x;
    x.page().fade = 0;
    EXPECT_TRUE(x.draw().empty());
    EXPECT_TRUE(x.game().surface_draws.empty());
    EXPECT_FALSE(x.page().surfaces[0].texture);

    x.page().fade = 0.5f;
    x.page().content_alpha = 0;
    const auto items = x.draw();
    EXPECT_TRUE(x.of(items, 415).empty());
    EXPECT_TRUE(x.of(items, 416).empty());
    // The title strip and the info background do not depend on content_alpha: each is still drawn
    // once, and both surface draws are still recorded.
    EXPECT_EQ(x.of(items, 417).size(), 1u);
    EXPECT_EQ(x.of(items, 414).size(), 1u);
    EXPECT_EQ(x.game().surface_draws.size(), 2u);
}

// Both modes are drawn at half fade, where the strip and the tabs have alpha 0.5 and the lower
// parts are still short of their resting places.
TEST(OrvainSaveDrawing, TitleStripInfoBackgroundAndTabsFollowTheModeAndTheFade) {
    SaveDrawFixture x;
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        x.page().save_mode = save;
        x.page().fade = 0.5f;
        const auto items = x.draw();
        const auto* strip = x.at(items, 417, 0, 0);
        ASSERT_NE(strip, nullptr);
        // The two title strips are stacked in one part, 76 texels high each, with save above load.
        EXPECT_EQ(x.source(*strip), save ? (std::array<float, 4>{0, 0, 512, 76}) : (std::array<float, 4>{0, 76, 512, 152}));
        EXPECT_FLOAT_EQ(strip->color[3], 0.5f);
        // At half fade the info background is 0.25 * 40 = 10 layout units below its rest at
        // 326.87. The tabs are 0.25 * 120 = 30 below theirs, at 448.13, just past the layout's
        // bottom edge of 448.
        const auto* info = x.at(items, 414, 73.333f, 0.25f * 40 + 326.87f);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(x.source(*info),
                  save ? (std::array<float, 4>{40, 16, 1520, 240}) : (std::array<float, 4>{40, 256, 1520, 480}));
        const std::array<float, 6> tab_x{140, 206.67f, 273.33f, 340, 406.67f, 473.33f};
        for (size_t t = 0; t < 6; ++t) {
            // The six tabs are objects 28 to 33, directly after the cells.
            const OrvainUiObject& tab = x.ui().orvain->objects.objects[28 + t];
            EXPECT_NEAR(tab.pos[0], tab_x[t], 1e-4);
            EXPECT_NEAR(tab.pos[1], 0.25f * 120 + 418.13f, 1e-4);
            EXPECT_FLOAT_EQ(tab.alpha, 0.5f);
        }
    }
}

// The info panel of the slot under the cursor: its number, chapter name, timestamp and
// message; for an empty slot the number and the no-save line.
TEST(OrvainSaveDrawing, TheInfoPanelShowsTheSlotsNumberChapterTimestampAndMessage) {
    SaveDrawFixture x;
    game::Game& game = x.game();
    *game.fonts = dejavu();
    x.ui().ui_font_set = dejavu();
    x.ui().ui_font_tried = true;
    auto& lines = x.ui().orvain->tip_messages;
    lines.assign(230, "");
    lines[188] = "No data";
    lines[213 + 5] = "Chapter five";
    lines[213] = "Chapter zero";

    // 2026-03-04 05:06:07.
    game::GameSnapshot& saved = x.save_at(45, 1772600767, 3, 0);
    saved.vars.set("F023", 0x105);
    saved.message_text = "Saved words";
    // Page 2, row 5 is slot 2 * 20 + 5 = 45. The panel shows slot numbers from 1 with three
    // digits, so it reads No.046.
    x.page().info_page = 2;
    x.page().info_row = 5;
    const auto items = x.draw();

    const float y = 326.87f;
    // The text line sits lower when the game's text is English, so the expected height has to
    // follow the game's language.
    const float baseline = y + (game.english_text() ? 2.9037f : 1.6593f);
    const render::Color white{1, 1, 1, 1};
    // Builds the expected items with the page's own text routine and the fixture's fonts, so
    // contains_run can compare them exactly. The check for an empty list keeps the absence checks
    // below from passing on nothing.
    const auto text = [&](std::string_view s, float at, uint32_t flags, TextAlign align) {
        std::vector<render::DrawItem> want;
        orvain_draw_text_item(x.ui(), game, x.renderer(), want, s, at, baseline, flags, 0.42f, 0.414f, align, white);
        EXPECT_FALSE(want.empty()) << s;
        return want;
    };
    EXPECT_TRUE(contains_run(items, text("No.046", 80, 11604000, TextAlign::Left)));
    // The chapter name's flags differ from those of the other texts by one bit: 0xB01020 here
    // against 0xB11020 there.
    EXPECT_TRUE(contains_run(items, text("Chapter five", 136.67f, 11538464, TextAlign::Left)));
    EXPECT_FALSE(contains_run(items, text("No data", 136.67f, 11604000, TextAlign::Left)));
    EXPECT_TRUE(contains_run(items, text("2026/03/04 05:06:07", 549.33f, 11604000, TextAlign::Right)));

    const game::BacklogTextStyle style{394, 0.6512f, 0.6808f, 6, -2.4f, false, 2};
    const auto layout = game.layout_backlog_text("Saved words", style, 84.667f, y + 33.185f);
    const auto message = game.backlog_text_draw_items(x.renderer(), layout, false, "Saved words", 1, -1);
    // Needed for the later check that this message is gone, which an empty list would satisfy
    // without proving anything.
    ASSERT_FALSE(message.empty());
    EXPECT_TRUE(contains_run(items, message));

    // F1105 at 3 sets the message smaller and emphasised.
    saved.vars.set("F1105", 3);
    const auto large = x.draw();
    // Differs from `style` in the second scale alone, 0.6512 in place of 0.6808; the emphasis is
    // the `true` passed when the items are built.
    const game::BacklogTextStyle small{394, 0.6512f, 0.6512f, 6, -2.4f, false, 2};
    const auto laid = game.layout_backlog_text("Saved words", small, 84.667f, y + 33.185f);
    EXPECT_TRUE(contains_run(large, game.backlog_text_draw_items(x.renderer(), laid, true, "Saved words", 1, -1)));
    EXPECT_FALSE(contains_run(large, message));

    // A save over the same slot shows its own message, not the one laid out before.
    saved.vars.set("F1105", 0);
    saved.message_text = "Other words";
    const auto other = game.layout_backlog_text("Other words", style, 84.667f, y + 33.185f);
    EXPECT_TRUE(
        contains_run(x.draw(), game.backlog_text_draw_items(x.renderer(), other, false, "Other words", 1, -1)));

    // A message kept as a script-text reference shows the line it names.
    auto& script_lines = game.assets->text_lines.lines;
    // Grows the table to three lines if it is shorter and never shrinks it. The reference counts
    // from 0, so "$2" names the third line.
    script_lines.resize(std::max<size_t>(script_lines.size(), 3));
    script_lines[2] = "Named words";
    saved.message_text = "$2";
    const auto named = game.layout_backlog_text("Named words", style, 84.667f, y + 33.185f);
    // The layout is made from the resolved words, while the draw call is given the stored "$2",
    // matching the two different strings the page works with.
    EXPECT_TRUE(contains_run(x.draw(), game.backlog_text_draw_items(x.renderer(), named, false, "$2", 1, -1)));

    // An empty slot: its number and the no-save line, nothing of the saved one.
    x.page().info_row = 6;
    const auto empty = x.draw();
    EXPECT_TRUE(contains_run(empty, text("No.047", 80, 11604000, TextAlign::Left)));
    EXPECT_TRUE(contains_run(empty, text("No data", 136.67f, 11604000, TextAlign::Left)));
    EXPECT_FALSE(contains_run(empty, text("Chapter five", 136.67f, 11538464, TextAlign::Left)));

    // No panel while the page opens or closes, nor for a negative row.
    for (OrvainSaveState s : {OrvainSaveState::Opening, OrvainSaveState::FadingIn, OrvainSaveState::Closing}) {
        x.page().state = s;
        // The number is drawn for used and empty slots alike, so its absence shows that the
        // panel's texts are off and not merely that the slot is empty.
        EXPECT_FALSE(contains_run(x.draw(), text("No.047", 80, 11604000, TextAlign::Left))) << int(s);
    }
    // Goes back to a state that shows the panel, so that the negative row is the one thing left to
    // hide it.
    x.page().state = OrvainSaveState::Selecting;
    x.page().info_row = -1;
    EXPECT_FALSE(contains_run(x.draw(), text("No.047", 80, 11604000, TextAlign::Left)));
}

// ---------------------------------------------------------------- OrvainSavePixels

// The page's solid parts: the load and save backgrounds (the save one half transparent,
// which its shader ignores), the top right and bottom right panels.
struct SolidPart {
    uint32_t width, height;
    std::array<uint8_t, 4> colour;
};
// The order fixes the ids: entry i becomes part 405 + i, so the load and save backgrounds are 405
// and 406 and the two panels 408 and 409.
constexpr std::array<SolidPart, 5> kSolidParts{{
    {1920, 64, {200, 40, 40, 255}},
    {1920, 64, {40, 90, 200, 128}},
    {8, 8, {255, 255, 0, 255}},
    {64, 160, {30, 200, 90, 255}},
    {64, 64, {180, 60, 220, 255}},
}};

// Gives the game a UI archive whose save set holds only parts 405..409.
void use_solid_save_parts(game::Game& game, const std::filesystem::path& dir) {
    std::vector<testing::BntxWriterTexture> textures;
    for (size_t i = 0; i < kSolidParts.size(); ++i) {
        const SolidPart& p = kSolidParts[i];
        std::vector<uint8_t> pixels;
        // Repeats the four colour bytes once per texel, giving tightly packed Rgba8 rows.
        for (size_t n = 0; n < size_t(p.width) * p.height; ++n)
            pixels.insert(pixels.end(), p.colour.begin(), p.colour.end());
        textures.push_back(
            {"save" + std::to_string(i), format::BntxFormat::Rgba8, p.width, p.height, 1, std::move(pixels), false});
    }
    testing::write_archive_files(dir, "ui",
                                 testing::write_archive({{"SAVE_PARTS.bntx", testing::write_bntx(textures)}}));
    auto opened = assets::Archive::open(dir, std::nullopt, "ui");
    ASSERT_TRUE(opened) << opened.error().chain();
    game.assets->allui = *opened;
}

// Half faded in save mode: the panels composed in surface 0, added over the opaque save
// background in surface 1, which shows at half alpha.
TEST(OrvainSavePixels, TheBackgroundsComposeThroughTheTwoSurfacesAtHalfFade) {
    constexpr uint32_t kW = 1920, kH = 1080;
    game::test::PixelGame g(kW, kH, 1.0f, 2);
    REQUIRE_GLES(g);
    testing::ScopedSaveFolder saves;
    testing::TempDir dir{"orvain-save-pixels"};
    // The archive has to be in place before the parts are registered, because registering loads
    // the set from the game's UI archive.
    use_solid_save_parts(*g.game, dir.path());
    std::unique_ptr<Ui> ui = Ui::create(*g.game, *g.renderer);
    ui->screen = Screen::OrvainUi{};
    ui->orvain->page = kOrvainSaveLoadPage;
    ui->orvain->registry.register_parts(*g.game, *g.renderer, save_part_refs());
    OrvainSave& p = ui->orvain->save;
    p.state = OrvainSaveState::Selecting;
    // Save mode selects part 406, the half transparent background, so a draw that used its alpha
    // would change the pixels.
    p.save_mode = true;
    p.fade = 0.5f;
    p.content_alpha = 0;  // no cells: the backgrounds alone
    p.info_row = -1;
    game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
        OrvainUi::draw(*ui, game, r, items);
    });
    const auto got = testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);

    // Turns a part id back into its entry in the solid table, so 408 reads entry 3.
    const auto texel = [](uint32_t id) { return testing::CanvasModel::altered(kSolidParts.at(id - 405).colour); };
    const render::Color half{1, 1, 1, 0.5f};
    // Surface 0: the top panel's rows from y -114 (rows 0..45 show), the bottom one's 64.
    testing::CanvasModel panels(kW, kH);
    panels.clear({0, 0, 0, 0});
    // Both panels are 64 wide and end at the right edge, hence x 1856. The top one is 160 high and
    // starts at -114, which leaves 160 - 114 = 46 rows on the canvas; the bottom one starts at
    // 1080 - 64 = 1016.
    panels.draw(1856, 0, 1920, 46, texel(408), half, render::BlendMode::Over);
    panels.draw(1856, 1016, 1920, 1080, texel(409), half, render::BlendMode::Over);
    // Surface 1: the save background over the top 64 rows, then the panels added.
    testing::CanvasModel page(kW, kH);
    page.clear({0, 0, 0, 0});
    page.draw(0, 0, 1920, 64, texel(406), half, render::BlendMode::Opaque, render::ShaderKind::NoAlpha);
    // Surface 0 already carries the half fade, so it is added at full strength; using `half` here
    // would fade the panels once too often.
    page.draw(panels, {1, 1, 1, 1}, render::BlendMode::Add);

    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    // The finished page goes over opaque black at half alpha, so the panels are faded twice in
    // all: once into surface 0 and once here.
    want.draw(page, half, render::BlendMode::Alpha);
    const std::string diff = testing::compare_images("orvain_save_backgrounds", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace save_drawing_test
}  // namespace ostrel::ui
