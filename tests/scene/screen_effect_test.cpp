// The screen effect's starts and stops, its particle records, the noise layer's image
// and the focus effect's channel tints.

#include "fx/screen_effect.hpp"

#include <gtest/gtest.h>

#include "testing/savedata_fixtures.hpp"

namespace ostrel::fx {
namespace screen_effect_test {
namespace {

render::SharedTexture texture(uint32_t w, uint32_t h) {
    auto t = std::make_shared<render::GpuTexture>();
    t->width = w;
    t->height = h;
    return t;
}

ScreenEffect running(uint32_t kind) {
    ScreenEffect e;
    e.state = 2;
    e.kind = kind;
    e.progress = 0.7f;
    for (auto& p : e.particles) p.sub_kind = 5;  // taken slots, to see which are freed
    return e;
}

TEST(ScreenEffectKind, FirstTitle) {
    testing::ScopedTitleVariant title(0);
    ScreenEffect e = running(2);
    screen_effect_set_kind(e, 0, 30);  // stops over 30 steps
    EXPECT_EQ(e.state, 3);
    EXPECT_FLOAT_EQ(e.speed, 1 / 30.0f);
    EXPECT_EQ(e.progress, 0.7f);
    screen_effect_set_kind(e, 0, 0);  // off at once
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.progress, 0.0f);
    EXPECT_EQ(e.speed, 1.0f);

    // Notes restart even when the same kind runs; slots 0..49 are freed.
    e = running(3);
    screen_effect_set_kind(e, 3, 0);
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.progress, 0.0f);
    EXPECT_EQ(e.rate, 0.1f);
    EXPECT_EQ(e.particles[49].sub_kind, -1);
    EXPECT_EQ(e.particles[50].sub_kind, 5);

    // Line effects: the running kind is left alone; another resets every slot.
    e = running(12);
    e.elapsed_frames = 40;
    screen_effect_set_kind(e, 12, 0);
    EXPECT_EQ(e.state, 2);
    EXPECT_EQ(e.elapsed_frames, 40);
    screen_effect_set_kind(e, 33, 4);
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.kind, 33u);
    EXPECT_EQ(e.speed, 0.25f);
    EXPECT_EQ(e.elapsed_frames, 0);
    EXPECT_EQ(e.particles[399].sub_kind, -1);
    screen_effect_set_kind(e, 34, 0);  // no such kind
    EXPECT_EQ(e.kind, 33u);
}

TEST(ScreenEffectKind, SecondTitle) {
    testing::ScopedTitleVariant title(2);
    ScreenEffect e = running(3);
    screen_effect_set_kind(e, 5, 0);  // kinds above 4 do not exist here
    EXPECT_EQ(e.state, 2);
    EXPECT_EQ(e.kind, 3u);
    e.rate = 0.5f;
    screen_effect_set_kind(e, 3, 0);  // running: only the rate
    EXPECT_EQ(e.state, 2);
    EXPECT_EQ(e.rate, 0.1f);
    screen_effect_set_kind(e, 4, 0);
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.particles[19].sub_kind, -1);
    EXPECT_EQ(e.particles[20].sub_kind, 5);
    screen_effect_set_kind(e, 0, 0);
    EXPECT_EQ(e.state, 0);
}

