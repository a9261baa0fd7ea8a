// Textures, the upload conversions, dynamic textures, the soft-mask table and render targets.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "base/numeric.hpp"
#include "gpu/callbacks.hpp"
#include "render/renderer.hpp"

namespace ostrel::render {

namespace {

// Works in 64 bits because n + b - 1 can pass the 32-bit range. With b = 4, 5 becomes 8, 8 stays 8
// and 0 stays 0. A result too large for 32 bits becomes the largest uint32_t instead of wrapping
// to a small size. b must not be zero.
uint32_t round_up(uint32_t n, uint32_t b) {
    uint64_t r = (uint64_t(n) + b - 1) / b * b;
    return r > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(r);
}

// Two triangles over the whole target; `uv` gives (left, top, right, bottom).
std::array<Vertex, 6> full_quad(float u0, float v0, float u1, float v1, std::array<float, 4> hx) {
    // Clip space has y pointing up, so y = 1 is the top edge and pairs with v0. Entry i here and
    // entry i of `uv` describe the same corner; reorder them only together.
    const float pos[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    const float uv[6][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}};
    std::array<Vertex, 6> out{};
    for (int i = 0; i < 6; ++i) {
        Vertex& v = out[i];
        v.pos[0] = pos[i][0];
        v.pos[1] = pos[i][1];
        v.uv[0] = uv[i][0];
        v.uv[1] = uv[i][1];
        std::fill(std::begin(v.color), std::end(v.color), 1.0f);
        // All six vertices carry the same four values, so they stay constant across the quad and
        // act as per-draw parameters.
        std::copy(hx.begin(), hx.end(), v.hx);
    }
    return out;
}

// A texture with the bind group that samples it, at its visible size.
SharedTexture shared_texture(gpu::Texture texture, gpu::BindGroup bind_group, uint32_t width, uint32_t height) {
    auto out = std::make_shared<GpuTexture>();
    out->texture = std::move(texture);
    out->bind_group = std::move(bind_group);
    // These are the visible sizes. The texture itself can be larger when texture_path padded it to
    // whole blocks.
    out->width = width;
    out->height = height;
    return out;
}

}  // namespace

gpu::TextureFormat pixel_format(PixelKind kind, bool srgb) {
    using F = gpu::TextureFormat;
    // R8 leaves the switch for the shared return at the end, which also covers a value outside the
    // enum.
    switch (kind) {
        case PixelKind::Rgba8: return srgb ? F::Rgba8UnormSrgb : F::Rgba8Unorm;
        case PixelKind::Bc7: return srgb ? F::Bc7RgbaUnormSrgb : F::Bc7RgbaUnorm;
        case PixelKind::Bc1: return srgb ? F::Bc1RgbaUnormSrgb : F::Bc1RgbaUnorm;
        case PixelKind::Bc3: return srgb ? F::Bc3RgbaUnormSrgb : F::Bc3RgbaUnorm;
        case PixelKind::R8: break;
    }
    return F::R8Unorm;  // single channel: the sRGB flag does not apply
}

// Counts what the texture occupies, taken from its descriptor. Block padding is therefore
// included, unlike in t.width and t.height. An entry without a texture counts as zero.
uint64_t texture_byte_size(const GpuTexture& t) {
    if (!t.texture) return 0;
    const gpu::TextureDesc& d = t.texture->desc;
    // One mip level and one layer per texture.
    return gpu::texture_data_size(d.format, d.width, d.height);
}

// Binding 0 is the texture and binding 1 the sampler, in the order sprite_layout_ expects. Most
// callers pass the linear sampler; alter_pass also asks for the nearest one.
gpu::BindGroup Renderer::sprite_group(const gpu::Texture& t, const gpu::Sampler& s) {
    return device_->create_bind_group({"", sprite_layout_, {{0, t}, {1, s}}});
}

// Uploads the pixels as they are, with no conversion pass. Block-compressed formats need whole
// blocks, so the texture is padded while the returned size stays the visible one: a 5x5 Bc7 image
// gets an 8x8 texture but reports 5x5.
SharedTexture Renderer::texture_path(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                                     std::string_view label) {
    gpu::TextureFormat format = pixel_format(pixels.kind, srgb);
    uint32_t b = gpu::format_info(format).block;
    gpu::Texture t = device_->create_texture_with_data(
        {std::string(label), round_up(width, b), round_up(height, b), format,
         gpu::TextureUsageCopyDst | gpu::TextureUsageBinding},
        pixels.bytes);
    return shared_texture(t, sprite_group(t, linear_sampler_), width, height);
}

// Passing false for srgb means the sampler returns the stored values without decoding them.
SharedTexture Renderer::create_texture(uint32_t width, uint32_t height, TexturePixels pixels, std::string_view label) {
    return texture_path(width, height, pixels, false, label);
}

// Picks one of three routes: defer the upload, map the bytes through a table on the CPU, or draw
// the conversion on the GPU. The first two give a texel that depends on its own source texel
// alone, so they need RGBA8 pixels, no crop, scale exactly 1, a non-empty size and exactly w * h *
// 4 bytes. Anything else takes the pass.
SharedTexture Renderer::alter_upload(uint32_t w, uint32_t h, TexturePixels pixels, bool srgb, std::optional<Crop> crop,
                                     float s, std::string_view label, bool copy) {
    if (direct_uploads && pixels.kind == PixelKind::Rgba8 && !crop && s == 1.0f && w != 0 && h != 0 &&
        pixels.bytes.size() == size_t(w) * h * 4) {
        // The headless backend draws nothing: its uploads keep the pass.
        if (!alter_tables_[copy ? 1 : 0][srgb ? 1 : 0].asked &&
            device_->adapter_info().backend != gpu::Backend::Headless)
            return defer_upload(w, h, pixels.bytes, srgb, label, copy);
        // Null when the table could not be read back or the backend is headless; the pass below
        // then does the work.
        if (const std::array<uint8_t, 1024>* table = alter_table(copy, srgb))
            return upload_through_table(*table, w, h, pixels.bytes, label);
    }
    return alter_pass_upload(w, h, pixels, srgb, crop, s, label, copy);
}

// Creates the texture at once, so callers can hold and bind it, and leaves its pixels to
// write_deferred_uploads. The usages cover both ways of filling it later: CopyDst for a direct
// write and RenderAttachment for the pass.
SharedTexture Renderer::defer_upload(uint32_t w, uint32_t h, std::span<const uint8_t> rgba, bool srgb,
                                     std::string_view label, bool copy, std::shared_ptr<PixelSource> source) {
    gpu::Texture t = device_->create_texture(
        {std::string(label), w, h, gpu::TextureFormat::Rgba8UnormSrgb,
         gpu::TextureUsageBinding | gpu::TextureUsageRenderAttachment | gpu::TextureUsageCopyDst});
    if (!t->valid) return shared_texture(t, sprite_group(t, linear_sampler_), w, h);  // reported by the creation
    // One writer serves the whole list, so it is set only when the list goes from empty to
    // non-empty. It returns whether uploads are still waiting. It captures `this`, so the renderer
    // must exist whenever the device calls it.
    if (deferred_uploads_.empty())
        device_->set_deferred_contents_writer([this] {
            write_deferred_uploads();
            return !deferred_uploads_.empty();
        });
    t->contents_deferred = true;
    std::vector<uint8_t> held;
    // The caller's span may end with this call, so its bytes are copied. With a source there is
    // nothing to copy yet: `rgba` is ignored and the pixels are fetched at write time.
    if (!source) held.assign(rgba.begin(), rgba.end());
    deferred_uploads_.push_back({t, std::move(held), std::move(source), copy, srgb});
    return shared_texture(t, sprite_group(t, linear_sampler_), w, h);
}

// Puts off fetching the pixels until the device lists the texture as used, so a texture that is
// never drawn never asks its source for them.
SharedTexture Renderer::create_texture_on_use(uint32_t w, uint32_t h, bool srgb, std::shared_ptr<PixelSource> source,
                                              std::string_view label) {
    // The headless backend draws nothing and tests that compare the two upload paths
    // write now: the source's pixels take the plain path.
    if (!direct_uploads || device_->adapter_info().backend == gpu::Backend::Headless || w == 0 || h == 0) {
        // The pixels are kept in a local vector, so the source can be released before the upload.
        // Each condition that leads here also makes alter_upload choose the pass.
        const std::vector<uint8_t> pixels = source->pixels();
        source->release();
        return alter_upload(w, h, {PixelKind::Rgba8, pixels}, srgb, std::nullopt, 1.0f, label, false);
    }
    return defer_upload(w, h, {}, srgb, label, false, std::move(source));
}

// Uploads that hold their own bytes are written on the first run. Those with a source wait until
// their texture appears among the used ones, and stay in the list until then.
void Renderer::write_deferred_uploads() {
    const std::span<const gpu::TextureObj* const> used = device_->deferred_textures_used();
    std::vector<DeferredUpload> uploads;
    std::vector<DeferredUpload> waiting;
    for (DeferredUpload& u : deferred_uploads_) {
        const bool now = !u.source || std::find(used.begin(), used.end(), u.texture.get()) != used.end();
        (now ? uploads : waiting).push_back(std::move(u));
    }
    // The list is replaced before any write. alter_table and alter_pass submit work of their own,
    // and a call back into this method from there would find only the waiting uploads, not the
    // ones in hand.
    deferred_uploads_ = std::move(waiting);
    // Every source in the batch gets want() before the first pixels() call, and release() only
    // after the last write. Because release() has its own loop, an upload skipped for a wrong size
    // is still released.
    for (DeferredUpload& u : uploads)
        if (u.source) u.source->want();
    for (DeferredUpload& u : uploads) {
        // Cleared before the size check, so a skipped upload loses its mark too. It has already
        // left the list and is not tried again.
        u.texture->contents_deferred = false;
        const uint32_t w = u.texture->desc.width, h = u.texture->desc.height;
        // Each upload's pixels go once written: the batch holds one decoded copy at a time.
        std::vector<uint8_t> rgba = u.source ? u.source->pixels() : std::exchange(u.rgba, {});
        if (rgba.size() != size_t(w) * h * 4) continue;  // the source reported it; the texture stays zero
        // The first request for a table runs the readback here, which is the wait alter_upload
        // avoided by deferring. The table is applied in place, as apply_table reads and writes the
        // same index.
        if (const std::array<uint8_t, 1024>* table = alter_table(u.copy, u.srgb)) {
            apply_table(*table, rgba, rgba.data());
            device_->queue().write_texture(u.texture, 0, 0, w, h, w * 4, rgba);
        } else {
            // Without a table the pixels go to a temporary texture and the pass draws them into
            // the one already handed out. The block size is 1 because the pixels are RGBA8.
            SharedTexture src = texture_path(w, h, {PixelKind::Rgba8, rgba}, u.srgb, u.texture->label);
            alter_pass(*src, u.texture, w, h, 1, std::nullopt, 1.0f, u.copy);
        }
    }
    for (DeferredUpload& u : uploads)
        if (u.source) u.source->release();
}

// Keeps one table for each combination of copy and srgb, read at most once. `asked` stays set
// after a failed read, so later calls return null at once instead of waiting on the GPU again. The
// pointer refers to the member and must not outlive the renderer.
const std::array<uint8_t, 1024>* Renderer::alter_table(bool copy, bool srgb) {
    AlterTable& table = alter_tables_[copy ? 1 : 0][srgb ? 1 : 0];
    if (!table.asked) {
        table.asked = true;
        // The headless backend draws nothing: its uploads keep the pass.
        if (device_->adapter_info().backend != gpu::Backend::Headless) table.bytes = read_alter_table(copy, srgb);
    }
    return table.bytes ? &*table.bytes : nullptr;
}

// Learns what the pass does by running it on a 256x1 ramp that holds every byte value, then
// reading the result back. Entry 4 * v + c is the output of channel c for input v. This stands for
// the pass only as long as the shaders compute each channel from that channel alone.
std::optional<std::array<uint8_t, 1024>> Renderer::read_alter_table(bool copy, bool srgb) {
    std::array<uint8_t, 1024> ramp;
    // Texel v has all four channels equal to v: bytes 0 to 3 are 0, bytes 4 to 7 are 1, and the
    // last four are 255.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i / 4);
    SharedTexture out = alter_pass_upload(256, 1, {PixelKind::Rgba8, ramp}, srgb, std::nullopt, 1.0f, "alter table",
                                          copy, gpu::TextureUsageCopySrc);
    gpu::Buffer buffer =
        device_->create_buffer({"alter table", ramp.size(), gpu::BufferUsageMapRead | gpu::BufferUsageCopyDst});
    gpu::CommandEncoder enc = device_->create_command_encoder();
    enc.copy_texture_to_buffer(out->texture, buffer, 0, uint32_t(ramp.size()), 1, 256, 1);
    device_->queue().submit(enc.finish());
    // The callback runs inside the poll below or is dropped by then.
    std::optional<Result<void>> mapped_ok;
    device_->map_read(buffer, [&mapped_ok](Result<void> r) { mapped_ok = std::move(r); });
    Result<void> polled = device_->poll({.wait = true});
    std::optional<std::array<uint8_t, 1024>> table;
    // The poll, the arrival of the callback and the mapping itself can each fail. In each case
    // `table` stays empty and uploads keep using the pass.
    if (polled && mapped_ok && *mapped_ok) {
        Result<std::span<const uint8_t>> mapped = device_->mapped_range(buffer);
        if (mapped && mapped->size() >= ramp.size()) {
            table.emplace();
            std::copy_n(mapped->begin(), table->size(), table->begin());
        }
    }
    // Unmapping comes after the bytes are copied out, since the mapped span is valid only while
    // the buffer is mapped.
    device_->unmap(buffer);
    return table;
}

// Looks up each byte in the column of its own channel: a red 10 reads table[40], an alpha 10 reads
// table[43]. `in` must hold whole texels, as the loop handles four bytes at a time. `out` needs
// the same length and may be the same memory as `in`.
void Renderer::apply_table(const std::array<uint8_t, 1024>& table, std::span<const uint8_t> in, uint8_t* out) {
    for (size_t i = 0; i < in.size(); i += 4) {
        out[i] = table[size_t(in[i]) * 4];
        out[i + 1] = table[size_t(in[i + 1]) * 4 + 1];
        out[i + 2] = table[size_t(in[i + 2]) * 4 + 2];
        out[i + 3] = table[size_t(in[i + 3]) * 4 + 3];
    }
}

// Leaves the caller's pixels untouched. The returned pointer carries no length; it is rgba.size()
// bytes.
std::unique_ptr<uint8_t[]> Renderer::through_table(const std::array<uint8_t, 1024>& table,
                                                   std::span<const uint8_t> rgba) {
    auto owner = std::make_unique_for_overwrite<uint8_t[]>(rgba.size());  // every byte written below
    apply_table(table, rgba, owner.get());
    return owner;
}

// The table holds bytes read back from an Rgba8UnormSrgb texture, so they are already encoded and
// are written unchanged into a texture of that same format.
SharedTexture Renderer::upload_through_table(const std::array<uint8_t, 1024>& table, uint32_t w, uint32_t h,
                                             std::span<const uint8_t> rgba, std::string_view label) {
    const auto bytes = through_table(table, rgba);
    gpu::Texture t = device_->create_texture_with_data({std::string(label), w, h, gpu::TextureFormat::Rgba8UnormSrgb,
                                                        gpu::TextureUsageBinding | gpu::TextureUsageRenderAttachment},
                                                       std::span(bytes.get(), rgba.size()));
    return shared_texture(t, sprite_group(t, linear_sampler_), w, h);
}

// Uploads the source to its own texture, then draws it into a second one. The result is
// uncompressed and exactly w by h, even when the source was compressed and padded.
SharedTexture Renderer::alter_pass_upload(uint32_t w, uint32_t h, TexturePixels pixels, bool srgb,
                                          std::optional<Crop> crop, float s, std::string_view label, bool copy,
                                          uint32_t extra_usage) {
    SharedTexture src = texture_path(w, h, pixels, srgb, label);
    gpu::Texture dst =
        device_->create_texture({std::string(label), w, h, gpu::TextureFormat::Rgba8UnormSrgb,
                                 gpu::TextureUsageBinding | gpu::TextureUsageRenderAttachment | extra_usage});
    SharedTexture out = shared_texture(dst, sprite_group(dst, linear_sampler_), w, h);
    // Also keeps alter_pass from dividing by a zero width or height.
    if (w == 0 || h == 0) return out;  // reported by the texture creation
    alter_pass(*src, dst, w, h, gpu::format_info(pixel_format(pixels.kind, srgb)).block, crop, s, copy);
    return out;
}

// Draws `src` over all of `dst`, stretched so that only whole steps of `s` count. `b` is the block
// size of the source, needed to find its padded size. There must be at least one whole step, so s
// must be positive and no larger than the width or the full height.
void Renderer::alter_pass(const GpuTexture& src, const gpu::Texture& dst, uint32_t w, uint32_t h, uint32_t b,
                          std::optional<Crop> crop, float s, bool copy) {
    float W = static_cast<float>(round_up(w, b));
    float H = static_cast<float>(round_up(h, b));
    float fw_ = static_cast<float>(w), fh = static_cast<float>(h);
    // The share of the padded texture that is visible: a width of 5 in blocks of 4 is stored as 8,
    // so fx is 0.625.
    float fx = fw_ / W, fy = fh / H;
    // The share of the width covered by whole steps. For w = 5 and s = 2, two steps fit and cover
    // 4 of 5, so fw is 0.8 and u_right becomes fx / 0.8. At scale 1 it is 1 and changes nothing.
    float fw = static_cast<float>(trunc_sat<uint32_t>(fw_ / s)) * s / fw_;
    // For a crop the steps are counted over the full image, so separate strips of it line up.
    float A = crop ? static_cast<float>(crop->full_height) : fh;
    float B = crop ? static_cast<float>(crop->offset) : 0.0f;
    float fa = static_cast<float>(trunc_sat<uint32_t>(A / s)) * s / A;
    float u_right = fx / fw;
    // B / fa is the row of the full image that the strip's top reads; subtracting B makes it
    // relative to the strip. With full height 5, s = 2 and offset 2, fa is 0.8, so the top reads
    // row 2.5, which is 0.5 rows into the strip.
    float v_top = fy * (B / fa - B) / fh;
    float v_bottom = fy * ((B + fh) / fa - B) / fh;
    // Centre of the last visible texel, which the quad carries to the shader in `hx`. For 5 texels
    // stored as 8, u_max is 4.5 / 8 = 0.5625.
    float u_max = (fw_ - 0.5f) / W, v_max = (fh - 0.5f) / H;

    std::array<Vertex, 6> quad = full_quad(0.0f, v_top, u_right, v_bottom, {u_max, v_max, 0, 0});
    gpu::Buffer vb = device_->create_buffer_init(
        {"alter", sizeof quad, gpu::BufferUsageVertex},
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(quad.data()), sizeof quad));
    // Made at the first pass that needs it: a start whose first frame reads no table has none.
    gpu::RenderPipeline& pipeline = copy ? alter_copy_pipeline_ : alter_pipeline_;
    // `pipeline` refers to the member, so the build is kept for later passes. It is made for
    // Rgba8UnormSrgb, so every `dst` must have that format.
    if (!pipeline)
        pipeline = build_pipeline(copy ? "fs_alter_copy" : "fs_alter", ShaderKind::Sprite,
                                  gpu::TextureFormat::Rgba8UnormSrgb, std::nullopt);
    // At scale 1 without a crop every fragment samples the centre of its own texel, and the
    // pass copies texel for texel. A filtered read there takes in a sliver of the
    // neighbours (the interpolated coordinate misses the centre by its rounding), which
    // the power 1/2.2 and the sRGB encoding make tens of steps in a dark texel next to a
    // bright one of an sRGB source: the nearest sampler reads the texel alone.
    const gpu::BindGroup group = s == 1.0f && !crop ? sprite_group(src.texture, nearest_sampler_) : src.bind_group;
    gpu::CommandEncoder enc = device_->create_command_encoder();
    {
        gpu::RenderPassEncoder pass = enc.begin_render_pass("alter", dst, gpu::ColorF{0, 0, 0, 0});
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, group);
        pass.set_bind_group(1, soft_lut_group_);
        pass.set_vertex_buffer(vb);
        pass.draw(6, 1, 0);
        pass.end();
    }
    // Submitted here and not left to a frame's encoder, so work submitted afterwards, such as the
    // copy in read_alter_table, sees the finished texture.
    device_->queue().submit(enc.finish());
}

