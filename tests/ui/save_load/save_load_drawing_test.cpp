// The save/load screen's drawing read as the draw items it appends: tiles, previews,
// date digits, the automatic-save marker, chapter titles, the information panel and the
// scroll bar; and its whole list for a full page against a reviewed listing.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/save_titles_fixture.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace save_load_drawing_test {
namespace {

using render::BlendMode;
using render::DrawItem;

struct PartSize {
    const char* name;
    uint32_t width, height;
};
// Every part the screen draws, each with a size of its own.
constexpr PartSize kParts[] = {
    {"config_innerbg", 1555, 1080},      {"save_win", 1024, 640},          {"save_scene_plus", 1024, 320},
    {"savedate_number", 336, 56},        {"savetime_number", 344, 64},     {"saveauto", 192, 32},
    {"savetitle", 1024, 1024},           {"saveinfobg_vae", 472, 712},     {"saveinfobg_qirel", 480, 712},
    {"saveinfobg_unknown", 488, 712},    {"scroll_bar", 16, 888},          {"scroll_slider", 96, 320},
    {"menu_window", 64, 64},
};

constexpr float kTileX = 401.00104f, kTileY = 89.00116f, kTileStep = 225.99965f;
// 2000-02-29 23:59:00.
constexpr int64_t kLeapDayEvening = 951'868'740;

// The first title's save/load screen over nothing, its parts replaced by textures of
// known sizes, with decoded slots put in by the test.
struct SaveLoadScene {
    explicit SaveLoadScene(unsigned variant = 0) : f(variant, test::kFullFrames), ui(*f.ui), game(*f.env.game) {
        ui.part_table.clear();
        for (const PartSize& p : kParts) add_part(p.name, p.width, p.height);
        game.assets->title_tables.save_title_rects = testing::fixture_save_title_rects();
        ui.save_data.slots.assign(140, std::nullopt);
        ui.screen = Screen::SaveLoad{0, false};
        ui.screen_stack.clear();
        ui.screen_fade = 1.0f;
        ui.focus = {};
    }
    void add_part(std::string name, uint32_t width, uint32_t height) {
        auto t = std::make_shared<render::GpuTexture>();
        t->width = width, t->height = height;
        names[t.get()] = name;
        ui.part_table.merge({{std::move(name), t}});
    }
    game::GameSnapshot& put(uint64_t slot, int64_t timestamp, game::SnapshotVars vars = {}) {
        game::GameSnapshot s;
        s.timestamp = timestamp;
        s.vars = std::move(vars);
        ui.save_data.slots[slot] = std::move(s);
        return *ui.save_data.slots[slot];
    }
    // A picture ready for the slot's preview.
    render::SharedTexture ready_preview(uint64_t slot) {
        auto t = std::make_shared<render::GpuTexture>();
        t->width = 248, t->height = 140;
        names[t.get()] = "preview";
        game.previews.pictures[slot] = t;
        return t;
    }
    // The focus on a row with its message preview taken, without the change's glow.
    void focus_row(uint64_t row) {
        ui.focus = SavedFocus::at(row);
        ui.save_load_screen->renew_slot_focus(ui, game);
        ui.press_glow = 0;
    }
    std::vector<DrawItem> draw() {
        std::vector<DrawItem> items;
        ui.save_load_screen->draw_save_load_screen(ui, game, *f.env.renderer, items);
        return items;
    }
    // The part's name; empty for a texture that is not a part (text).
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

    // Glyphs are laid out on the texel grid of the render scale: the goldens are at full scale.
    test::UiFixture f;
    Ui& ui;
    game::Game& game;
    std::unordered_map<const render::GpuTexture*, std::string> names;
};

// Left and top corner, width and height of an upright quad.
std::array<float, 4> rect_of(const DrawItem& item) {
    return {item.corners[0][0], item.corners[0][1], item.corners[2][0] - item.corners[0][0],
            item.corners[2][1] - item.corners[0][1]};
}

void expect_rect(const DrawItem& item, std::array<float, 4> want) {
    const auto got = rect_of(item);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << "field " << i;
}

// The source rectangle in texels of a part of `w` x `h`.
std::array<float, 4> source_of(const DrawItem& item, float w, float h) {
    return {item.uvs[0][0] * w, item.uvs[0][1] * h, (item.uvs[2][0] - item.uvs[0][0]) * w,
            (item.uvs[2][1] - item.uvs[0][1]) * h};
}

void expect_source(const DrawItem& item, float w, float h, std::array<float, 4> want) {
    const auto got = source_of(item, w, h);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-2f) << "source field " << i;
}

