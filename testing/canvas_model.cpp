/*
 * Predicts in double precision what a render target's bytes become after a series of passes.
 * Pixels are kept as decoded values, and clears, blends and transitions write through store(), so
 * 8-bit rounding builds up from pass to pass as it does in a real target. The draw() overloads all
 * end in blend_pixel(), while resampled() leaves its result unrounded for a later draw. The blur
 * works from bytes to bytes instead, outside the class. The trace functions empty the device's
 * record as they read it, so whichever is called first gets the commands.
 */
#include "testing/canvas_model.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

namespace ostrel::testing {

// Colour is rounded on the sRGB curve but alpha on a plain 0..255 scale, so the two lose precision
// differently.
Rgba CanvasModel::store(const Rgba& v) {
    return {srgb_sample(srgb_byte(v[0])), srgb_sample(srgb_byte(v[1])), srgb_sample(srgb_byte(v[2])),
            unorm_byte(v[3]) / 255.0};
}

// Only the colour is raised to the power; alpha is just scaled. Bytes 0 and 255 keep their values,
// while 128 becomes about 0.731 (0.502 to the power 1/2.2) before the sRGB rounding.
Rgba CanvasModel::altered(const std::array<uint8_t, 4>& bytes) {
    Rgba t;
    for (size_t c = 0; c < 3; ++c) t[c] = srgb_sample(srgb_byte(std::pow(bytes[c] / 255.0, 1 / 2.2)));
    t[3] = bytes[3] / 255.0;
    return t;
}

CanvasModel CanvasModel::from_stored(uint32_t width, uint32_t height, const std::vector<uint8_t>& stored) {
    CanvasModel m(width, height);
    // Bytes that run short leave the remaining pixels at zero, and an incomplete last pixel is
    // ignored.
    for (size_t i = 0; i < m.px_.size() && i * 4 + 3 < stored.size(); ++i)
        m.px_[i] = {srgb_sample(stored[i * 4]), srgb_sample(stored[i * 4 + 1]), srgb_sample(stored[i * 4 + 2]),
                    stored[i * 4 + 3] / 255.0};
    return m;
}

void CanvasModel::clear(const render::Color& c) {
    for (Rgba& p : px_) p = store({c[0], c[1], c[2], c[3]});
}

// `d` is both the destination that is read and the result. `t` is taken by value because Mono
// rewrites it before the blend.
void CanvasModel::blend_pixel(Rgba& d, Rgba t, const Rgba& c, render::BlendMode blend,
                              render::ShaderKind kind) const {
    if (kind == render::ShaderKind::Mono) {
        // The weights add up to 1, so greys keep their level; pure red becomes 0.299 in all three
        // channels. Alpha is kept, and the grey texel then goes through the same blending as a
        // sprite's.
        const double l = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
        t = {l, l, l, t[3]};
    }
    if (render::is_ps(blend)) {
        // Layer blends take the texel and colour before any multiplication by alpha, so this
        // branch must return before the premultiplied source below is built.
        d = store(model_ps(static_cast<int>(blend), d, t, c, kind == render::ShaderKind::Fill,
                           kind == render::ShaderKind::NoAlpha));
        return;
    }
    const double a = t[3] * c[3];
    // Hardware blends get a premultiplied source. A texel of (1, 0.5, 0, 0.5) with a white colour
    // of alpha 0.5 gives a = 0.25 and a source of (0.25, 0.125, 0, 0.25). The kinds below replace
    // this default.
    Rgba src{t[0] * c[0] * a, t[1] * c[1] * a, t[2] * c[2] * a, a};
    // Fill takes only the texel's alpha, as a mask for the flat colour.
    if (kind == render::ShaderKind::Fill) src = {c[0] * a, c[1] * a, c[2] * a, a};
    // NoAlpha ignores both alphas: the colour is not scaled by them and the source counts as fully
    // opaque.
    if (kind == render::ShaderKind::NoAlpha) src = {t[0] * c[0], t[1] * c[1], t[2] * c[2], 1};
    // The texel's own alpha does not gate it: the colour's alpha scales and is written.
    if (kind == render::ShaderKind::ForceAlpha) src = {t[0] * c[0] * c[3], t[1] * c[1] * c[3], t[2] * c[2] * c[3], c[3]};
    d = store(model_hw_blend(blend, src, d));
}

void CanvasModel::draw(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const Rgba& t, const render::Color& color,
                       render::BlendMode blend, render::ShaderKind kind) {
    const Rgba c{color[0], color[1], color[2], color[3]};
    // The far edges are cut to the target, so a quad may reach past it; one that starts outside
    // draws nothing.
    for (uint32_t y = y0; y < std::min(y1, height_); ++y)
        for (uint32_t x = x0; x < std::min(x1, width_); ++x) blend_pixel(px_[size_t(y) * width_ + x], t, c, blend, kind);
}

void CanvasModel::draw(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const std::array<uint8_t, 4>& texel,
                       const render::Color& color, render::BlendMode blend, render::ShaderKind kind) {
    draw(x0, y0, x1, y1, Rgba{texel[0] / 255.0, texel[1] / 255.0, texel[2] / 255.0, texel[3] / 255.0}, color, blend,
         kind);
}

void CanvasModel::draw(const CanvasModel& source, const render::Color& color, render::BlendMode blend,
                       render::ShaderKind kind) {
    const Rgba c{color[0], color[1], color[2], color[3]};
    // Pixels are paired by index, not by position, so the widths must match: with another width
    // the rows would shift against each other.
    for (size_t i = 0; i < px_.size() && i < source.px_.size(); ++i) blend_pixel(px_[i], source.px_[i], c, blend, kind);
}

CanvasModel CanvasModel::resampled(uint32_t w, uint32_t h) const {
    CanvasModel out(w, h);
    // The texel coordinate of a pixel centre, its two neighbours and the weight of the
    // second, along one axis.
    const auto taps = [](uint32_t i, uint32_t from, uint32_t to) {
        // Halving 4 pixels to 2 puts pixel 0 at u = 0.5, an even mix of texels 0 and 1. Doubling 2
        // to 4 puts it at u = -0.25, whose neighbours -1 and 0 both clamp to texel 0, so the
        // weight no longer matters.
        const double u = (i + 0.5) * double(from) / double(to) - 0.5;
        const double f = u - std::floor(u);
        // Clamping happens while the value is still a double, because converting -1 to an unsigned
        // index would not give an edge texel.
        const auto clamp = [&](double v) { return uint32_t(std::clamp(v, 0.0, double(from - 1))); };
        return std::tuple{clamp(std::floor(u)), clamp(std::floor(u) + 1), f};
    };
    for (uint32_t y = 0; y < h; ++y) {
        const auto [y0, y1, fy] = taps(y, height_, h);
        for (uint32_t x = 0; x < w; ++x) {
            const auto [x0, x1, fx] = taps(x, width_, w);
            Rgba& o = out.px_[size_t(y) * w + x];
            for (size_t c = 0; c < 4; ++c) {
                // The mix is of decoded values, so the filter works in linear light: along x in
                // both rows first, then between the rows.
                const double top = at(x0, y0)[c] * (1 - fx) + at(x1, y0)[c] * fx;
                const double bottom = at(x0, y1)[c] * (1 - fx) + at(x1, y1)[c] * fx;
                o[c] = top * (1 - fy) + bottom * fy;
            }
        }
    }
    return out;
}

void CanvasModel::transition(const CanvasModel& from, const CanvasModel& to, double t) {
    // The target's former pixels are overwritten, not blended. Both inputs must hold at least as
    // many pixels as this target, as the loop is bounded by its size alone.
    for (size_t i = 0; i < px_.size(); ++i) px_[i] = store(model_transition(from.px_[i], to.px_[i], t));
}

std::vector<uint8_t> CanvasModel::stored() const {
    std::vector<uint8_t> out;
    out.reserve(px_.size() * 4);
    for (const Rgba& p : px_) out.insert(out.end(), {srgb_byte(p[0]), srgb_byte(p[1]), srgb_byte(p[2]), unorm_byte(p[3])});
    return out;
}

std::vector<uint8_t> presented(const std::vector<uint8_t>& stored) {
    std::vector<uint8_t> out;
    out.reserve(stored.size());
    // The canvas's alpha is dropped and 255 written in its place; an incomplete last pixel is left
    // out.
    for (size_t i = 0; i + 3 < stored.size(); i += 4)
        out.insert(out.end(), {model_present(srgb_sample(stored[i])), model_present(srgb_sample(stored[i + 1])),
                               model_present(srgb_sample(stored[i + 2])), 255});
    return out;
}

Rgba model_transition(const Rgba& from, const Rgba& to, double t) {
    Rgba out;
    // Alpha is mixed like the colours and t is not clamped: from 0.2 to 0.6 at t = 0.25 gives 0.3.
    for (size_t i = 0; i < 4; ++i) out[i] = from[i] + t * (to[i] - from[i]);
    return out;
}

double model_blur_weight(int k, double sigma) {
    // A Gaussian with pi rounded to 3.1416, the same constant as in model_blur_pass(). With sigma
    // 1, tap 0 weighs about 0.399 and tap 1 about 0.242. There is no lower limit on sigma here, so
    // it must not be 0.
    return std::exp(-k * k / (2 * sigma * sigma)) / std::sqrt(2 * sigma * sigma * 3.1416);
}

double model_blur_tap_sum(uint32_t x, uint32_t width, double sigma, int mode) {
    double sum = 0;
    // Seven taps match the blur pass only where ceil(3 sigma) is 3, that is for sigma above 2/3
    // and up to 1, with steps of one pixel. At x = 0 in mode 1 the taps k = 1 to 3 fall off the
    // row, and with sigma 1 the other four add up to about 0.699.
    for (int k = -3; k <= 3; ++k) {
        const double q = x + 0.5 - k;
        if (mode == 0 || (q >= 0 && q <= width)) sum += model_blur_weight(k, sigma);
    }
    return sum;
}

std::vector<uint8_t> model_blur_pass(const std::vector<uint8_t>& stored, uint32_t width, uint32_t height,
                                     double step_x, double step_y, double sigma, int mode) {
    const auto texel = [&](int64_t x, int64_t y) {
        // Coordinates are signed so that a neighbour at -1 can be clamped to the edge texel.
        x = std::clamp<int64_t>(x, 0, int64_t(width) - 1);
        y = std::clamp<int64_t>(y, 0, int64_t(height) - 1);
        const size_t i = (size_t(y) * width + size_t(x)) * 4;
        return Rgba{srgb_sample(stored[i]), srgb_sample(stored[i + 1]), srgb_sample(stored[i + 2]),
                    stored[i + 3] / 255.0};
    };
    // Bilinear between the texel centres around (qx, qy), in pixels.
    const auto sample = [&](double qx, double qy) {
        // Texel centres lie at half pixels: qx = 1.5 reads texel 1 alone, while qx = 2 mixes
        // texels 1 and 2 equally.
        const double fx = qx - 0.5, fy = qy - 0.5;
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        const double tx = fx - x0, ty = fy - y0;
        const Rgba a = texel(int64_t(x0), int64_t(y0)), b = texel(int64_t(x0) + 1, int64_t(y0));
        const Rgba c = texel(int64_t(x0), int64_t(y0) + 1), d = texel(int64_t(x0) + 1, int64_t(y0) + 1);
        Rgba out;
        for (size_t i = 0; i < 4; ++i)
            out[i] = (a[i] * (1 - tx) + b[i] * tx) * (1 - ty) + (c[i] * (1 - tx) + d[i] * tx) * ty;
        return out;
    };
    // The lower limit keeps the divisions by sigma below from dividing by zero.
    sigma = std::max(sigma, 0.01);
    const int n = int(std::ceil(3.0 * sigma));
    const double norm = std::sqrt(2 * sigma * sigma * 3.1416);
    // The result goes to its own buffer, so no tap reads a pixel this pass has already blurred.
    std::vector<uint8_t> out(stored.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int k = -n; k <= n; ++k) {
                const double w = std::exp(-double(k) * k / (2 * sigma * sigma)) / norm;
                if (mode == 0) {
                    // Mode 0 keeps taps beyond the image, which read the clamped edge texels. It
                    // steps the opposite way from the other modes, but the weights are symmetric
                    // and every tap counts, so the direction does not change the sum.
                    const Rgba t = sample(x + 0.5 + step_x * k, y + 0.5 + step_y * k);
                    for (size_t i = 0; i < 3; ++i) sum[i] += w * t[i];
                    continue;
                }
                const double qx = x + 0.5 - step_x * k, qy = y + 0.5 - step_y * k;
                // Points exactly on the border still count, as in model_blur_tap_sum(). The weight
                // of a skipped tap is not shared among the others, so the result fades towards the
                // edges.
                if (qx < 0 || qy < 0 || qx > width || qy > height) continue;
                const Rgba t = sample(qx, qy);
                if (mode == 1)
                    sum = {sum[0] + w * t[0] * t[3], sum[1] + w * t[1] * t[3], sum[2] + w * t[2] * t[3], sum[3] + w * t[3]};
                else
                    for (double& v : sum) v += w * t[0];
            }
            // Mode 0 adds up no alpha, so its output is made opaque here.
            if (mode == 0) sum[3] = 1;
            const size_t i = (size_t(y) * width + x) * 4;
            // The weights are not rescaled to add up to 1, and a small sigma can take the sum
            // above it, hence the clamp before encoding.
            for (size_t c = 0; c < 3; ++c) out[i + c] = srgb_byte(std::clamp(sum[c], 0.0, 1.0));
            out[i + 3] = unorm_byte(std::clamp(sum[3], 0.0, 1.0));
        }
    return out;
}