SharedTexture Renderer::create_texture_altered(uint32_t width, uint32_t height, TexturePixels pixels, bool srgb,
                                               std::optional<Crop> crop, float scale, std::string_view label) {
    return alter_upload(width, height, pixels, srgb, crop, scale, label, false);
}

// Differs from create_texture_altered in using the fs_alter_copy program, and takes only RGBA8
// pixels, read as sRGB.
SharedTexture Renderer::create_texture_alter_copy(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                                  std::optional<Crop> crop, float scale, std::string_view label) {
    return alter_upload(width, height, {PixelKind::Rgba8, rgba}, true, crop, scale, label, true);
}

// Starts without pixels; write_dynamic_texture fills it, which is why it needs CopyDst.
SharedTexture Renderer::create_dynamic_texture(uint32_t width, uint32_t height, bool single_channel,
                                               std::string_view label) {
    gpu::Texture t = device_->create_texture(
        {std::string(label), width, height, single_channel ? gpu::TextureFormat::R8Unorm : gpu::TextureFormat::Rgba8Unorm,
         gpu::TextureUsageCopyDst | gpu::TextureUsageBinding});
    return shared_texture(t, sprite_group(t, linear_sampler_), width, height);
}

// Rows in `bytes` are tightly packed. bytes_per_texel has to match the format chosen at creation:
// 1 for a single channel, 4 otherwise.
void Renderer::write_dynamic_texture(const GpuTexture& texture, TexelRect r, uint32_t bytes_per_texel,
                                     std::span<const uint8_t> bytes) {
    uint64_t row = uint64_t(bytes_per_texel) * r.w;
    // A row that does not fit 32 bits cannot match any texture; the front rejects the write.
    uint32_t bpr = row > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(row);
    device_->queue().write_texture(texture.texture, r.x, r.y, r.w, r.h, bpr, bytes);
}

