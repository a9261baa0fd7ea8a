#pragma once
// The renderer's vocabulary: blend modes, shader kinds, pipeline keys, the vertex, the
// texture and target handles, and the draw records the rest of the engine builds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "gpu/objects.hpp"

namespace ostrel::render {

// ---------------------------------------------------------------- blending

// The operation the layer-blend program runs against a copy of the target.
enum class PsBlendOp : uint8_t {
    Add = 1,
    Darken,
    Lighten,
    LinearBurn,
    Burn,
    Dodge,
    DodgeAlpha,
    Difference,
    DifferenceAlpha,
    Exclusion,
    HardLight,
    HardLightEx,
    Overlay,
    SoftLight,
    Sub,
    AddNoAlpha,
    SubNoAlpha,
    NoAlpha,
    Normal,
    DarkenColorAlpha,
    LightenColorAlpha,
    ScreenColorAlpha,
    MultiplyDst,
    Copy,
};
std::string_view ps_blend_op_name(PsBlendOp op);

// One byte: 1 to 24 are the layer-blend operations (`Ps`), the rest hardware blending.
enum class BlendMode : uint8_t {
    Alpha = 25,
    Add = 26,
    Sub = 27,
    Multiply = 28,
    Screen = 29,
    Opaque = 30,
    Over = 32,
    FootprintMask = 33,
    MaskAlpha = 34,
};
constexpr BlendMode ps_blend(PsBlendOp op) { return static_cast<BlendMode>(static_cast<uint8_t>(op)); }
constexpr bool is_ps(BlendMode b) { return static_cast<uint8_t>(b) >= 1 && static_cast<uint8_t>(b) <= 24; }
constexpr PsBlendOp ps_op(BlendMode b) { return static_cast<PsBlendOp>(static_cast<uint8_t>(b)); }
// "Alpha", "Opaque", ..., and "Ps(Overlay)" for a layer-blend operation.
std::string blend_mode_name(BlendMode b);
// The hardware blend state of a mode; none for `Opaque` and the `Ps` operations.
std::optional<gpu::BlendState> hardware_blend(BlendMode b);

enum class ShaderKind : uint8_t {
    Sprite = 0,
    Fill = 1,
    Text = 2,
    Mono = 3,
    Nega = 4,
    NoAlpha = 5,
    ForceAlpha = 6,
    Rule = 7,
    Ps = 8,
    Transition = 9,
    Blur = 10,
    Present = 11,
};
// The fragment entry point of a kind; kind 11 picks the sRGB variant for an sRGB format.
std::string_view fragment_entry(ShaderKind kind, gpu::TextureFormat format);
// Kinds 7 to 10 use the "transition" layout, the others "sprite".
bool uses_transition_layout(ShaderKind kind);

// The variant a fragment program is built in: one bit per switch of the shaders' common
// text (a set bit keeps the feature, decided per record as the general program decides
// it; a clear bit removes its code and its inputs), and in bits 8 to 15 a layer-blend
// operation fixed at build time (0: read from the uniform). The general program keeps
// every feature.
enum ProgramSwitch : uint32_t {
    kSwitchHaze = 1,
    kSwitchSoftMask = 2,
    kSwitchPremultiply = 4,
    kSwitchEdged = 8,
    kSwitchRule = 16,
    kSwitchColourMap = 32,
    kSwitchTint = 64,  // a colour other than opaque white; clear, every record's colour is (1, 1, 1, 1)
    // The layer-blend program's own choices, read from its uniform when set:
    kSwitchFillSource = 1u << 16,    // the record's colour stands for the source
    kSwitchOpaqueSource = 1u << 17,  // the source's alpha is taken as 1
    kSwitchFlatBackdrop = 1u << 18,  // the backdrop is a flat colour, not the copy of the target
};
constexpr uint32_t kGeneralVariant = kSwitchHaze | kSwitchSoftMask | kSwitchPremultiply | kSwitchEdged | kSwitchRule |
                                     kSwitchColourMap | kSwitchTint | kSwitchFillSource | kSwitchOpaqueSource |
                                     kSwitchFlatBackdrop;
constexpr uint32_t ps_op_variant(PsBlendOp op) { return static_cast<uint32_t>(op) << 8; }
// The bits of `variant` that `kind`'s program has.
uint32_t normalised_variant(ShaderKind kind, uint32_t variant);
// The preprocessor lines that build `kind`'s program in `variant`; empty for the general one.
std::string variant_defines(ShaderKind kind, uint32_t variant);

// Kind, blend, target format and program variant; the blend only counts for kinds 0 to 7,
// the variant only in the bits the kind's program has.
struct PipelineKey {
    ShaderKind kind;
    BlendMode blend;
    gpu::TextureFormat format;
    uint32_t variant = kGeneralVariant;
    bool operator==(const PipelineKey& o) const {
        if (kind != o.kind || format != o.format) return false;
        if (normalised_variant(kind, variant) != normalised_variant(kind, o.variant)) return false;
        return static_cast<uint8_t>(kind) > 7 || blend == o.blend;
    }
};
struct PipelineKeyHash {
    size_t operator()(const PipelineKey& k) const {
        size_t h = static_cast<uint8_t>(k.kind);
        if (static_cast<uint8_t>(k.kind) <= 7) h = h * 257 + static_cast<uint8_t>(k.blend);
        h = h * 65599 + normalised_variant(k.kind, k.variant);
        return std::hash<size_t>{}(h * 65537 + static_cast<uint8_t>(k.format));
    }
};

// ---------------------------------------------------------------- vertex

// 112 bytes: position in clip space (y = +1 at the top), texture coordinate, colour,
// the program parameters hx and hy, and the soft-mask fields s0, s1, s2.
struct Vertex {
    float pos[2];
    float uv[2];
    float color[4];
    float hx[4];
    float hy[4];
    float s0[4];
    float s1[4];
    float s2[4];
};
static_assert(sizeof(Vertex) == 112);
const gpu::VertexLayout& vertex_layout();

// ---------------------------------------------------------------- textures

// A shared texture: its GPU texture (which is also its default view), the "sprite" bind
// group with the linear sampler, and the size the caller asked for (a block-compressed
// texture itself can be larger).
struct GpuTexture {
    gpu::BindGroup bind_group;
    gpu::Texture texture;
    uint32_t width = 0;
    uint32_t height = 0;
};
using SharedTexture = std::shared_ptr<GpuTexture>;

// Bytes of a texture on the GPU, over all its mip levels and layers.
uint64_t texture_byte_size(const GpuTexture& t);

// A texture drawn into; its physical size follows the render scale.
struct RenderTarget {
    SharedTexture texture;
    float logical_width = 0;
    float logical_height = 0;
};

// The upload format codes of the asset loader.
enum class PixelKind : uint8_t { Rgba8 = 0, Bc7 = 1, Bc1 = 2, Bc3 = 3, R8 = 4 };
struct TexturePixels {
    PixelKind kind = PixelKind::Rgba8;
    std::span<const uint8_t> bytes;
};
gpu::TextureFormat pixel_format(PixelKind kind, bool srgb);

// The RGBA8 pixels of a texture made when a submission first uses it, by a caller that
// can make them again (from the file they were decoded from) rather than keep them.
class PixelSource {
public:
    virtual ~PixelSource() = default;
    // width x height x 4 bytes; anything else (a failure, which the source reports) leaves
    // the texture transparent.
    virtual std::vector<uint8_t> pixels() = 0;
    // Before a batch of writes, for every source the batch asks for pixels: a source that
    // reads several textures' bytes out of one file can read them all in one pass.
    virtual void want() {}
    // After a batch of writes: drops what pixels() kept to serve the rest of the batch.
    virtual void release() {}
};

// One horizontal strip of a taller image: its full height and the strip's first row.
struct Crop {
    uint32_t full_height;
    uint32_t offset;
};

struct TexelRect {
    uint32_t x, y, w, h;
};

// ---------------------------------------------------------------- draw records

struct SoftMask {
    std::array<float, 4> rect{};    // x0, y0, x1, y1 relative to the centre, logical units
    std::array<float, 2> center{};  // logical units
    float angle = 0;                // radians
    float radius = 0;               // soft-edge width; 0 or less disables the mask
    uint32_t lut_row = 0;
    uint32_t steps = 0;  // at most 256
    float inner = 1;     // mask value inside the rectangle
};

struct RuleMask {
    SharedTexture image;  // red channel used
    float progress = 0;
    float vague = 1;  // used clamped to 1..255
    uint8_t flip = 0; // bit 0 horizontal, bit 1 vertical
    bool invert = false;
};

using Point = std::array<float, 2>;
using Quad = std::array<Point, 4>;
using Color = std::array<float, 4>;

struct DrawItem {
    // Provided, so that a value-initialised item (`emplace_back()`, `optional::emplace()`)
    // is built from the member initialisers alone, without zeroing its bytes first.
    DrawItem() noexcept {}

