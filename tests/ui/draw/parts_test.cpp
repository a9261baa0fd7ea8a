/*
 * Named textures are merged into a part table and drawn from it as textured quads, fonts are
 * looked up through a chain of sources, and drawn items are copied with the add blend. Where a
 * source is absent or broken, the tests capture the log and compare the warnings, whose order
 * shows the order in which the sources were tried. Ownership is checked by keeping a second
 * reference to the textures and comparing pointers or use counts. The font tests depend on cached
 * state in the Ui, which has to be cleared before a new lookup takes place.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "render/types.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/font_chain.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/draw/part_sets.hpp"

namespace ostrel::ui {
namespace parts_test {
namespace {

using test::UiFixture;

// Names run from prefix0 to prefix(n-1). With `kept` the caller shares ownership, so it can
// compare pointers later and see from the use count whether a table still holds a texture.
PartSet fake_set(const std::string& prefix, size_t n, std::vector<std::shared_ptr<render::GpuTexture>>* kept = nullptr) {
    PartSet set;
    for (size_t i = 0; i < n; ++i) {
        auto t = std::make_shared<render::GpuTexture>();
        t->width = 8, t->height = 8;
        // The copy is taken before the next line moves t away; afterwards t would be null.
        if (kept) kept->push_back(t);
        set.emplace_back(prefix + std::to_string(i), std::move(t));
    }
    return set;
}

// Keeps the messages in the order logged and drops other levels and targets, so an exact
// comparison is not upset by unrelated records.
std::vector<std::string> warnings(log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn && r.target == "ostrel::ui") out.push_back(r.message);
    return out;
}

// Index 19 is the twentieth texture. With 19 textures there is no such index and the table holds
// 19 names; with 20 it is entered a second time under the extra name, giving 20 + 1 = 21.
TEST(UiPartSets, TheConfigurationSetNamesItsTwentiethTexture) {
    for (size_t n : {19u, 20u}) {
        std::vector<std::shared_ptr<render::GpuTexture>> kept;
        PartSetTable table;
        merge_part_set(table, "CONF_PARTS", fake_set("c", n, &kept));
        const auto* extra = table.find("conf_parts#19");
        if (n == 19) {
            EXPECT_EQ(extra, nullptr);
            EXPECT_EQ(table.size(), 19u);
        } else {
            ASSERT_NE(extra, nullptr);
            // Pointer equality: the extra name shares the texture instead of holding a copy.
            EXPECT_EQ(*extra, kept[19]);
            EXPECT_EQ(table.size(), 21u);
        }
    }
    // Only the configuration set does this.
    PartSetTable other;
    merge_part_set(other, "MENU_PARTS", fake_set("m", 20));
    EXPECT_FALSE(other.contains("conf_parts#19"));
}

TEST(UiPartSets, MergingAgainReplacesAndReleasesTheOldTextures) {
    std::vector<std::shared_ptr<render::GpuTexture>> first, second;
    PartSetTable table;
    table.merge(fake_set("g", 3, &first));
    table.merge(fake_set("g", 3, &second));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(*table.find("g1"), second[1]);
    // Only `first` still refers to the texture; a count of 2 would mean that the table kept it
    // alive after the replacement.
    EXPECT_EQ(first[1].use_count(), 1) << "the table let go of the replaced texture";
}

TEST(UiPartSets, TheScreensLoadTheStandardSetsAndTheGalleryTwiceGivesOneEntryPerName) {
    UiFixture f;
    Ui& ui = *f.ui;
    EXPECT_TRUE(ui.part_table.contains("cursor"));     // TITLE_PARTS
    EXPECT_TRUE(ui.part_table.contains("window"));     // DISP_PARTS
    EXPECT_TRUE(ui.part_table.contains("dialog_win"));  // DIALOG_PARTS
    ASSERT_TRUE(ui.part_table.contains("conf_19"));
    EXPECT_EQ(*ui.part_table.find("conf_parts#19"), *ui.part_table.find("conf_19"));
    // The harness's table was loaded without the gallery set, so its marker part is absent until
    // the call below asks for that set.
    EXPECT_FALSE(ui.part_table.contains(kGalleryMarkerPart));

    const size_t before = ui.part_table.size();
    PartSetTable with_gallery = load_part_sets(*f.env.game, *f.env.renderer, true);
    // The gallery set adds two names; its "conf_00" replaces the configuration's.
    EXPECT_EQ(with_gallery.size(), before + 2);
    auto gallery = f.env.game->assets->load_part_set(*f.env.renderer, f.env.game->assets->localized_name("GALLERY_PARTS"));
    ASSERT_TRUE(gallery);
    // The names are already there from the load above, so this merge replaces textures and the
    // size stays the same.
    with_gallery.merge(*gallery);
    EXPECT_EQ(with_gallery.size(), before + 2);
}

// One absent set costs one warning and does not stop the others from loading: the cursor can still
// be drawn, while a part of the absent set returns false and leaves the item list untouched.
TEST(UiPartSets, AMissingSetIsLoggedByItsLocalisedNameAndItsPartsDrawNothing) {
    log::ScopedCapture capture(log::Level::Warn);
    game::test::GameFixture env(0, /*disp=*/false);
    PartSetTable table = load_part_sets(*env.game, *env.renderer, false);
    const auto w = warnings(capture);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("ui textures DISP_PARTS_JA: ")) << w[0];
    std::vector<render::DrawItem> items;
    EXPECT_FALSE(draw_part(table, items, "window", 0, 0, 10, 10));
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(draw_part(table, items, "cursor", 0, 0, 10, 10));
}

