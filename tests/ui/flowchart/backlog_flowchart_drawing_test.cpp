// The backlog page and the flowchart screen, read as the draw items they append.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "grade/grade.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/flowchart/flow_panel_picture.hpp"
#include "ui/flowchart/flowchart_screen.hpp"

namespace ostrel::ui {
namespace backlog_flowchart_drawing_test {
namespace {

using render::DrawItem;
using test::UiFixture;

// Colour by which panel_text recognises the glyphs of a node's title.
constexpr render::Color kTitleColour{0.258824f, 0.254902f, 0.5176471f, 1};

struct PartSize {
    const char* name;
    uint32_t width, height;
};
constexpr PartSize kParts[] = {
    {"flow_bg", 1920, 1080},   {"flow_infobase", 488, 520}, {"flow_cur", 256, 80},          {"flow_info", 144, 32},
    {"scroll_bar", 16, 888},   {"scroll_slider", 96, 320},  {"flow_phasetitle", 1024, 1024}, {"flow_sam_non", 104, 64},
    {"menuBG01_upscale", 1920, 1080},
};

// The screens of a sample game with their parts replaced by textures of known sizes.
struct Draw {
    // Empties the part table before filling it, so the table holds the textures made here and each
    // can be traced back to its name. The screen starts fully faded in.
    explicit Draw(unsigned variant = 0) : f(variant), ui(*f.ui), game(*f.env.game), renderer(*f.env.renderer) {
        ui.part_table.clear();
        for (const PartSize& p : kParts) {
            auto t = std::make_shared<render::GpuTexture>();
            t->width = p.width, t->height = p.height;
            // Keyed by address, which stays valid because the part table shares ownership of the
            // texture.
            names[t.get()] = p.name;
            ui.part_table.merge({{p.name, t}});
        }
        ui.screen_fade = 1.0f;
        // The sample games carry no font: DejaVu Sans for the messages and the screens.
        f.env.use_latin_fonts();
        auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        // A constructor cannot use the ASSERT macros, since they return from the function; the
        // `if` below guards the dereference instead.
        EXPECT_TRUE(font);
        if (font) ui.ui_font_set = std::move(*font);
        ui.ui_font_tried = true;
        // Nodes refer to these by index: node 0 of the small chart takes message 0 as its title,
        // node 1 takes message 1 as its description.
        ui.notice.system_messages = {"Festival night", "The lanterns are lit along the river."};
    }
    // Gives an empty string for a texture not created in the constructor, such as a glyph, the
    // white texture or a thumbnail; panel_text relies on this.
    std::string name_of(const DrawItem& item) const {
        const auto it = names.find(item.texture.get());
        return it == names.end() ? std::string() : it->second;
    }
    std::vector<DrawItem> items_of(const std::vector<DrawItem>& items, std::string_view name) const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : items)
            if (name_of(item) == name) out.push_back(item);
        return out;
    }
    std::vector<DrawItem> backlog() {
        std::vector<DrawItem> items;
        ui.flowchart_screen->draw_backlog(ui, game, renderer, items);
        return items;
    }
    // `now` is in seconds. Drawing is not a pure read: it also records cursor changes with their
    // time, so the order and the clock of successive calls affect the result.
    std::vector<DrawItem> flowchart(float now) {
        ui.extras_clocks.now = now;
        std::vector<DrawItem> items;
        ui.flowchart_screen->draw_flowchart(ui, game, renderer, items);
        return items;
    }

