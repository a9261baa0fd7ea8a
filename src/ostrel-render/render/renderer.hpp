#pragma once
// The engine's only owner of a GPU device. It renders the logical 1920x1080 space,
// scaled by the render scale, into an offscreen image that is read back after every
// frame; nothing is presented to a window. Lives on the session worker thread.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "gpu/gpu.hpp"
#include "render/types.hpp"

namespace ostrel::render {

// The offscreen image and its readback buffer (rows padded to 256 bytes).
struct OffscreenTarget {
    gpu::Texture texture;
    gpu::Buffer readback;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t padded_row = 256;
    bool frame_ready = false;
    // The ready frame's submission was dropped as a repeat: the picture is the last one drawn.
    bool repeated = false;
};

// Bytes per row of a readback buffer: width x 4 rounded up to a multiple of 256.
constexpr uint32_t padded_row_bytes(uint32_t width) { return (width / 64 + (width % 64 != 0 ? 1 : 0)) * 256; }

// A tint map's size (see Renderer::tint_map): a row of 256 entries by 8-bit value, then 32
// rows of 8192 entries by linear value.
constexpr uint32_t kTintMapEntries = 256;
constexpr uint32_t kTintMapRows = 33;
constexpr size_t kTintMapTexels = size_t(kTintMapEntries) * kTintMapRows;
// The 8-bit value each texel of a tint map stands for, in row order: texel i of the first
// row i; texel k of the rows after it the value whose linear value lies nearest k / 8191.
std::array<uint8_t, kTintMapTexels> tint_ramp_values();

class Renderer {
public:
    // Creates the device and every fixed object, with an offscreen image of
    // max(width, 1) x max(height, 1). The GLES backend serves by default.
    static Result<std::unique_ptr<Renderer>> create(uint32_t width, uint32_t height,
                                                    const gpu::InstanceDesc& instance = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // ---- device and render scale
    void set_render_scale(float requested);
    float render_scale() const { return render_scale_; }
    bool is_device_lost() const { return device_lost_->load(); }
    // True when the device is healthy; a failed poll marks the device lost.
    bool poll_device_health();
    // The device accepts BC-compressed textures.
    bool bc_supported() const { return bc_supported_; }
    // Set by the session from the host's display mode: present samples the canvas nearest.
    bool present_nearest = false;
    // Off: every record draws with the general program of its kind (tests compare the two).
    bool specialised_programs = true;
    // Off: every altered upload runs the alter pass, none goes through the pass's table
    // (tests compare the two).
    bool direct_uploads = true;
    // +1 per presented frame.
    uint64_t frame_counter() const { return frame_counter_; }
    uint32_t output_width() const { return output_width_; }
    uint32_t output_height() const { return output_height_; }
    gpu::TextureFormat output_format() const { return gpu::TextureFormat::Rgba8Unorm; }
    const std::optional<OffscreenTarget>& offscreen() const { return offscreen_; }

    // ---- textures and targets
    SharedTexture create_texture(uint32_t width, uint32_t height, TexturePixels pixels, std::string_view label);
    SharedTexture create_texture_altered(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                                         std::optional<Crop> crop, float scale, std::string_view label);
    SharedTexture create_texture_alter_copy(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                            std::optional<Crop> crop, float scale, std::string_view label);
    // What create_texture_altered makes of the source's pixels at scale 1 without a crop,
    // made when a submission first uses the texture: until then it costs neither a copy
    // of its pixels nor the GPU's storage.
    SharedTexture create_texture_on_use(uint32_t width, uint32_t height, bool srgb,
                                        std::shared_ptr<PixelSource> source, std::string_view label);
    SharedTexture create_dynamic_texture(uint32_t width, uint32_t height, bool single_channel, std::string_view label);
    void write_dynamic_texture(const GpuTexture& texture, TexelRect rect, uint32_t bytes_per_texel,
                               std::span<const uint8_t> bytes);
    void upload_soft_lut(std::span<const std::vector<uint8_t>> rows);
    RenderTarget create_render_target(uint32_t logical_width, uint32_t logical_height, std::string_view label);
    RenderTarget create_target_texture(uint32_t width, uint32_t height, std::string_view label);
    void rescale_target(FrameEncoder& encoder, RenderTarget& target, std::string_view label);
    void copy_target(FrameEncoder& encoder, const RenderTarget& src, const RenderTarget& dst);
    // max(round(render scale x logical), 1), halves away from zero, saturating.
    uint32_t physical_size(float logical) const;

    // ---- pipelines
    // Builds the pipeline of the key on first use; programs are built lazily per variant.
    void pipeline_for(ShaderKind kind, BlendMode blend, gpu::TextureFormat format,
                      uint32_t variant = kGeneralVariant);
    // The cached pipeline of a key; a missing key is the internal error "no entry found for key".
    const gpu::RenderPipeline& pipeline(const PipelineKey& key) const;
    size_t pipeline_count() const { return pipelines_.size(); }

    // ---- drawing
    FrameEncoder begin_frame();
    // Draws the items in order into the target; a given clear is applied once and then
    // reset to none in the caller's variable. A layer-blend record reads a copy of the
    // target under it, or, starting a list that clears to a colour of components 0 and 1
    // only, that colour, without a copy; `under`, when given, is a texture of the target's
    // size that already holds what the target should hold under the list, and the
    // layer-blend record that starts the list reads it instead of a copy (the target's own
    // pixels under that record do not matter then). `colour_map`, when given, is a map
    // made by `tint_map`: the layer-blend record that starts the list (one without a rule,
    // whose source is opaque and of the target's size, read texel for pixel at alpha 1)
    // reads its source's colours through it, and so draws what it would draw from the
    // tinted draw's picture of that source. `shifts`, given with a colour map, moves each
    // colour channel of that record's source: channel c of pixel p is read from the
    // source's texel p - shifts[c], or from texel p where that lies outside the source.
    void draw_items(FrameEncoder& encoder, const RenderTarget& target, std::optional<Color>& clear,
                    std::span<const DrawItem> items, const GpuTexture* under = nullptr,
                    const GpuTexture* colour_map = nullptr, const ChannelShifts* shifts = nullptr);
    // The map of `draws` opaque sprite draws tinted by `tint` (1 or 2), each but the first
    // over the picture of the one before: a kTintMapEntries x kTintMapRows target whose
    // texel holds, in each colour channel, what the last draw writes for a source texel of
    // the texel's value of tint_ramp_values (texel i of the first row: i), at alpha 1.
    // Drawn into the frame unless the map of the same tint and draws was drawn last by a
    // frame since presented; the targets are the renderer's, and a call of another tint or
    // count draws them anew.
    const GpuTexture& tint_map(FrameEncoder& encoder, const Color& tint, uint32_t draws = 1);
    gpu::BindGroup effect_bind_group(const gpu::Texture& a, const gpu::Texture& b, const gpu::Texture& c,
                                     const TransUniform& uniform);
    size_t backdrop_count() const { return backdrops_.size(); }

    // ---- frame passes
    // `from` and `to` mixed at `progress` (by the rule's curve, when given) into `dst`;
    // without a rule, images of the target's size are read texel for pixel, unfiltered.
    // `over` is then drawn over the mix as draw_items draws a list without a clear, its
    // records up to the first layer-blend record's copy in the mix's own pass.
    void transition_pass(FrameEncoder& encoder, const RenderTarget& dst, const GpuTexture& from,
                         const GpuTexture& to, const GpuTexture* rule, float progress, float vague,
                         std::span<const DrawItem> over = {});
    void blur_pass(FrameEncoder& encoder, const GpuTexture& src, const RenderTarget& dst, float step_x, float step_y,
                   float sigma, int8_t mode);
    void present(FrameEncoder&& encoder, const RenderTarget& canvas);

    // ---- readback
    // Copies the presented frame into `frame` (rows top first, tightly packed). Nothing
    // when no frame was presented since the last readback.
    Result<std::optional<ReadbackInfo>> read_back_frame(std::vector<uint8_t>& frame);
    // The same for a caller whose buffer nobody else writes between readbacks: a frame
    // that repeats the last drawn picture (its submission was dropped), read back into
    // the buffer that got that picture, is answered unchanged after a health poll,
    // without mapping or comparing.
    Result<std::optional<ReadbackInfo>> read_back_owned_frame(std::vector<uint8_t>& frame);

    // ---- for tests and tools
    gpu::Device& device() { return *device_; }
    const SharedTexture& white() const { return white_; }
    const gpu::Texture& soft_lut() const { return soft_lut_; }

private:
    Renderer() = default;
    OffscreenTarget make_offscreen(uint32_t width, uint32_t height);
    gpu::BindGroup sprite_group(const gpu::Texture& t, const gpu::Sampler& s);
    SharedTexture texture_path(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                               std::string_view label);
    SharedTexture alter_upload(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                               std::optional<Crop> crop, float scale, std::string_view label, bool copy);
    SharedTexture alter_pass_upload(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                                    std::optional<Crop> crop, float scale, std::string_view label, bool copy,
                                    uint32_t extra_usage = 0);
    // An alter pass at scale 1 without a crop reads every texel at its centre, unfiltered, so each
    // byte it writes is a function of the same channel's byte alone: the pass run once
    // over a ramp of all 256 values gives a table (bytes in RGBA order per value) that
    // writes the same texture without a pass per image. None when the GPU gave no table.
    const std::array<uint8_t, 1024>* alter_table(bool copy, bool srgb);
    std::optional<std::array<uint8_t, 1024>> read_alter_table(bool copy, bool srgb);
    SharedTexture upload_through_table(const std::array<uint8_t, 1024>& table, uint32_t width, uint32_t height,
                                       std::span<const uint8_t> rgba, std::string_view label);
    static std::unique_ptr<uint8_t[]> through_table(const std::array<uint8_t, 1024>& table,
                                                    std::span<const uint8_t> rgba);
    // The table applied to `in` into `out` of the same size (`out` may be `in`).
    static void apply_table(const std::array<uint8_t, 1024>& table, std::span<const uint8_t> in, uint8_t* out);
    // The alter pass from `src` (its size rounded up to blocks of `block`) into `dst`.
    void alter_pass(const GpuTexture& src, const gpu::Texture& dst, uint32_t width, uint32_t height, uint32_t block,
                    std::optional<Crop> crop, float scale, bool copy);
    // An upload that would go through a table not read yet: its texture is made without
    // contents, which are written through the table (read then) before the first
    // submission that uses the texture. A first frame that shows none of the images
    // uploaded before it reads no table. With a source, the pixels are made then too,
    // and `rgba` is not read.
    SharedTexture defer_upload(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, bool srgb,
                               std::string_view label, bool copy, std::shared_ptr<PixelSource> source = nullptr);
    // Writes the uploads that hold their pixels, all at once, and those with a source that
    // the submission being prepared uses; the others wait for theirs.
    void write_deferred_uploads();
    // The vertex buffer holding `quad`, made on first use.
    const gpu::Buffer& fullscreen_buffer(std::string_view label, std::span<const Vertex, 6> quad);
    // One pass that draws the six vertices of `quad` into `target` with an opaque
    // pipeline of `kind` in `variant` (made on first use).
    void draw_quad_pass(gpu::CommandEncoder& encoder, std::string_view label, const gpu::Texture& target,
                        std::optional<gpu::ColorF> clear, ShaderKind kind, gpu::TextureFormat format,
                        const gpu::BindGroup& group, std::span<const Vertex, 6> quad,
                        uint32_t variant = kGeneralVariant);
    // A draw of the whole target that starts the first pass of a list, and names it: six
    // vertices of `quad` with the opaque pipeline of `kind` in `variant`.
    struct LeadDraw {
        std::string_view label;
        ShaderKind kind;
        uint32_t variant;
        gpu::BindGroup group;
        gpu::Buffer quad;
    };
    // draw_items, the list's first pass started by `lead` when given (no clear, no `under`).
    void draw_list(FrameEncoder& encoder, const RenderTarget& target, std::optional<Color>& clear,
                   std::span<const DrawItem> items, const GpuTexture* under, const GpuTexture* colour_map,
                   const ChannelShifts* shifts, const LeadDraw* lead);
    gpu::RenderPipeline build_pipeline(std::string_view fragment, ShaderKind kind, gpu::TextureFormat format,
                                       std::optional<gpu::BlendState> blend, std::string defines = {});

    std::unordered_map<PipelineKey, gpu::RenderPipeline, PipelineKeyHash> pipelines_;
    std::map<std::pair<uint32_t, uint32_t>, RenderTarget> backdrops_;
    // tint_map's source (tint_ramp_values in every colour channel), its maps after one and
    // two draws, and the tint and draws of the maps the targets hold: drawn into the frame
    // being recorded, and drawn by a presented frame.
    RenderTarget tint_ramp_, tint_map_, tint_map_twice_;
    struct TintMapKey {
        Color tint;
        uint32_t draws = 0;
        bool operator==(const TintMapKey&) const = default;
    };
    std::optional<TintMapKey> tint_map_recorded_, tint_map_drawn_;
    std::optional<gpu::Device> device_;
    gpu::Sampler linear_sampler_, nearest_sampler_;
    gpu::BindGroupLayout sprite_layout_, transition_layout_, soft_lut_layout_;
    gpu::ShaderModule shaders_;
    gpu::PipelineLayout sprite_pipeline_layout_, transition_pipeline_layout_;
    gpu::Texture soft_lut_;
    gpu::BindGroup soft_lut_group_;
    SharedTexture white_;
    gpu::RenderPipeline alter_pipeline_, alter_copy_pipeline_;
    struct AlterTable {
        bool asked = false;
        std::optional<std::array<uint8_t, 1024>> bytes;
    };
    AlterTable alter_tables_[2][2];  // by copy, then by sRGB source
    struct DeferredUpload {
        gpu::Texture texture;
        std::vector<uint8_t> rgba;  // empty with a source
        std::shared_ptr<PixelSource> source;
        bool copy = false;
        bool srgb = false;
    };
    std::vector<DeferredUpload> deferred_uploads_;
    std::shared_ptr<std::atomic<bool>> device_lost_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<OffscreenTarget> offscreen_;
    uint32_t output_width_ = 1;
    uint32_t output_height_ = 1;
    float render_scale_ = 1.0f;
    bool bc_supported_ = false;
    uint64_t frame_counter_ = 0;
    std::vector<Vertex> vertex_scratch_;
    // Per record of draw_items: its vertices [first, end), its program variant and, for a
    // layer-blend record, the target pixels it covers.
    struct RecordSpan {
        uint32_t first, end;
        uint32_t variant;
        TexelRect covered;
    };
    std::vector<RecordSpan> range_scratch_;
    std::vector<gpu::BindGroup> effect_scratch_;
    // The full-target passes' vertex buffers by content (the target's quad and present's).
    struct QuadBuffer {
        std::array<Vertex, 6> vertices;
        gpu::Buffer buffer;
    };
    static constexpr size_t kQuadBuffers = 4;
    std::vector<QuadBuffer> quad_buffers_;
    // Where the readback's map request answers; read only inside read_back_frame.
    std::optional<Result<void>> map_outcome_;
    // The frame buffer that the last readback filled with the last drawn picture (none
    // once another picture is drawn or a readback fails): a repeated frame leaves it as is.
    const uint8_t* read_back_into_ = nullptr;
    // The canvas that present last sampled nearest, with its bind group.
    std::pair<gpu::Texture, gpu::BindGroup> nearest_canvas_;

    // Per-frame arenas, rewound by present: the vertex buffers of draw_items calls and the
    // uniform buffers and bind groups of effect passes, taken in call order. A frame like
    // the last one gets the same buffers and groups back and rewrites only changed bytes.
    struct VertexSlot {
        gpu::Buffer buffer;
        std::vector<uint8_t> bytes;  // what the buffer holds
    };
    struct EffectSlot {
        gpu::Buffer uniform;
        std::optional<std::array<float, 20>> data;  // what the uniform buffer holds
        std::array<gpu::Texture, 3> textures;
        gpu::BindGroup group;
    };
    static constexpr size_t kFrameSlots = 256;  // beyond this many per frame, objects are made per call
    std::vector<VertexSlot> vertex_slots_;
    size_t vertex_slots_used_ = 0;
    std::vector<EffectSlot> effect_slots_;
    size_t effect_slots_used_ = 0;
    gpu::Buffer frame_vertex_buffer(std::span<const Vertex> vertices);
    void rewind_frame_slots();
};

}  // namespace ostrel::render