TEST(SaveLoadDrawing, DateAndTimeDigitsOfALeapDayEveningSitAtTheirPositions) {
    SaveLoadScene s;
    s.put(0, kLeapDayEvening);
    const auto items = s.draw();
    struct Row {
        const char* part;
        std::vector<int> digits;
        std::vector<float> positions;
        float texture_w, texture_h;
    };
    const Row rows[] = {
        {"savedate_number", {2, 0, 0, 0, 0, 2, 2, 9}, {118, 123.5f, 129, 134.5f, 145.5f, 151, 162, 167.5f}, 336, 56},
        {"savetime_number", {2, 3, 5, 9}, {182.333f, 187.833f, 198.833f, 204.333f}, 344, 64},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.part);
        const auto digits = s.items_of(items, r.part);
        ASSERT_EQ(digits.size(), r.digits.size());
        for (size_t i = 0; i < digits.size(); ++i) {
            SCOPED_TRACE(i);
            expect_rect(digits[i], {kTileX + 3 * r.positions[i], kTileY + 60, 24, 32});
            expect_source(digits[i], r.texture_w, r.texture_h, {16 + 32.0f * float(r.digits[i]), 16, 24, 32});
        }
    }
}

TEST(SaveLoadDrawing, OnlyAutomaticSlotsCarryTheMarker) {
    SaveLoadScene s;
    s.put(99, 1000);
    s.put(100, 2000);
    // The order a save keeps while its completion runs may hold any slot; the automatic
    // ones come only that way.
    s.ui.screen = Screen::SaveLoad{0, true};
    s.ui.save_load_screen->slot_order_cache = std::vector<uint64_t>{99, 100};
    const auto marks = s.items_of(s.draw(), "saveauto");
    ASSERT_EQ(marks.size(), 1u);
    expect_rect(marks[0], {kTileX + 744, kTileY + kTileStep + 26, 192, 32});
    expect_source(marks[0], 192, 32, {0, 0, 192, 32});
}

