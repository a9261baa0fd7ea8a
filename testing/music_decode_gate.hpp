#pragma once
// Holds the music decoding thread of one music id after its first window, before the
// whole track, until opened (at most five seconds); opened with a failure text, the
// whole track fails with it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "sound/music_decode_hook.hpp"

namespace ostrel::testing {

class WholeTrackGate {
public:
    explicit WholeTrackGate(int32_t bgm_id) {
        sound::set_music_whole_decode_hook([state = state_, bgm_id](int32_t id) -> Result<void> {
            if (id != bgm_id) return {};
            std::unique_lock lock(state->mutex);
            if (!state->opened.wait_for(lock, std::chrono::seconds(5), [&] { return state->open; }))
                return fail("the test never opened the gate");
            if (!state->failure.empty()) return fail("{}", state->failure);
            return {};
        });
    }
    ~WholeTrackGate() {
        open();
        sound::set_music_whole_decode_hook({});
    }
    WholeTrackGate(const WholeTrackGate&) = delete;
    WholeTrackGate& operator=(const WholeTrackGate&) = delete;
    void open(std::string failure = {}) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->open) return;
            state_->open = true;
            state_->failure = std::move(failure);
        }
        state_->opened.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::string failure;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ostrel::testing
