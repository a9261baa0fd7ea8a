#pragma once
// One 12-key spline motion (id 1, looping from its start) moving x, y, alpha, rotation
// and both scales, as the stage benchmarks bind it to every layer.

#include <vector>

#include "motion/motion_tables.hpp"

namespace ostrel::bench {

inline motion::MotionTables twelve_key_motion_tables() {
    motion::MotionData data;
    for (int k = 0; k < 12; ++k) {
        motion::MotionKey key;
        key.fill(-32767);
        key[0] = k * 500;
        key[2] = 1;  // spline
        key[8] = k * 1000;
        for (size_t c : {3, 4, 5, 9, 10}) key[c] = (k * 37 + int(c) * 11) % 300;
        data.keys.push_back(key);
    }
    data.key_end = {12};
    data.duration = {5500};
    data.channel_flags = {0, motion::channel_mask::kX | motion::channel_mask::kY | motion::channel_mask::kAlpha |
                                 motion::channel_mask::kRotation | motion::channel_mask::kScaleX |
                                 motion::channel_mask::kScaleY};
    return motion::MotionTables::from_data(data, false, motion::LoopStartTable{{1, 1}});
}

}  // namespace ostrel::bench
