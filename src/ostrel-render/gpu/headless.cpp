// The headless backend: textures and buffers keep their sizes and bytes on the CPU,
// clears, copies and writes change those bytes, and draws do nothing. It serves the
// unit tests of everything above the GPU.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "gpu/backend.hpp"

namespace ostrel::gpu {

namespace {

// The widest texel (or block) a clear writes.
constexpr size_t kHeadlessTexelBytes = 16;
using HeadlessTexel = std::array<uint8_t, kHeadlessTexelBytes>;

struct HTexture : TextureObj {
    // Rows of blocks from the top, packed without padding. The length is fixed at creation, and
    // every offset below is computed from the texture's width and format.
    std::vector<uint8_t> bytes;
    // The texel every texel holds since the last clear, while nothing else has written:
    // a frame's passes clear the same targets to the same colour frame after frame, and
    // a draw changes nothing here, so such a clear is already done.
    std::optional<HeadlessTexel> cleared;
};
struct HBuffer : BufferObj {
    // Sized once at creation; map_read hands out a view of this storage, so resizing it would
    // leave that view dangling.
    std::vector<uint8_t> bytes;
};

// Clamping first keeps the rounded result within a byte; halves round up, so 0.5 gives 127.5 and
// then 128.
uint8_t unorm8(double v) {
    double c = std::clamp(v, 0.0, 1.0);
    return static_cast<uint8_t>(std::lround(c * 255.0));
}
// The sRGB transfer curve, linear near black and a power above it: 0.5 becomes about 0.735, which
// unorm8 stores as 188.
double srgb_encode(double l) {
    return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

class HeadlessDevice final : public BackendDevice {
public:
    // Leaves `desc` of the new object unset, though writes, copies and clears read it, so the
    // caller has to fill it in before using the texture.
    Texture create_texture(const TextureDesc& desc, std::span<const uint8_t> data) override {
        auto t = std::make_shared<HTexture>();
        t->bytes.assign(texture_data_size(desc.format, desc.width, desc.height), 0);
        // Data may be empty or short, and the rest stays zero; it must not be longer than the
        // texture's size.
        std::copy(data.begin(), data.end(), t->bytes.begin());
        return t;
    }
    Buffer create_buffer(const BufferDesc& desc, std::span<const uint8_t> data) override {
        auto b = std::make_shared<HBuffer>();
        // With initial data the buffer is exactly as long as that data; `desc.size` counts only
        // when there is none.
        if (data.empty())
            b->bytes.assign(desc.size, 0);
        else
            b->bytes.assign(data.begin(), data.end());
        return b;
    }
    Sampler create_sampler(const SamplerDesc&) override { return std::make_shared<SamplerObj>(); }
    Result<RenderPipeline> create_render_pipeline(const RenderPipelineDesc&) override {
        return RenderPipeline(std::make_shared<RenderPipelineObj>());
    }

    void write_texture(const Texture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bytes_per_row,
                       std::span<const uint8_t> data) override {
        auto& tex = static_cast<HTexture&>(*t);
        const FormatInfo& f = format_info(t->desc.format);
        // Blocks per stored row, rounded up: a width of 10 with 4-texel blocks takes 3.
        uint32_t bw = (t->desc.width + f.block - 1) / f.block;
        size_t row = size_t((w + f.block - 1) / f.block) * f.block_bytes;
        uint32_t rows = (h + f.block - 1) / f.block;
        // Without this, a later clear to the remembered colour would be skipped and the upload
        // would survive it.
        tex.cleared.reset();
        for (uint32_t r = 0; r < rows; ++r) {
            // x and y must lie on block edges, as the division drops any remainder. With 4-texel
            // blocks of 8 bytes and a width of 16, (4, 8) starts at (2 * 4 + 1) * 8 = 72.
            size_t dst = (size_t(y / f.block + r) * bw + x / f.block) * f.block_bytes;
            std::memcpy(tex.bytes.data() + dst, data.data() + size_t(r) * bytes_per_row, row);
        }
    }
    void write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) override {
        auto& buf = static_cast<HBuffer&>(*b);
        std::memcpy(buf.bytes.data() + offset, data.data(), data.size());
    }

    void submit(const CommandBuffer& commands) override {
        for (const Command& c : commands.commands) {
            if (const auto* p = std::get_if<RenderPassCommand>(&c)) {
                if (p->clear) clear(static_cast<HTexture&>(*p->target), *p->clear);
            } else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c)) {
                auto& s = static_cast<HTexture&>(*cp->src);
                auto& d = static_cast<HTexture&>(*cp->dst);
                // One texel size serves both sides and positions count texels, so the formats must
                // match in size and have one-texel blocks.
                size_t bpp = format_info(s.desc.format).block_bytes;
                d.cleared.reset();
                for (uint32_t y = cp->y; y < cp->y + cp->height; ++y)
                    std::memcpy(d.bytes.data() + (size_t(y) * d.desc.width + cp->x) * bpp,
                                s.bytes.data() + (size_t(y) * s.desc.width + cp->x) * bpp, size_t(cp->width) * bpp);
            } else if (const auto* cb = std::get_if<CopyTextureToBuffer>(&c)) {
                auto& s = static_cast<HTexture&>(*cb->src);
                auto& d = static_cast<HBuffer&>(*cb->dst);
                // Reads from the texture's top-left corner at four bytes a texel. A width of 100
                // with a stride of 512 writes 400 bytes per row and leaves the other 112
                // untouched.
                for (uint32_t y = 0; y < cb->height; ++y)
                    std::memcpy(d.bytes.data() + cb->offset + size_t(y) * cb->bytes_per_row,
                                s.bytes.data() + size_t(y) * s.desc.width * 4, size_t(cb->width) * 4);
            }
        }
    }

