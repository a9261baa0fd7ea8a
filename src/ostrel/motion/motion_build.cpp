#include <limits>

#include "base/bytes.hpp"
#include "format/exe_bundle.hpp"
#include "motion/motion_tables.hpp"

namespace ostrel::motion {
namespace {

// Entries of a table that do not translate into the bundle read 0.
template <typename T>
std::vector<T> read_entries(const format::ExeBundle& bundle, uint64_t address, uint64_t count) {
    std::vector<T> out(static_cast<size_t>(count), T{0});
    for (uint64_t i = 0; i < count; ++i) {
        const auto bytes = bundle.bytes_at(address + i * sizeof(T), sizeof(T));
        if (!bytes) continue;
        if constexpr (sizeof(T) == 4) out[static_cast<size_t>(i)] = load_u32le(bytes->data());
        else out[static_cast<size_t>(i)] = load_u64le(bytes->data());
    }
    return out;
}

}  // namespace

Result<MotionTables> MotionTables::build(const format::ExeBundle& bundle) {
    const format::KnownBuild layout = TRY(bundle.build_layout());
    const uint64_t count = layout.motion_key_count;
    if (count > std::numeric_limits<uint64_t>::max() / kMotionKeyBytes) return fail("motion keys out of range");
    const auto block = bundle.bytes_at(layout.motion_keys, count * kMotionKeyBytes);
    if (!block) return fail("motion keys out of range");

    MotionData data;
    data.keys.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        data.keys.push_back(decode_motion_key(
            block->subspan(static_cast<size_t>(i * kMotionKeyBytes)).first<kMotionKeyBytes>()));
    }
    data.key_end = read_entries<uint32_t>(bundle, layout.motion_u32_a, layout.motion_u32_count);
    data.duration = read_entries<uint32_t>(bundle, layout.motion_u32_b, layout.motion_u32_count);
    data.channel_flags = read_entries<uint64_t>(bundle, layout.motion_u64, layout.motion_u64_count);
    const bool second = layout.build_index == 2;
    return from_data(std::move(data), second, installed_motion_loop_starts(second));
}

}  // namespace ostrel::motion