std::vector<gpu::Command> trace_commands(render::Renderer& r) {
    std::vector<gpu::Command> out;
    // Taking the trace hands over the recorded buffers, so their commands can be moved out; the
    // next call returns only what is recorded after this one.
    for (gpu::CommandBuffer& b : r.device().take_trace())
        for (gpu::Command& c : b.commands) out.push_back(std::move(c));
    return out;
}

std::string describe_command(const gpu::Command& command) {
    if (const auto* pass = std::get_if<gpu::RenderPassCommand>(&command)) {
        const std::string clear = pass->clear ? fmt::format(" clear {} {} {} {}", pass->clear->r, pass->clear->g,
                                                            pass->clear->b, pass->clear->a)
                                              : "";
        return fmt::format("{} into {}{} draws {}", pass->label, pass->target->desc.label, clear, pass->draws.size());
    }
    if (const auto* copy = std::get_if<gpu::CopyTextureToTexture>(&command))
        return fmt::format("copy {} to {}", copy->src->desc.label, copy->dst->desc.label);
    // Whatever is neither a render pass nor a texture copy ends up here, so a new kind of command
    // would need its own branch above.
    return "read back";
}

std::vector<std::string> trace_summary(render::Renderer& renderer) {
    std::vector<std::string> out;
    for (const gpu::Command& c : trace_commands(renderer)) out.push_back(describe_command(c));
    return out;
}

}  // namespace ostrel::testing
