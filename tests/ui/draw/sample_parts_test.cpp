// The sample games' screen parts: every part the screens draw is loaded at the size its
// cells need, and each cell holds the colour the tests look for.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "render/types.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;

// A texel outside every cell, if the cells leave one.
std::optional<testing::SampleCell> ground_texel(const testing::SampleUiPart& part) {
    for (uint32_t y = 0; y < part.height; ++y)
        for (uint32_t x = 0; x < part.width; ++x) {
            bool inside = false;
            for (const auto& c : part.cells)
                inside = inside || (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height);
            if (!inside) return testing::SampleCell{x, y, 1, 1};
        }
    return std::nullopt;
}

// Each part is loaded with the size its cells need.
void expect_parts_as_listed(UiFixture& f, unsigned variant, const std::string& language) {
    f.ui->part_table = load_part_sets(*f.env.game, *f.env.renderer, true);  // the gallery's set too
    // The second title's extras pages read sets of their own, which the screens' table
    // does not hold: those are loaded here as their part registry loads them.
    std::map<std::string, std::shared_ptr<render::GpuTexture>> page_parts;
    for (const char* set : {"SOUND_PARTS", "EXTRA_PARTS", "CG_PARTS", "ARCHIVE_PARTS", "ARCHTHUMB_PARTS"}) {
        const assets::AssetStore& store = *f.env.game->assets;
        const std::string name = store.localized_name(set);
        if (!store.allui || !store.allui->find_entry(name)) continue;
        auto loaded = store.load_part_set(*f.env.renderer, name);
        ASSERT_TRUE(loaded) << name;
        for (auto& [part_name, texture] : *loaded) page_parts.emplace(part_name, texture);
    }
    for (const testing::SampleUiPart& part : testing::sample_ui_parts(variant, language)) {
        const auto* texture = f.ui->part_table.find(part.name);
        if (!texture) {
            const auto found = page_parts.find(part.name);
            if (found != page_parts.end()) texture = &found->second;
        }
        ASSERT_TRUE(texture != nullptr && *texture) << part.name << " in " << language;
        EXPECT_EQ((*texture)->width, part.width) << part.name;
        EXPECT_EQ((*texture)->height, part.height) << part.name;
    }
}

TEST(SampleParts, EveryScreenPartIsLoadedAtItsSize) {
    {
        UiFixture f(0);
        expect_parts_as_listed(f, 0, "ja");
    }
    {
        UiFixture f(2);
        expect_parts_as_listed(f, 2, "ja");
    }
    // The multi-language edition's English sets cut the logo differently.
    UiFixture f(1);
    ASSERT_TRUE(f.ui->set_language(*f.env.game, *f.env.renderer, 1));
    expect_parts_as_listed(f, 1, "en");
}

// The written textures hold at each cell's centre the colour the look-up gives.
TEST(SampleParts, TheAtlasTexelsMatchTheLookUp) {
    for (const char* set : {"MENU_PARTS", "GALLERY_PARTS", "DIALOG_PARTS", "MODEPNL_PARTS"})
        for (const auto& t : testing::sample_ui_part_textures(1, "en", set)) {
            testing::SampleUiPart part;
            for (const auto& p : testing::sample_ui_parts(1, "en"))
                if (p.name == t.name) part = p;
            ASSERT_EQ(t.data.size(), size_t(t.width) * t.height * 4) << t.name;
            std::vector<testing::SampleCell> probes = part.cells;
            if (const auto ground = ground_texel(part)) probes.push_back(*ground);
            for (const testing::SampleCell& c : probes) {
                const uint32_t x = c.x + c.width / 2, y = c.y + c.height / 2;
                const size_t at = (size_t(y) * t.width + x) * 4;
                EXPECT_EQ((std::array<uint8_t, 4>{t.data[at], t.data[at + 1], t.data[at + 2], t.data[at + 3]}),
                          testing::sample_part_texel(1, "en", t.name, x, y))
                    << t.name << " at " << x << ", " << y;
            }
        }
}

TEST(SampleParts, EveryCellAndGroundHasAColourOfItsOwn) {
    for (const char* language : {"ja", "en"}) {
        std::set<std::array<uint8_t, 4>> seen;
        size_t count = 0;
        for (const testing::SampleUiPart& part : testing::sample_ui_parts(1, language)) {
            std::vector<testing::SampleCell> probes = part.cells;
            if (const auto ground = ground_texel(part)) probes.push_back(*ground);
            for (const testing::SampleCell& c : probes) {
                seen.insert(testing::sample_part_texel(1, language, part.name, c.x, c.y));
                ++count;
            }
        }
        EXPECT_EQ(seen.size(), count) << language;
    }
}

}  // namespace
}  // namespace ostrel::ui
