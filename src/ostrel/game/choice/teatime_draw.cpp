#include "game/choice/teatime_draw.hpp"

#include <cmath>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/sprite_quads.hpp"
#include "render/renderer.hpp"
#include "stage/texture_extent.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kTeatimeDrawLog = "ostrel::game::teatime";
constexpr float kTeatimeDrawLayoutY = 2.4107143f;  // 640x448 layout space to 1080 rows

// Per row: the part (the next one on the second page) and the top in the layout space.
constexpr std::array<size_t, 4> kRowParts{6, 0, 2, 4};
constexpr std::array<float, 4> kRowTops{218.1926f, 264.6519f, 311.1111f, 361.7185f};
// Texel rows of each row kind's strip in the row image.
constexpr std::array<float, 5> kStripOffsets{240, 128, 352, 352, 16};
constexpr size_t kBannerPart = 8;

}  // namespace

void draw_teatime_layer(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list) {
    if (!game.teatime || !game.teatime->shown || !(game.teatime->alpha > 0.0f)) return;
    TeaTimeState& t = *game.teatime;
    if (!t.parts) {
        t.parts.emplace();
        auto set = game.assets->load_part_set(renderer, game.assets->localized_name("TEATIME_PARTS"));
        if (set)
            for (auto& [name, texture] : *set) t.parts->push_back(std::move(texture));
        else
            LOG_WARN(kTeatimeDrawLog, "TEATIME_PARTS: {}", set.error());
    }
    const std::vector<render::SharedTexture>& parts = *t.parts;
    const float a = t.alpha;

    for (size_t r = 0; r < t.rows.size(); ++r) {
        const size_t j = kRowParts[r] + (t.alt_page ? 1 : 0);
        if (j >= parts.size() || !parts[j]) continue;
        const render::GpuTexture& tex = *parts[j];
        const TeaTimeRow& row = t.rows[r];
        const float y0 = kRowTops[r] * kTeatimeDrawLayoutY;
        const auto [u, v] = stage::image_extent(tex);
        const float iw = float(tex.width), ih = float(tex.height);
        // Texels 16 to 424 of the kind's strip fill the 408-pixel row.
        const auto strip = [&](uint64_t kind, float alpha) {
            const float o = kStripOffsets[std::min<uint64_t>(kind, kStripOffsets.size() - 1)];
            list.push_back(sprite_quad(parts[j], {1527.99f, y0, 1935.99f, y0 + 88.0f},
                                {16.0f * u / iw, o * v / ih, 424.0f * u / iw, (o + 88.0f) * v / ih}, {1, 1, 1, alpha}));
        };
        if (row.alpha > 0.0f) strip(row.kind, row.alpha);
        if (row.second_alpha > 0.0f && row.second_kind != row.kind) strip(row.second_kind, row.alpha * row.second_alpha);
    }

    const float n = t.banner_frames;
    if (parts.size() > kBannerPart && parts[kBannerPart] && t.banner_state == 1 && n >= 1.0f) {
        const float y = n <= 35.0f ? (448.0f - 46.459f * n / 36.0f) * kTeatimeDrawLayoutY : 968.0001f;
        // The banner fades out over frames 216 to 252.
        const float alpha = n > 215.0f ? a * ((252.0f - n) / 36.0f) : a;
        list.push_back(image_quad(parts[kBannerPart], 1200.0f, y, {1, 1, 1, alpha}));
    }
}

void draw_timed_jump_gauge(const Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list) {
    if (!game.pending_jump || game.pending_jump_arg < 0) return;
    const float f = std::floor(game.pending_jump_frames);
    if (!(f >= 1.0f)) return;
    list.push_back(sprite_quad(renderer.white(), {1640, 1020, 1840, 1060}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1}));
    // Left of x the grey shows: the part of the 180 frames that has passed.
    const float b = 822.0f + f * 96.0f / 180.0f;
    const float x = 2.0f * b;
    list.push_back(sprite_quad(renderer.white(), {x, 1024, x + 2.0f * (918.0f - b), 1056}, {0, 0, 1, 1}, {0, 0, 0, 1}));
}

}  // namespace ostrel::game
