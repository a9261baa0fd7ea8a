#pragma once
// NX streams: a 16-byte header ("NXCX" zlib, "NXGX" gzip, then the decompressed and
// compressed sizes) in front of one deflate-based stream; and the inflater that the
// NX reader and the executable-table bundle share.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

enum class DeflateWrapper { Zlib, Gzip };

// Inflates one zlib stream or gzip member up to its end; bytes after it are ignored.
// `reserve_hint` is only the capacity reserved up front (capped at what the input can
// inflate to). Errors carry the inflater's message, e.g. "inflate: incorrect header check",
// or "inflate: unexpected end of stream" when the input stops inside the stream.
// Inflating stops once the output passes `max_output` bytes: a result longer than
// `max_output` (by one byte) means the stream holds more.
Result<std::vector<uint8_t>> inflate_stream(std::span<const uint8_t> input, DeflateWrapper wrapper,
                                            uint64_t reserve_hint = 0,
                                            uint64_t max_output = std::numeric_limits<uint64_t>::max());

// A stretch of an inflated stream: `length` bytes from `offset`.
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Inflates a stream only as far as the furthest range's end and keeps the bytes of each
// range, one vector per range in the order given; a range is cut short where the stream
// ends. The rest of the stream is neither kept nor checked. Errors: the inflater's.
Result<std::vector<std::vector<uint8_t>>> inflate_ranges(std::span<const uint8_t> input, DeflateWrapper wrapper,
                                                         std::span<const ByteRange> ranges);

// True when the first four bytes are "NXCX" or "NXGX".
bool is_nx_magic(std::span<const uint8_t> bytes);

// Errors: "not an NX stream"; "truncated NX header" when the magic is there but the
// 16 header bytes are not; "NX larger than declared" when the stream inflates to more
// than 64 KiB beyond the declared size; the inflater's errors.
Result<std::vector<uint8_t>> nx_inflate(std::span<const uint8_t> bytes);

// The ranges of an NX stream's contents (see inflate_ranges). Errors: "not an NX
// stream", "truncated NX header", the inflater's errors.
Result<std::vector<std::vector<uint8_t>>> nx_inflate_ranges(std::span<const uint8_t> bytes,
                                                            std::span<const ByteRange> ranges);

}  // namespace ostrel::format
