// The configuration screen's drawing read as the draw items it appends: the value
// digits, the voice rows, the on/off buttons' cells, the clip and fades, the scroll bar.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "globals/language_variant.hpp"
#include "sound/sound_system.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_flags.hpp"
#include "ui/config/config_screen.hpp"

namespace ostrel::ui {
namespace config_drawing_test {
namespace {

using render::DrawItem;
using test::UiFixture;

constexpr float kPartSide = 2048;  // every part is this square: a source rectangle reads off its uvs
// The parts the fixture registers. The text speed test relies on this list as well: it takes a
// draw item with any other texture for a glyph.
constexpr const char* kParts[] = {
    "config_innerbg", "tab_bg",    "system_bg",  "sound_bg",     "voice_bg",      "conf_faceicon", "conf_name",
    "conf_manual0_ja", "config_number_ja", "btn_base0", "btn_default", "conf_stxt01", "conf_sbtn", "btn_base2",
    "btn_base1",      "btn_mute",  "btn_test",   "conf_parts#19", "scroll_bar",   "scroll_slider",
};

// The layout has 448 rows and the canvas 1080 pixels: layout row 131.5 lies at about 317.01.
float to_canvas(float layout_y) { return layout_y * 1080.0f / 448.0f; }

struct Rect {
    float x, y, w, h;
};
// Corners 0 and 2 are taken as top left and bottom right, which holds for upright rectangles.
Rect rect_of(const DrawItem& item) {
    return {item.corners[0][0], item.corners[0][1], item.corners[2][0] - item.corners[0][0],
            item.corners[2][1] - item.corners[0][1]};
}
// Turns texture coordinates back into pixels of the part: a u of 0.25 is pixel 512 of 2048.
Rect source_of(const DrawItem& item) {
    return {item.uvs[0][0] * kPartSide, item.uvs[0][1] * kPartSide, (item.uvs[2][0] - item.uvs[0][0]) * kPartSide,
            (item.uvs[2][1] - item.uvs[0][1]) * kPartSide};
}

// The configuration as the current screen, its parts replaced by named squares.
struct ConfigDrawing : ::testing::Test {
    explicit ConfigDrawing(unsigned variant = 0)
        : f(variant), ui(*f.ui), game(*f.env.game), renderer(*f.env.renderer) {
        // The fixture's own parts are dropped, so what is found in the table is one of the squares
        // registered here.
        ui.part_table.clear();
        for (const char* name : kParts) {
            auto t = std::make_shared<render::GpuTexture>();
            t->width = t->height = uint32_t(kPartSide);
            // Draw items carry a texture and no name, so the texture's address serves to find the
            // name again.
            names[t.get()] = name;
            ui.part_table.merge({{name, t}});
        }
        ui.screen = Screen::Config{};
        // Both fades start fully open, so an alpha below 1 in a test comes from what that test
        // sets.
        ui.screen_fade = 1.0f;
        ui.config_screen->config_paging.page_fade = {1.0f, 1.0f};
    }
    // Sets page and shown scroll directly, with no paging animation between, and collects the
    // items in a fresh list.
    std::vector<DrawItem> draw(uint64_t page, float scroll = 0) {
        ui.config_screen->config_paging.page = page;
        ui.config_screen->config_paging.shown_scroll = scroll;
        std::vector<DrawItem> items;
        ui.config_screen->draw_config_screen(ui, game, renderer, items);
        return items;
    }
    std::vector<DrawItem> items_of(const std::vector<DrawItem>& items, std::string_view name) const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : items) {
            // Items whose texture was not registered, such as glyphs, are passed over; the rest
            // keep their drawing order.
            const auto it = names.find(item.texture.get());
            if (it != names.end() && it->second == name) out.push_back(item);
        }
        return out;
    }
    // The number the digits on row `y` spell, and the right digit's left edge.
    std::pair<std::string, float> number_at(const std::vector<DrawItem>& items, float y) const {
        // A page shows several numbers with the same part, so the digits are first narrowed down
        // to one row.
        std::vector<DrawItem> digits;
        for (const DrawItem& d : items_of(items, "config_number_ja"))
            if (std::abs(rect_of(d).y - y) < 1e-3f) digits.push_back(d);
        // Sorted by left edge, so the text reads left to right in whatever order the digits were
        // drawn.
        std::ranges::sort(digits, {}, [](const DrawItem& d) { return d.corners[0][0]; });
        std::string text;
        for (const DrawItem& d : digits) {
            const Rect s = source_of(d);
            EXPECT_FLOAT_EQ(s.w, 24);
            // Digit cells are 32 pixels apart and begin at 2: a source x of 226 gives (226 - 2) /
            // 32 = 7. Rounding absorbs small errors from the uv conversion.
            text += char('0' + int(std::lround((s.x - 2) / 32)));
        }
        // With no digits the position is NAN, which equals nothing, so a comparison with it fails
        // and no empty list is read.
        return {text, digits.empty() ? NAN : rect_of(digits.back()).x};
    }
    // The list position of the first control of a kind and row on the current page.
    uint64_t position_of(uint8_t kind, uint64_t index, uint8_t sub = 0) const {
        // The index in this list is what SavedFocus::at takes. The page has to be set before the
        // call, since the list follows it.
        const auto controls = ui.config_screen->config_layout(0);
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i].kind == kind && controls[i].index == index && controls[i].sub == sub) return i;
        ADD_FAILURE() << "no control of kind " << int(kind) << " row " << index;
        return 0;
    }

    // Declared before the references, which bind to objects reached through it: members are
    // initialised in the order of their declaration.
    UiFixture f;
    Ui& ui;
    game::Game& game;
    render::Renderer& renderer;
    std::unordered_map<const render::GpuTexture*, std::string> names;
};

