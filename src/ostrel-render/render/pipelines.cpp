// Blend vocabulary, shader kinds, the vertex format and the pipeline cache.

#include <cstddef>

#include "base/log.hpp"
#include "render/renderer.hpp"

namespace ostrel::render {

// Turns a shader kind, blend mode, target format and variant bits into a cached render pipeline.
// Renderer::pipeline_for drops the variant bits its kind ignores and, when the cache has no such
// key, hands the entry point, blend state and defines chosen by the free functions here to
// build_pipeline. Renderer::pipeline only looks up, so pipeline_for has to run first for a key, as
// draw_quad_pass does before it opens its pass. The name functions supply the text for formatting
// a BlendMode.
std::string_view ps_blend_op_name(PsBlendOp op) {
    static constexpr std::string_view kNames[] = {
        "Add",       "Darken",      "Lighten",    "LinearBurn",       "Burn",              "Dodge",
        "DodgeAlpha", "Difference", "DifferenceAlpha", "Exclusion",   "HardLight",         "HardLightEx",
        "Overlay",   "SoftLight",   "Sub",        "AddNoAlpha",       "SubNoAlpha",        "NoAlpha",
        "Normal",    "DarkenColorAlpha", "LightenColorAlpha", "ScreenColorAlpha", "MultiplyDst", "Copy"};
    auto i = static_cast<size_t>(op);
    // Operations count from 1, so 13 reads kNames[12], "Overlay"; 0 and anything above 24 give "?"
    // instead of reading outside the table.
    return i >= 1 && i <= 24 ? kNames[i - 1] : std::string_view("?");
}

std::string blend_mode_name(BlendMode b) {
    // Layer-blend modes are taken out first because they carry an operation and have no case in
    // the switch.
    if (is_ps(b)) return fmt::format("Ps({})", ps_blend_op_name(ps_op(b)));
    switch (b) {
        case BlendMode::Alpha: return "Alpha";
        case BlendMode::Add: return "Add";
        case BlendMode::Sub: return "Sub";
        case BlendMode::Multiply: return "Multiply";
        case BlendMode::Screen: return "Screen";
        case BlendMode::Opaque: return "Opaque";
        case BlendMode::Over: return "Over";
        case BlendMode::FootprintMask: return "FootprintMask";
        case BlendMode::MaskAlpha: return "MaskAlpha";
    }
    // A value without a case is printed as its number, so formatting a stray mode still gives
    // readable text.
    return fmt::format("BlendMode({})", static_cast<unsigned>(b));
}

// Gives the fixed-function blend of a mode. The colour factors of Alpha and Over take the source
// as already multiplied by its alpha: source 0.4 at alpha 0.5 over 0.6 gives 0.4 + 0.6 x 0.5 =
// 0.7.
std::optional<gpu::BlendState> hardware_blend(BlendMode b) {
    using gpu::BlendFactor;
    using gpu::BlendOperation;
    using C = gpu::BlendComponent;
    // Zero times the source plus one times the target leaves the target's alpha as it was.
    const C keep_alpha{BlendFactor::Zero, BlendFactor::One, BlendOperation::Add};
    // The two alphas are summed: 0.25 drawn over 0.5 gives 0.75.
    const C add_alpha{BlendFactor::One, BlendFactor::One, BlendOperation::Add};
    switch (b) {
        case BlendMode::Alpha:
            return gpu::BlendState{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}, keep_alpha};
        case BlendMode::Add: return gpu::BlendState{{BlendFactor::One, BlendFactor::One, BlendOperation::Add}, keep_alpha};
        case BlendMode::Sub:
            // ReverseSubtract is target minus source, so 0.2 drawn over 0.7 leaves 0.5; plain
            // Subtract would swap the two.
            return gpu::BlendState{{BlendFactor::One, BlendFactor::One, BlendOperation::ReverseSubtract}, keep_alpha};
        case BlendMode::Multiply:
            // Source x target + target x (1 - alpha): source 0.25 at alpha 0.5 over 0.8 gives 0.2
            // + 0.4 = 0.6. Premultiplied white leaves the target unchanged at any alpha.
            return gpu::BlendState{{BlendFactor::Dst, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}, keep_alpha};
        case BlendMode::Screen:
            // Source + target x (1 - source), worked per channel: 0.5 over 0.5 gives 0.75.
            return gpu::BlendState{{BlendFactor::One, BlendFactor::OneMinusSrc, BlendOperation::Add}, keep_alpha};
        case BlendMode::Over:
            return gpu::BlendState{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}, add_alpha};
        // The two mask modes leave the target's colour alone and change only its alpha: this one
        // adds the source's alpha, the next scales by it, so target alpha 0.8 under source alpha
        // 0.5 becomes 0.4.
        case BlendMode::FootprintMask:
            return gpu::BlendState{{BlendFactor::Zero, BlendFactor::One, BlendOperation::Add}, add_alpha};
        case BlendMode::MaskAlpha:
            return gpu::BlendState{{BlendFactor::Zero, BlendFactor::One, BlendOperation::Add},
                                   {BlendFactor::Zero, BlendFactor::SrcAlpha, BlendOperation::Add}};
        case BlendMode::Opaque: break;
    }
    return std::nullopt;  // Opaque and the layer-blend operations replace the target
}

