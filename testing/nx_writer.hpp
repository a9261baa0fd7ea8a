#pragma once
// Writes NX streams ("NXCX" zlib, "NXGX" gzip) and plain zlib / gzip streams.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/nx.hpp"

namespace ostrel::testing {

std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> data, format::DeflateWrapper wrapper, int level = 6);

// The 16-byte header and the payload. `declared_size` replaces the decompressed size
// field, `compressed_size` the payload length field (both default to the true values);
// `level` is zlib's compression level.
std::vector<uint8_t> write_nx(std::span<const uint8_t> data, format::DeflateWrapper wrapper,
                              std::optional<uint32_t> declared_size = std::nullopt,
                              std::optional<uint32_t> compressed_size = std::nullopt, int level = 6);

}  // namespace ostrel::testing