    std::optional<SoftMask> mask;
    std::optional<RuleMask> rule;
    SharedTexture texture;
    Quad corners{};  // top-left, top-right, bottom-right, bottom-left for an upright quad
    Quad uvs{};
    Color color{1, 1, 1, 1};
    std::array<float, 4> hx{};
    std::array<float, 4> hy{};
    std::optional<Quad> clip;  // convex, either winding
    ShaderKind kind = ShaderKind::Sprite;
    BlendMode blend = BlendMode::Alpha;

    // A copy with corners, clip and the soft mask's rectangle, centre and radius times s.
    DrawItem scaled(float s) const;
};

// Records from two sources, kept in the order the sources started.
class DrawLists {
public:
    enum class Order : uint8_t { None, FirstLeads, SecondLeads };
    void push(bool to_second, DrawItem item);
    // Appends the leading list, then the other, to `out`; empties both and resets the order.
    void append_to(std::vector<DrawItem>& out);
    const std::vector<DrawItem>& first() const { return first_; }
    const std::vector<DrawItem>& second() const { return second_; }
    Order order() const { return order_; }

private:
    std::vector<DrawItem> first_;
    std::vector<DrawItem> second_;
    Order order_ = Order::None;
};

// The command recording of one frame, from Renderer::begin_frame to Renderer::present.
class FrameEncoder {
public:
    FrameEncoder(FrameEncoder&&) noexcept = default;
    FrameEncoder& operator=(FrameEncoder&&) noexcept = default;
    gpu::CommandEncoder& commands() { return encoder_; }

private:
    friend class Renderer;
    explicit FrameEncoder(gpu::CommandEncoder e) : encoder_(std::move(e)) {}
    gpu::CommandEncoder encoder_;
    bool draws_tint_map_ = false;  // the frame draws the renderer's tint map
};

// The 80-byte uniform of the effect programs.
struct TransUniform {
    std::array<float, 4> params{};
    std::array<float, 4> params2{};
    std::array<float, 4> params3{};
    std::array<float, 4> params4{};
    std::array<float, 4> params5{};
};

// The whole target pixels by which a layer-blend record reads each colour channel of its
// source moved, red, green, blue (see Renderer::draw_items).
using ChannelShifts = std::array<std::array<int32_t, 2>, 3>;

struct ReadbackInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool changed = false;
    bool operator==(const ReadbackInfo&) const = default;
};

}  // namespace ostrel::render

// Logs print a blend mode as its variant name ("Alpha", "Ps(Overlay)"); `format` is in
// pipelines.cpp, beside the names (see the formatter of ostrel::Error).
template <>
struct fmt::formatter<ostrel::render::BlendMode> {
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    fmt::format_context::iterator format(ostrel::render::BlendMode b, fmt::format_context& ctx) const;
};