    // Must stay the first member: the references below bind to objects inside it, and members are
    // initialised in the order of declaration.
    UiFixture f;
    Ui& ui;
    game::Game& game;
    render::Renderer& renderer;
    std::unordered_map<const render::GpuTexture*, std::string> names;
};

// Corner 0 is the top left one and corner 2 lies opposite.
float top_of(const DrawItem& item) { return item.corners[0][1]; }

flow::FlowCell node_cell(int64_t id) {
    flow::FlowCell cell;
    cell.kind = 1;
    cell.id = id;
    return cell;
}

flow::FlowSprite title_at(float y) {
    return {flow::FlowAtlas::PhaseTitle, {208, y, 400, 32}, {0, 0, 400, 32}, 430};
}

// Three phases: the first without a header; phase 1's two titles at 1000 and 1032 and
// phase 2's header starting at 1200, with one title at 1300. Node 0 (cell (0, 0)) shows a
// title only, node 1 (cell (1, 0)) a description only; neither has a picture.
flow::FlowGrid small_chart() {
    // There are two phase tops for three phases because the first has no header, so the top of
    // phase 2 is entry 1, 1200. A node's three refs are picture, title and description, with -1
    // for none.
    flow::FlowGrid grid;
    grid.rows = {{{node_cell(0), node_cell(1)}, 0, 0}, {{flow::FlowCell{}}, 1, 1}, {{flow::FlowCell{}}, 2, 2}};
    grid.phase_tops = {900, 1200};
    grid.phase_titles = {{}, {title_at(1000), title_at(1032)}, {title_at(1300)}};
    grid.nodes = {{438, 100, 5, {-1, 0, -1}}, {534, 100, 6, {-1, -1, 1}}};
    // The two frames lie 1900 apart, more than the visible height, so they are never in view
    // together.
    grid.sprites = {{flow::FlowAtlas::EmptyFrame, {438, 100, 104, 64}, {0, 0, 104, 64}, 420},
                    {flow::FlowAtlas::EmptyFrame, {438, 2000, 104, 64}, {0, 0, 104, 64}, 420}};
    grid.max_scroll = 2000;
    return grid;
}

// The cursor record already names node 0, with no previous node and no time of change, so the
// first draw shows a settled panel instead of starting a cross-fade.
void open_small_chart(Ui& ui, bool replay = true) {
    ui.flowchart_screen->flow_grid = small_chart();
    ui.flowchart_screen->flow_cursor = {0, 0};
    ui.flowchart_screen->flow_cursor_record = {0, std::nullopt, std::nullopt};
    ui.screen = Screen::Flowchart{replay};
}

// The panel's glyphs by colour: the title's, and the description's (black).
struct PanelText {
    std::vector<float> title_alphas, description_alphas;
};
PanelText panel_text(const Draw& d, const std::vector<DrawItem>& items) {
    PanelText out;
    for (const DrawItem& item : items) {
        // The black backdrop is drawn with the white texture. Without this check it would be
        // counted as a description glyph.
        if (!d.name_of(item).empty() || item.texture == d.renderer.white()) continue;
        const auto& c = item.color;
        if (std::abs(c[0] - kTitleColour[0]) < 1e-6f && std::abs(c[2] - kTitleColour[2]) < 1e-6f)
            out.title_alphas.push_back(c[3]);
        else if (c[0] == 0 && c[1] == 0 && c[2] == 0)
            out.description_alphas.push_back(c[3]);
    }
    return out;
}

// No value means that no glyph may be drawn at all, which differs from 0, where glyphs are present
// but fully transparent. ASSERT leaves only this helper, so the calling test goes on.
void expect_all(const std::vector<float>& alphas, std::optional<float> want, const char* what) {
    if (!want) {
        EXPECT_TRUE(alphas.empty()) << what;
        return;
    }
    ASSERT_FALSE(alphas.empty()) << what;
    for (float a : alphas) EXPECT_NEAR(a, *want, 1e-5f) << what;
}

// The slider travels from 707 at the newest page to 99 at the oldest. Three pages make two moves
// of (707 - 99) / 2 = 304, which puts the middle one at 403. A page index past the oldest stays at
// 99.
TEST(BacklogFlowchartDrawing, BacklogDarkensTheCanvasAndPlacesItsSliderByPage) {
    struct Case {
        const char* what;
        unsigned variant;
        size_t pages;
        uint64_t page;
        std::optional<float> slider_y;
    };
    const Case cases[] = {
        {"one page, first title", 0, 1, 0, std::nullopt},
        {"one page, second title", 2, 1, 0, 99.0f},
        {"three pages, the newest", 0, 3, 0, 707.0f},
        {"three pages, the middle", 0, 3, 1, 403.0f},
        {"three pages, the oldest", 0, 3, 2, 99.0f},
        {"past the oldest", 0, 3, 5, 99.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Draw d(c.variant);
        d.game.message.backlog_pages.assign(c.pages, {});
        d.ui.screen = Screen::Backlog{c.page};
        d.ui.screen_fade = 0.5f;
        const auto items = d.backlog();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].texture, d.renderer.white());
        EXPECT_FLOAT_EQ(items[0].color[3], 0.375f);  // 0.75 faded by the screen's fade
        const auto slider = d.items_of(items, "scroll_slider");
        // Bar and slider appear together or not at all.
        EXPECT_EQ(d.items_of(items, "scroll_bar").size(), c.slider_y ? 1u : 0u);
        ASSERT_EQ(slider.size(), c.slider_y ? 1u : 0u);
        if (c.slider_y) { EXPECT_FLOAT_EQ(top_of(slider[0]), *c.slider_y); }
    }
}

