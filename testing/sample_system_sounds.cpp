#include "testing/sample_system_sounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace ostrel::testing {
namespace {

constexpr uint32_t kRate = 32000;
constexpr double kTau = 6.283185307179586;

// A chime of one to three notes (semitones from A5), each `note_ms` long and fading.
std::vector<int16_t> chime(const std::vector<int>& notes, int note_ms) {
    const size_t per_note = size_t(kRate) * size_t(note_ms) / 1000;
    std::vector<int16_t> out(per_note * notes.size());
    for (size_t n = 0; n < notes.size(); ++n) {
        const double f = 880.0 * std::pow(2.0, notes[n] / 12.0);
        for (size_t i = 0; i < per_note; ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::min(1.0, t * 400.0) * std::exp(-t * 5000.0 / note_ms);
            const double v = envelope * (std::sin(kTau * f * t) + 0.25 * std::sin(kTau * 3 * f * t));
            out[n * per_note + i] = int16_t(std::lround(6000.0 * v));
        }
    }
    return out;
}

struct Chime {
    std::vector<int> notes;
    int note_ms;
};

// What each sound is for, in the order of the title's list: a cursor tick, a choice
// rising, a cancel falling, and the rarer ones as longer figures.
const std::array<Chime, 11> kChimes{{
    {{0}, 40},           // cursor
    {{0, 7}, 60},        // accept
    {{7, 0}, 60},        // cancel
    {{4, 7, 12}, 60},    // open, saved
    {{-5}, 50},          // page, tab
    {{12, 7}, 70},       // close
    {{0, 4}, 50},        // slider, flip
    {{-12, -13}, 90},    // refused
    {{0, 7, 12}, 80},    // done
    {{5, 9}, 60},        // question
    {{9, 5, 0}, 70},     // leave
}};

}  // namespace

std::vector<ArchivePlacedWave> sample_system_sounds(bool second_title) {
    // The first title names nine from 0x40D4 on, the second eleven from 0x24FE on.
    const uint32_t first = second_title ? 0x24FE : 0x40D4;
    const size_t count = second_title ? 11 : 9;
    std::vector<ArchivePlacedWave> out;
    for (size_t k = 0; k < count; ++k) {
        ArchivePlacedWave p;
        p.index = first + uint32_t(k);
        p.sound.name = fmt::format("SE_SYSTEM_{:02}", k);
        p.sound.wave.rate = kRate;
        p.sound.wave.channels = {chime(kChimes[k].notes, kChimes[k].note_ms)};
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace ostrel::testing
