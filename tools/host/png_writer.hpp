#pragma once
// Writes frames as PNG files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace host {

// Writes `width` x `height` RGBA pixels (8 bits per channel, rows `stride` bytes
// apart, top to bottom) as a PNG file.
std::expected<void, std::string> write_png_rgba(const std::filesystem::path& path, const uint8_t* pixels,
                                                int32_t width, int32_t height, int32_t stride);

}  // namespace host