// TEST_F creates its fixture without arguments, so another variant needs a class of its own.
struct MultiLanguageConfigDrawing : ConfigDrawing {
    MultiLanguageConfigDrawing() : ConfigDrawing(1) {}
};

TEST_F(ConfigDrawing, ValueDigitsRoundHalvesUpInSinglePrecisionAndSaturate) {
    struct Case {
        const char* what;
        float value;
        const char* shown;
    };
    // 0.49999997f is the telling case: adding 0.5f in single precision rounds to exactly 1, so
    // adding a half and cutting off would show 1 where 0 is wanted. Negative values and NaN show
    // 0, and 1e10 stops at the largest 32-bit number.
    const Case cases[] = {
        {"a half", 0.5f, "1"},
        {"one and a half", 1.5f, "2"},
        {"just under a half", 0.49999997f, "0"},
        {"zero", 0.0f, "0"},
        {"negative", -3.0f, "0"},
        {"beyond 32 bits", 1e10f, "4294967295"},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    // Page 0 shows its four setting values raw, right to left from x 1350.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two of the settings are set, and each is read on its own row: value_a at 131.5 and
        // time_d at 330.61.
        game.settings.value_a = c.value;
        game.settings.time_d = c.value;
        const auto items = draw(0);
        for (const float row : {131.5f, 330.61f}) {
            const auto [shown, right] = number_at(items, to_canvas(row));
            EXPECT_EQ(shown, c.shown) << row;
            // The right digit stays in place whatever the length: the ten digits of 4294967295
            // grow to the left from the same edge as a single 0.
            EXPECT_FLOAT_EQ(right, 1350) << row;
        }
    }
}

