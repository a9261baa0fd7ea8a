/*
 * Reads the motion tables out of an executable bundle, using the addresses and counts of the
 * build's layout. The key block must be readable as a whole, while the three integer tables
 * tolerate gaps. read_data does not touch the installed loop-start tables; from_bundle_data takes
 * a copy of one, so the table has to be installed before that second step.
 */
#include <limits>

#include "base/bytes.hpp"
#include "format/exe_bundle.hpp"
#include "motion/motion_tables.hpp"

namespace ostrel::motion {
namespace {

// The segment every entry of [address, address + size) is read from when one segment
// holds the whole range and no segment before it holds any byte of it: the first
// segment holding each entry is then that one.
std::optional<std::span<const uint8_t>> sole_segment_bytes(const format::ExeBundle& bundle, uint64_t address,
                                                           uint64_t size) {
    // Rejects ranges whose end would pass the 64-bit limit.
    if (size == 0 || address > std::numeric_limits<uint64_t>::max() - size) return std::nullopt;
    for (const format::BundleSegment& s : bundle.segments) {
        // Both cases subtract the smaller address from the larger, so no sum can overflow. A
        // segment at 0x1000 of length 0x100 overlaps a range at 0x10F0 of size 0x20 but holds only
        // 0x10 of it, so the caller falls back to single entries.
        const bool overlaps =
            s.length != 0 && (s.address <= address ? address - s.address < s.length : s.address - address < size);
        if (!overlaps) continue;
        const bool holds = s.address <= address && s.length - (address - s.address) >= size;
        if (!holds) return std::nullopt;
        return bundle.bytes_at(address, size);
    }
    return std::nullopt;
}

// Entries of a table that do not translate into the bundle read 0.
template <typename T>
std::vector<T> read_entries(const format::ExeBundle& bundle, uint64_t address, uint64_t count) {
    auto load = [](const uint8_t* p) -> T {
        if constexpr (sizeof(T) == 4) return load_u32le(p);
        else return load_u64le(p);
    };
    std::vector<T> out(static_cast<size_t>(count), T{0});
    if (count <= std::numeric_limits<uint64_t>::max() / sizeof(T)) {
        if (const auto whole = sole_segment_bytes(bundle, address, count * sizeof(T))) {
            for (size_t i = 0; i < out.size(); ++i) out[i] = load(whole->data() + i * sizeof(T));
            return out;
        }
    }
    // Entries may lie in different segments or in none, so each is translated alone and a failed
    // one keeps its 0.
    for (uint64_t i = 0; i < count; ++i) {
        const auto bytes = bundle.bytes_at(address + i * sizeof(T), sizeof(T));
        if (bytes) out[static_cast<size_t>(i)] = load(bytes->data());
    }
    return out;
}

}  // namespace

Result<MotionData> MotionTables::read_data(const format::ExeBundle& bundle) {
    const format::KnownBuild layout = TRY(bundle.build_layout());
    const uint64_t count = layout.motion_key_count;
    // Without this test the product below could wrap to a small size, and the decoding loop would
    // run past the block.
    if (count > std::numeric_limits<uint64_t>::max() / kMotionKeyBytes) return fail("motion keys out of range");
    const auto block = bundle.bytes_at(layout.motion_keys, count * kMotionKeyBytes);
    if (!block) return fail("motion keys out of range");

    MotionData data;
    data.keys.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < data.keys.size(); ++i)
        data.keys[i] = decode_motion_key(block->subspan(i * kMotionKeyBytes).first<kMotionKeyBytes>());
    // Both u32 tables share one count, so key_end and duration cover the same ids.
    data.key_end = read_entries<uint32_t>(bundle, layout.motion_u32_a, layout.motion_u32_count);
    data.duration = read_entries<uint32_t>(bundle, layout.motion_u32_b, layout.motion_u32_count);
    data.channel_flags = read_entries<uint64_t>(bundle, layout.motion_u64, layout.motion_u64_count);
    data.second_title = layout.build_index == 2;
    return data;
}

MotionTables MotionTables::from_bundle_data(MotionData data) {
    const bool second = data.second_title;
    return from_data(std::move(data), second, installed_motion_loop_starts(second));
}

Result<MotionTables> MotionTables::build(const format::ExeBundle& bundle) {
    return from_bundle_data(TRY(read_data(bundle)));
}

}  // namespace ostrel::motion
