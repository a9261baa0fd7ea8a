#include "game/model/saved_se_command.hpp"

#include <algorithm>
#include <climits>

#include "base/numeric.hpp"

namespace ostrel::game {
namespace {

// The fields both forms hold alike, as (queued, saved) member pairs: one list for
// both directions.
template <typename Fn>
void for_each_kept_field(Fn&& fn) {
    fn(&PendingSeCommand::name, &SavedSeCommand::name);
    fn(&PendingSeCommand::channel, &SavedSeCommand::channel);
    fn(&PendingSeCommand::time, &SavedSeCommand::time_ms);
    fn(&PendingSeCommand::option_bit_plus_one, &SavedSeCommand::option_bit_plus_one);
    fn(&PendingSeCommand::pan, &SavedSeCommand::pan);
    fn(&PendingSeCommand::target_pan, &SavedSeCommand::target_pan);
    fn(&PendingSeCommand::loop, &SavedSeCommand::loop);
    fn(&PendingSeCommand::volume, &SavedSeCommand::volume);
    fn(&PendingSeCommand::target_volume, &SavedSeCommand::target_volume);
}

// The frames a queued command still waits: its remaining delay in 1/60 s, plus the
// frame the tick it was queued in does not count, at least one.
int16_t frames_left(const PendingSeCommand& c) {
    const int32_t frames = int32_t(round_sat<int16_t>(double(c.remaining_ms) * 60.0 / 1000.0)) + (c.first_tick ? 1 : 0);
    return int16_t(std::clamp<int32_t>(frames, 1, INT16_MAX));
}

}  // namespace

SavedSeCommand saved_se_command(const PendingSeCommand& c) {
    SavedSeCommand s;
    for_each_kept_field([&](auto queued, auto saved) { s.*saved = c.*queued; });
    s.frames_left = frames_left(c);
    s.kind = uint8_t(c.kind);
    return s;
}

PendingSeCommand pending_se_command(const SavedSeCommand& c) {
    PendingSeCommand p;
    for_each_kept_field([&](auto queued, auto saved) { p.*queued = c.*saved; });
    p.delay_frames = c.frames_left;
    p.kind = SeCommandKind(c.kind);
    p.remaining_ms = float(std::max(int32_t(c.frames_left) - 1, 0)) * 1000.0f / 60.0f;
    p.first_tick = true;
    return p;
}

}  // namespace ostrel::game
