#pragma once
// An independent CPU model of the renderer's colour maths (sRGB transfer, the shader
// formulas, hardware blending) and helpers to read GPU textures back and write images,
// for the pixel tests of the renderer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "render/renderer.hpp"

namespace ostrel::testing {

using Rgba = std::array<double, 4>;

double srgb_decode(double e);  // encoded 0..1 to linear
double srgb_encode(double l);  // linear 0..1 to encoded
// Nearest of the 255 steps of an encoded value.
uint8_t unorm_byte(double v);
// The byte an sRGB texture stores for a linear value.
uint8_t srgb_byte(double linear);
// The linear value a stored sRGB byte samples as.
double srgb_sample(uint8_t b);

// The layer-blend program for one texel: backdrop d4 (decoded), texture sample t
// (decoded, after the soft mask), colour c, fill and no-alpha flags, rule factor
// (1 without a rule). Returns the written value.
Rgba model_ps(int op, const Rgba& d4, Rgba t, const Rgba& c, bool fill, bool no_alpha, double rule = 1.0);
// Edged and plain text for coverage v, colour c, packed edge colour.
Rgba model_text(double v, const Rgba& c, bool edged, uint32_t edge_rgb);
// Hardware blending of a premultiplied source over a destination, per blend mode.
Rgba model_hw_blend(render::BlendMode mode, const Rgba& src, const Rgba& dst);
// The rule mask for rule value r, progress p and rule flags f.
double model_rule_mask(double r, double p, uint32_t flags);
// The present program: working value to the byte of the linear offscreen image.
uint8_t model_present(double v);

// Reads a texture's stored bytes (RGBA8 formats), top row first, through the GPU. Throws
// when the texture cannot be read: it is invalid, the GPU layer rejects the copy (a
// texture without copy-source usage) or reports an error, or the map fails.
std::vector<uint8_t> read_texture(gpu::Device& device, const gpu::Texture& t);
// Reads the stored bytes of an RGBA8 sRGB texture that cannot be copied from (the
// renderer's altered uploads), top row first: drawn texel for pixel, sampled nearest at
// the texel centres, into readable targets of its size, the colour channels by a draw
// that leaves alpha out and alpha by the plain draw. An sRGB byte decodes and encodes
// back to itself, so the draws store the texture's bytes. Throws as read_texture does.
std::vector<uint8_t> read_drawn_texture(render::Renderer& r, const render::GpuTexture& t);

// Writes RGBA rows as PNG.
void write_png(const std::filesystem::path& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba);

// Compares two RGBA images within `tolerance` steps per channel. On a mismatch writes
// NAME.png, NAME_expected.png and NAME_diff.png into the build folder's test output and
// returns a description of the first differences; empty when equal.
std::string compare_images(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint8_t>& got,
                           const std::vector<uint8_t>& want, int tolerance = 1);

// A GLES renderer for tests, or nullptr with the reason in `why`.
std::unique_ptr<render::Renderer> gles_renderer(uint32_t w, uint32_t h, std::string* why);
// A headless renderer; `faults` may be null.
std::unique_ptr<render::Renderer> headless_renderer(uint32_t w, uint32_t h,
                                                    std::shared_ptr<gpu::FaultInjector> faults = nullptr);

}  // namespace ostrel::testing
