/*
 * Builds simple draw records and reads back what a draw left in its vertex and uniform buffers, so
 * that tests can check the bytes meant for the shaders.
 */
#pragma once
// Shared helpers of the renderer tests.

#include <gtest/gtest.h>

#include <cstring>

#include "render/renderer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/gpu_model.hpp"

namespace render_test {

using namespace ostrel;
using namespace ostrel::render;

using ostrel::testing::trace_commands;

inline std::vector<Vertex> vertices_of(Renderer& r, const gpu::Buffer& b) {
    std::vector<uint8_t> bytes = *r.device().debug_buffer_bytes(b);
    // Covers the whole buffer, not one draw's range, so a later draw's vertices start at its
    // first_vertex.
    std::vector<Vertex> v(bytes.size() / sizeof(Vertex));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(Vertex));
    return v;
}

inline TransUniform uniform_of(Renderer& r, const gpu::BindGroup& g) {
    TransUniform u;
    const gpu::Buffer* b = g->buffer(4);
    EXPECT_TRUE(b);
    // An ASSERT cannot be used in a function that returns a value, so a missing buffer fails the
    // test and yields the default uniform.
    if (!b) return u;
    std::vector<uint8_t> bytes = *r.device().debug_buffer_bytes(*b);
    std::memcpy(u.params.data(), bytes.data(), 16);
    std::memcpy(u.params2.data(), bytes.data() + 16, 16);
    return u;
}

// A record covering the logical rectangle (x0, y0)-(x1, y1) with the whole texture.
inline DrawItem rect_item(SharedTexture tex, float x0, float y0, float x1, float y1,
                          BlendMode blend = BlendMode::Alpha, ShaderKind kind = ShaderKind::Sprite) {
    DrawItem d;
    d.texture = std::move(tex);
    d.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    d.blend = blend;
    d.kind = kind;
    return d;
}

}  // namespace render_test