std::string_view fragment_entry(ShaderKind kind, gpu::TextureFormat format) {
    switch (kind) {
        case ShaderKind::Sprite: return "fs_sprite";
        case ShaderKind::Fill: return "fs_fill";
        case ShaderKind::Text: return "fs_text";
        case ShaderKind::Mono: return "fs_mono";
        case ShaderKind::Nega: return "fs_nega";
        case ShaderKind::NoAlpha: return "fs_noalpha";
        case ShaderKind::ForceAlpha: return "fs_forcealpha";
        case ShaderKind::Rule: return "fs_rule";
        case ShaderKind::Ps: return "fs_ps";
        case ShaderKind::Transition: return "fs_transition";
        case ShaderKind::Blur: return "fs_blur";
        // The hardware encodes what is written to an sRGB target and not to a plain one, so
        // Present has a program for each. The format matters to no other kind here.
        case ShaderKind::Present: return gpu::is_srgb(format) ? "fs_present_srgb" : "fs_present";
    }
    return "fs_sprite";
}

// Clears the bits a kind does not use, so that variants differing only in those share one
// pipeline. A Sprite variant with kSwitchRule set, for instance, gets the key of the same variant
// without it, and Blur and Present always get 0. A switch newly read by a kind's shader has to be
// added to its mask here, or it is dropped before it reaches the defines.
uint32_t normalised_variant(ShaderKind kind, uint32_t variant) {
    constexpr uint32_t kSample = kSwitchHaze | kSwitchSoftMask | kSwitchPremultiply | kSwitchTint;
    switch (kind) {
        case ShaderKind::Sprite:
        case ShaderKind::Fill:
        case ShaderKind::Mono:
        case ShaderKind::Nega:
        case ShaderKind::NoAlpha:
        case ShaderKind::ForceAlpha:
        case ShaderKind::Rule: return variant & kSample;
        case ShaderKind::Ps:
            // The mask 0xff00 keeps the byte that variant_defines writes out as PS_OP.
            return variant & (kSample | kSwitchRule | kSwitchColourMap | kSwitchFillSource | kSwitchOpaqueSource |
                              kSwitchFlatBackdrop | 0xff00u);
        case ShaderKind::Text: return variant & (kSwitchEdged | kSwitchTint);
        case ShaderKind::Transition: return variant & kSwitchRule;
        case ShaderKind::Blur:
        case ShaderKind::Present: break;
    }
    return 0;
}

