#pragma once
// A CPU model of render targets holding pixel-aligned solid quads: what the GPU stores
// after clears, draws of one-colour textures (hardware and layer blending), copies of
// whole targets, the linear resampling of a whole target and the transition and blur
// passes; for the pixel tests of the renderer and of the frame composition. Apart from
// the resampling the model samples no textures, so tests place solid colours on whole
// pixels.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "render/renderer.hpp"
#include "testing/gpu_model.hpp"

namespace ostrel::testing {

// A target as the GPU holds it: per pixel the decoded value of its stored sRGB bytes.
class CanvasModel {
public:
    CanvasModel(uint32_t width, uint32_t height) : width_(width), height_(height), px_(size_t(width) * height) {}
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const Rgba& at(uint32_t x, uint32_t y) const { return px_[size_t(y) * width_ + x]; }

    // A target holding `stored` bytes (read back from the GPU).
    static CanvasModel from_stored(uint32_t width, uint32_t height, const std::vector<uint8_t>& stored);
    // The value an sRGB target keeps for a linear value (its bytes decoded again).
    static Rgba store(const Rgba& v);
    // The texel a picture of RGBA8 bytes samples as after the upload's alter pass: the
    // colour raised to the power 1/2.2 and kept in an sRGB texture. The image store's
    // pictures reach the canvas this way, so their blends mix these values, not the
    // bytes' own.
    static Rgba altered(const std::array<uint8_t, 4>& bytes);
    void clear(const render::Color& c);
    // A texel `t` (0..1, as sampled) over pixels [x0, x1) x [y0, y1) with the colour,
    // shader kind and blend of a draw record.
    void draw(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const Rgba& t, const render::Color& color,
              render::BlendMode blend, render::ShaderKind kind = render::ShaderKind::Sprite);
    // A texel given as the bytes of an RGBA8 (not sRGB) texture.
    void draw(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const std::array<uint8_t, 4>& texel,
              const render::Color& color, render::BlendMode blend, render::ShaderKind kind = render::ShaderKind::Sprite);
    // Another target of the same size drawn over the whole of this one.
    void draw(const CanvasModel& source, const render::Color& color, render::BlendMode blend,
              render::ShaderKind kind = render::ShaderKind::Sprite);
    // The whole target sampled with the linear filter (clamped at the edges) at the pixel
    // centres of a w x h target: the texels a full-target item drawn at another size
    // reads, as the preview's reduction draws its scratch target. Not stored: draw the
    // result over a target of that size.
    CanvasModel resampled(uint32_t w, uint32_t h) const;
    // The transition pass without a rule image: from -> to at progress t.
    void transition(const CanvasModel& from, const CanvasModel& to, double t);
    // The bytes the target stores, top row first.
    std::vector<uint8_t> stored() const;

private:
    void blend_pixel(Rgba& d, Rgba t, const Rgba& c, render::BlendMode blend, render::ShaderKind kind) const;
    uint32_t width_, height_;
    std::vector<Rgba> px_;
};

// The presented picture of a canvas holding `stored` bytes.
std::vector<uint8_t> presented(const std::vector<uint8_t>& stored);

// The transition's mix of two values at progress t.
Rgba model_transition(const Rgba& from, const Rgba& to, double t);
// The weight of tap k of a blur of deviation sigma, and the sum of the taps a blur pass
// takes at pixel x of a row `width` pixels long (modes 1 and 2 skip taps beyond the
// image's edges).
double model_blur_weight(int k, double sigma);
double model_blur_tap_sum(uint32_t x, uint32_t width, double sigma, int mode);

// One blur pass over a target's stored bytes (top row first) as the blur program runs
// it: 2 x ceil(3 sigma) + 1 taps `step` physical pixels apart, sampled bilinearly from the
// decoded texels; mode 0 sums colours, mode 1 premultiplied colours and alpha, mode 2 the
// red channel into all four, modes 1 and 2 skipping taps beyond the image. The bytes the
// destination stores.
std::vector<uint8_t> model_blur_pass(const std::vector<uint8_t>& stored, uint32_t width, uint32_t height,
                                     double step_x, double step_y, double sigma, int mode);

// The commands recorded since the device trace was last taken, in order.
std::vector<gpu::Command> trace_commands(render::Renderer& renderer);
// One command in words: "LABEL into TARGET[ clear R G B A] draws N", "copy SRC to DST"
// or "read back".
std::string describe_command(const gpu::Command& command);
// The recorded commands since the trace was last taken, described.
std::vector<std::string> trace_summary(render::Renderer& renderer);

}  // namespace ostrel::testing
