// The slot record's nested position. The conversion of whole positions to and from
// records is game/snapshot/slot_codec.cpp (the game's snapshot type lives above this folder).

#include <algorithm>

#include "base/bytes.hpp"
#include "savedata/layout.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"

namespace ostrel::savedata {
namespace {
constexpr size_t kSecondBlobFlagOffset = 4;
}  // namespace

std::optional<std::vector<uint8_t>> SaveSlotRecord::second_blob(std::span<const uint8_t> record) {
    if (!main_blob(record)) return std::nullopt;
    const SaveLayout& l = save_layout();
    if (!range_ok(record.size(), kSecondBlobFlagOffset, 4) ||
        int32_t(load_u32le(record.data() + kSecondBlobFlagOffset)) <= 0)
        return std::nullopt;
    OSTREL_CHECK(range_ok(record.size(), l.second_blob_offset, l.second_blob_size), "save record of {} bytes too short",
                 record.size());
    // The stored bytes, then the blank blob's rest.
    const auto blank = MainBlob::blank_bytes();
    OSTREL_CHECK(l.second_blob_size <= blank.size(), "second blob of {} bytes past the main blob's {}",
                 l.second_blob_size, blank.size());
    std::vector<uint8_t> bytes;
    bytes.reserve(blank.size());
    const auto stored = record.subspan(l.second_blob_offset, l.second_blob_size);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    bytes.insert(bytes.end(), blank.begin() + l.second_blob_size, blank.end());
    bytes[main_blob_layout().text] = 0;
    return bytes;
}

}  // namespace ostrel::savedata