TEST(BacklogFlowchartDrawing, TheKeptBacklogPageFollowsThePageAndTheFiledPages) {
    Draw d;
    auto& pages = d.game.message.backlog_pages;
    pages.assign(2, {});
    pages[0].lines = {"A much longer line of the older page"};
    pages[1].lines = {"Newest"};
    // Counts what is left after the darkening and the scroll bar parts, which is the page's text.
    // The two texts differ in length, so the count tells which page was drawn.
    const auto page_items = [&](uint64_t page) {
        d.ui.screen = Screen::Backlog{page};
        const auto items = d.backlog();
        return items.size() - 1 - d.items_of(items, "scroll_bar").size() - d.items_of(items, "scroll_slider").size();
    };
    // Screen page 0 is the last element of the vector, so page 1 of two is pages[0], the long
    // line.
    const size_t newest = page_items(0);
    ASSERT_GT(newest, 0u);
    const size_t older = page_items(1);
    EXPECT_GT(older, newest);
    EXPECT_EQ(page_items(0), newest);
    // A page filed while the screen shows: the same index names another page.
    pages.push_back({});
    // With three pages filed, page 1 is now pages[1], the short line. A kept page looked up by
    // screen index alone would still show the long one.
    EXPECT_EQ(page_items(1), newest);
    // A load files other pages of the same count.
    pages[1].lines = {"A much longer line of the older page"};
    // Index and page count are both unchanged here, so neither is enough to tell that the kept
    // page is out of date.
    EXPECT_EQ(page_items(1), older);
}