std::string variant_defines(ShaderKind kind, uint32_t variant) {
    uint32_t v = normalised_variant(kind, variant);
    // Both sides are normalised, so a variant that differs from the general one only in ignored
    // bits also gets no defines. Blur and Present are 0 on both sides and so are never
    // specialised.
    if (v == normalised_variant(kind, kGeneralVariant)) return {};
    static constexpr std::pair<uint32_t, std::string_view> kSwitches[] = {{kSwitchHaze, "HAZE"},
                                                                          {kSwitchSoftMask, "SOFT_MASK"},
                                                                          {kSwitchPremultiply, "PREMULTIPLY"},
                                                                          {kSwitchEdged, "EDGED"},
                                                                          {kSwitchRule, "RULE"},
                                                                          {kSwitchColourMap, "COLOUR_MAP"},
                                                                          {kSwitchTint, "TINT"},
                                                                          {kSwitchFillSource, "FILL_SOURCE"},
                                                                          {kSwitchOpaqueSource, "OPAQUE_SOURCE"},
                                                                          {kSwitchFlatBackdrop, "FLAT_BACKDROP"}};
    std::string out = "#define SPECIALISED 1\n";
    // Every switch is defined, as 0 when it is off or masked out, so a specialised shader can test
    // its value.
    for (auto [bit, name] : kSwitches) out += fmt::format("#define {} {}\n", name, (v & bit) != 0 ? 1 : 0);
    // The operation sits in bits 8 to 15: 0x0500 gives PS_OP 5. For 0 the macro stays undefined.
    if (uint32_t op = (v >> 8) & 0xffu; op != 0) out += fmt::format("#define PS_OP {}\n", op);
    return out;
}

// Tests the numeric values of ShaderKind, as the blend choice in pipeline_for does, so reordering
// the enum or inserting a kind means changing both ranges.
bool uses_transition_layout(ShaderKind kind) {
    auto k = static_cast<uint8_t>(kind);
    return k >= 7 && k <= 10;
}

const gpu::VertexLayout& vertex_layout() {
    // Each entry is a shader location, a count of floats and a byte offset. The locations have to
    // agree with the inputs of vs_main; the offsets follow Vertex by themselves when a field
    // moves.
    static const gpu::VertexLayout layout{sizeof(Vertex),
                                          {{0, 2, offsetof(Vertex, pos)},
                                           {1, 2, offsetof(Vertex, uv)},
                                           {2, 4, offsetof(Vertex, color)},
                                           {3, 4, offsetof(Vertex, hx)},
                                           {4, 4, offsetof(Vertex, hy)},
                                           {5, 4, offsetof(Vertex, s0)},
                                           {6, 4, offsetof(Vertex, s1)},
                                           {7, 4, offsetof(Vertex, s2)}}};
    return layout;
}

gpu::RenderPipeline Renderer::build_pipeline(std::string_view fragment, ShaderKind kind, gpu::TextureFormat format,
                                             std::optional<gpu::BlendState> blend, std::string defines) {
    gpu::RenderPipelineDesc d;
    d.label = std::string(fragment);
    // The layout has to match the bind group a draw sets at index 0. Index 1 is the soft lut group
    // in both layouts.
    d.layout = uses_transition_layout(kind) ? transition_pipeline_layout_ : sprite_pipeline_layout_;
    d.module = shaders_;
    d.vertex_entry = "vs_main";
    d.fragment_entry = std::string(fragment);
    d.vertex = vertex_layout();
    d.format = format;
    d.blend = blend;
    d.defines = std::move(defines);
    return device_->create_render_pipeline(d);
}

void Renderer::pipeline_for(ShaderKind kind, BlendMode blend, gpu::TextureFormat format, uint32_t variant) {
    PipelineKey key{kind, blend, format, normalised_variant(kind, variant)};
    if (pipelines_.contains(key)) return;
    std::optional<gpu::BlendState> state =
        static_cast<uint8_t>(kind) <= 7 ? hardware_blend(blend) : std::optional<gpu::BlendState>();
    pipelines_.emplace(key, build_pipeline(fragment_entry(kind, format), kind, format, state,
                                           variant_defines(kind, variant)));
}

// Cannot build a missing pipeline, being const. The reference survives later insertions, since an
// unordered_map does not move its elements when it grows.
const gpu::RenderPipeline& Renderer::pipeline(const PipelineKey& key) const {
    auto it = pipelines_.find(key);
    OSTREL_CHECK(it != pipelines_.end(), "no entry found for key");
    return it->second;
}

}  // namespace ostrel::render

// Copied as the formatter of ostrel::Error copies its text (base/error.cpp).
fmt::format_context::iterator fmt::formatter<ostrel::render::BlendMode>::format(ostrel::render::BlendMode b,
                                                                               fmt::format_context& ctx) const {
    auto out = ctx.out();
    for (char c : ostrel::render::blend_mode_name(b)) *out++ = c;
    // Formatting goes on from the returned iterator, so it has to be the one past the last
    // character written.
    return out;
}
