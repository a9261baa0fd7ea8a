// Motion tables built from arbitrary key data and a stage of arbitrary shakes, hazes,
// parents and tweens, animated and resolved on both titles: nothing may read out of
// bounds, overflow or loop forever.
#include <cstdint>
#include <cstring>
#include <vector>

#include "globals/engine_globals.hpp"
#include "motion/motion_tables.hpp"
#include "stage/layer_table.hpp"

namespace {

using namespace ostrel;

// Hands out the input as plain values, moving `p` and `n` together. It never fails: a value cut
// short by the end has its remaining bytes zero, and after the end each value is zero, so callers
// need no length checks. It borrows the input and must not outlive it.
struct Reader {
    const uint8_t* p;
    size_t n;
    template <typename T>
    T take() {
        T v{};
        const size_t k = n < sizeof(T) ? n : sizeof(T);
        // The copy works at any alignment, and the test keeps a null pointer of an empty input out
        // of memcpy.
        if (k > 0) std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

void fuzz_motion(Reader& in) {
    motion::MotionData data;
    const size_t keys = in.take<uint8_t>() % 24;
    for (size_t i = 0; i < keys; ++i) {
        std::array<uint8_t, motion::kMotionKeyBytes> raw{};
        for (auto& b : raw) b = in.take<uint8_t>();
        data.keys.push_back(motion::decode_motion_key(raw));
    }
    const size_t motions = in.take<uint8_t>() % 6;
    for (size_t i = 0; i < motions; ++i) {
        // Key ends go up to 31 while at most 23 keys exist, and they need not ascend, so
        // `from_data` gets ranges that do not fit the keys.
        data.key_end.push_back(in.take<uint8_t>() % 32);
        data.duration.push_back(in.take<uint16_t>());
        data.channel_flags.push_back(in.take<uint64_t>());
    }
    data.channel_flags.push_back(in.take<uint64_t>());
    motion::LoopStartTable loops{{1, in.take<uint16_t>()}, {2, in.take<uint8_t>()}};
    const bool second = in.take<uint8_t>() & 1;
    auto tables = motion::MotionTables::from_data(std::move(data), second, loops);
    // This is two ids more than there are motions (0 to 6 for 5 motions), so ids without a motion
    // are tried too.
    for (uint32_t id = 0; id <= motions + 1; ++id) {
        motion::MotionState s{id, float(in.take<int16_t>()), false, false};
        motion::MotionSample sample;
        for (int step = 0; step < 6; ++step) {
            // Each step starts from the sample before it, with a time step between 0 and 12750.
            sample = tables.advance_all(s, sample, float(in.take<uint8_t>()) * 50.0f);
            (void)sample.colour();
        }
        if (auto r = tables.key_range(id)) {
            const std::span<const motion::MotionKey> ks(tables.keys.data() + r->first, r->second - r->first);
            // With an empty range the inner loop does not run, so `ks.size() - 1` is never
            // computed from 0.
            for (size_t c = 0; c < 28; ++c)
                for (size_t k = 0; k < ks.size(); ++k) (void)motion::motion_spline_coeffs(ks, c, 1.0f, 0, ks.size() - 1, k);
        }
        // The edit follows this id's own sampling. The field stays within the 28 channels, but the
        // key number (0 to 3) may lie past the motion's keys.
        const std::pair<uint32_t, int32_t> fields[] = {{in.take<uint8_t>() % 28u, in.take<int32_t>()}};
        tables.set_key_fields(id, in.take<uint8_t>() % 4, fields);
    }
}

void fuzz_stage(Reader& in) {
    set_title_variant(in.take<uint8_t>() % 3);
    stage::LayerTable table;
    const size_t layers = in.take<uint8_t>() % 12;
    // Layers stop when the input is used up; the last one may be completed with zeros.
    for (size_t i = 0; i < layers && in.n > 0; ++i) {
        stage::LayerRecord r;
        // Braced initialisers are evaluated left to right, so the bytes go to the fields in the
        // written order.
        r.x = motion::Tween{in.take<float>(), in.take<float>(), in.take<int8_t>(), in.take<int16_t>(), in.take<int16_t>()};
        r.rotation = motion::Tween{in.take<float>(), in.take<float>(), in.take<int8_t>(), in.take<int16_t>(), in.take<int16_t>()};
        r.alpha = motion::Tween{in.take<float>(), in.take<float>(), in.take<int8_t>(), in.take<int16_t>(), in.take<int16_t>()};
        auto& q = r.quake[in.take<uint8_t>() & 1];
        q.kind = in.take<uint8_t>() % 5;
        for (int16_t* f : {&q.amp_x, &q.amp_y, &q.p0, &q.p1, &q.p2, &q.p3, &q.delay, &q.duration, &q.elapsed,
                           &q.counter_a, &q.cur_period_a})
            *f = in.take<int16_t>();
        auto& s = r.sway;
        s.mode = in.take<int8_t>();
        for (int16_t* f : {&s.ramp, &s.amp_x, &s.amp_y, &s.period, &s.count, &s.delay, &s.tick}) *f = in.take<int16_t>();
        r.haze.active = in.take<int8_t>();
        r.haze.phase = in.take<int32_t>();
        r.haze.fade_out_total = in.take<int32_t>();
        r.haze.fade_out_left = in.take<int32_t>();
        r.haze.fade_in_end = in.take<int32_t>();
        r.fade_ticks = in.take<int16_t>();
        r.fade_from = in.take<int16_t>();
        r.blend_number = in.take<int32_t>();
        r.pending_show = in.take<uint8_t>() & 1;
        r.clip_angle = in.take<int16_t>();
        if (in.take<uint8_t>() & 1) r.clip = stage::LayerClip{};
        const uint8_t parent = in.take<uint8_t>();
        // The top bit decides whether there is a parent, and the whole byte gives its slot: 0xB0
        // is 176 % 48 = 32. Nothing stops a layer from naming itself or closing a ring with
        // others, which `resolve_transform` must survive.
        if (parent & 0x80) r.base_parent = parent % 48;
        const uint8_t group = in.take<uint8_t>();
        if (group & 0x80) r.group_parent = group % 48;
        r.group_alpha_only = group & 1;
        table.replace_layer(int32_t(in.take<uint8_t>() % 44), r);
    }
    table.voice_flag = in.take<uint8_t>() & 1;
    table.commit_pending();
    for (int frame = 0; frame < 8; ++frame) {
        table.tick_effects(float(in.take<uint8_t>()));
        for (size_t i = 0; i < stage::kLayerSlots; ++i) (void)table.resolve_transform(i);
        (void)table.any_busy(-1, 0xFF, [](uint32_t) { return false; });
    }
    // The last index is one past the slots, and the callback answers with a huge and a negative
    // size.
    for (size_t i = 0; i <= stage::kLayerSlots; ++i)
        (void)stage::layer_snapshot_entry(table, i, [](std::string_view) { return std::array<float, 2>{1e9f, -1e9f}; });
    // The title variant is global and `fuzz_motion` does not set it, so without this reset an
    // input's result could depend on the one before.
    set_title_variant(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    if (in.take<uint8_t>() & 1) fuzz_motion(in);
    else fuzz_stage(in);
    return 0;
}