// Stuck at 8, phase 1's two titles of 32 end at 72. At scroll 1150 the next header is at 1200 -
// 1150 = 50, an overlap of 22, so the first title goes to 8 - 22 = -14. At 1500 the header is at
// -300, the overlap is 372 and the title is at -364.
TEST(BacklogFlowchartDrawing, PhaseTitlesStickBelowTheTopUntilTheNextPhasePushesThemUp) {
    struct Case {
        const char* what;
        float scroll;
        float phase1_top, phase2_top;
    };
    const Case cases[] = {
        {"well below the top: scrolls with the chart", 900, 100, 400},
        {"5 pixels from the top: sticks at 8", 995, 8, 305},
        {"a fraction scrolled: whole pixels decide", 995.75f, 8, 305},
        {"next phase still 100 away", 1100, 8, 200},
        {"next phase within 32 of the last title: pushed up by 22", 1150, -14, 150},
        {"the last phase stays at 8", 1500, -364, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Draw d;
        open_small_chart(d.ui);
        // For 995.75 the fraction is dropped before subtracting: phase 2's title is at 1300 - 995
        // = 305, not 304.25.
        d.ui.flow_scroll.current = c.scroll;
        const auto titles = d.items_of(d.flowchart(1), "flow_phasetitle");
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_FLOAT_EQ(top_of(titles[0]), c.phase1_top);
        EXPECT_FLOAT_EQ(top_of(titles[1]), c.phase1_top + 32);
        EXPECT_FLOAT_EQ(top_of(titles[2]), c.phase2_top);
    }
}

// At scroll 1000 the second frame starts at 2000 - 1000 = 1000, above the edge at 1022, so it is
// drawn and its lower part is cut off by the clip. At 0 and 1500 one of the frames lies wholly
// outside and is left out.
TEST(BacklogFlowchartDrawing, CellsInViewAreDrawnScrolledAndClippedAboveTheHelpBar) {
    Draw d;
    open_small_chart(d.ui);
    for (const float scroll : {0.0f, 1000.0f, 1500.0f}) {
        SCOPED_TRACE(scroll);
        d.ui.flow_scroll.current = scroll;
        const auto items = d.flowchart(1);
        std::vector<float> cells;
        for (const DrawItem& item : d.items_of(items, "flow_sam_non")) {
            cells.push_back(top_of(item));
            ASSERT_TRUE(item.clip);
            EXPECT_EQ((*item.clip)[2], (render::Point{1920, 1022}));
        }
        const std::vector<float> want = scroll == 0      ? std::vector<float>{100}
                                        : scroll == 1000 ? std::vector<float>{1000}
                                                         : std::vector<float>{500};
        EXPECT_EQ(cells, want);
        const auto slider = d.items_of(items, "scroll_slider");
        ASSERT_EQ(slider.size(), 1u);
        EXPECT_FLOAT_EQ(top_of(slider[0]), 99 + 610 * scroll / 2000);
        // The slider and the info panel do not scroll with the chart, so they carry no clip.
        EXPECT_FALSE(slider[0].clip);
        EXPECT_FALSE(d.items_of(items, "flow_infobase").at(0).clip);
    }
}

TEST(BacklogFlowchartDrawing, MovingBetweenNodesCrossFadesThePanelOverATwelfthOfASecond) {
    Draw d;
    // The fades are read from glyph colours, so without a font there would be nothing to measure.
    ASSERT_NE(ui_font(d.ui, d.game), nullptr);
    open_small_chart(d.ui);
    // Settled on node 0 as the screen opens: its title at full alpha, no glow.
    auto items = d.flowchart(2);
    EXPECT_EQ(d.items_of(items, "flow_cur").size(), 1u);
    EXPECT_EQ(d.items_of(items, "flow_info").size(), 1u);
    expect_all(panel_text(d, items).title_alphas, 1.0f, "settled title");
    expect_all(panel_text(d, items).description_alphas, std::nullopt, "settled description");

    // The change is noticed by the next draw, not by this assignment; the frame at offset 0 below
    // gives it its starting time.
    d.ui.flowchart_screen->flow_cursor = {1, 0};
    struct Frame {
        float frames;
        std::optional<float> leaving, arriving, glow;
    };
    // d = 12 t, e = (2 - d) d; the glow falls 4 per second.
    const Frame frames[] = {
        {0, 1.0f, 0.0f, 1.0f},
        {1, 0.64f, 0.36f, 0.9333333f},
        {4, 0.04f, 0.96f, 0.7333333f},
        {5, std::nullopt, 1.0f, 0.6666667f},
        {15, std::nullopt, 1.0f, std::nullopt},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.frames);
        items = d.flowchart(2 + f.frames / 60);
        const PanelText text = panel_text(d, items);
        expect_all(text.title_alphas, f.leaving, "node 0's title");
        expect_all(text.description_alphas, f.arriving, "node 1's description");
        const auto cursor = d.items_of(items, "flow_cur");
        // The first item is the cursor itself, at node 1's x of 534, and the second is the glow
        // over it.
        ASSERT_EQ(cursor.size(), f.glow ? 2u : 1u);
        EXPECT_FLOAT_EQ(cursor[0].corners[0][0], 534);
        if (f.glow) { EXPECT_NEAR(cursor[1].color[3], *f.glow, 1e-5f); }
    }
    EXPECT_EQ(d.ui.flowchart_screen->flow_cursor_record.previous, std::optional<uint64_t>(0));

    // Off the nodes: no cursor, no label, and node 1 fades out.
    d.ui.flowchart_screen->flow_cursor = {0, 1};
    items = d.flowchart(4);
    EXPECT_TRUE(d.items_of(items, "flow_cur").empty());
    EXPECT_TRUE(d.items_of(items, "flow_info").empty());
    expect_all(panel_text(d, items).description_alphas, 1.0f, "node 1 leaving");
    expect_all(panel_text(d, items).title_alphas, std::nullopt, "nothing arriving");
}

TEST(BacklogFlowchartDrawing, AChangeStampedOnAnEarlierScreenClockHasSettled) {
    Draw d;
    open_small_chart(d.ui);
    d.ui.flowchart_screen->flow_cursor = {1, 0};
    // Drawn for its effect alone: it records the move to node 1 at second 30.
    d.flowchart(30);  // the change, on a clock that then restarts (a confirmation opened)
    // The elapsed time is now 0.5 - 30, below zero. It must count as finished; otherwise the panel
    // would be stuck in a fade until the clock had passed 30 again.
    const auto items = d.flowchart(0.5f);
    EXPECT_EQ(d.items_of(items, "flow_cur").size(), 1u);
    expect_all(panel_text(d, items).description_alphas, 1.0f, "node 1");
    expect_all(panel_text(d, items).title_alphas, std::nullopt, "node 0");
}

