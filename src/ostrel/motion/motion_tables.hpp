#pragma once
// Keyframed motions of the titles: the key, end-key, duration and channel-flag tables
// taken from the executable tables, the loop-start and eased-motion lists of the
// title, and the evaluation of a bound motion's channels over time.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel::format {
class ExeBundle;
}

namespace ostrel::motion {

// Field 0 time (ms), 1 easing kind, 2 interpolation mode, 3..27 channels.
using MotionKey = std::array<int32_t, 28>;
inline constexpr size_t kMotionKeyBytes = 64;

// A 64-byte little-endian key of the executable, 16-bit fields sign-extended.
MotionKey decode_motion_key(std::span<const uint8_t, kMotionKeyBytes> bytes);

// The sentinels of channel c: the key sets nothing, or carries the value over.
constexpr int32_t unset_value(size_t c) { return c == 0 || c == 8 ? -100001 : -32767; }
constexpr int32_t carry_value(size_t c) { return c == 0 || c == 8 ? -100000 : -32766; }

// Motion id -> time to loop back to (1 or less: the start).
using LoopStartTable = std::map<uint16_t, uint32_t>;

// What the motion tables take from the executable tables.
struct MotionData {
    std::vector<MotionKey> keys;
    std::vector<uint32_t> key_end;
    std::vector<uint32_t> duration;
    std::vector<uint64_t> channel_flags;
    bool second_title = false;  // the build's title, as read from the bundle
};

struct MotionState {
    uint32_t id = 0;
    float time = 0;  // ms
    bool finished = false;
    bool paused = false;
};

// Channel masks of channel_flags and MotionSample.
namespace channel_mask {
inline constexpr uint64_t kX = 0x40880, kY = 0x5100000, kAlpha = 0x4000, kRotation = 0x88000;
inline constexpr uint64_t kScaleX = 0x80200000, kScaleY = 0x100400000, kCh27 = 0x1;
inline constexpr uint64_t kCh11And13 = 0x10000080, kCh12And14 = 0x4000400, kCh15 = 0x10, kCh16 = 0x20;
inline constexpr uint64_t kCh6 = 0x10002, kCh7 = 0x20004, kRotationInt = uint64_t{1} << 34;
inline constexpr uint64_t kCh17 = 0x2000000, kCh18 = 0x200, kColour = uint64_t{1} << 33;
inline constexpr uint64_t kCh22 = 0x20000000, kCh23 = 0x40000000, kCh24 = 0x40, kCh25 = 0x100, kCh26 = 0x1000;
}  // namespace channel_mask

// One evaluation: the raw channel values (sampled, or the defaults they were given)
// and which were sampled; the accessors give each output in its own unit, none when
// the channel was not sampled.
struct MotionSample {
    std::array<float, 28> value{};
    uint32_t sampled = 0;  // bit c: channel c was sampled with a valid result
    uint64_t flags = 0;    // the active channel flags of the evaluation

    std::optional<float> x() const { return real(3, channel_mask::kX); }
    std::optional<float> y() const { return real(4, channel_mask::kY); }
    std::optional<float> alpha() const;  // 0..1
    std::optional<float> rotation() const;  // degrees
    std::optional<float> scale_x() const;
    std::optional<float> scale_y() const;
    std::optional<int32_t> ch27() const { return integer(27, channel_mask::kCh27); }
    std::optional<float> ch11() const { return real(11, channel_mask::kCh11And13); }
    std::optional<float> ch12() const { return real(12, channel_mask::kCh12And14); }
    std::optional<int32_t> ch13() const { return integer(13, channel_mask::kCh11And13); }
    std::optional<int32_t> ch14() const { return integer(14, channel_mask::kCh12And14); }
    std::optional<int32_t> ch15() const;  // negatives made 0
    std::optional<int32_t> ch16() const;
    std::optional<float> ch6() const { return real(6, channel_mask::kCh6); }
    std::optional<float> ch7() const { return real(7, channel_mask::kCh7); }
    std::optional<int32_t> rotation_int() const { return integer(8, channel_mask::kRotationInt); }
    std::optional<int32_t> ch17() const { return integer(17, channel_mask::kCh17); }
    std::optional<int32_t> ch18() const { return integer(18, channel_mask::kCh18); }
    // 0xRRGGBB of channels 19..21, computed from whatever values they hold.
    uint32_t colour() const;
    bool colour_present() const { return (flags & channel_mask::kColour) != 0; }
    std::optional<int32_t> ch22() const { return integer(22, channel_mask::kCh22); }
    std::optional<int32_t> ch23() const { return integer(23, channel_mask::kCh23); }
    std::optional<float> ch24() const;  // value / 255 + 1
    std::optional<float> ch25() const;  // value * 0.01 + 1
    std::optional<int32_t> ch26() const { return integer(26, channel_mask::kCh26); }

private:
    bool present(size_t c, uint64_t mask) const { return (flags & mask) != 0 && ((sampled >> c) & 1) != 0; }
    std::optional<float> real(size_t c, uint64_t mask) const;
    std::optional<int32_t> integer(size_t c, uint64_t mask) const;
};

class MotionTables {
public:
    std::vector<MotionKey> keys;
    std::vector<uint32_t> key_end;
    std::vector<uint32_t> duration;
    std::vector<uint64_t> channel_flags;
    std::vector<int32_t> eased_ids;
    LoopStartTable loop_starts;