    // submit finishes its work before it returns, so there is nothing to wait for.
    Result<void> wait_idle(std::chrono::milliseconds) override { return {}; }
    bool idle() override { return true; }
    void check_health() override {}

    // A view of the live bytes, not a copy: it needs no release in unmap, and later writes show
    // through it.
    Result<std::span<const uint8_t>> map_read(const Buffer& b) override {
        return std::span<const uint8_t>(static_cast<HBuffer&>(*b).bytes);
    }
    void unmap(const Buffer&) override {}

    std::optional<std::vector<uint8_t>> texture_bytes(const Texture& t) override {
        return static_cast<HTexture&>(*t).bytes;
    }
    std::optional<std::vector<uint8_t>> buffer_bytes(const Buffer& b) override {
        return static_cast<HBuffer&>(*b).bytes;
    }

private:
    static void clear(HTexture& t, const ColorF& c) {
        const FormatInfo& f = format_info(t.desc.format);
        // Only colour channels go through the sRGB curve; alpha is stored linearly.
        auto enc = [&](double v) { return unorm8(f.srgb ? srgb_encode(std::clamp(v, 0.0, 1.0)) : v); };
        uint8_t px[4] = {enc(c.r), enc(c.g), enc(c.b), unorm8(c.a)};
        // Comparing the linear twin catches both the plain and the sRGB BGRA format.
        if (f.linear == TextureFormat::Bgra8Unorm) std::swap(px[0], px[2]);
        const size_t bpp = f.block_bytes;
        const size_t whole = t.bytes.size() / bpp * bpp;
        if (whole == 0) return;
        HeadlessTexel texel{};
        std::memcpy(texel.data(), px, std::min(bpp, sizeof px));
        // The encoded bytes are compared, so two colours that round to the same texel count as
        // one.
        if (bpp <= kHeadlessTexelBytes && t.cleared == texel) return;
        t.cleared.reset();
        if (bpp <= kHeadlessTexelBytes) t.cleared = texel;
        // One texel (bytes past the four channels stay zero), then the filled part copied
        // onto the rest, doubling each time.
        std::memset(t.bytes.data(), 0, bpp);
        std::memcpy(t.bytes.data(), px, std::min(bpp, sizeof px));
        // Taking the smaller of the two sizes keeps source and destination apart and ends exactly
        // at `whole`: for 20 bytes of 4-byte texels, `filled` goes 4, 8, 16, 20.
        for (size_t filled = bpp; filled < whole;) {
            const size_t n = std::min(filled, whole - filled);
            std::memcpy(t.bytes.data() + filled, t.bytes.data(), n);
            filled += n;
        }
    }
};

class HeadlessAdapter final : public BackendAdapter {
public:
    HeadlessAdapter() {
        info_.name = "headless";
        info_.device_type = DeviceType::Cpu;
        info_.driver = "ostrel headless";
        info_.backend = Backend::Headless;
        // Limits not set here keep the defaults of `Limits`.
        limits_.max_texture_dimension_1d = 16384;
        limits_.max_texture_dimension_2d = 16384;
        features_.texture_compression_bc = true;
    }
    const AdapterInfo& info() const override { return info_; }
    Limits limits() const override { return limits_; }
    Features features() const override { return features_; }
    Result<std::unique_ptr<BackendDevice>> create_device(const DeviceDesc&, Signals*) override {
        return std::unique_ptr<BackendDevice>(std::make_unique<HeadlessDevice>());
    }

private:
    AdapterInfo info_;
    Limits limits_;
    Features features_;
};

}  // namespace

// The adapter class is local to this source file, so other code obtains it here, through the base
// type.
Result<std::shared_ptr<BackendAdapter>> headless_adapter() {
    return std::shared_ptr<BackendAdapter>(std::make_shared<HeadlessAdapter>());
}

}  // namespace ostrel::gpu