// The bands start 364.5 apart, one for each language: 0.5, 365, 729.5 and 1094. Any other picture,
// or a game without several languages, has no band.
TEST(BacklogFlowchartDrawing, LanguageBandsOfTheFourLanguagePictures) {
    struct Case {
        int32_t picture;
        uint64_t language;
        bool multi;
        std::optional<PictureBand> band;
    };
    const Case cases[] = {
        {107, 1, true, PictureBand{365, 363, 645}},   {107, 2, true, PictureBand{729.5f, 364, 645}},
        {114, 0, true, PictureBand{0.5f, 364, 645}},  {188, 3, true, PictureBand{1094, 363, 645}},
        {481, 1, true, PictureBand{365, 363, 645}},   {108, 1, true, std::nullopt},
        {107, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture << " in language " << c.language);
        const auto band = flow_picture_band(c.picture, c.language, c.multi);
        ASSERT_EQ(band.has_value(), c.band.has_value());
        // Both sides are empty at this point, so there are no numbers to compare.
        if (!band) continue;
        EXPECT_FLOAT_EQ(band->top, c.band->top);
        EXPECT_FLOAT_EQ(band->height, c.band->height);
        EXPECT_FLOAT_EQ(band->width, c.band->width);
    }
}

TEST(BacklogFlowchartDrawing, ANodesPictureStandsAtItsOwnSizeOverThePanel) {
    Draw d;
    open_small_chart(d.ui);
    d.ui.flowchart_screen->flow_grid->nodes[0].refs = {1, -1, -1};  // the sample's second CG thumbnail
    const auto name = d.game.assets->cg_thumbnail_name(1);
    ASSERT_TRUE(name);
    // The picture is found below by texture identity, so this request has to yield the same
    // texture that the screen draws.
    const auto image = d.game.assets->texture(d.renderer, *name, grade::GradeRequest{});
    ASSERT_TRUE(image && image->texture);
    const auto items = d.flowchart(1);
    const auto picture = std::find_if(items.begin(), items.end(),
                                      [&](const DrawItem& item) { return item.texture == image->texture; });
    ASSERT_NE(picture, items.end());
    EXPECT_EQ(picture->corners[0], (render::Point{1380, 120}));
    // The far corner is the near one plus the image's own size, so the picture is neither scaled
    // nor fitted to the panel.
    EXPECT_EQ(picture->corners[2], (render::Point{1380 + image->size[0], 120 + image->size[1]}));
    EXPECT_FLOAT_EQ(picture->color[3], 1.0f);
}

TEST(BacklogFlowchartDrawing, FromTheGameTheScreenBelowFadesOutAsTheChartFadesIn) {
    struct Case {
        float a;
        std::optional<float> below;  // none: not drawn
        float own;
    };
    const Case cases[] = {{0.5f, 0.25f, 0.25f}, {0.25f, 0.5625f, 0.0625f}, {1.0f, std::nullopt, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        Draw d;
        d.ui.embers.strength = 1.0f;  // the menu background: one full-screen part
        open_small_chart(d.ui, false);
        d.ui.screen_stack = {Screen::Game{}};
        d.ui.focus_stack = {SavedFocus{}};
        d.ui.screen_fade = c.a;
        // Differs from every screen fade in the table, so a mix-up of the two values after the
        // nested draw would show.
        d.ui.change_fade = 0.75f;
        const SavedFocus focus = d.ui.focus = SavedFocus::at(3);
        const auto items = d.flowchart(1);

        // Drawing the screen below borrows the same Ui, so the current screen, focus, fades,
        // nested flag and stack must all read as before once the draw returns.
        EXPECT_TRUE(d.ui.screen.is<Screen::Flowchart>());
        EXPECT_EQ(d.ui.focus.index, focus.index);
        EXPECT_FLOAT_EQ(d.ui.screen_fade, c.a);
        EXPECT_FLOAT_EQ(d.ui.change_fade, 0.75f);
        EXPECT_FALSE(d.ui.nested_draw);
        EXPECT_EQ(d.ui.screen_stack.size(), 1u);

        ASSERT_EQ(items[0].texture, d.renderer.white());  // the black backdrop
        EXPECT_FLOAT_EQ(items[0].color[3], c.own);
        const auto backgrounds = d.items_of(items, "menuBG01_upscale");
        ASSERT_EQ(backgrounds.size(), c.below ? 2u : 1u);
        // The chart's own background comes first in the list and the one of the screen below
        // second, so the index tells them apart.
        EXPECT_FLOAT_EQ(backgrounds[0].color[3], c.own);
        if (c.below) { EXPECT_FLOAT_EQ(backgrounds[1].color[3], *c.below); }
        EXPECT_FLOAT_EQ(d.items_of(items, "flow_bg").at(0).color[3], c.own);
    }
}

}  // namespace
}  // namespace backlog_flowchart_drawing_test
}  // namespace ostrel::ui