TEST_F(ConfigDrawing, TheSoundPageShowsPercentagesAndOneRowPerVoiceClosedByItsCap) {
    game.sound->bgm_volume = 1.0f;
    game.settings.value_e = 0.25f;
    // The two volumes differ, so the row shows which one it reads: character 1 gives 70, while the
    // row's own index 0 would give 40.
    game.settings.channel_volumes = {0.4f, 0.7f};
    ui.config_screen->voice_list = {{1, 2, 3}};  // character 1, face 2, name 3
    const auto items = draw(1);

    const auto [music, music_right] = number_at(items, to_canvas(107.44f));
    EXPECT_EQ(music, "100");
    EXPECT_FLOAT_EQ(music_right, 1616.01f);
    EXPECT_EQ(number_at(items, to_canvas(163.02f)).first, "25");
    const auto [voice, voice_right] = number_at(items, to_canvas(372.5f));
    EXPECT_EQ(voice, "70") << "the row's own character";
    EXPECT_FLOAT_EQ(voice_right, 1614.99f);

    const auto face = items_of(items, "conf_faceicon");
    ASSERT_EQ(face.size(), 1u);
    // Face cells are 96 pixels high after a lead of 32, so face 2 starts at 224. Name cells are 64
    // high after the same lead, which puts name 3 at 224 as well.
    EXPECT_FLOAT_EQ(source_of(face[0]).y, 32 + 96 * 2);
    const auto name = items_of(items, "conf_name");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_FLOAT_EQ(source_of(name[0]).y, 32 + 64 * 3);
    EXPECT_FLOAT_EQ(rect_of(name[0]).w, 136);

    // The header, the row and the cap: the cap's 19 source rows start right under the row.
    const auto voice_bg = items_of(items, "voice_bg");
    // The items come in drawing order, so index 1 is the voice row and index 2 the cap that closes
    // the list.
    ASSERT_EQ(voice_bg.size(), 3u);
    const Rect row = rect_of(voice_bg[1]), cap = rect_of(voice_bg[2]);
    EXPECT_FLOAT_EQ(row.h, 122);
    EXPECT_NEAR(cap.y, row.y + row.h, 2e-3f);  // 50.607 rows of 448 are 121.999 pixels
    EXPECT_FLOAT_EQ(cap.h, 19);
    EXPECT_FLOAT_EQ(source_of(voice_bg[2]).y, 508);
}

TEST_F(ConfigDrawing, AFaceOrNameOfTwentyOrMoreIsAnInternalFailure) {
    ui.config_screen->voice_list = {{1, 20, 3}};
    EXPECT_THROW(draw(1), InternalError);
    // Face 19 is within the limit, which leaves the exception to the name's 20.
    ui.config_screen->voice_list = {{1, 19, 20}};
    EXPECT_THROW(draw(1), InternalError);
}

