#pragma once
// A digest of what a drawing row produced, reported beside its time as a counter, so a
// faster form can be checked to give the same draw items bit for bit (52 bits: a
// counter is a double).

#include <cstdint>
#include <cstring>
#include <span>

#include "render/types.hpp"

namespace ostrel::bench {

struct OutputDigest {
    uint64_t h = 1469598103934665603ull;
    template <class T>
    void add(const T& v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    }
    double value() const { return double(h >> 12); }
};

// Corners, texture coordinates, colour, shader inputs and kind of every item, and the
// size of the texture each samples (its address differs from run to run).
inline double draw_items_digest(std::span<const render::DrawItem> items) {
    OutputDigest d;
    for (const render::DrawItem& item : items) {
        d.add(item.corners), d.add(item.uvs), d.add(item.color), d.add(item.hx), d.add(item.hy);
        d.add(item.kind), d.add(item.blend), d.add(item.mask.has_value()), d.add(item.rule.has_value());
        d.add(item.clip.has_value());
        if (item.clip) d.add(*item.clip);
        d.add(item.texture ? item.texture->width : 0u), d.add(item.texture ? item.texture->height : 0u);
    }
    return d.value();
}

}  // namespace ostrel::bench
