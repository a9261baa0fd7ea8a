/*
 * Computes in double precision the pixels that the renderer's shaders and blending are expected to
 * give, and fetches the real ones for comparison. A test gets a renderer from one of the two
 * factories, reads a texture back by copying it or, where it cannot be copied, by drawing it into
 * a target that can, and hands both images to the comparison. That reports the differing pixels
 * and saves pictures of them.
 */
#include "testing/gpu_model.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "base/log.hpp"
#include "gpu/callbacks.hpp"

namespace ostrel::testing {

// The sRGB curve is a straight line near black and a power above it; the two thresholds are the
// same point on either side, as 0.04045 / 12.92 is about 0.0031308.
double srgb_decode(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
double srgb_encode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
// Clamps before rounding, so 1.2 gives 255 and the cast cannot wrap; 0.5 gives 127.5, which rounds
// up to 128.
uint8_t unorm_byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
uint8_t srgb_byte(double linear) { return unorm_byte(srgb_encode(std::clamp(linear, 0.0, 1.0))); }
double srgb_sample(uint8_t b) { return srgb_decode(b / 255.0); }

namespace {
double mix(double x, double y, double k) { return x + k * (y - x); }
}  // namespace

double model_rule_mask(double r, double p, uint32_t flags) {
    // The low three bits of the flags are not part of the softness; the rest is a width in steps
    // of 1/255.
    double v = (flags >> 3) / 255.0;
    // The threshold travels past both ends of the rule range, so for r in 0..1 the mask is exactly
    // 0 at p = 0 and exactly 1 at p = 1. With v = 1, t is r + 1.5 clamped to 1 at the start and r
    // - 1.5 clamped to 0 at the end. Between them a band of width v fades smoothly.
    double t = std::clamp((r - ((1 + 2 * v) * p - v) + 0.5 * v) / v, 0.0, 1.0);
    return 1 - t * t * (3 - 2 * t);
}

Rgba model_ps(int op, const Rgba& d4, Rgba t, const Rgba& c, bool fill, bool no_alpha, double rule) {
    if (no_alpha) t[3] = 1;
    double S[3], D[3] = {d4[0], d4[1], d4[2]};
    // A fill takes its colour from c alone, but the texture's alpha still shapes it through `a`.
    for (int i = 0; i < 3; ++i) S[i] = fill ? c[i] : t[i] * c[i];
    // Two strengths are kept apart: `ca` leaves the texture's alpha out, `a` includes it. Ops 16,
    // 17 and 20 to 22 weigh by `ca`.
    double ca = c[3] * rule;
    double a = t[3] * ca;
    bool keeps = (op >= 1 && op <= 15) || op == 19 || op == 20 || op == 23 || op == 24;
    // Returns the backdrop with its own alpha, whereas each path below writes alpha 1. Ops 16, 17
    // and 22 at zero strength therefore keep the colour but still set alpha to 1.
    if (a <= 0 && keeps) return d4;
    // Op 21 tests `ca`, so a fully transparent texel still takes part in its maximum.
    if (op == 21 && ca <= 0) return d4;
    Rgba o{0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        double d = D[i], s = S[i], r = d;
        switch (op) {
            case 1: r = mix(d, std::min(d + s, 1.0), a); break;
            case 2: r = mix(d, std::min(d, s), a); break;
            case 3: r = mix(d, std::max(d, s), a); break;
            case 4: r = mix(d, std::max(d + s - 1, 0.0), a); break;
            // The test on s avoids a division by zero and makes black give 0. For d = 0.75 and s =
            // 0.5 the blended value is 1 - 0.25 / 0.5 = 0.5.
            case 5: r = mix(d, s > 0 ? std::max(1 - (1 - d) / s, 0.0) : 0.0, a); break;
            case 6: {
                double k = std::max(1 - s, 0.0);
                r = mix(d, k > 0 ? std::min(d / k, 1.0) : 1.0, a);
                break;
            }
            // Here the strength goes into the divisor instead of a final mix. A black backdrop
            // stays black even when k is 0, where op 6 would go towards 1.
            case 7: {
                double k = std::max(1 - a * s, 0.0);
                r = d > 0 ? (k > 0 ? std::min(d / k, 1.0) : 1.0) : 0.0;
                break;
            }
            case 8: r = mix(d, std::abs(d - s), a); break;
            // Scales the source before subtracting, where op 8 mixes afterwards: with d = 0.5, s =
            // 1 and a = 0.5 this gives 0 and op 8 gives 0.5.
            case 9: r = std::abs(d - a * s); break;
            case 10: r = mix(d, d + s - 2 * d * s, a); break;
            case 11:
            case 12: {
                // Op 12 divides the texture's alpha out of s first. That alpha cannot be 0 here,
                // since `a` would be 0 and the backdrop already returned.
                double h = op == 11 ? s : std::min(s / t[3], 1.0);
                r = mix(d, h < 0.5 ? 2 * d * h : 1 - 2 * (1 - h) * (1 - d), a);
                break;
            }
            case 13: r = mix(d, d < 0.5 ? 2 * d * s : 1 - 2 * (1 - s) * (1 - d), a); break;
            // Both exponents are 1 at s = 0.5, so the halves join without a step, and the divisor
            // is never below 1.
            case 14: r = mix(d, s < 0.5 ? std::pow(d, 2 - 2 * s) : std::pow(d, 1 / (2 * s)), a); break;
            case 15: r = std::max(d - a * (1 - s), 0.0); break;
            case 16: r = std::min(d + s * ca, 1.0); break;
            case 17: r = std::max(d - ca * (1 - s), 0.0); break;
            case 18: r = s; break;
            // The one op that uses the backdrop's alpha in the colour.
            case 19: r = mix(d * d4[3], s, a); break;
            case 20: r = mix(d, std::min(d, s), ca); break;
            case 21: r = mix(d, std::max(d, s), ca); break;
            // `ca` counts twice, in the screen term and in the mix: d = 0, s = 1 and ca = 0.5 give
            // 0.25.
            case 22: r = mix(d, 1 - (1 - d) * (1 - s * ca), ca); break;
            case 23: r = std::min(d * s + (1 - a) * d, 1.0); break;
            case 24: r = s; break;
            default: r = d; break;
        }
        o[i] = r;
    }
    return o;
}

Rgba model_text(double v, const Rgba& c, bool edged, uint32_t edge) {
    // Plain text returns premultiplied colour, but its alpha rises faster than its coverage: v =
    // 0.5 scales the colour by 0.5 and gives alpha 0.75 for an opaque c.
    if (!edged) return {c[0] * v * c[3], c[1] * v * c[3], c[2] * v * c[3], v * (2 - v) * c[3]};
    // Low coverage is the edge and high coverage the letter. At v = 0.3 the pixel is pure edge
    // colour with alpha 0.6; at v = 0.75 it is opaque, half letter and half edge.
    double a = v >= 0.54 ? 1.0 : 2 * v;
    double f = v >= 0.54 ? std::clamp(2 * v - 1, 0.0, 1.0) : 0.0;
    double e[3] = {((edge >> 16) & 255) / 255.0, ((edge >> 8) & 255) / 255.0, (edge & 255) / 255.0};
    double alpha = std::min(a * c[3], 1.0);
    return {(c[0] * f + e[0] * (1 - f)) * alpha, (c[1] * f + e[1] * (1 - f)) * alpha,
            (c[2] * f + e[2] * (1 - f)) * alpha, alpha};
}

Rgba model_hw_blend(render::BlendMode mode, const Rgba& s, const Rgba& d) {
    using render::BlendMode;
    auto sat = [](double v) { return std::clamp(v, 0.0, 1.0); };
    Rgba o = d;
    for (int i = 0; i < 3; ++i) {
        switch (mode) {
            case BlendMode::Alpha:
            case BlendMode::Over: o[i] = s[i] + d[i] * (1 - s[3]); break;
            case BlendMode::Add: o[i] = s[i] + d[i]; break;
            case BlendMode::Sub: o[i] = d[i] - s[i]; break;
            // With a premultiplied source, a fully transparent pixel has colour 0 and alpha 0, so
            // the second term leaves the destination unchanged.
            case BlendMode::Multiply: o[i] = d[i] * s[i] + d[i] * (1 - s[3]); break;
            case BlendMode::Screen: o[i] = s[i] + d[i] * (1 - s[i]); break;
            case BlendMode::FootprintMask:
            case BlendMode::MaskAlpha: o[i] = d[i]; break;
            default: o[i] = s[i]; break;  // Opaque
        }
        o[i] = sat(o[i]);
    }
    // Alpha is settled apart from colour: Alpha and Over share a colour formula, but Alpha keeps
    // the destination's alpha while Over adds the source's.
    switch (mode) {
        case BlendMode::Over:
        case BlendMode::FootprintMask: o[3] = sat(s[3] + d[3]); break;
        case BlendMode::MaskAlpha: o[3] = d[3] * s[3]; break;
        case BlendMode::Opaque: o[3] = s[3]; break;
        default: o[3] = d[3]; break;
    }
    return o;
}

uint8_t model_present(double v) { return unorm_byte(srgb_encode(std::pow(v, 2.2))); }

namespace {

// The errors a capture of the log kept, one a line: the GPU layer reports a call it
// rejects to the device's error handler, and the renderer's handler (or the layer itself,
// without one) logs it.
std::string logged_errors(const log::CapturingSubscriber& capture) {
    std::string errors;
    for (const log::CapturingSubscriber::Record& r : capture.records())
        if (r.level == log::Level::Error) errors += fmt::format("\n  [{}] {}", r.target, r.message);
    return errors;
}

}  // namespace

std::vector<uint8_t> read_texture(gpu::Device& device, const gpu::Texture& t) {
    // Taking the larger level keeps error records in the capture even when logging is set lower.
    log::ScopedCapture witness(std::max(log::max_level(), log::Level::Error));
    // Always throws, so the code after each check may rely on what was checked. It accepts a null
    // texture, for which the label is left empty.
    const auto fail = [&](std::string_view why) {
        const std::string errors = logged_errors(witness.capture());
        throw std::runtime_error(fmt::format("reading texture \"{}\" back failed: {}{}", t ? t->label : "", why,
                                             errors.empty() ? "" : "; the GPU reported:" + errors));
    };
    if (!t || !t->valid) fail("the texture is invalid");
    const uint32_t w = t->desc.width, h = t->desc.height;
    const uint32_t row = render::padded_row_bytes(w);
    gpu::Buffer b = device.create_buffer({"test readback", uint64_t(row) * h,
                                          gpu::BufferUsageMapRead | gpu::BufferUsageCopyDst});
    gpu::CommandEncoder enc = device.create_command_encoder("test readback");
    enc.copy_texture_to_buffer(t, b, 0, row, h, w, h);
    gpu::CommandBuffer commands = enc.finish();
    // The layer drops a command it rejects: a readback without its copy reads nothing.
    if (commands.commands.size() != 1) fail("the copy was rejected");
    device.queue().submit(std::move(commands));
    // Empty until the callback runs, which tells an unanswered request from one answered with a
    // failure. The callback holds a reference to this local, so the waiting poll has to come
    // before the function returns.
    std::optional<Result<void>> mapped;
    device.map_read(b, [&mapped](Result<void> r) { mapped = std::move(r); });
    if (Result<void> polled = device.poll({.wait = true}); !polled) fail("polling: " + polled.error().chain());
    if (!mapped) fail("the map request was not answered");
    if (!*mapped) fail("mapping: " + mapped->error().chain());
    Result<std::span<const uint8_t>> bytes = device.mapped_range(b);
    if (!bytes) fail("the mapped bytes: " + bytes.error().chain());
    std::vector<uint8_t> out(size_t(w) * h * 4);
    // Drops the padding at the end of each buffer row, leaving tightly packed rows of w * 4 bytes.
    // The copy must be done before the unmap, since the span points into the mapped memory.
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(bytes->data() + size_t(y) * row, size_t(w) * 4, out.begin() + size_t(y) * w * 4);
    device.unmap(b);
    // Catches errors that were only logged, even though each step above seemed to succeed.
    if (!logged_errors(witness.capture()).empty()) fail("an error while reading");
    return out;
}

std::vector<uint8_t> read_drawn_texture(render::Renderer& r, const render::GpuTexture& t) {
    if (!t.texture || !t.bind_group || t.texture->desc.format != gpu::TextureFormat::Rgba8UnormSrgb)
        throw std::runtime_error("reading a texture back by drawing it: not an RGBA8 sRGB texture");
    gpu::Device& device = r.device();
    const uint32_t w = t.texture->desc.width, h = t.texture->desc.height;
    const float fw = float(w), fh = float(h);
    // Works on a copy, so swapping in the nearest-sampling bind group leaves the caller's texture
    // as it was.
    auto nearest = std::make_shared<render::GpuTexture>(t);
    const gpu::Sampler sampler = device.create_sampler(
        {"test readback", gpu::FilterMode::Nearest, gpu::FilterMode::Nearest, gpu::FilterMode::Nearest});
    nearest->bind_group =
        device.create_bind_group({"test readback", t.bind_group->layout, {{0, t.texture}, {1, sampler}}});
    const auto drawn = [&](render::ShaderKind kind) {
        render::DrawItem d;
        d.texture = nearest;
        // Corners are in pixels and uvs in 0..1, both clockwise from the top left, so each texel
        // falls on one pixel of a target of the same size.
        d.corners = {{{0, 0}, {fw, 0}, {fw, fh}, {0, fh}}};
        d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        d.blend = render::BlendMode::Opaque;
        d.kind = kind;
        const render::RenderTarget target = r.create_target_texture(w, h, "test readback");
        render::FrameEncoder f = r.begin_frame();
        std::optional<render::Color> clear = render::Color{0, 0, 0, 0};
        r.draw_items(f, target, clear, std::span(&d, 1));
        // The draw is submitted before read_texture submits its copy, which would otherwise read
        // the target undrawn.
        device.queue().submit(f.commands().finish());
        return read_texture(device, target.texture->texture);
    };
    std::vector<uint8_t> out = drawn(render::ShaderKind::NoAlpha);
    const std::vector<uint8_t> alpha = drawn(render::ShaderKind::Sprite);
    // Takes each fourth byte from the plain draw; that draw's colours are not used.
    for (size_t i = 3; i < out.size(); i += 4) out[i] = alpha[i];
    return out;
}

void write_png(const std::filesystem::path& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so the file and both structs are set up
    // before it and released here. Failures to open or encode end the function without a report.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, rgba.data() + size_t(y) * w * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

std::string compare_images(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint8_t>& got,
                           const std::vector<uint8_t>& want, int tolerance) {
    if (got.size() != size_t(w) * h * 4 || want.size() != got.size())
        return fmt::format("size mismatch: {} bytes against {}", got.size(), want.size());
    std::string report;
    int bad = 0;
    // Starting at 255 makes the difference image opaque. Red then holds the worst channel
    // difference times 32, so 3 shows as 96, and 8 or more as full red.
    std::vector<uint8_t> diff(got.size(), 255);
    for (size_t i = 0; i < got.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got[i + c]) - int(want[i + c])));
        uint8_t v = static_cast<uint8_t>(std::min(255, worst * 32));
        diff[i] = v;
        diff[i + 1] = diff[i + 2] = 0;
        if (worst > tolerance) {
            // Counts each bad pixel but describes only the first eight.
            if (bad++ < 8) {
                size_t p = i / 4;
                report += fmt::format("({}, {}): got {} {} {} {}, want {} {} {} {}\n", p % w, p / w, got[i], got[i + 1],
                                      got[i + 2], got[i + 3], want[i], want[i + 1], want[i + 2], want[i + 3]);
            }
        }
    }
    if (bad == 0) return {};
    const char* dir = std::getenv("OSTREL_BUILD_DIR");
    std::filesystem::path out = std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().c_str()) /
                                "test-output";
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    write_png(out / (name + ".png"), w, h, got);
    write_png(out / (name + "_expected.png"), w, h, want);
    write_png(out / (name + "_diff.png"), w, h, diff);
    return fmt::format("{} pixels differ (images in {}):\n{}", bad, out.string(), report);
}

// Failure is a null return, so a test can go on without this backend; headless_renderer throws
// instead.
std::unique_ptr<render::Renderer> gles_renderer(uint32_t w, uint32_t h, std::string* why) {
    gpu::InstanceDesc d;
    d.backend = gpu::Backend::Gles;
    Result<std::unique_ptr<render::Renderer>> r = render::Renderer::create(w, h, d);
    if (!r) {
        if (why) *why = r.error().chain();
        return nullptr;
    }
    return std::move(*r);
}

std::unique_ptr<render::Renderer> headless_renderer(uint32_t w, uint32_t h, std::shared_ptr<gpu::FaultInjector> faults) {
    gpu::InstanceDesc d;
    d.backend = gpu::Backend::Headless;
    d.faults = std::move(faults);
    Result<std::unique_ptr<render::Renderer>> r = render::Renderer::create(w, h, d);
    if (!r) throw std::runtime_error(r.error().chain());
    return std::move(*r);
}

}  // namespace ostrel::testing