TEST_F(ConfigDrawing, OnOffButtonsCutTheirCellsByIdentifierFlagAndState) {
    struct Case {
        const char* what;
        uint64_t pair;
        uint8_t sub;  // 1: the button that sets the flag
        bool flag;
        bool focused;
        Rect source;
    };
    // State 2 when the button stands for the flag's value, 1 when focused, else 0.
    const Case cases[] = {
        {"pair 0, set, chosen", 0, 1, true, false, {512, 16, 120, 48}},
        {"pair 0, clear, plain", 0, 0, true, false, {0, 104, 120, 48}},
        {"pair 0, clear, chosen: the low row", 0, 0, false, false, {512, 100, 120, 48}},
        {"pair 1, clear, focused", 1, 0, true, true, {256, 280, 168, 48}},
        {"pair 2, set, plain", 2, 1, false, false, {0, 368, 208, 48}},
        {"pair 3, clear, chosen", 3, 0, false, false, {512, 632, 240, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pair_flag(game.settings, c.pair) = c.flag;
        // Needed before position_of, which searches the layout of the current page; draw sets the
        // page only later.
        ui.config_screen->config_paging.page = 0;
        // Unfocused cases clear the focus explicitly, because the cases share one screen.
        ui.focus = c.focused ? SavedFocus::at(position_of(ConfigControl::OnOff, c.pair, c.sub)) : SavedFocus{};
        const auto items = draw(0);
        const auto controls = ui.config_screen->config_layout(0);
        const ConfigControl& want = controls[position_of(ConfigControl::OnOff, c.pair, c.sub)];
        bool found = false;
        for (const DrawItem& item : items_of(items, "btn_base1")) {
            const Rect r = rect_of(item);
            // All the on/off buttons are cut from the same part, so the wanted one is recognised
            // by its place on the canvas.
            if (std::abs(r.x - want.x) > 1e-3f || std::abs(r.y - want.y) > 1e-3f) continue;
            if (item.blend == render::BlendMode::Add) continue;  // a highlight copy
            found = true;
            const Rect s = source_of(item);
            EXPECT_FLOAT_EQ(s.x, c.source.x);
            EXPECT_FLOAT_EQ(s.y, c.source.y);
            EXPECT_FLOAT_EQ(s.w, c.source.w);
            EXPECT_FLOAT_EQ(s.h, c.source.h);
            EXPECT_FLOAT_EQ(r.w, c.source.w);
        }
        // Without this a button that was not drawn at all would pass, since the loop would have
        // compared nothing.
        EXPECT_TRUE(found);
    }
}

TEST_F(MultiLanguageConfigDrawing, EnglishWidensTheClearButtonsOfPairTwo) {
    game.assets->language = kLanguageEnglish;
    pair_flag(game.settings, 2) = true;  // the clear button is not the chosen one
    // Focused and not chosen puts the clear button in state 1, the second column.
    ui.focus = SavedFocus::at(position_of(ConfigControl::OnOff, 2, 0));
    const auto items = draw(0);
    const auto controls = ui.config_screen->config_layout(0);
    const ConfigControl& clear = controls[position_of(ConfigControl::OnOff, 2, 0)];
    const ConfigControl& set = controls[position_of(ConfigControl::OnOff, 2, 1)];
    bool saw_clear = false, saw_set = false;
    for (const DrawItem& item : items_of(items, "btn_base1")) {
        if (item.blend == render::BlendMode::Add) continue;
        const Rect r = rect_of(item), s = source_of(item);
        if (std::abs(r.y - clear.y) < 1e-3f) {
            saw_clear = true;
            // The second column starts at 448 here and not at 256, and runs to 889, which makes
            // the button 441 wide on the canvas too.
            EXPECT_FLOAT_EQ(s.x, 448);
            EXPECT_FLOAT_EQ(s.x + s.w, 889);
            EXPECT_FLOAT_EQ(s.y, 456);
            EXPECT_FLOAT_EQ(r.w, 441);
        } else if (std::abs(r.y - set.y) < 1e-3f) {
            saw_set = true;  // chosen: the third column
            EXPECT_FLOAT_EQ(s.x, 512);
            // The chosen set button keeps its column at 512 but is 248 wide, against 208 for pair
            // 2 in the table of the test above.
            EXPECT_FLOAT_EQ(s.x + s.w, 760);
            EXPECT_FLOAT_EQ(s.y, 368);
        }
    }
    EXPECT_TRUE(saw_clear);
    EXPECT_TRUE(saw_set);
}

TEST_F(ConfigDrawing, TheScrolledContentIsClippedAndFadedUnderAFixedHeader) {
    // Both fades are a half, so an item under the two of them shows 0.25 and one under a single
    // fade 0.5.
    ui.config_screen->config_paging.page_fade = {0.5f, 1.0f};
    ui.screen_fade = 0.5f;
    const auto items = draw(0, 100);

    const auto tabs = items_of(items, "btn_base0");
    ASSERT_EQ(tabs.size(), 3u);
    for (const DrawItem& tab : tabs) {
        EXPECT_FALSE(tab.clip.has_value());
        EXPECT_FLOAT_EQ(rect_of(tab).y, 96) << "the header does not scroll";
        EXPECT_FLOAT_EQ(tab.color[3], 0.5f) << "only the screen fade";
    }
    const auto knobs = items_of(items, "conf_sbtn");
    ASSERT_EQ(knobs.size(), 4u);
    for (const DrawItem& knob : knobs) {
        ASSERT_TRUE(knob.clip.has_value());
        // Corners 0 and 2 of the clip bound the content area: x from 407 to 1809 and y from 165 to
        // 1023. It stays put while the content scrolls.
        EXPECT_FLOAT_EQ((*knob.clip)[0][0], 407);
        EXPECT_FLOAT_EQ((*knob.clip)[0][1], 165);
        EXPECT_FLOAT_EQ((*knob.clip)[2][0], 1809);
        EXPECT_FLOAT_EQ((*knob.clip)[2][1], 1023);
        EXPECT_FLOAT_EQ(knob.color[3], 0.25f) << "the page fade and the screen fade";
    }
    const auto page = items_of(items, "system_bg");
    ASSERT_EQ(page.size(), 1u);
    // The scroll is taken off in canvas pixels. The page now starts at about 64, above the clip's
    // top edge at 165, so its upper part is cut off.
    EXPECT_FLOAT_EQ(rect_of(page[0]).y, 164.00089f - 100);

    // Drawn under another screen, only the page fade stays.
    ui.nested_draw = true;
    const auto nested = draw(0, 100);
    EXPECT_FLOAT_EQ(items_of(nested, "conf_sbtn")[0].color[3], 0.5f);
    ui.nested_draw = false;
}

TEST_F(ConfigDrawing, TheSliderFollowsTheScrollOverEachPagesHeight) {
    struct Case {
        const char* what;
        uint64_t page;
        size_t voices;
        float scroll;
        float slider_y;
    };
    // The slider travels from 99 to 707, which is 608 pixels. The text page scrolls over 485, so
    // 242.5 is half and gives 99 + 304; 900 is held at the end. Three voices give the sound page a
    // range of 253. A page with nothing to scroll keeps the slider at 99 whatever the scroll
    // value, as the manual at 300 shows.
    const Case cases[] = {
        {"text page halfway", 0, 0, 242.5f, 99 + 304},
        {"text page past its end", 0, 0, 900, 707},
        {"sound page, no voices", 1, 0, 50, 99},
        {"sound page, three voices: 253 high", 1, 3, 253, 707},
        {"manual scrolled", 2, 0, 300, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the list with exactly this many rows, since the number of voices sets the
        // height of the sound page.
        ui.config_screen->voice_list.assign(c.voices, ConfigListEntry{0, 0, 0});
        const auto items = draw(c.page, c.scroll);
        const auto slider = items_of(items, "scroll_slider");
        ASSERT_EQ(slider.size(), 1u);
        EXPECT_NEAR(rect_of(slider[0]).y, c.slider_y, 1e-3f);
        ASSERT_EQ(items_of(items, "scroll_bar").size(), 1u);
    }
    ui.config_screen->config_paging.page_fade = {0.0f, 1.0f};
    EXPECT_TRUE(items_of(draw(0), "scroll_slider").empty()) << "no bar while the page is faded out";
}

TEST_F(ConfigDrawing, TheTextSpeedSampleRevealsGlyphsBetweenItsTrailingEdgeAndPosition) {
    // Real glyphs are needed here, so the test depends on this font being installed at this path.
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(font);
    *game.fonts = std::move(*font);
    // Only entries 138 and 139 are drawn as the sample, but the list has to be long enough for
    // those indices.
    ui.notice.system_messages.assign(140, "");
    ui.notice.system_messages[138] = "abcdef";
    ui.notice.system_messages[139] = "ghijkl";
    // Line 0 fades over two glyphs behind its position; line 1 has no fade band.
    ui.config_screen->text_speed_preview.lines = {{{2.5f, 0.5f, 0}, {2.0f, 2.0f, 0}}};
    ui.config_screen->config_paging.page_fade = {0.5f, 1.0f};
    const auto items = draw(0, 20);
    std::vector<DrawItem> glyphs;
    for (const DrawItem& item : items)
        if (!names.contains(item.texture.get())) glyphs.push_back(item);
    const float alphas[] = {1, 0.75f, 0.25f, 1, 1};  // the first line's three, the second's two
    ASSERT_EQ(glyphs.size(), std::size(alphas));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].color[3], alphas[i] * 0.5f, 1e-6f) << i << ": times the page fade";
        ASSERT_TRUE(glyphs[i].clip.has_value()) << i;
        EXPECT_FLOAT_EQ((*glyphs[i].clip)[0][1], 165) << i;
    }
    EXPECT_LT(glyphs[0].corners[0][0], glyphs[1].corners[0][0]);
    EXPECT_GE(glyphs[0].corners[0][0], 756.99896f - 8) << "the line starts at its column";
    EXPECT_LT(glyphs[2].corners[2][1], glyphs[3].corners[2][1]) << "the second line lies lower";
}

TEST_F(ConfigDrawing, AMissingKnobPartLeavesTheDigits) {
    ui.part_table.clear();
    auto t = std::make_shared<render::GpuTexture>();
    t->width = t->height = uint32_t(kPartSide);
    // The new texture has a new address, so it must be registered again for number_at to find the
    // digits.
    names[t.get()] = "config_number_ja";
    ui.part_table.merge({{"config_number_ja", t}});
    game.settings.value_a = 42;
    // Every part but the digits is now absent from the table; drawing has to skip those and still
    // reach the numbers.
    const auto items = draw(0);
    EXPECT_EQ(number_at(items, to_canvas(131.5f)).first, "42");
}

}  // namespace
}  // namespace config_drawing_test
}  // namespace ostrel::ui