    // From the executable-table bundle: the build's key block (which must lie inside
    // one segment: else "motion keys out of range"), its end-key, duration and
    // channel-flag tables (entries that do not translate read 0), and the installed
    // loop-start table of the build's title. The build's own error passes unchanged.
    static Result<MotionTables> build(const format::ExeBundle& bundle);
    // The same in two steps: what the bundle holds (its errors are build's), then the
    // tables with the loop-start table installed by then, so the first step may run
    // before the title tables are read.
    static Result<MotionData> read_data(const format::ExeBundle& bundle);
    static MotionTables from_bundle_data(MotionData data);
    // From the extracted tables, with the title's loop-start table (none: nothing
    // loops, with one warning) and eased-motion list.
    static MotionTables from_data(MotionData data, bool second_title, std::optional<LoopStartTable> loops);

    // Keys [start, end) of a motion with keys.
    std::optional<std::pair<size_t, size_t>> key_range(int64_t id) const;
    bool has_keys(int64_t id) const { return key_range(id).has_value(); }
    bool is_looping(uint32_t id) const;
    std::pair<bool, float> wrap_time(uint32_t id, float time) const;
    float eased_time(uint32_t id, float time) const;
    uint64_t active_channels(uint32_t id, float time) const;
    std::pair<bool, float> sample_channel(uint32_t id, size_t channel, float time, float def) const;
    // The alpha channel at a time, for the state capture.
    std::pair<bool, float> sample_key_at(uint32_t id, float time, float def) const {
        return sample_channel(id, 5, time, def);
    }
    // Writes fields of key start + offset of the motion; nothing when the key is outside
    // it. A field index of 28 or more is refused with a logged error.
    void set_key_fields(uint32_t id, uint32_t key_offset, std::span<const std::pair<uint32_t, int32_t>> fields);
    // Moves the clock, loops or ends it, and samples the motion's active channels with
    // the previous sample's values as defaults.
    MotionSample advance_all(MotionState& state, const MotionSample& previous, float dt) const;
};

// The two spline terms (L, M) of the segment ending at key k, a natural cubic spline
// with unit spacing through the channel's key values of keys n..a.
std::optional<std::pair<float, float>> motion_spline_coeffs(std::span<const MotionKey> keys, size_t channel,
                                                            float def, size_t n, size_t a, size_t k);

// The eased-motion list of a title.
std::vector<int32_t> eased_motion_ids(bool second_title);

// ---- the loop-start tables, title data

void install_motion_loop_starts(bool second_title, std::optional<LoopStartTable> table);
std::optional<LoopStartTable> installed_motion_loop_starts(bool second_title);

// The "motion_loop_starts" key of a title-tables document: a list of [id, value] pairs.
// None when the document lacks the key. Errors: "motion_loop_starts is not a list",
// "motion_loop_starts row {} is not an [id, value] pair of a u16 and a u32".
Result<std::optional<LoopStartTable>> motion_loop_starts_from_json(const nlohmann::json& doc);

}  // namespace ostrel::motion