TEST(ScreenEffectItems, NotesAndLines) {
    EffectParts parts{texture(1126, 187), texture(450, 112), texture(450, 150), texture(1920, 128)};
    ScreenEffect e = running(1);
    for (auto& p : e.particles) p = EffectParticle{};
    e.particles[0] = {0, 10, 20, 0.5f, 0, 0, 0, 0, 1, 0, 80, 4, 1, 0};
    e.particles[1] = {0, 10, 20, 0.0f, 0, 0, 0, 0, 1, 0, 80, 4, 1, 0};  // invisible
    e.particles[60] = {0, 10, 20, 1.0f, 0, 0, 0, 0, 1, 0, 80, 4, 1, 0};  // beyond the note slots
    auto items = screen_effect_items(e, parts);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].texture, parts[1]);
    EXPECT_EQ(items[0].corners[0], (render::Point{30, 20 * 2.4107143f}));
    EXPECT_EQ(items[0].corners[2], (render::Point{30 + 225, 20 * 2.4107143f + 112}));
    EXPECT_EQ(items[0].uvs[0], (render::Point{0.5f, 0}));  // the second cell of two
    EXPECT_EQ(items[0].uvs[2], (render::Point{1, 1}));
    EXPECT_FLOAT_EQ(items[0].color[3], 0.35f);

    testing::ScopedTitleVariant title(0);
    e = running(8);
    for (auto& p : e.particles) p = EffectParticle{};
    // Sub-kind 8 near the horizontal has its own look; sub-kind 11 keeps the previous line's.
    e.particles[3] = {0, 320, 224, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0};
    e.particles[4] = {0, 320, 224, 1, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0};
    e.particles[5] = {0, 320, 224, 1, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0};
    items = screen_effect_items(e, parts);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FLOAT_EQ(items[0].corners[1][0], (320 + 960 / 6.0f) * 3);
    EXPECT_FLOAT_EQ(items[1].corners[1][0], (320 + 960 / 6.0f) * 3);
    EXPECT_FLOAT_EQ(items[1].corners[3][1], (224 + 2 * 0.4148148f) * 2.4107143f);
    EXPECT_FLOAT_EQ(items[2].corners[1][0], (320 + 640) * 3);
    EXPECT_EQ(items[2].uvs[0], (render::Point{0, 40 / 128.0f}));
    EXPECT_EQ(items[2].blend, render::BlendMode::Alpha);
    EXPECT_FLOAT_EQ(items[2].color[3], 0.7f);
    // A frame starts from 1/3 and 0.4148148 again.
    e.particles[3].sub_kind = 11;
    items = screen_effect_items(e, parts);
    EXPECT_FLOAT_EQ(items[0].corners[1][0], (320 + 320) * 3);
}

TEST(NoiseLayer, VariantsFramesAndOffsets) {
    testing::ScopedTitleVariant title(0);
    stage::LayerTable t;
    EXPECT_FALSE(noise_layer_item(t));
    auto a = texture(400, 200), b = texture(300, 100);
    t.noise_textures = std::pair{a, b};
    EXPECT_FALSE(noise_layer_item(t));
    stage::LayerRecord r;
    r.layer_kind = 1;
    r.noise_variant = 12;
    t.replace_layer(6, r);
    t.frame_counter = 7;
    auto item = noise_layer_item(t);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->texture, b);  // 12 mod 10 = 2
    // The offset hash, recomputed.
    auto lane = [](uint32_t seed, uint32_t k) {
        uint32_t v = seed ^ k;
        v ^= v >> 15;
        v = uint32_t(uint64_t(v) * 0x2C1B3C6Du);
        v ^= v >> 12;
        return float(v & 0xFFFF) / 65535.0f;
    };
    const uint32_t seed = uint32_t(uint64_t(7) * 0x9E3779B9u);
    const float ox = -lane(seed, 0x85EBCA6Bu) * 320 / 2, oy = -lane(seed, 0x0BD794D6u) * 180 / 2;
    EXPECT_EQ(item->corners[0], (render::Point{ox, oy}));
    EXPECT_FLOAT_EQ(item->corners[2][0], ox + 1.2f * 300);
    EXPECT_FLOAT_EQ(item->corners[2][1], oy + 1.2f * 100);
    // Frame 7 is odd: mirrored.
    EXPECT_EQ(item->uvs[0], (render::Point{1, 0}));
    EXPECT_EQ(item->uvs[1], (render::Point{0, 0}));
    t.frame_counter = 8;
    EXPECT_EQ(noise_layer_item(t)->uvs[0], (render::Point{0, 0}));

    t.records[6]->noise_variant = -8;  // remainder -8: the first texture
    EXPECT_EQ(noise_layer_item(t)->texture, a);
    t.records[6]->noise_variant = 2;  // variants up to 2 change every third frame
    t.frame_counter = 9;
    EXPECT_EQ(noise_layer_item(t)->uvs[0], (render::Point{1, 0}));  // frame 3
    t.records[6]->pending_show = true;
    EXPECT_FALSE(noise_layer_item(t));
}

TEST(FocusTints, ChannelValues) {
    using C = render::Color;
    EXPECT_EQ(focus_tints(0), (std::array<C, 3>{C{1, 0, 0, 1}, C{0, 1, 0, 1}, C{0, 0, 1, 1}}));
    EXPECT_EQ(focus_tints(-255), (std::array<C, 3>{C{0, 0, 0, 1}, C{0, 0, 0, 1}, C{0, 0, 0, 1}}));
    const auto t = focus_tints(-55.7f);  // truncated to -55
    EXPECT_EQ(t[0], (C{200 / 255.0f, 0, 0, 1}));
    EXPECT_EQ(t[2], (C{0, 0, 200 / 255.0f, 1}));
}

}  // namespace
}  // namespace screen_effect_test
}  // namespace ostrel::fx
