#pragma once
// The music room's part sets as solid colours, for the room's drawing and pixel tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"

namespace ostrel::ui {

// A part of the room's sets: one colour over its size.
struct RoomPart {
    uint32_t width = 8, height = 8;
    std::array<uint8_t, 4> colour{0, 0, 0, 0};
};

// Gives the game a UI archive holding only the room's sets (EXTRA 3624.., SOUND 3639..,
// BORDER with part 242 at index 4), each part as `part_of(id)` gives it.
template <typename PartOf>
void use_room_parts(game::Game& game, const std::filesystem::path& dir, const PartOf& part_of) {
    const auto set = [&](uint32_t first, uint32_t count, const std::string& prefix) {
        std::vector<testing::BntxWriterTexture> textures;
        for (uint32_t i = 0; i < count; ++i) {
            const RoomPart p = part_of(first + i);
            std::vector<uint8_t> pixels;
            for (size_t n = 0; n < size_t(p.width) * p.height; ++n)
                pixels.insert(pixels.end(), p.colour.begin(), p.colour.end());
            textures.push_back({prefix + std::to_string(i), format::BntxFormat::Rgba8, p.width, p.height, 1,
                                std::move(pixels), false});
        }
        return testing::write_bntx(textures);
    };
    testing::write_archive_files(dir, "ui",
                                 testing::write_archive({{"EXTRA_PARTS.bntx", set(3624, 14, "extra")},
                                                         {"SOUND_PARTS.bntx", set(3639, 17, "sound")},
                                                         {"BORDER_PARTS.bntx", set(238, 5, "border")}}));
    auto opened = assets::Archive::open(dir, std::nullopt, "ui");
    ASSERT_TRUE(opened) << opened.error().chain();
    game.assets->allui = *opened;
}

}  // namespace ostrel::ui