TEST(UiPartSets, DrawPartMapsTheSourceOntoTheTexture) {
    PartSetTable table;
    auto t = std::make_shared<render::GpuTexture>();
    t->width = 64, t->height = 32;
    table.merge({{"p", t}});
    std::vector<render::DrawItem> items;
    ASSERT_TRUE(draw_part(table, items, "p", 10, 20, 30, 40));
    // The source rectangle is x, y, width, height in texels. On the 64 x 32 texture, u runs from
    // 16 / 64 = 0.25 to (16 + 32) / 64 = 0.75 and v from 8 / 32 = 0.25 to (8 + 16) / 32 = 0.75.
    ASSERT_TRUE(draw_part(table, items, "p", 0, 0, 1, 1, {true, 16, 8, 32, 16}));
    // An explicit source of no size collapses the texture coordinates to 0; it is not taken as the
    // whole texture, which is what leaving the source out means.
    ASSERT_TRUE(draw_part(table, items, "p", 0, 0, 1, 1, {true, 0, 0, 0, 0}));
    ASSERT_EQ(items.size(), 3u);
    const render::Quad whole_corners{{{10, 20}, {40, 20}, {40, 60}, {10, 60}}};
    EXPECT_EQ(items[0].corners, whole_corners);
    EXPECT_EQ(items[0].uvs, (render::Quad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    EXPECT_EQ(items[0].texture, t);
    EXPECT_EQ(items[0].color, (render::Color{1, 1, 1, 1}));
    EXPECT_EQ(items[0].blend, render::BlendMode::Alpha);
    EXPECT_EQ(items[0].kind, render::ShaderKind::Sprite);
    EXPECT_EQ(items[1].uvs, (render::Quad{{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}}));
    EXPECT_EQ(items[2].uvs, (render::Quad{}));
}

TEST(UiFonts, ArchiveFontsAreNamedByTheLanguageCode) {
    struct Case {
        unsigned variant;
        uint16_t language;
        const char* warning;
    };
    // The "2" is appended to the language's code. Language 7 ends up with the same code as
    // language 0.
    for (const Case& c : {Case{0, 0, "no font in ja2"}, Case{1, 1, "no font in en2"}, Case{1, 7, "no font in ja2"}}) {
        game::test::GameFixture env(c.variant);
        env.game->assets->language = c.language;
        log::ScopedCapture capture(log::Level::Warn);
        EXPECT_FALSE(load_archive_font(*env.game, "2"));
        EXPECT_EQ(warnings(capture), std::vector<std::string>{c.warning}) << c.language;
    }
}

// Each block adds one font file, from the last source tried towards the first, so the list of
// warnings gets one entry shorter each time.
TEST(UiFonts, TheFontOrderIsTheChainThenArchiveFontTwoThenTheLanguagesOwn) {
    UiFixture f;
    game::Game& game = *f.env.game;
    testing::TempDir override_dir("ui-fonts");
    game.assets->override_dir = override_dir.path();
    const auto font = testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    {
        // No configured chain and neither archive font: a warning for each in the order
        // tried, no font, and no retry.
        log::ScopedCapture capture(log::Level::Warn);
        EXPECT_EQ(ui_font(*f.ui, game), nullptr);
        // The second call adds no warnings because the failed lookup is remembered in
        // ui_font_tried.
        EXPECT_EQ(ui_font(*f.ui, game), nullptr);
        EXPECT_EQ(warnings(capture), (std::vector<std::string>{"bubble game font fallback: no usable font",
                                                               "no font in ja2", "no font in ja"}));
    }
    testing::write_file(override_dir.path() / "ja" / "font.ttf", font);
    f.ui->ui_font_tried = false;  // as a language change leaves it
    {
        log::ScopedCapture capture(log::Level::Warn);
        const text::FontSet* own = ui_font(*f.ui, game);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(warnings(capture),
                  (std::vector<std::string>{"bubble game font fallback: no usable font", "no font in ja2"}));
        EXPECT_EQ(ui_font(*f.ui, game), own) << "kept";
    }
    testing::write_file(override_dir.path() / "ja2" / "font.ttf", font);
    // Both the kept font and the tried flag are cleared; otherwise the lookup would not run again
    // and the new file would go unnoticed.
    f.ui->ui_font_set.reset();
    f.ui->ui_font_tried = false;
    {
        log::ScopedCapture capture(log::Level::Warn);
        ASSERT_NE(ui_font(*f.ui, game), nullptr);
        EXPECT_EQ(warnings(capture), std::vector<std::string>{"bubble game font fallback: no usable font"})
            << "font 2 comes before the language's own";
    }
}

TEST(UiFonts, AFailingFirstFontGivesNoneAndAFailingFallbackIsSkipped) {
    const auto good = testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    auto broken = good;
    // The first 64 bytes alone are not a loadable font.
    broken.resize(64);
    {
        log::ScopedCapture capture(log::Level::Warn);
        const std::vector<std::vector<uint8_t>> chain{broken, good};
        // The usable second font does not help: the first one is the base of the set, so its
        // failure ends the load with a single warning.
        EXPECT_FALSE(text::load_font_with_fallbacks(chain));
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_TRUE(w[0].starts_with("system font: ")) << w[0];
    }
    {
        log::ScopedCapture capture(log::Level::Warn);
        const std::vector<std::vector<uint8_t>> chain{good, broken, good};
        auto set = text::load_font_with_fallbacks(chain);
        ASSERT_TRUE(set);
        // Of three fonts the middle one is dropped, and the kerning list has one entry per font
        // that was loaded, not per font given.
        EXPECT_EQ(set->font_count(), 2u);
        EXPECT_EQ(set->gpos_kerning, std::vector<uint8_t>(2, 0));
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_TRUE(w[0].starts_with("system font fallback: ")) << w[0];
    }
    {
        log::ScopedCapture capture(log::Level::Warn);
        // An empty chain is no error: there is no font, but nothing is logged either.
        EXPECT_FALSE(text::load_font_with_fallbacks({}));
        EXPECT_TRUE(capture.capture().records().empty());
    }
}

TEST(UiAdditiveCopies, CopiesTheRangeAtTheStrengthWithTheAddBlend) {
    const auto list = [] {
        std::vector<render::DrawItem> items(3);
        for (size_t i = 0; i < items.size(); ++i) {
            // The alphas are 0.8, 0.6 and 0.4, so a copy taken from the wrong item would show up
            // in its alpha.
            items[i].color = {0.5f, 0.25f, 1, 0.8f - 0.2f * float(i)};
            items[i].corners[0] = {float(i), 0};
            items[i].blend = render::BlendMode::Alpha;
        }
        return items;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a plain test for zero or less would let it through;
    // it has to add nothing as well.
    for (float strength : {0.0f, -1.0f, nan}) {
        auto items = list();
        push_additive_copies(items, 0, 2, strength);
        EXPECT_EQ(items.size(), 3u) << strength;
    }
    auto items = list();
    push_additive_copies(items, 1, 1, 1.0f);
    EXPECT_EQ(items.size(), 3u) << "first = end";

    // The end is exclusive: items 1 and 2 are copied to places 3 and 4, with alphas 0.6 x 0.5 =
    // 0.3 and 0.4 x 0.5 = 0.2.
    push_additive_copies(items, 1, 3, 0.5f);
    ASSERT_EQ(items.size(), 5u);
    for (size_t k = 0; k < 2; ++k) {
        const render::DrawItem& copy = items[3 + k];
        const render::DrawItem& from = items[1 + k];
        EXPECT_EQ(copy.blend, render::BlendMode::Add);
        EXPECT_FLOAT_EQ(copy.color[3], from.color[3] * 0.5f);
        EXPECT_EQ(copy.color[0], from.color[0]);
        EXPECT_EQ(copy.corners, from.corners);
        EXPECT_EQ(from.blend, render::BlendMode::Alpha) << "the originals stay";
    }
}

}  // namespace
}  // namespace parts_test
}  // namespace ostrel::ui
