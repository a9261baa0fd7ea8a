/*
 * Makes two sets of tiny solid textures, writes them to disk as a UI archive, opens that archive
 * again and puts it in the game's asset store. The game's assets must exist before the call, since
 * the language count is read from them.
 */
#include "testing/orvain_cg_parts_fixture.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"

namespace ostrel::testing {
namespace {

constexpr uint32_t kPageParts = 14, kThumbnails = 401, kFirstThumbnail = 3656;

BntxWriterTexture solid(const std::string& name, uint32_t w, uint32_t h, std::array<uint8_t, 4> colour) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(w) * h * 4);
    for (size_t n = 0; n < size_t(w) * h; ++n) pixels.insert(pixels.end(), colour.begin(), colour.end());
    return {name, format::BntxFormat::Rgba8, w, h, 1, std::move(pixels), false};
}

}  // namespace

Result<void> use_orvain_cg_parts(game::Game& game, const std::filesystem::path& dir, uint32_t band_part) {
    constexpr uint32_t s = kOrvainCgPartSize;
    std::vector<BntxWriterTexture> page, thumbs;
    for (uint32_t i = 0; i < kPageParts; ++i)
        page.push_back(solid("extra" + std::to_string(i), s, s, {uint8_t(i), 10, 20, 255}));
    // At least one band, so that a language count of zero still gives a texture with some height.
    const uint32_t bands = uint32_t(std::max<uint64_t>(game.assets->language_count, 1));
    for (uint32_t i = 0; i < kThumbnails; ++i) {
        // Thumbnail ids run from 3656 to 4056; a band_part outside them leaves every thumbnail
        // square. With four languages the band thumbnail is 4 x 16.
        const uint32_t h = kFirstThumbnail + i == band_part ? s * bands : s;
        // 401 thumbnails don't fit in one byte, so red and green together hold the index: 300
        // becomes 44 and 1.
        thumbs.push_back(solid("cg" + std::to_string(i), s, h, {uint8_t(i), uint8_t(i >> 8), 30, 255}));
    }
    write_archive_files(dir, "ui",
                        write_archive({{"EXTRA_PARTS.bntx", write_bntx(page)}, {"CG_PARTS.bntx", write_bntx(thumbs)}}));
    auto opened = assets::Archive::open(dir, std::nullopt, "ui");
    if (!opened) return std::unexpected(opened.error());
    game.assets->allui = *opened;
    return {};
}

}  // namespace ostrel::testing
