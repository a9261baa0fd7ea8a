#pragma once
// The session's worker thread: it owns the engine and serves the requests that the
// session sends, one at a time, each inside its own failure guard.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "qvostrel/diagnostics/text_layout.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/status.hpp"

namespace qvostrel {

// The creation parameters in normalised form.
struct SessionConfig {
    std::string game_root;
    std::string save_root;
    std::optional<std::string> mod_root;
    std::optional<std::string> extra_root;
    std::optional<std::string> start_scene;
    int32_t language = -1;
    float render_scale = 1.0f;
    bool display_flag = false;
    bool skip_intro = false;
    bool skip_movies = false;
    int32_t corvaline_mode = -1;
    uint32_t sample_rate = 0;
};

struct FrameReplyBody {
    std::vector<uint8_t> frame;
    StatusSnapshot snapshot;
    bool running = false;
};
using FrameReply = ostrel::Result<FrameReplyBody>;
using StatusReply = ostrel::Result<StatusSnapshot>;

namespace req {
struct Start { std::vector<uint8_t> frame; ostrel::ReplySender<FrameReply> reply; };
struct Tick { std::vector<uint8_t> frame; double dt_seconds; bool paused; ostrel::ReplySender<FrameReply> reply; };
struct DisplayOptions { std::vector<uint8_t> frame; float render_scale; bool display_flag; ostrel::ReplySender<FrameReply> reply; };
struct Language { std::vector<uint8_t> frame; int32_t language; ostrel::ReplySender<FrameReply> reply; };
struct SkipMovies { bool skip; ostrel::ReplySender<StatusReply> reply; };
struct Pointer { int32_t kind; int32_t phase; float x, y; ostrel::ReplySender<StatusReply> reply; };
struct Wheel { float dx, dy; bool precise; ostrel::ReplySender<StatusReply> reply; };
struct Pad { uint32_t button; bool pressed; ostrel::ReplySender<StatusReply> reply; };
struct ControllerButton { int32_t device_id; int32_t button; bool pressed; ostrel::ReplySender<StatusReply> reply; };
struct ControllerAxis { int32_t device_id; int32_t axis; float value; ostrel::ReplySender<StatusReply> reply; };
struct ControllerReset { int32_t device_id; ostrel::ReplySender<StatusReply> reply; };
struct ResetInput { ostrel::ReplySender<StatusReply> reply; };
struct Command { int32_t command; int32_t value; ostrel::ReplySender<StatusReply> reply; };
struct Flush { ostrel::ReplySender<StatusReply> reply; };
struct LayoutRefresh { ostrel::ReplySender<StatusReply> reply; };
struct StateSnapshot { bool redacted; ostrel::ReplySender<std::string> reply; };
struct Stop { ostrel::ReplySender<StatusReply> reply; };
struct Shutdown {};
}  // namespace req

// The eighteen request kinds, in the order of the worker's dispatch.
using WorkerRequest =
    std::variant<req::Start, req::Tick, req::DisplayOptions, req::Language, req::SkipMovies, req::Pointer,
                 req::Wheel, req::Pad, req::ControllerButton, req::ControllerAxis, req::ControllerReset,
                 req::ResetInput, req::Command, req::Flush, req::LayoutRefresh, req::StateSnapshot, req::Stop,
                 req::Shutdown>;

inline constexpr size_t kRequestQueueCapacity = 16;
// How long each side of a request polls before it sleeps: the worker for the next
// request once it has answered, the session for the answer. When an idle tick's answer
// comes within microseconds and the host sends its next request as soon, these spare
// the sleeps and wake-ups of both hand-offs. A host that ticks once a frame finds the
// worker asleep and waits longer than the spin, so both sides sleep at once, as they
// would without it.
inline constexpr std::chrono::microseconds kRequestSpin{30};
inline constexpr std::chrono::microseconds kAnswerSpin{30};
inline constexpr size_t kWorkerStackSize = 8 * 1024 * 1024;

// Last reveal status (with the text language it was shown in), numbered message and
// sent text of the current message.
struct MessageCache {
    std::optional<std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>> reveal;
    std::optional<uint64_t> language;
    std::optional<uint64_t> last_message;
    std::string last_text;
    uint64_t serial = 0;
    bool in_use = false;
};

// The message update of a snapshot: (serial, text) when the message changed. The
// serial counts distinct messages; a message whose text grows keeps its serial, and so
// does a message laid out again in another language (its reveal status stays the same).
std::optional<std::pair<uint64_t, std::string>> message_update(
    MessageCache& cache, const std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>& reveal, uint64_t language,
    const std::vector<std::string>& lines);
// False when message_update would answer nothing without looking at the lines: the
// reveal status and the language are those of the last update.
bool message_update_due(const MessageCache& cache, const std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>& reveal,
                        uint64_t language);

// What ties a worker to its session. Once the session has left the worker behind (a
// shutdown that stopped waiting for it), the process-wide state belongs to the next
// session: the worker's acts on it run under the tie's lock and only while it is tied,
// so the session cannot leave it behind in the middle of one.
class WorkerTie {
public:
    bool left_behind() const { return left_behind_.load(); }
    // Runs `act` unless the worker was left behind; false when it was not run.
    template <typename Act>
    bool while_tied(Act&& act) {
        std::lock_guard lock(lock_);
        if (left_behind_.load()) return false;
        act();
        return true;
    }
    // Waits for an act in progress (they are short: the host's audio list cleared).
    void leave_behind() {
        std::lock_guard lock(lock_);
        left_behind_.store(true);
    }

private:
    std::mutex lock_;
    std::atomic<bool> left_behind_{false};
};

// What the observed texts of a status block (or of the shared status) were filled from:
// a reply made of the same leaves them as they are.
struct StatusTextKey {
    uint32_t title_variant = 0;
    uint64_t language = 0;
    std::string screen;
    std::string scene_name;
    bool operator==(const StatusTextKey&) const = default;
};
struct StatusTextMemo {
    std::array<std::optional<StatusTextKey>, 2> blocks;  // per shared status block; none: refill
    std::optional<StatusTextKey> shared;                  // the shared status's texts
    StatusTextKey key_scratch;                            // this reply's key (its texts' room is kept)
    // Per shared status block: the copy text's change count (ostrel::copy_text_changes)
    // its copy text was filled at; none: refill.
    std::array<std::optional<uint64_t>, 2> copy_text;
};

struct WorkerContext {
    std::optional<EngineInstance> engine;
    SessionConfig config;
    std::shared_ptr<LogRing> log_ring;
    std::shared_ptr<std::atomic<uint64_t>> audio_frames;
    std::shared_ptr<std::atomic<bool>> paused;
    std::shared_ptr<std::atomic<bool>> resume_check;
    std::shared_ptr<SharedStatus> shared_status;
    std::shared_ptr<TextLayoutStore> text_layout;
    // The session's own replaces this one; a context made without a session fills its own.
    std::shared_ptr<StatusBlocks> status_blocks = std::make_shared<StatusBlocks>();
    // Set by a shutdown that stopped waiting for this worker. The process-wide state
    // (the save path, the host's audio list, the globals) may belong to the next session
    // by then: a worker left behind does no more work and touches none of it.
    std::shared_ptr<WorkerTie> tie;
    MessageCache message_cache;
    StatusTextMemo status_texts;
};

// Serves requests until Shutdown or until every sender is gone.
void worker_run_session(WorkerContext& context, ostrel::Receiver<WorkerRequest>& receiver);
void worker_thread_main(WorkerContext context, ostrel::Receiver<WorkerRequest> receiver);

// The text of a caught failure: the exception's text, or "unexpected panic inside
// ostrel runtime" for anything that carries none.
std::string describe_panic_payload(std::exception_ptr payload);

// The frame time of a tick: dt x 1000 capped at 100 ms, or 16.666666 ms for a time
// step that is zero, negative or not finite.
float tick_frame_ms(double dt_seconds);

// Snapshots of the status (built on the worker).
StatusSnapshot build_status_snapshot(WorkerContext& context, EngineInstance& instance);
StatusSnapshot reply_status_snapshot(WorkerContext& context);

// Persists the save data where the engine goes on ending whatever the write gives (Stop,
// shutdown, device-loss recovery): a failed write is logged at error level, which the
// host reads in the log lines and the error count of the status and the documents.
void persist_savedata_or_report(WorkerContext& context, EngineInstance& instance);

// Logs the fault, caches the fault document and stops a started engine.
void report_engine_fault(WorkerContext& context, std::string_view message);

// The start-up sequence: opens the game, builds the engine and renders the first
// frame (startup.cpp).
ostrel::Result<void> start_engine(WorkerContext& context, std::vector<uint8_t>& frame);

// Fault injection and observation for tests: called inside the guard of every request,
// before its work (request.index() is its dispatch index); a hook that throws stands
// for a failure inside that request.
using WorkerRequestHook = void (*)(const WorkerRequest& request);
void set_worker_request_hook(WorkerRequestHook hook);

}  // namespace qvostrel
