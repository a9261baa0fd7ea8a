/*
 * Evaluates keyframed motions, turning a clock into channel values by blending between the keys
 * around the current time. advance_all drives a frame: it moves the clock, wraps or ends it, eases
 * it for listed motions, works out the active channels and samples them with the previous values
 * as fallback. Ids count from 1 in the key and duration tables but index channel_flags directly.
 * Loop-start tables sit in a mutex-guarded store with one place per title and are copied out, so a
 * later install leaves existing MotionTables unchanged.
 */
#include "motion/motion_tables.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/bytes.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "motion/easing.hpp"

namespace ostrel::motion {
namespace {

constexpr const char* kLog = "ostrel_render";

bool is_sentinel(int32_t v, size_t c) { return v == unset_value(c) || v == carry_value(c); }
// Used for the easing kind and mode fields, where an unset key defers to the nearest earlier key
// that has one.
bool unset_kind(int32_t v) { return v == -32767 || v == -32768; }

struct LoopStore {
    std::mutex mutex;
    // An empty optional means that no table is installed, which differs from an installed table
    // without entries.
    std::optional<LoopStartTable> tables[2];
};
LoopStore& loop_store() {
    static LoopStore s;
    return s;
}

// A channel is in use when at least one bit of its mask is set in the motion's flags.
struct ChannelUse {
    size_t channel;
    uint64_t mask;
};
using namespace channel_mask;
// Masks may be shared: 11 goes with 13, 12 with 14, and the three colour channels go together.
// Channel 8 is sampled when either of its two rotation outputs is flagged.
constexpr ChannelUse kSampled[] = {
    {3, kX},          {4, kY},          {5, kAlpha}, {8, kRotation | kRotationInt}, {9, kScaleX},
    {10, kScaleY},    {27, kCh27},      {11, kCh11And13}, {12, kCh12And14},         {13, kCh11And13},
    {14, kCh12And14}, {15, kCh15},      {16, kCh16}, {6, kCh6},                     {7, kCh7},
    {17, kCh17},      {18, kCh18},      {19, kColour}, {20, kColour},               {21, kColour},
    {22, kCh22},      {23, kCh23},      {24, kCh24}, {25, kCh25},                   {26, kCh26},
};
// Channels whose flags are dropped when no key after time 0 gives them a value.
constexpr ChannelUse kDroppable[] = {{3, kX},    {4, kY},         {5, kAlpha},     {22, kCh22},
                                     {23, kCh23}, {9, kScaleX}, {10, kScaleY}, {17, kCh17}};

}  // namespace

MotionKey decode_motion_key(std::span<const uint8_t, kMotionKeyBytes> b) {
    MotionKey k{};
    k[0] = static_cast<int32_t>(load_u32le(b.data()));
    // Fields 1 to 7 fill bytes 4 to 17, and bytes 18 and 19 are skipped so that the 32-bit field 8
    // starts at 20. Fields 9 to 27 end at byte 61. Fields 0 and 8 are the wide ones, which is why
    // their sentinels can lie outside the 16-bit range.
    for (size_t f = 1; f <= 7; ++f) k[f] = static_cast<int16_t>(load_u16le(b.data() + 4 + 2 * (f - 1)));
    k[8] = static_cast<int32_t>(load_u32le(b.data() + 20));
    for (size_t f = 9; f <= 27; ++f) k[f] = static_cast<int16_t>(load_u16le(b.data() + 24 + 2 * (f - 9)));
    return k;
}

// ---- MotionSample

std::optional<float> MotionSample::real(size_t c, uint64_t mask) const {
    if (!present(c, mask)) return std::nullopt;
    return value[c];
}
std::optional<int32_t> MotionSample::integer(size_t c, uint64_t mask) const {
    if (!present(c, mask)) return std::nullopt;
    return trunc_sat<int32_t>(value[c]);
}
std::optional<float> MotionSample::alpha() const {
    if (!present(5, kAlpha)) return std::nullopt;
    return std::clamp(value[5], 0.0f, 255.0f) / 255.0f;
}
std::optional<float> MotionSample::rotation() const {
    if (!present(8, kRotation)) return std::nullopt;
    return value[8] / 100.0f;
}
std::optional<float> MotionSample::scale_x() const {
    if (!present(9, kScaleX)) return std::nullopt;
    return value[9] / 1000.0f;
}
std::optional<float> MotionSample::scale_y() const {
    if (!present(10, kScaleY)) return std::nullopt;
    return value[10] / 1000.0f;
}
std::optional<int32_t> MotionSample::ch15() const {
    auto v = integer(15, kCh15);
    if (v && *v < 0) v = 0;
    return v;
}
std::optional<int32_t> MotionSample::ch16() const {
    auto v = integer(16, kCh16);
    if (v && *v < 0) v = 0;
    return v;
}
uint32_t MotionSample::colour() const {
    // Keeps the low eight bits and does not clamp, so 300 becomes 44 and -1 becomes 255. Callers
    // use colour_present to learn whether the motion has a colour.
    auto byte = [&](size_t c) { return static_cast<uint32_t>(trunc_sat<int32_t>(value[c])) & 0xFF; };
    return (byte(19) << 16) | (byte(20) << 8) | byte(21);
}
std::optional<float> MotionSample::ch24() const {
    if (!present(24, kCh24)) return std::nullopt;
    return value[24] / 255.0f + 1.0f;
}
std::optional<float> MotionSample::ch25() const {
    if (!present(25, kCh25)) return std::nullopt;
    return value[25] * 0.01f + 1.0f;
}

// ---- tables

std::vector<int32_t> eased_motion_ids(bool second_title) {
    if (!second_title) return {9999};
    return {3096, 3097, 3098, 3099, 3100, 3101, 3120, 3121, 3179, 3185, 3186, 3187,
            3188, 3384, 3385, 3386, 3469, 3534, 3670, 3906, 3907, 3908, 4235, 4342,
            4343, 4546, 4654, 4655, 4657, 5192, 5193, 5229, 5268, 6673, 6675};
}

// The title comes from the parameter; data.second_title is not consulted here.
MotionTables MotionTables::from_data(MotionData data, bool second_title, std::optional<LoopStartTable> loops) {
    MotionTables t;
    t.keys = std::move(data.keys);
    t.key_end = std::move(data.key_end);
    t.duration = std::move(data.duration);
    t.channel_flags = std::move(data.channel_flags);
    t.eased_ids = eased_motion_ids(second_title);
    // Without the table (the title tables warn of it) every motion ends at its
    // duration, so nothing waits forever.
    if (loops) t.loop_starts = std::move(*loops);
    return t;
}

// key_end holds the exclusive end of each motion's keys, and the previous id's end is its start.
// With key_end {3, 5}, id 1 owns keys 0 to 2 and id 2 owns keys 3 and 4. Equal ends mean a motion
// without keys.
std::optional<std::pair<size_t, size_t>> MotionTables::key_range(int64_t id) const {
    if (id < 1 || static_cast<uint64_t>(id) > key_end.size()) return std::nullopt;
    const size_t start = id == 1 ? 0 : key_end[static_cast<size_t>(id - 2)];
    const size_t end = key_end[static_cast<size_t>(id - 1)];
    if (start >= end || end > keys.size()) return std::nullopt;
    return std::pair{start, end};
}

bool MotionTables::is_looping(uint32_t id) const {
    // A larger id would be cut to 16 bits by the cast and match another motion: 65537 would look
    // up 1.
    if (id >= 65536) return false;
    const auto it = loop_starts.find(static_cast<uint16_t>(id));
    return it != loop_starts.end() && it->second != 0;
}

// Returns whether the motion has ended and the time to sample. With duration 1000 and loop start
// 400, t = 1300 gives 400 + fmod(900, 600) = 700; a loop start of 0 or 1 gives 300; without an
// entry the time stays at 1000 and the motion is finished.
std::pair<bool, float> MotionTables::wrap_time(uint32_t id, float t) const {
    const float d = (id >= 1 && id <= duration.size()) ? static_cast<float>(duration[id - 1]) : 0.0f;
    if (d != 0 && t > d) {
        const auto it = id < 65536 ? loop_starts.find(static_cast<uint16_t>(id)) : loop_starts.end();
        if (it == loop_starts.end()) return {true, d};
        const float r = static_cast<float>(it->second);
        if (it->second > 1 && d > r) return {false, r + std::fmod(t - r, d - r)};
        return {false, std::fmod(t, d)};
    }
    // Reached up to and including the duration, or when it is 0 or unknown; then a time of 0 or
    // more is finished at 0.
    return {t >= d, std::min(t, std::max(d, 0.0f))};
}

// Eases the clock of a listed motion as a whole, with the first key's kind over the time of the
// last key. For a last key at 1000 and kind 2, t = 500 becomes 250. sample_channel leaves out its
// own easing for these ids, so the curve is not applied twice.
float MotionTables::eased_time(uint32_t id, float t) const {
    const auto range = key_range(id);
    if (!range || std::find(eased_ids.begin(), eased_ids.end(), static_cast<int64_t>(id)) == eased_ids.end()) return t;
    const float last = static_cast<float>(keys[range->second - 1][0]);
    if (!(last > 0)) return t;
    int32_t kind = keys[range->first][1];
    if (unset_kind(kind)) kind = 0;
    return last * ease_curve(kind, std::clamp(t / last, 0.0f, 1.0f), 0, 1, 1);
}

uint64_t MotionTables::active_channels(uint32_t id, float t) const {
    uint64_t flags = id < channel_flags.size() ? channel_flags[id] : 0;
    const auto range = key_range(id);
    if (!range) return 0;
    const std::span<const MotionKey> ks(keys.data() + range->first, range->second - range->first);
    for (const MotionKey& k : ks) {
        // Finds the first key at or after t. If its time is 0, the opening values still count and
        // no flag is dropped. Later, a droppable channel set only by a key at time 0 loses its
        // flag, so its accessor returns none even though advance_all carries the value on.
        if (static_cast<float>(k[0]) >= t) {
            if (k[0] == 0) return flags;
            break;
        }
    }
    for (const ChannelUse& use : kDroppable) {
        const bool has_value = std::any_of(ks.begin(), ks.end(), [&](const MotionKey& k) {
            return k[0] != 0 && !is_sentinel(k[use.channel], use.channel);
        });
        if (!has_value) flags &= ~use.mask;
    }
    return flags;
}

// The flag in the result is false when the motion has no keys, the channel is out of range or t
// lies past the last key; the value is then def.
std::pair<bool, float> MotionTables::sample_channel(uint32_t id, size_t c, float t, float def) const {
    const auto range = key_range(id);
    if (!range || c >= 28) return {false, def};
    const std::span<const MotionKey> ks(keys.data() + range->first, range->second - range->first);
    const size_t last = ks.size() - 1;
    auto raw = [&](size_t i) { return ks[i][c]; };
    auto time = [&](size_t i) { return static_cast<float>(ks[i][0]); };
    auto real_at_or_before = [&](size_t from) -> std::optional<float> {
        for (size_t i = from + 1; i-- > 0;)
            if (!is_sentinel(raw(i), c)) return static_cast<float>(raw(i));
        return std::nullopt;
    };

    if (t < time(0)) return {true, def};
    size_t k = 0;
    while (k <= last && !(t <= time(k))) ++k;
    if (k > last) return {false, def};
    // Carry keys are passed over so that the blend runs on to the next key that sets something.
    // With 10 at time 0, a carry at 100 and 30 at 200, t = 50 gives 10 + 20 * 0.25 = 15.
    size_t j = k;
    while (j < last && raw(j) == carry_value(c)) ++j;
    const int32_t D = raw(j);
    const float E = time(j);

    // A next value that is a sentinel (nothing set up to the end) is never a target:
    // the last real value holds.
    if (is_sentinel(D, c)) return {true, real_at_or_before(k).value_or(def)};
    if (k == 0 || t == E) return {true, real_at_or_before(t == E ? j : k).value_or(def)};

    // The blend starts from the last real value before k; if there is none, the default is held.
    size_t i = k - 1;
    while (i > 0 && is_sentinel(raw(i), c)) --i;
    const int32_t Craw = raw(i);
    if (is_sentinel(Craw, c)) return {true, def};
    const float C = static_cast<float>(Craw);
    const float Dv = static_cast<float>(D);
    const float F = time(i);

    // Keys with equal times would make the divisor 0, so they count as a completed blend.
    float u = F >= E ? 1.0f : std::clamp((t - F) / (E - F), 0.0f, 1.0f);
    int32_t kind = 0;
    // The kind comes from the starting key or the nearest earlier one that sets it, and stays
    // linear if none does.
    if (std::find(eased_ids.begin(), eased_ids.end(), static_cast<int64_t>(id)) == eased_ids.end()) {
        for (size_t p = i + 1; p-- > 0;) {
            if (!unset_kind(ks[p][1])) {
                kind = ks[p][1];
                break;
            }
        }
    }
    u = ease_curve(kind, u, 0, 1, 1);
    // Channel 15 and those from 17 up do not blend: they hold the starting value until t reaches
    // the target key.
    if (c == 15 || c >= 17) return {true, C};

    int32_t mode = 0;
    for (size_t p = i + 1; p-- > 0;) {
        if (!unset_kind(ks[p][2])) {
            mode = ks[p][2];
            break;
        }
    }
    // Mode 2 holds the starting value and mode 1 asks for the spline; other modes, and a spline
    // that cannot be formed, end in the linear blend below.
    if (mode == 2) return {true, C};
    if (mode == 1) {
        if (const auto lm = motion_spline_coeffs(ks, c, def, 0, last, k)) {
            const auto [L, M] = *lm;
            // The cubic gives C at u = 0 and Dv at u = 1 whatever L and M are; these only bend the
            // path between.
            return {true, ((((M - L) * u + 3.0f * L) * u + (Dv - C - 2.0f * L - M)) * u) + C};
        }
    }
    return {true, C + (Dv - C) * u};
}

std::optional<std::pair<float, float>> motion_spline_coeffs(std::span<const MotionKey> keys, size_t c, float def,
                                                            size_t n, size_t a, size_t k) {
    if (c >= 28 || a >= keys.size() || n > a || k > a) return std::nullopt;
    if (k == n || a - n < 2) return std::nullopt;
    auto raw = [&](size_t i) { return keys[i][c]; };
    auto effective = [&](size_t i) {
        for (size_t p = i; p >= n; --p) {
            if (!is_sentinel(raw(p), c)) return static_cast<float>(raw(p));
            // The index is unsigned, so with n = 0 the loop condition alone would never stop it.
            if (p == n) break;
        }
        return def;
    };
    // Sampled every frame for every spline channel of every bound motion: the working
    // lists are kept per thread so that a sample allocates nothing.
    struct Scratch {
        std::vector<float> P, b, e, z;
        std::vector<size_t> point;
    };
    thread_local Scratch scratch;
    auto& [P, b, e, z, point] = scratch;
    P.clear();
    // Maps each key to its spline point. A skipped key shares the point before it, so a segment
    // can still be found from any key.
    point.assign(a - n + 1, 0);
    P.push_back(is_sentinel(raw(n), c) ? def : static_cast<float>(raw(n)));
    for (size_t i = n + 1; i < a; ++i) {
        // Carry keys and the inside of a flat run add no point: values 5, 5, 5, 9 give the points
        // 5, 5, 9.
        const bool skip = raw(i) == carry_value(c) || (raw(i) == raw(i - 1) && raw(i) == raw(i + 1));
        if (!skip) P.push_back(effective(i));
        point[i - n] = P.size() - 1;
    }
    if (raw(a) != raw(a - 1) && raw(a) != unset_value(c)) P.push_back(effective(a));
    const size_t j = P.size();
    if (j < 3) return std::nullopt;

    b.assign(j, 0.0f);
    e.assign(j, 0.0f);
    z.assign(j + 1, 0.0f);
    auto r = [&](size_t i) { return (P[i + 1] - P[i]) - (P[i] - P[i - 1]); };
    // Solves z[i-1] + 4 z[i] + z[i+1] = r(i) by forward elimination and back substitution, with z
    // fixed at 0 at both ends. For points 0, 10, 0, r(1) is -20 and z[1] is -5, so the first
    // segment has L = 0 and M = -5 and passes 6.875 at its middle, where a straight line passes 5.
    b[1] = 4.0f;
    e[1] = r(1);
    for (size_t i = 2; i <= j - 2; ++i) {
        const float inv = 1.0f / b[i - 1];
        b[i] = 4.0f - inv;
        e[i] = r(i) - e[i - 1] * inv;
    }
    z[j - 2] = e[j - 2] / b[j - 2];
    for (size_t i = j - 2; i-- > 1;) z[i] = (e[i] - z[i + 1]) / b[i];
    // k - 1 is the key before the segment's end, so its point and the following one supply the two
    // terms.
    const size_t m = point[k - 1 - n];
    return std::pair{z[m], m + 1 >= j ? 0.0f : z[m + 1]};
}

void MotionTables::set_key_fields(uint32_t id, uint32_t key_offset,
                                  std::span<const std::pair<uint32_t, int32_t>> fields) {
    const auto range = key_range(id);
    // The offset is checked against this motion's own keys, so a write cannot spill into the next
    // motion. A bad field index skips only that field.
    if (!range || key_offset >= range->second - range->first) return;
    MotionKey& key = keys[range->first + key_offset];
    for (const auto& [field, value] : fields) {
        if (field >= key.size()) {
            LOG_ERROR(kLog, "motion {} key field {} out of range", id, field);
            continue;
        }
        key[field] = value;
    }
}

MotionSample MotionTables::advance_all(MotionState& s, const MotionSample& previous, float dt) const {
    // s.time keeps growing unwrapped, and only the local t is looped and eased. A paused motion is
    // still sampled at its held time.
    if (!s.paused) s.time += dt;
    auto [finished, t] = wrap_time(s.id, s.time);
    s.finished = finished;
    t = eased_time(s.id, t);

    MotionSample out;
    out.value = previous.value;
    const auto range = key_range(s.id);
    // Before the first key, or without keys, the old values are returned with no flags, so the
    // optional accessors give none.
    if (!range || !(t >= static_cast<float>(keys[range->first][0]))) return out;
    out.flags = active_channels(s.id, t);
    for (const ChannelUse& use : kSampled) {
        if ((out.flags & use.mask) == 0) continue;
        const auto [valid, v] = sample_channel(s.id, use.channel, t, previous.value[use.channel]);
        // An invalid result leaves the previous value in place and its sampled bit clear.
        if (valid) {
            out.value[use.channel] = v;
            out.sampled |= uint32_t{1} << use.channel;
        }
    }
    return out;
}

// ---- loop-start tables

void install_motion_loop_starts(bool second_title, std::optional<LoopStartTable> table) {
    auto& s = loop_store();
    std::lock_guard lock(s.mutex);
    s.tables[second_title ? 1 : 0] = std::move(table);
}

std::optional<LoopStartTable> installed_motion_loop_starts(bool second_title) {
    auto& s = loop_store();
    std::lock_guard lock(s.mutex);
    // The copy is made under the lock, so the caller can use it after the lock is released.
    return s.tables[second_title ? 1 : 0];
}

Result<std::optional<LoopStartTable>> motion_loop_starts_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("motion_loop_starts");
    if (it == doc.end()) return std::optional<LoopStartTable>{};
    if (!it->is_array()) return fail("motion_loop_starts is not a list");
    LoopStartTable table;
    for (size_t r = 0; r < it->size(); ++r) {
        const auto& row = (*it)[r];
        auto in_range = [](const nlohmann::json& v, int64_t max) {
            // An unsigned number too large for int64_t turns negative in the conversion and fails
            // the lower bound.
            return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= max;
        };
        if (!row.is_array() || row.size() != 2 || !in_range(row[0], 0xFFFF) || !in_range(row[1], 0xFFFFFFFF))
            return fail("motion_loop_starts row {} is not an [id, value] pair of a u16 and a u32", r);
        // If an id appears twice, the later row replaces the earlier one.
        table[static_cast<uint16_t>(row[0].get<int64_t>())] = static_cast<uint32_t>(row[1].get<int64_t>());
    }
    return std::optional<LoopStartTable>(std::move(table));
}

}  // namespace ostrel::motion
