// The archive's glow on the GPU: the selected figure white and its neighbour black in the
// "archive glow" surface, added over the page where the selected figure is not covered.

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
#include "render/renderer.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/pixel_game.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/archive/archive.hpp"

namespace ostrel::ui {
namespace archive_glow_pixels_test {
namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr std::array<uint8_t, 4> kBackground{60, 90, 140, 255}, kFigure{0, 0, 0, 255};
// Figures are 48 x 64 texels: 48 x 64 canvas pixels.
constexpr float kFigureW = 48, kFigureH = 64;
// Layout y 49.77778 is canvas row 120.
constexpr float kRowY = 120 * 448.0f / 1080.0f;

testing::BntxWriterTexture solid(std::string name, uint32_t w, uint32_t h, std::array<uint8_t, 4> c) {
    std::vector<uint8_t> pixels;
    for (size_t n = 0; n < size_t(w) * h; ++n) pixels.insert(pixels.end(), c.begin(), c.end());
    return {std::move(name), format::BntxFormat::Rgba8, w, h, 1, std::move(pixels), false};
}

// A UI archive whose ARCHIVE_PARTS hold the background (4201), black figures
// (4206..4225) and nothing visible elsewhere.
void use_archive_parts(game::Game& game, const std::filesystem::path& dir) {
    std::vector<testing::BntxWriterTexture> textures;
    for (uint32_t i = 0; i < 69; ++i) {
        const std::string name = "archive" + std::to_string(i);
        if (i == 0)
            textures.push_back(solid(name, 512, 256, kBackground));
        else if (i >= 5 && i <= 24)
            textures.push_back(solid(name, 96, 64, kFigure));
        else
            textures.push_back(solid(name, 1, 1, {0, 0, 0, 0}));
    }
    testing::write_archive_files(dir, "ui",
                                 testing::write_archive({{"ARCHIVE_PARTS.bntx", testing::write_bntx(textures)}}));
    auto opened = assets::Archive::open(dir, std::nullopt, "ui");
    ASSERT_TRUE(opened) << opened.error().chain();
    game.assets->allui = *opened;
}

TEST(OrvainArchiveGlowPixels, TheSelectedFigureGlowsWhereItsNeighbourDoesNotCoverIt) {
    game::test::PixelGame g(kW, kH, 1.0f, 2);
    REQUIRE_GLES(g);
    testing::ScopedSaveFolder saves;
    testing::TempDir dir{"orvain-archive-glow"};
    use_archive_parts(*g.game, dir.path());
    // Entry 1 (object 333, row 7) at canvas x 300, entry 2 (object 331, row 5) over its
    // right part from x 330; every other entry has no items and is hidden.
    OrvainArchiveFigures rows{};
    for (auto& r : rows) r = {0, kRowY, 100, 150, 0, 0, kFigureW, kFigureH};
    rows[7].x = 100;
    rows[5].x = 110;
    g.game->assets->title_tables.orvain_archive_figures = rows;
    // The Ui's creation gives the game the save file's G variables: the flags go in after it.
    std::unique_ptr<Ui> ui = Ui::create(*g.game, *g.renderer);
    g.game->set_var("G130", 0x21);  // flags 0 and 5: entries 1 and 2
    ui->screen = Screen::OrvainUi{};
    ui->orvain->page = kOrvainArchivePage;
    OrvainArchive& a = ui->orvain->archive;
    OrvainArchive::open(*ui, *g.game, *g.renderer);
    ASSERT_GT(a.entry_counts[0][0], 0) << "entry 1 has items";
    ASSERT_GT(a.entry_counts[1][0], 0) << "entry 2 has items";
    a.page_fade = 0;
    a.list_fade = 0;
    a.archive_entry = 1;
    a.shine_phases[0] = 1.0f;
    game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
        OrvainArchive::draw(*ui, game, r, items);
    });
    const auto got = testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);

    const float glow = (std::sin(1.0f) + 1) * 0.5f * 0.25f;
    testing::CanvasModel surface(kW, kH);
    surface.clear({0, 0, 0, 0});
    surface.draw(300, 120, 348, 184, kFigure, {1, 1, 1, 1}, render::BlendMode::Over, render::ShaderKind::Fill);
    surface.draw(330, 120, 378, 184, kFigure, {0, 0, 0, 1}, render::BlendMode::Over, render::ShaderKind::Fill);

    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, kW, kH, testing::Rgba{1, 1, 1, 1}, {0, 0, 0, 1}, render::BlendMode::Alpha);
    want.draw(0, 0, 512, 256, testing::CanvasModel::altered(kBackground), {1, 1, 1, 1}, render::BlendMode::Alpha);
    want.draw(300, 120, 378, 184, testing::CanvasModel::altered(kFigure), {1, 1, 1, 1}, render::BlendMode::Alpha);
    want.draw(surface, {1, 1, 1, glow}, render::BlendMode::Add, render::ShaderKind::ForceAlpha);
    const std::string diff = testing::compare_images("orvain_archive_glow", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace archive_glow_pixels_test
}  // namespace ostrel::ui
