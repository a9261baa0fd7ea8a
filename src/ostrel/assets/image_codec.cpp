/*
 * Decodes a PNG or JPEG held in memory into tightly packed RGBA rows, picking the library by the
 * leading bytes and not by a file name. Both paths read the header first, compare the pixel count
 * with the limit, and only then allocate. libpng reports failure by return value, while libjpeg's
 * fatal errors come back through a long jump that is turned into a message.
 */
#include "assets/image_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace ostrel::assets {

namespace {

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    png_image image;
    // libpng's simplified API requires a zeroed struct with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return fail("png: {}", image.message);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. A
    // picture of 8192 x 8192 is exactly at the limit and is accepted.
    if (image.width == 0 || image.height == 0 || uint64_t(image.width) * image.height > kMaxGeneralImagePixels) {
        const uint32_t w = image.width, h = image.height;
        png_image_free(&image);
        return fail("image too large ({}x{})", w, h);
    }
    // Set before the size is computed, because PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return fail("png: {}", message);
    }
    return out;
}

struct JpegErrorManager {
    // Must stay the first member, since the error handler casts libjpeg's pointer to it back to
    // the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would exit the process; it must not return to the
// library.
void jpeg_error_exit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Kept free of objects with destructors between setjmp and longjmp: the pixel buffer
// is owned by the caller.
bool decode_jpeg_into(std::span<const uint8_t> bytes, RgbaImage& out, std::string& error) {
    jpeg_decompress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = jpeg_error_exit;
    manager.base.emit_message = jpeg_quiet;
    manager.message[0] = 0;
    // Armed before the first libjpeg call that can fail, so the jump has a live frame to land in.
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        error = manager.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (uint64_t(info.image_width) * info.image_height > kMaxGeneralImagePixels) {
        std::snprintf(manager.message, sizeof manager.message, "image too large (%ux%u)", info.image_width,
                      info.image_height);
        jpeg_destroy_decompress(&info);
        error = manager.message;
        return false;
    }
    // Reading the header sets the default colour space, so this has to come after it and before
    // decompression starts.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

Result<RgbaImage> decode_general_image(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return decode_png(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        RgbaImage out;
        std::string error;
        if (!decode_jpeg_into(bytes, out, error)) return fail("jpeg: {}", error);
        return out;
    }
    return fail("unrecognised image format");
}

}  // namespace ostrel::assets