// Rewrites the whole table on each call, so nothing of an earlier one remains. Missing rows and
// the ends of short rows become zero; rows past 18 and bytes past 257 in a row are dropped.
void Renderer::upload_soft_lut(std::span<const std::vector<uint8_t>> rows) {
    constexpr size_t kWidth = 257, kRows = 18;
    std::vector<uint8_t> data(kWidth * kRows, 0);
    for (size_t i = 0; i < std::min(rows.size(), kRows); ++i)
        std::copy_n(rows[i].begin(), std::min(rows[i].size(), kWidth), data.begin() + kWidth * i);
    device_->queue().write_texture(soft_lut_, 0, 0, kWidth, kRows, kWidth, data);
}

RenderTarget Renderer::create_render_target(uint32_t logical_width, uint32_t logical_height, std::string_view label) {
    RenderTarget t = create_target_texture(physical_size(static_cast<float>(logical_width)),
                                           physical_size(static_cast<float>(logical_height)), label);
    // Replaces the physical size that create_target_texture put in these fields.
    t.logical_width = static_cast<float>(logical_width);
    t.logical_height = static_cast<float>(logical_height);
    return t;
}

// The usages let a target be drawn into, sampled as a sprite by rescale_target, and be either side
// of copy_target. The logical size returned equals the physical one until the caller sets its own.
RenderTarget Renderer::create_target_texture(uint32_t width, uint32_t height, std::string_view label) {
    gpu::Texture t = device_->create_texture({std::string(label), width, height, gpu::TextureFormat::Rgba8UnormSrgb,
                                              gpu::TextureUsageCopySrc | gpu::TextureUsageCopyDst |
                                                  gpu::TextureUsageBinding | gpu::TextureUsageRenderAttachment});
    auto out = std::make_shared<GpuTexture>();
    out->texture = t;
    out->bind_group = sprite_group(t, linear_sampler_);
    out->width = width;
    out->height = height;
    return {out, static_cast<float>(width), static_cast<float>(height)};
}

