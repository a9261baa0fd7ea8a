#pragma once
// The screens over a game on llvmpipe for the tests that read their pixels back.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "game/frame/compose.hpp"
#include "testing/fixtures.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/pixel_game.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui::test {

// The screens over a game on llvmpipe, their items drawn by the frame composition at
// full scale, with every part a solid 1x1 texture so the model needs no sampling.
struct PixelScreens : game::test::PixelGame {
    PixelScreens() : PixelGame(kW, kH) {
        if (!renderer) return;
        ui = Ui::create(*game, *renderer);
        ui->part_table.clear();
        ui->screen = Screen::Game{};
        ui->screen_fade = 1.0f;
        ui->title.exit_fade = 0.0f;
        ui->notice.state = Notice::kOff;
        ui->save_data.status_badge.state = StatusBadge::kHidden;
    }
    void part(const char* name, std::array<uint8_t, 4> texel) { part(name, 1, 1, texel); }
    // A part of its own size from RGBA8 bytes.
    void part(const char* name, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
        PartSet set;
        set.emplace_back(name, renderer->create_texture(width, height, {render::PixelKind::Rgba8, rgba}, name));
        ui->part_table.merge(std::move(set));
    }
    std::vector<uint8_t> frame(const game::OverlayCallback& extra = {}) {
        game::compose_game_frame(*game, *renderer, [&](game::Game& g, render::Renderer& r, auto& items) {
            ui->draw_overlay(g, r, items);
            if (extra) extra(g, r, items);
        });
        return testing::read_texture(renderer->device(), game->canvas_target.texture->texture);
    }
    static constexpr uint32_t kW = 1920, kH = 1080;
    testing::ScopedSaveFolder saves;
    std::unique_ptr<Ui> ui;
};

}  // namespace ostrel::ui::test
