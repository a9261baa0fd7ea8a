#pragma once
// The title screen's particle field turned into drawn quads, and the twelve
// gradation rule images of soft clip frames.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stage/stage_image.hpp"

namespace ostrel::fx {

struct SpriteParticle {
    uint64_t kind = 0;  // 0..2
    float scale = 1;
    float life = 0;     // frames
    float age = 0;      // frames
    float vx = 0, vy = 0;
    float alpha = 0;
    float spin = 0;     // radians about the vertical axis
    float spin_rate = 0;
    float x = 0, y = 0;  // centre, half-scale units
};

struct DotParticle {
    uint64_t kind = 0;  // 0..2
    float alpha = 0;    // peak opacity
    float life = 0;
    float age = 0;
    float x = 0, y = 0;
};

struct ParticleField {
    std::vector<SpriteParticle> sprites;
    std::vector<DotParticle> dots;
};

struct ParticleQuad {
    std::array<float, 4> src{};  // atlas texels: left, top, width, height
    std::array<float, 2> pos{};  // top-left, 1920x1080 units
    std::array<float, 2> size{};
    float alpha = 0;
    bool mirrored = false;
    bool operator==(const ParticleQuad&) const = default;
};

// One quad per dot, then one per sprite, with their fades and the overall opacity.
// Kinds above 2 are skipped: the tables have three rows.
std::vector<ParticleQuad> fx_build_particles(const ParticleField& field, float opacity);
// The same quads appended to `out`, so that a caller keeping the list from frame to
// frame allocates nothing once it has grown.
void fx_build_particles(std::span<const DotParticle> dots, std::span<const SpriteParticle> sprites, float opacity,
                        std::vector<ParticleQuad>& out);

// "alphagradation{}{}" with the variant suffix, then the size code.
std::string rule_image_name(std::string_view variant_suffix, std::string_view size_code);
// The twelve names in their fixed order: six plain sizes, then six inverted ones.
std::array<std::string, 12> rule_image_names();

// One named texture of a part set, in the set's order.
struct NamedTexture {
    std::string name;
    stage::SharedTexture texture;
};

// The twelve rule textures from a part set's list (first exact match of each name),
// or none as soon as one name is missing.
std::optional<std::vector<stage::SharedTexture>> resolve_rule_images(std::span<const NamedTexture> parts);

}  // namespace ostrel::fx
