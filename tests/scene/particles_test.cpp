/*
 * Tests how particles become textured quads and how the twelve rule images are found by name.
 * fx_build_particles puts out the dots first and then the sprites, scaling alpha by the opacity it
 * is given; one form returns a new list and the other appends to the caller's. resolve_rule_images
 * matches named textures against rule_image_names and gives a result only when the full set is
 * there.
 */
#include "fx/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ostrel::fx {
namespace {

TEST(Particles, Dots) {
    ParticleField field;
    EXPECT_TRUE(fx_build_particles(field, 1.0f).empty());
    // Alpha climbs to its peak at half the life and falls back to 0: with life 100 and opacity
    // 0.5, age 50 gives 0.8 * 0.5 = 0.4 and age 25 half of that. Positions are doubled and
    // centred, so x 10 becomes 20 - 0.5.
    for (float age : {0.0f, 50.0f, 100.0f, 25.0f}) field.dots.push_back(DotParticle{1, 0.8f, 100, age, 10, 20});
    const auto q = fx_build_particles(field, 0.5f);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (ParticleQuad{{78, 26, 1, 1}, {19.5f, 39.5f}, {1, 1}, 0.0f, false}));
    EXPECT_EQ(q[1].alpha, 0.4f);
    EXPECT_EQ(q[2].alpha, 0.0f);
    EXPECT_EQ(q[3].alpha, 0.5f * 0.4f);
}

TEST(Particles, SpritesGrowFlickerAndTurn) {
    ParticleField field;
    // At age 30 the sprite has grown to 30 / 60 of its size, so 33 by 44 becomes 16.5 by 22,
    // centred on the doubled position.
    field.sprites.push_back(SpriteParticle{0, 1, 300, 30, 0, 0, 0.9f, 0, 0, 100, 50});
    // With 200 - 150 = 50 of its life left, the sprite shrinks again, to 50 / 60 of its size.
    field.sprites.push_back(SpriteParticle{1, 1, 200, 150, 0, 0, 1, 0, 0, 0, 0});
    field.sprites.push_back(SpriteParticle{1, 1, 200, 152, 0, 0, 1, 0, 0, 0, 0});
    field.sprites.push_back(SpriteParticle{2, 2, 100, 120, 0, 0, 1, std::numbers::pi_v<float>, 0, 0, 0});
    field.sprites.push_back(SpriteParticle{2, 1, 300, 100, 0, 0, 1, 0, 0, 0, 0});
    field.dots.push_back(DotParticle{0, 1, 10, 5, 0, 0});
    const auto q = fx_build_particles(field, 1.0f);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].src, (std::array<float, 4>{15, 20, 1, 1}));  // dots first
    EXPECT_EQ(q[1], (ParticleQuad{{0, 0, 33, 44}, {200 - 8.25f, 100 - 11}, {16.5f, 22}, 0.9f, false}));
    EXPECT_FLOAT_EQ(q[2].size[0], 32 * 50.0f / 60);
    EXPECT_EQ(q[2].alpha, 1.0f);  // age 150: bit 1 set
    EXPECT_EQ(q[3].alpha, 0.7f);  // age 152: bit 1 clear
    EXPECT_EQ(q[3].src, (std::array<float, 4>{64, 0, 32, 55}));
    EXPECT_EQ(q[4].size, (std::array<float, 2>{0, 0}));  // past its life, still drawn
    EXPECT_FALSE(q[4].mirrored);
    EXPECT_EQ(q[5].size, (std::array<float, 2>{29, 45}));
    EXPECT_FALSE(q[5].mirrored);

    ParticleField spun;
    // Half a turn shows the sprite from behind: the width stays positive and the flip is reported
    // through mirrored. Opacity 0 still yields a quad.
    spun.sprites.push_back(SpriteParticle{2, 1, 300, 100, 0, 0, 1, std::numbers::pi_v<float>, 0, 0, 0});
    const auto m = fx_build_particles(spun, 0.0f);
    EXPECT_TRUE(m[0].mirrored);
    EXPECT_FLOAT_EQ(m[0].size[0], 29);
    EXPECT_EQ(m[0].alpha, 0.0f);
}

TEST(Particles, TheAppendingFormAddsTheSameQuadsAfterWhatTheListHolds) {
    ParticleField field;
    field.dots.push_back(DotParticle{2, 0.5f, 40, 10, 3, 4});
    field.sprites.push_back(SpriteParticle{1, 1.5f, 300, 100, 0, 0, 0.8f, 2.5f, 0, 50, 60});
    // An unknown kind adds no quad, so the list ends with three: the marker, the dot and one
    // sprite.
    field.sprites.push_back(SpriteParticle{7, 1, 300, 100, 0, 0, 1, 0, 0, 0, 0});  // no such kind
    const ParticleQuad marker{{1, 2, 3, 4}, {5, 6}, {7, 8}, 0.25f, true};
    std::vector<ParticleQuad> out{marker};
    // Room is reserved up front because growth could move the elements, and the storage check
    // below would then fail for an unrelated reason.
    out.reserve(8);
    const ParticleQuad* storage = out.data();
    fx_build_particles(field.dots, field.sprites, 0.75f, out);
    const auto whole = fx_build_particles(field, 0.75f);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], marker);
    EXPECT_EQ(std::vector<ParticleQuad>(out.begin() + 1, out.end()), whole);
    EXPECT_EQ(out.data(), storage) << "appends into the storage it was given";
}

TEST(RuleImages, NamesAndAllOrNothingLookup) {
    const auto names = rule_image_names();
    EXPECT_EQ(names[0], "alphagradation020");
    EXPECT_EQ(names[5], "alphagradation512");
    EXPECT_EQ(names[6], "alphagradation_inv020");
    EXPECT_EQ(names[11], "alphagradation_inv512");
    EXPECT_EQ(rule_image_name("_inv", "128"), "alphagradation_inv128");

    std::vector<NamedTexture> parts;
    std::vector<stage::SharedTexture> textures;
    // Counting from 1 keeps the first handle from being null. The empty deleter is needed because
    // no object lies behind these pointers.
    for (size_t i = 0; i < 12; ++i) {
        // Opaque handles stand in for textures: only their identity matters here.
        textures.emplace_back(std::shared_ptr<render::GpuTexture>(reinterpret_cast<render::GpuTexture*>(i + 1), [](auto*) {}));
    }
    parts.push_back({"ALPHAGRADATION020", textures[11]});  // case matters
    // The parts go in backwards, so a lookup by position instead of by name would return the wrong
    // textures.
    for (size_t i = 0; i < 12; ++i) parts.push_back({names[11 - i], textures[11 - i]});
    parts.push_back({names[0], textures[5]});  // a later duplicate loses
    const auto found = resolve_rule_images(parts);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, textures);

    // Index 0 is the upper-case decoy, so index 1 is the first real part, names[11].
    parts.erase(parts.begin() + 1);  // drop the inverted 512
    EXPECT_FALSE(resolve_rule_images(parts));
    EXPECT_FALSE(resolve_rule_images({}));
}

}  // namespace
}  // namespace ostrel::fx
