#pragma once
// From an image name to a texture: the request key, the search through the title's
// archives (high-definition substitutes, thumbnail rows), content recognition and
// decoding (BNTX, JPEG, PNG), the language band, grading, and the upload with the
// image's placement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assets/asset_store.hpp"
#include "assets/loader_pool.hpp"
#include "base/channel.hpp"
#include "format/bntx.hpp"
#include "format/jpeg.hpp"
#include "grade/grade.hpp"

namespace ostrel::render {
class Renderer;
class PixelSource;
}

namespace ostrel::assets {

struct TextureRequest {
    std::string name;           // upper-cased
    grade::GradeRequest grade;  // preset normalised
    std::string key;            // name + grade suffix
};

// Presets below 2, and presets the title lacks, become 0.
TextureRequest texture_request_key(std::string_view name, const grade::GradeRequest& grade);

struct BntxImage {
    format::BntxTexture texture;
    bool convert = true;
    bool from_hd = false;
};
struct PixelImage {
    std::vector<uint8_t> pixels;
    std::optional<std::pair<uint32_t, uint32_t>> band;  // (full height, first row)
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t mode = 0;  // 0 plain, 1 sRGB-encoded, 2 raw
    bool from_hd = false;
};
struct GradedImage {
    std::vector<uint8_t> pixels;
    std::optional<std::pair<uint32_t, uint32_t>> band;
    uint32_t width = 0;
    uint32_t height = 0;
    bool from_hd = false;
};
struct DecodedImage {
    std::variant<BntxImage, PixelImage, GradedImage> value;
};
using ImageDecodeResult = Result<DecodedImage>;

// The resolution factor of an upload: 1 for a high-definition source, else 2/3.
inline float resolution_factor(bool from_hd) { return from_hd ? 1.0f : 0.6666667f; }

// Finds, reads and decodes an image. Safe on any thread: it reads only the list's
// shared, immutable archives. Errors: "not found", "empty BNTX", "decoding image"
// over the general decoder's error, the BNTX and grading errors.
ImageDecodeResult decode_image_entry(const ImageArchiveList& list, std::string_view name,
                                     const grade::GradeRequest& grade, std::optional<LanguageStamp> stamp);

// The RGBA8 pixels of a decoded JPEG. Errors: "JPEG pixels of {} bytes for {}x{}" when
// its buffer does not hold exactly three bytes per pixel.
Result<std::vector<uint8_t>> jpeg_to_rgba(const format::JpegImage& jpeg);

// Uploads one BNTX texture through the converting pass.
std::shared_ptr<render::GpuTexture> upload_bntx_texture(render::Renderer& renderer,
                                                        const format::BntxTexture& texture, float factor);

// The same at factor 1, the pixels made by `source` (the texture's decoded pixels) when a
// submission first uses the texture; a block-compressed texture the device takes is
// uploaded now, from `texture`.
std::shared_ptr<render::GpuTexture> upload_bntx_texture_on_use(render::Renderer& renderer,
                                                               const format::BntxTexture& texture,
                                                               std::shared_ptr<render::PixelSource> source);
// Whether upload_bntx_texture_on_use reads the texture's data (a block-compressed kind
// the device takes); otherwise it reads only its name, size and format.
bool bntx_upload_reads_data(const render::Renderer& renderer, format::BntxFormat format);

// Creates the texture of a decoded image and places it by its image-table record.
ImageTexture upload_decoded_image(const AssetStore& store, render::Renderer& renderer, DecodedImage&& image,
                                  std::string_view name);

// The texture's bytes over all its mip levels, for the cache's byte total.
uint64_t image_byte_size(const ImageTexture& image);

struct PendingImageLoad {
    std::optional<LanguageStamp> stamp;
    Receiver<ImageDecodeResult> receiver;
    std::string name;
    std::shared_ptr<LoaderJob> job;  // taken back to decode in place while still queued
};

}  // namespace ostrel::assets