TEST(SaveLoadDrawing, TheInformationBackgroundFollowsTheChaptersRouteIgnoringCase) {
    struct Case {
        const char* what;
        game::SnapshotVars vars;
        const char* background;
    };
    const Case cases[] = {
        {"F023 11", {{"F023", 11}}, "saveinfobg_unknown"}, {"F023 14", {{"F023", 14}}, "saveinfobg_vae"},
        {"F023 12", {{"F023", 12}}, "saveinfobg_qirel"},   {"absent", {{"F024", 14}}, "saveinfobg_unknown"},
        {"lower case", {{"f023", 14}}, "saveinfobg_vae"},  {"F023 36", {{"F023", 36}}, "saveinfobg_qirel"},
        {"F023 37", {{"F023", 37}}, "saveinfobg_unknown"}, {"F023 -5", {{"F023", -5}}, "saveinfobg_unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLoadScene s;
        s.put(0, 1000, c.vars);
        s.focus_row(0);
        const auto items = s.draw();
        size_t backgrounds = 0;
        for (const char* name : {"saveinfobg_vae", "saveinfobg_qirel", "saveinfobg_unknown"})
            backgrounds += s.items_of(items, name).size();
        EXPECT_EQ(backgrounds, 1u);
        const auto drawn = s.items_of(items, c.background);
        ASSERT_EQ(drawn.size(), 1u);
        expect_rect(drawn[0], {1360, 95, 472, 712});
    }
    // An empty focused row has no panel.
    SaveLoadScene s;
    s.ui.screen = Screen::SaveLoad{0, true};
    s.focus_row(0);
    EXPECT_TRUE(s.items_of(s.draw(), "saveinfobg_unknown").empty());
}

TEST(SaveLoadDrawing, TheChapterTitleComesFromTheEditionsTableClampedAndCut) {
    struct Case {
        const char* what;
        unsigned variant;
        uint32_t language;
        int32_t chapter;
        ChapterTitleRect rect;
    };
    const SaveTitleRects t = testing::fixture_save_title_rects();
    ChapterTitleRect cut16 = t.other[16], cut18 = t.other[18];
    cut16.x1 = cut18.x1 = 571;
    const Case cases[] = {
        {"beyond the table", 0, 0, 40, t.other[37]},
        {"below the table", 0, 0, -3, t.other[0]},
        {"one-language edition", 0, 0, 1, t.other[1]},
        {"one-language edition keeps 16 whole", 0, 0, 16, t.other[16]},
        {"multi-language edition in English", 1, 1, 2, t.english[2]},
        {"multi-language edition in Japanese", 1, 0, 1, t.other[1]},
        {"multi-language edition in zc, 16", 1, 2, 16, cut16},
        {"multi-language edition in zc, 18", 1, 2, 18, cut18},
        {"multi-language edition in zc, 17", 1, 2, 17, t.other[17]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLoadScene s(c.variant);
        s.game.assets->language = c.language;
        s.put(0, 1000, {{"F023", c.chapter}});
        const auto titles = s.items_of(s.draw(), "savetitle");
        ASSERT_EQ(titles.size(), 1u);
        const float w = float(c.rect.x1 - c.rect.x0), h = float(c.rect.y1 - c.rect.y0);
        expect_rect(titles[0], {kTileX + 359, kTileY + 121, w, h});
        expect_source(titles[0], 1024, 1024, {float(c.rect.x0), float(c.rect.y0), w, h});
    }
    // Without the table: no chapter title, the rest of the tile as before.
    SaveLoadScene s;
    s.game.assets->title_tables.save_title_rects.reset();
    s.put(0, kLeapDayEvening, {{"F023", 1}});
    const auto items = s.draw();
    EXPECT_TRUE(s.items_of(items, "savetitle").empty());
    EXPECT_EQ(s.items_of(items, "savedate_number").size(), 8u);
}

TEST(SaveLoadDrawing, TheScrollBarShowsPastFourEntriesWithItsSliderAtTheScrollPosition) {
    struct Case {
        size_t entries;
        uint64_t first_row;
        std::optional<float> slider_y;
    };
    const Case cases[] = {{4, 0, std::nullopt}, {5, 0, 99.0f}, {5, 1, 707.0f}, {8, 2, 99 + 608 * 0.5f}, {8, 4, 707.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entries << " entries from " << c.first_row);
        SaveLoadScene s;
        for (size_t i = 0; i < c.entries; ++i) s.put(i, 1000 + int64_t(i));
        s.ui.screen = Screen::SaveLoad{c.first_row, false};
        const auto items = s.draw();
        const auto bars = s.items_of(items, "scroll_bar");
        const auto sliders = s.items_of(items, "scroll_slider");
        if (!c.slider_y) {
            EXPECT_TRUE(bars.empty());
            EXPECT_TRUE(sliders.empty());
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        ASSERT_EQ(sliders.size(), 1u);
        expect_rect(bars[0], {1847, 105, 16, 888});
        expect_source(bars[0], 16, 888, {0, 0, 16, 888});
        expect_rect(sliders[0], {1839, *c.slider_y, 32, 288});
        expect_source(sliders[0], 96, 320, {48, 24, 32, 288});
    }
}

TEST(SaveLoadDrawing, APreviewShowsOnceReadyAndItsFrameFollowsTheTitle) {
    struct Case {
        const char* what;
        unsigned variant;
        bool ready;
        bool frame;
    };
    const Case cases[] = {
        {"first title, not ready", 0, false, false},
        {"first title, ready", 0, true, true},
        {"second title, not ready", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLoadScene s(c.variant);
        s.put(3, 1000);
        if (c.ready) s.ready_preview(3);
        const auto items = s.draw();
        const auto pictures = s.items_of(items, "preview");
        if (c.ready) {
            ASSERT_EQ(pictures.size(), 1u);
            expect_rect(pictures[0], {kTileX + 52, kTileY + 56, 285.315f, 160.45085f});
            EXPECT_EQ(pictures[0].color, (render::Color{1, 1, 1, 1}));
        } else {
            EXPECT_TRUE(pictures.empty());
            // Asked for, so the frame composition renders it.
            EXPECT_TRUE(s.game.previews.queued(3));
        }
        EXPECT_EQ(s.items_of(items, "save_scene_plus").size(), c.frame ? 1u : 0u);
    }
}

TEST(SaveLoadDrawing, TheFocusedTileTakesItsCellAndGlowsWhileTheHighlightLasts) {
    SaveLoadScene s;
    s.put(0, 2000);
    s.put(1, 1000);
    s.focus_row(1);
    s.ui.press_glow = 0.4f;
    const auto tiles = s.items_of(s.draw(), "save_win");
    ASSERT_EQ(tiles.size(), 3u);
    expect_source(tiles[0], 1024, 640, {32, 32, 960, 272});
    expect_rect(tiles[1], {kTileX, kTileY + kTileStep, 960, 272});
    expect_source(tiles[1], 1024, 640, {31, 336, 960, 272});
    expect_source(tiles[2], 1024, 640, {31, 336, 960, 272});
    EXPECT_EQ(tiles[2].blend, BlendMode::Add);
    EXPECT_FLOAT_EQ(tiles[2].color[3], 0.4f);
    EXPECT_EQ(tiles[1].blend, BlendMode::Alpha);
}

TEST(SaveLoadDrawing, TheScreenFadesInOverTheMenuUnderIt) {
    SaveLoadScene s;
    s.put(0, 1000);
    s.ui.screen_stack = {Screen::Game{}, Screen::Menu{}};
    s.ui.focus_stack = {SavedFocus{}, SavedFocus{}};
    s.ui.screen_fade = 0.25f;
    const auto items = s.draw();
    const auto inner = s.items_of(items, "config_innerbg");
    ASSERT_EQ(inner.size(), 1u);
    expect_rect(inner[0], {360, 0, 1560, 1080});
    EXPECT_FLOAT_EQ(inner[0].color[3], 0.25f);
    ASSERT_EQ(s.items_of(items, "save_win").size(), 1u);
    EXPECT_FLOAT_EQ(s.items_of(items, "save_win")[0].color[3], 0.25f);
    const auto menu = s.items_of(items, "menu_window");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_FLOAT_EQ(menu[0].color[3], 1.0f);
}

// The panel's message as the layout sees it: DejaVu Sans as the message font and window
// parts told apart by their width, so icon cells name their atlas.
struct PanelText : SaveLoadScene {
    PanelText() {
        f.env.use_drawing_fonts_and_parts();
        for (const auto& part : game.window_parts) names[part.get()] = fmt::format("window part {}", part->width - 100);
    }
    std::vector<DrawItem> text_items(const std::vector<DrawItem>& items) const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : items)
            if (name_of(item).empty()) out.push_back(item);
        return out;
    }
};

TEST(SaveLoadDrawing, TheInformationPanelShowsThreeAndAHalfLinesWithoutRuby) {
    PanelText s;
    const FontMetricGlobals fm = font_metric_globals();
    const float S = float(fm.message_font_height), L = float(fm.message_font_ascent);
    const float step = S * 24.0f / 40.0f + 7.0f;
    const float top = 25.2f * (L + 1.0f) / 42.0f + 624.9994f;
    s.put(0, 1000).message_text = "AAAA\nBBBB\nCCCC\nDDDD\nEEEE";
    s.focus_row(0);
    const auto glyphs = s.text_items(s.draw());
    // Lines 0..3 start above the limit (line 3 at top + 3 steps), line 4 does not.
    ASSERT_EQ(glyphs.size(), 16u);
    float lowest = 0;
    for (const DrawItem& g : glyphs) lowest = std::max(lowest, g.corners[2][1]);
    EXPECT_LT(lowest, top + 3.5f * step + 24.0f);
    EXPECT_GT(lowest, top + 2.5f * step);
    // From the box's left edge (a glyph's bearing may reach a little past it).
    for (const DrawItem& g : glyphs) EXPECT_GT(g.corners[0][0], 1385.0f);

    // A ruby over the base text adds no glyph of its own.
    s.put(0, 1000).message_text = "\x01" "AB\x02\x03" "ruby\x04";
    s.ui.save_load_screen->slot_preview_focus.reset();
    s.focus_row(0);
    EXPECT_EQ(s.text_items(s.draw()).size(), 2u);
}

// One line per item: what it draws (the part, "preview", "glyph" for text, the window
// part of an icon cell), its corners, its source and colour; glyph sources depend on the
// glyph cache and are left out.
std::string listing(const PanelText& s, const std::vector<DrawItem>& items) {
    std::string out;
    for (const DrawItem& item : items) {
        const std::string name = s.name_of(item);
        out += fmt::format("{} [{:.2f} {:.2f} {:.2f} {:.2f}]", name.empty() ? "glyph" : name, item.corners[0][0],
                           item.corners[0][1], item.corners[2][0], item.corners[2][1]);
        if (!name.empty())
            out += fmt::format(" uv [{:.4f} {:.4f} {:.4f} {:.4f}]", item.uvs[0][0], item.uvs[0][1], item.uvs[2][0],
                               item.uvs[2][1]);
        out += fmt::format(" rgba [{:.3f} {:.3f} {:.3f} {:.3f}] {}\n", item.color[0], item.color[1], item.color[2],
                           item.color[3], item.blend == BlendMode::Add ? "add" : "alpha");
    }
    return out;
}

// Beside this file: the compiler names it relative to the build folder.
std::filesystem::path golden_path() {
    std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
    if (here.is_relative()) {
        const char* build = std::getenv("OSTREL_BUILD_DIR");
        here = std::filesystem::path(build ? build : ".") / here;
    }
    return here / "golden" / "save_load_draw_list.txt";
}

// Twelve used slots on the load screen's second page with ready previews, and the
// focused slot's panel for a Japanese message with ruby and icons, then for a long
// English one. The listing was reviewed once; OSTREL_UPDATE_GOLDEN=1 writes it anew.
TEST(SaveLoadDrawing, AFullPageDrawsItsReviewedList) {
    std::string got;
    struct Message {
        const char* what;
        uint32_t language;
        const char* text;
    };
    const Message messages[] = {
        {"Japanese", 0, "\x01漢字\x02\x03かんじ\x04の[zap00]テスト、[heart]そして長い文がつづく。"},
        {"English", 1,
         "The long English message runs on past the edge of the panel, line after line, until the panel "
         "cuts it off somewhere inside its fourth line and nothing below that shows at all."},
    };
    for (const Message& m : messages) {
        PanelText s;
        s.game.assets->language = m.language;
        set_text_language(m.language);
        // The subtitles of F022 0 and 1 in the UI font; F022 -1 has none.
        auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ASSERT_TRUE(font);
        s.ui.ui_font_set = std::move(*font);
        s.ui.ui_font_tried = true;
        s.ui.notice.system_messages.assign(400, "");
        s.ui.notice.system_messages[395] = "Before the rain";
        s.ui.notice.system_messages[396] = "Night";
        for (uint64_t slot = 0; slot < 12; ++slot) {
            auto& saved = s.put(slot, kLeapDayEvening + int64_t(slot) * 86'461,
                                {{"F023", int32_t(10 + slot)}, {"F022", int32_t(slot % 3) - 1}});
            saved.message_text = m.text;
            s.ready_preview(slot);
        }
        s.ui.screen = Screen::SaveLoad{4, false};
        s.focus_row(2);
        got += fmt::format("== {}\n", m.what) + listing(s, s.draw());
        set_text_language(0);
    }
    if (std::getenv("OSTREL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden_path()) << got;
        GTEST_SKIP() << "wrote " << golden_path().string();
    }
    std::ifstream in(golden_path());
    ASSERT_TRUE(in) << golden_path().string();
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
}

}  // namespace
}  // namespace save_load_drawing_test
}  // namespace ostrel::ui
