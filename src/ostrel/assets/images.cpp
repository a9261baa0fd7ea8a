/*
 * Turns an image name into a GPU texture with its placement, in two stages. decode_image_entry
 * picks the bytes out of the archives and gives one of three forms: a BNTX texture still encoded,
 * plain RGBA8 pixels, or graded RGBA8 pixels. upload_decoded_image hands that form to the
 * renderer, then works out size, centre and scale from the store's record for the name. The
 * decoding stage takes neither renderer nor store, so it can run apart from the upload. Whether
 * the bytes were high-definition travels with the form, since both the upload and the placement
 * depend on it.
 */
#include "assets/images.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "assets/image_codec.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "format/jpeg.hpp"
#include "render/renderer.hpp"

namespace ostrel::assets {

namespace {

constexpr std::string_view kThumb = "THUMB:";

// Matches upper case only, so a caller must upper-case the name first or the prefix goes
// unnoticed.
bool is_thumb_name(std::string_view upper) { return upper.size() >= 6 && upper.substr(0, 6) == kThumb; }


bool ends_with(std::string_view s, std::string_view tail) {
    // The length test comes first: with a longer tail the unsigned subtraction would wrap and
    // substr would throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_srgb_kind(format::BntxFormat f) {
    using F = format::BntxFormat;
    return f == F::Rgba8Srgb || f == F::Bc1Srgb || f == F::Bc3Srgb || f == F::Bc7Srgb;
}

struct FoundBytes {
    std::vector<uint8_t> bytes;
    bool from_hd = false;
};

// Thumbnails are found by position: the target lies as far past the first anchor as its thumbnail
// lies past the second. The first archive decides alone if it holds the target; a missing anchor
// there is "not found", with no second try in an "allpacml" archive.
Result<FoundBytes> find_thumbnail(const ImageArchiveList& list, std::string_view target) {
    const Archive* chosen = nullptr;
    std::string_view first_anchor, second_anchor;
    if (!list.archives.empty() && list.archives.front()->find_entry(target)) {
        chosen = list.archives.front().get();
        first_anchor = "BG_TOP";
        second_anchor = "THUMSTAND_TOP";
    } else {
        for (const auto& archive : list.archives) {
            if (ends_with(archive->name(), "allpacml") && archive->find_entry(target)) {
                chosen = archive.get();
                first_anchor = "BGML_TOP";
                second_anchor = "THUMSTANDML_TOP";
                break;
            }
        }
    }
    if (!chosen) return fail("not found");
    const auto t = chosen->find_entry(target);
    const auto b = chosen->find_entry(first_anchor);
    const auto s = chosen->find_entry(second_anchor);
    // The target must lie strictly after the first anchor, which also keeps the row sum below from
    // wrapping under zero.
    if (!t || !b || !s || *t < *b + 1) return fail("not found");
    // With the first anchor at row 100, the target at 105 and the second anchor at 400, the
    // thumbnail is row 405.
    auto bytes = chosen->read_entry(*t + *s - *b);
    if (!bytes) {
        LOG_WARN("ostrel::assets", "reading thumbnail {}: {}", target, bytes.error().message());
        return fail("not found");
    }
    return FoundBytes{std::move(*bytes), false};
}

Result<FoundBytes> find_image_bytes(const ImageArchiveList& list, std::string_view name) {
    if (is_thumb_name(name)) return find_thumbnail(list, name.substr(6));
    // A read that fails (an archive cut short) falls back to the next archive; when none
    // serves, the failure names the first archive that could not be read.
    std::optional<Error> failed_read;
    // Keeps only the first failure. It is reported if no archive serves the name and dropped if a
    // later read succeeds.
    const auto note = [&](const Archive& archive, Error error) {
        if (failed_read) return;
        error.add_context(fmt::format("reading {} from {}", name, archive.name()));
        failed_read = std::move(error);
    };
    for (const auto& archive : list.archives) {
        const auto row = archive->find_entry(name);
        if (!row) continue;
        for (const auto& [base, hd] : list.hd_pairs) {
            if (base != archive || !hd) continue;
            // The substitute is looked up by the base archive's row number, not by name, so the
            // two archives must keep the same row order. A row past its end or with no sectors
            // means there is no substitute, which is not an error.
            if (hd->entries().size() > *row && hd->entries()[*row].sector_count() > 0) {
                auto bytes = hd->read_entry(*row);
                if (bytes) return FoundBytes{std::move(*bytes), true};
                note(*hd, std::move(bytes.error()));
            }
            break;
        }
        // Reached without a substitute and also after a substitute failed to read, so a damaged
        // high-definition archive still leaves the ordinary picture.
        auto bytes = archive->read_entry(*row);
        if (bytes) return FoundBytes{std::move(*bytes), false};
        note(*archive, std::move(bytes.error()));
    }
    if (failed_read) return fail(std::move(*failed_read));
    return fail("not found");
}

Result<format::BntxTexture> first_bntx_texture(std::span<const uint8_t> bytes) {
    auto textures = TRY(format::parse_bntx(bytes));
    if (textures.empty()) return fail("empty BNTX");
    return std::move(textures.front());
}

}  // namespace

TextureRequest texture_request_key(std::string_view name, const grade::GradeRequest& grade) {
    TextureRequest request;
    request.grade = grade;
    // The test against 2 runs first, so a negative preset is never cast to unsigned. The preset
    // must be settled before the key is built; otherwise requests that differ only in an unusable
    // preset would get different keys for the same picture.
    if (request.grade.preset < 2 || !grade::grade_preset_lookup(uint32_t(request.grade.preset)))
        request.grade.preset = 0;
    request.name = ascii::upper(name);
    request.key = request.name + grade::grade_cache_key(request.grade);
    return request;
}

Result<std::vector<uint8_t>> jpeg_to_rgba(const format::JpegImage& jpeg) {
    // Counted in 64 bits so that large dimensions cannot wrap and pass the size check. That check
    // is what keeps the loop within the source: 2x2 needs exactly 12 bytes and gives 16.
    const uint64_t count = uint64_t(jpeg.width) * jpeg.height;
    if (uint64_t(jpeg.pixels.size()) != count * 3)
        return fail("JPEG pixels of {} bytes for {}x{}", jpeg.pixels.size(), jpeg.width, jpeg.height);
    std::vector<uint8_t> rgba(size_t(count) * 4);
    for (size_t i = 0; i < size_t(count); ++i) {
        const uint8_t* src = jpeg.pixels.data() + i * 3;
        uint8_t* dst = rgba.data() + i * 4;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
    return rgba;
}

ImageDecodeResult decode_image_entry(const ImageArchiveList& list, std::string_view name,
                                     const grade::GradeRequest& grade, std::optional<LanguageStamp> stamp) {
    FoundBytes found = TRY(find_image_bytes(list, name));
    const std::span<const uint8_t> bytes = found.bytes;
    const bool identity = grade.is_identity();

    // With nothing to grade and no band to cut, the texture stays encoded, so the upload can hand
    // block-compressed data straight to a device that takes it. A stamp or a grade needs pixels
    // and goes the long way.
    if (identity && !stamp && format::is_bntx(bytes)) {
        auto texture = TRY(first_bntx_texture(bytes));
        return DecodedImage{BntxImage{std::move(texture), !grade.raw, found.from_hd}};
    }

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // Stays true for JPEG and other general images; only a BNTX format can say otherwise.
    bool srgb = true;
    if (format::is_bntx(bytes)) {
        const auto texture = TRY(first_bntx_texture(bytes));
        pixels = format::decode_bntx_pixels(texture);
        width = texture.width;
        height = texture.height;
        srgb = is_srgb_kind(texture.format);
    } else {
        bool decoded = false;
        if (format::is_jpeg(bytes)) {
            // A JPEG the decoder refuses falls through to the general decoder, but one that
            // decodes with a wrong buffer size ends the request with an error.
            if (auto jpeg = format::decode_jpeg(bytes)) {
                width = jpeg->width;
                height = jpeg->height;
                pixels = TRY(jpeg_to_rgba(*jpeg));
                decoded = true;
            }
        }
        if (!decoded) {
            auto image = TRY(decode_general_image(bytes).context("decoding image"));
            width = image.width;
            height = image.height;
            pixels = std::move(image.pixels);
        }
    }

    std::optional<std::pair<uint32_t, uint32_t>> band;
    if (stamp) {
        // A count of zero is taken as one band, which avoids dividing by zero below.
        const uint64_t count = std::max<uint64_t>(stamp->count, 1);
        const uint64_t band_height = height / count;
        // A language past the last band gets the last one. At height 1000 with 3 bands each has
        // 333 rows; language 1 starts at row 333, language 2 or 7 at row 666. Both divisions round
        // down, so first plus band_height never exceeds the height.
        const uint64_t first = (uint64_t(height) * std::min(stamp->language, count - 1)) / count;
        const size_t row_bytes = size_t(width) * 4;
        std::vector<uint8_t> cut(size_t(band_height) * row_bytes);
        // An image with fewer rows than bands gives an empty cut, and nothing is copied.
        if (!cut.empty())
            std::memcpy(cut.data(), pixels.data() + size_t(first) * row_bytes, cut.size());
        pixels = std::move(cut);
        // The full height has to be recorded before height is overwritten with the band's.
        band = std::pair{height, uint32_t(first)};
        height = uint32_t(band_height);
    }

    if (identity) {
        // Raw wins over the colour encoding: mode 2 is uploaded without the altering pass, so the
        // sRGB flag no longer matters.
        const uint8_t mode = grade.raw ? 2 : (srgb ? 1 : 0);
        return DecodedImage{PixelImage{std::move(pixels), band, width, height, mode, found.from_hd}};
    }
    // Works on the pixels in place and after the cut, so only the band's rows are graded.
    TRY(grade::grade_image_parallel(grade, pixels, srgb));
    return DecodedImage{GradedImage{std::move(pixels), band, width, height, found.from_hd}};
}

namespace {

// The sRGB and plain variants share a kind because the encoding is passed to the converting upload
// as a separate flag. No kind means the data must be decoded to RGBA8 first.
std::optional<render::PixelKind> bc_kind(format::BntxFormat f) {
    using F = format::BntxFormat;
    switch (f) {
        case F::Bc1:
        case F::Bc1Srgb: return render::PixelKind::Bc1;
        case F::Bc3:
        case F::Bc3Srgb: return render::PixelKind::Bc3;
        case F::Bc7:
        case F::Bc7Srgb: return render::PixelKind::Bc7;
        default: return std::nullopt;
    }
}

std::optional<render::Crop> crop_of(const std::optional<std::pair<uint32_t, uint32_t>>& band) {
    if (!band) return std::nullopt;
    return render::Crop{band->first, band->second};
}

}  // namespace

std::shared_ptr<render::GpuTexture> upload_bntx_texture(render::Renderer& renderer, const format::BntxTexture& texture,
                                                        float factor) {
    const bool srgb = is_srgb_kind(texture.format);
    if (const auto kind = bc_kind(texture.format); kind && renderer.bc_supported())
        return renderer.create_texture_altered(texture.width, texture.height, {*kind, texture.data}, srgb,
                                               std::nullopt, factor, texture.name);
    const auto pixels = format::decode_bntx_pixels(texture);
    return renderer.create_texture_altered(texture.width, texture.height, {render::PixelKind::Rgba8, pixels}, srgb,
                                           std::nullopt, factor, texture.name);
}

// upload_bntx_texture_on_use branches on this same test, so a caller deciding whether to keep the
// texture's data cannot disagree with it. The dereference of bc_kind there relies on it too.
bool bntx_upload_reads_data(const render::Renderer& renderer, format::BntxFormat format) {
    return bc_kind(format) && renderer.bc_supported();
}

std::shared_ptr<render::GpuTexture> upload_bntx_texture_on_use(render::Renderer& renderer,
                                                               const format::BntxTexture& texture,
                                                               std::shared_ptr<render::PixelSource> source) {
    const bool srgb = is_srgb_kind(texture.format);
    if (bntx_upload_reads_data(renderer, texture.format))
        return renderer.create_texture_altered(texture.width, texture.height, {*bc_kind(texture.format), texture.data},
                                               srgb, std::nullopt, 1.0f, texture.name);
    return renderer.create_texture_on_use(texture.width, texture.height, srgb, std::move(source), texture.name);
}

ImageTexture upload_decoded_image(const AssetStore& store, render::Renderer& renderer, DecodedImage&& image,
                                  std::string_view name) {
    ImageTexture out;
    bool from_hd = false;
    if (auto* graded = std::get_if<GradedImage>(&image.value)) {
        from_hd = graded->from_hd;
        out.texture = renderer.create_texture_alter_copy(graded->width, graded->height, graded->pixels,
                                                         crop_of(graded->band), resolution_factor(from_hd), name);
    } else if (auto* plain = std::get_if<PixelImage>(&image.value)) {
        from_hd = plain->from_hd;
        if (plain->mode == 2)
            out.texture = renderer.create_texture(plain->width, plain->height,
                                                  {render::PixelKind::Rgba8, plain->pixels}, name);
        else
            out.texture = renderer.create_texture_altered(plain->width, plain->height,
                                                          {render::PixelKind::Rgba8, plain->pixels}, plain->mode == 1,
                                                          crop_of(plain->band), resolution_factor(from_hd), name);
    } else {
        auto& bntx = std::get<BntxImage>(image.value);
        from_hd = bntx.from_hd;
        const auto& t = bntx.texture;
        // Without conversion the data goes up in its own layout where a matching kind exists,
        // block-compressed or single-channel; the rest is decoded to RGBA8.
        if (bntx.convert) {
            out.texture = upload_bntx_texture(renderer, t, resolution_factor(from_hd));
        } else if (const auto kind = bc_kind(t.format); kind && renderer.bc_supported()) {
            out.texture = renderer.create_texture(t.width, t.height, {*kind, t.data}, t.name);
        } else if (t.format == format::BntxFormat::R8) {
            out.texture = renderer.create_texture(t.width, t.height, {render::PixelKind::R8, t.data}, t.name);
        } else {
            const auto pixels = format::decode_bntx_pixels(t);
            out.texture = renderer.create_texture(t.width, t.height, {render::PixelKind::Rgba8, pixels}, t.name);
        }
    }

    const float factor = resolution_factor(from_hd);
    // Taken from the created texture, not from the decoded image; a failed creation gives a size
    // of zero where the size is computed from it.
    const uint32_t w = out.texture ? out.texture->width : 0;
    const uint32_t h = out.texture ? out.texture->height : 0;
    const format::ImageInfo* info = store.image_info(name);
    out.attr_bit1 = info && info->attr_bit1;
    if (!info) {
        // Without a record the size is half the texture's, with the height stretched by 362/360,
        // and the centre is half of that size. A 1280x720 texture gets 640x362 and the centre
        // (320, 181).
        out.size = {0.5f * float(w), 0.5f * float(h) * 1.0055556f};
        out.center = {0.25f * float(w), 0.25f * float(h) * 1.0055556f};
        out.scale = 1.0f;
        return out;
    }
    if (!is_second_title()) {
        out.size = info->size;
    } else {
        const std::string upper = ascii::upper(name);
        const bool thumb = is_thumb_name(upper);
        // A view into upper, which must therefore outlive it.
        const std::string_view stripped = thumb ? std::string_view(upper).substr(6) : std::string_view(upper);
        // A language-dependent image holds one band per language, so the band's height times n
        // restores the whole picture's height before rounding; the result is divided by n again at
        // the end.
        uint32_t n = 1;
        if (const auto pos = store.image_index_of(stripped);
            pos && *pos < store.exe_tables.images.size() && store.exe_tables.images[size_t(*pos)].language_dependent)
            n = uint32_t(std::min<uint64_t>(store.language_count, UINT32_MAX));
        const float f = thumb ? 0.16666667f : factor;  // 1/6, the thumbnails' factor
        const float g = thumb ? 1.5f : 1.0f;
        // Truncates as an integer conversion would, but sends NaN and negatives to 0 and caps
        // large values, since casting those directly is undefined.
        const auto to_u32 = [](float v) -> float {
            if (!(v > 0.0f)) return 0.0f;
            if (v > 4294967040.0f) return float(UINT32_MAX);  // the largest float below 2^32
            return float(uint32_t(v));
        };
        const float wp = to_u32(float(w) / f);
        const float hp = to_u32(float(uint32_t(h * n)) / f);
        // To the 640 x 362 image space: 1920 / 3 across, 362 of 1080 rows down.
        out.size = {wp * g / 3.0f, (hp * g / float(n)) * 362.0f / 1080.0f};
    }
    out.center = info->center;
    // Codes 1 to 3 halve the scale once per step; any other code means full scale.
    switch (info->scale_code) {
        case 1: out.scale = 0.5f; break;
        case 2: out.scale = 0.25f; break;
        case 3: out.scale = 0.125f; break;
        default: out.scale = 1.0f; break;
    }
    return out;
}

uint64_t image_byte_size(const ImageTexture& image) {
    return image.texture ? render::texture_byte_size(*image.texture) : 0;
}

}  // namespace ostrel::assets
