#pragma once
// The first title's decorative particle fields: the embers behind the menu and extras
// screens, and the title's rising pieces and sparkles. Positions are in a 960x540 space,
// times in 60 Hz frames; each field draws from its own generator.

#include <cstdint>
#include <vector>

#include "fx/particles.hpp"
#include "game/model/tinymt.hpp"

namespace ostrel::ui {

struct Ember {
    float size = 0;
    float life = 0;
    float age = 0;
    float vx = 0;
    float vy = 0;
    float alpha = 0;
    float x = 0;
    float y = 0;
};

struct EmberField {
    static constexpr size_t kMaxParticles = 100;
    std::vector<Ember> particles;
    float strength = 0;       // 0..1
    float strength_rate = 0;  // per frame
    float second = 0;         // 0..1
    float second_rate = 0;    // per frame
    float spawn_accum = 0;    // frames
    bool rising = false;
    game::TinyMT32State rng;
};

// The title's pieces spin about their vertical axis (`spin`, radians, turning by
// `spin_rate` per frame) and its sparkles are single texels: they are drawn as the
// particle quads of these records.
using TitlePiece = fx::SpriteParticle;
using TitleSparkle = fx::DotParticle;

struct TitleParticleField {
    static constexpr size_t kMaxPieces = 120;
    static constexpr size_t kMaxSparkles = 200;
    std::vector<TitlePiece> pieces;
    std::vector<TitleSparkle> sparkles;
    float spawn_accum = 0;  // frames
    game::TinyMT32State rng;
};

// One step of `frames` 60 Hz frames. The embers rise and fade by their rates and are
// emptied at strength 0; they spawn one per frame up to the cap.
void step_embers(EmberField& field, float frames);
// One step of `frames` title frames: a piece per two frames and four sparkles per frame
// up to the caps, in the spawn areas of the text language (`language`).
void step_title_particles(TitleParticleField& field, float frames, uint64_t language);

}  // namespace ostrel::ui