// Gives the target a texture that fits the current physical size and carries the old picture over,
// stretched. Does nothing when the size already matches.
void Renderer::rescale_target(FrameEncoder& encoder, RenderTarget& target, std::string_view label) {
    // Drops any fraction before the physical size is worked out; the target keeps its original
    // logical size.
    float lw = static_cast<float>(trunc_sat<uint32_t>(target.logical_width));
    float lh = static_cast<float>(trunc_sat<uint32_t>(target.logical_height));
    uint32_t pw = physical_size(lw), ph = physical_size(lh);
    if (target.texture && pw == target.texture->width && ph == target.texture->height) return;
    RenderTarget fresh = create_target_texture(pw, ph, label);
    fresh.logical_width = target.logical_width;
    fresh.logical_height = target.logical_height;
    // A target that had no texture has nothing to carry over, so it only receives the new one.
    if (target.texture) {
        DrawItem item;
        item.texture = target.texture;
        item.corners = {{{0, 0}, {lw, 0}, {lw, lh}, {0, lh}}};
        item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        item.color = {1, 1, 1, 1};
        item.kind = ShaderKind::Sprite;
        // Opaque replaces the destination, so the old alpha is carried over instead of being
        // blended with the cleared background.
        item.blend = BlendMode::Opaque;
        std::optional<Color> clear = Color{0, 0, 0, 0};
        draw_items(encoder, fresh, clear, std::span<const DrawItem>(&item, 1));
    }
    target.texture = fresh.texture;
}

// Copies texel for texel over the size of `src`, without scaling, so `dst` must be at least that
// large.
void Renderer::copy_target(FrameEncoder& encoder, const RenderTarget& src, const RenderTarget& dst) {
    OSTREL_CHECK(src.texture && dst.texture, "copy between render targets without textures");
    encoder.encoder_.copy_texture_to_texture(src.texture->texture, dst.texture->texture, src.texture->width,
                                             src.texture->height);
}

}  // namespace ostrel::render
