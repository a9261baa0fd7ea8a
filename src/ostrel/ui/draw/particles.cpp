/*
 * Advances the ember field and the title's field by a step that may be a fraction of a frame. Both
 * first spawn, then move and age what they hold, new particles included, and last remove what has
 * outlived its life. The random values are drawn in a fixed order from the field's own generator,
 * so reordering the draws changes every particle that follows.
 */
#include "ui/draw/particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.hpp"

namespace ostrel::ui {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
constexpr float kHalfWidth = 480;  // of the 960x540 space

// Where the title's pieces and sparkles appear, by text language.
struct SpawnArea {
    float piece_width, piece_centre_y, piece_height;
    float sparkle_width, sparkle_base_y;
};
constexpr SpawnArea kJapaneseArea{135, 340.5f, 75, 150, 399.38f};
constexpr SpawnArea kEnglishArea{675, 260.25f, 50, 675, 319.375f};
constexpr SpawnArea kChineseArea{135, 334.5f, 75, 150, 395.375f};
constexpr float kSparkleRise = 215.25f;

const SpawnArea& spawn_area(uint64_t language) {
    switch (language) {
        case 1: return kEnglishArea;
        case 2:
        case 3: return kChineseArea;
        default: return kJapaneseArea;
    }
}

// Removes the expired entries in place, keeping the order of the others.
template <class T>
void drop_expired(std::vector<T>& list) {
    // An entry whose age equals its life is kept for one more step.
    std::erase_if(list, [](const T& p) { return p.age > p.life; });
}

// The mask clears the top bit before the remainder is taken; the result is 0, 1 or 2.
uint64_t random_kind(game::TinyMT32State& rng) { return (rng.next_u32() & 0x7FFF'FFFFu) % 3; }

}  // namespace

void step_embers(EmberField& field, float c) {
    field.strength = std::clamp(field.strength + field.strength_rate * c, 0.0f, 1.0f);
    field.second = std::clamp(field.second + field.second_rate * c, 0.0f, 1.0f);
    // Returning here leaves the spawn remainder as it was, and spawning goes on from it once the
    // strength is above 0.
    if (field.strength <= 0) {
        field.particles.clear();
        return;
    }
    field.particles.reserve(EmberField::kMaxParticles);
    field.spawn_accum += c;
    // A remainder of 0.6 and a step of 2.5 make 3.1: three embers, and 0.1 is kept. A full list
    // still uses up its turns, so no burst follows when room appears.
    while (field.spawn_accum >= 1) {
        field.spawn_accum -= 1;
        if (field.particles.size() >= EmberField::kMaxParticles) continue;
        game::TinyMT32State& r = field.rng;
        Ember e;
        e.size = r.next_float() * 0.2f + 0.1f;
        e.life = std::floor(r.next_float() * 150 + 120);
        e.alpha = r.next_float() * 0.25f + 0.25f;
        e.x = r.next_float() * 960;
        e.y = r.next_float() * 540;
        const float q = r.next_float() * 0.36667f + 0.13333f;
        // Every ember heads for the point (480, -75). From (0, 525) with q = 0.3, vx is 480 * 0.3
        // / 600 = 0.24, and both distances take 2000 frames.
        e.vx = (kHalfWidth - e.x) * q / (e.y + 75);
        e.vy = q;
        field.particles.push_back(e);
    }
    for (Ember& e : field.particles) {
        e.x += e.vx * c;
        e.y -= e.vy * c;
        e.age += c;
    }
    drop_expired(field.particles);
}

void step_title_particles(TitleParticleField& field, float c, uint64_t language) {
    const SpawnArea& area = spawn_area(language);
    game::TinyMT32State& r = field.rng;
    field.pieces.reserve(TitleParticleField::kMaxPieces);
    field.sparkles.reserve(TitleParticleField::kMaxSparkles);

    field.spawn_accum += c;
    while (field.spawn_accum >= 2) {
        field.spawn_accum -= 2;
        if (field.pieces.size() >= TitleParticleField::kMaxPieces) continue;
        TitlePiece p;
        const float z = r.next_float() * 0.45f + 0.13333f;
        // The angle lies between 80 and 100 degrees, so the cosine has either sign and the piece
        // drifts slightly left or right as it rises.
        const float a = (r.next_float() * 20 + 80) * kDegrees;
        p.vx = std::cos(a) * z;
        p.vy = z;
        p.kind = random_kind(r);
        p.scale = r.next_float() * 0.45f + 0.3f;
        p.life = std::floor(r.next_float() * 150 + 120);
        p.alpha = r.next_float() * 0.5f + 0.5f;
        p.spin = r.next_float() * 640 * kDegrees;
        p.spin_rate = (r.next_float() * 2.5f + 0.5f) * kDegrees;
        // The area is centred on x = 480: a width of 135 gives 412.5 to 547.5.
        p.x = kHalfWidth - area.piece_width / 2 + r.next_float() * area.piece_width;
        p.y = area.piece_centre_y - area.piece_height / 2 + r.next_float() * area.piece_height;
        field.pieces.push_back(p);
    }

    // Unlike the pieces, sparkles carry no remainder over: the count depends on this step alone,
    // and reaching the cap ends the loop.
    const int64_t n = round_sat<int64_t>(4 * c);
    for (int64_t k = 0; k < n && field.sparkles.size() < TitleParticleField::kMaxSparkles; ++k) {
        TitleSparkle s;
        s.kind = random_kind(r);
        s.alpha = r.next_float() * 0.75f + 0.25f;
        s.life = std::floor(r.next_float() * 42 + 18);
        s.x = kHalfWidth - area.sparkle_width / 2 + r.next_float() * area.sparkle_width;
        s.y = area.sparkle_base_y - r.next_float() * kSparkleRise;
        field.sparkles.push_back(s);
    }

    for (TitlePiece& p : field.pieces) {
        p.x += p.vx * c;
        p.y -= p.vy * c;
        p.spin += p.spin_rate * c;
        p.age += c;
    }
    // Sparkles stay where they appeared and only age.
    for (TitleSparkle& s : field.sparkles) s.age += c;
    drop_expired(field.pieces);
    drop_expired(field.sparkles);
}

}  // namespace ostrel::ui
