#pragma once
// The host-side half of a running plug-in: it owns the worker thread, turns each host
// operation that needs the engine into one request, waits for the reply and caches
// what it carries. At most one session exists per process. Every operation accepts a
// null session and then only returns its failure value.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "base/thread.hpp"
#include "qvostrel/worker.hpp"

namespace qvostrel {

// The creation record that the plug-in layer fills (any text may be null).
struct SessionCreateConfig {
    const char* game_root = nullptr;
    const char* mod_root = nullptr;
    const char* save_root = nullptr;
    const char* extra_root = nullptr;
    const char* start_scene = nullptr;
    int32_t language = -1;
    double render_scale = 1.0;
    uint32_t display_flag = 0;
    uint32_t skip_intro = 0;
    uint32_t skip_movies = 0;
    int32_t corvaline_mode = -1;
    int32_t sample_rate = 0;
};

class Session {
public:
    std::shared_ptr<std::atomic<uint64_t>> audio_frames;
    std::shared_ptr<std::atomic<bool>> paused;
    std::shared_ptr<std::atomic<bool>> resume_check;
    std::shared_ptr<LogRing> log_ring;
    std::shared_ptr<SharedStatus> shared_status;
    std::shared_ptr<TextLayoutStore> text_layout;

    // Requests (result: 0 or -1 unless noted).
    static int32_t start(Session* s);
    static int32_t tick(Session* s, double dt_seconds);  // 1 running, 0 not running, -1 failure
    static int32_t set_display_options(Session* s, uint32_t display_flag, double render_scale);
    static int32_t set_language(Session* s, int32_t language);
    static int32_t set_skip_movies(Session* s, uint32_t skip);
    static void pointer(Session* s, int32_t kind, int32_t phase, double x, double y);
    static void wheel(Session* s, double dx, double dy, uint32_t precise);
    static int32_t pad(Session* s, uint32_t button, uint32_t pressed);
    static int32_t controller_button(Session* s, int32_t device, int32_t button, uint32_t pressed);
    static int32_t controller_axis(Session* s, int32_t device, int32_t axis, double value);
    static void controller_reset(Session* s, int32_t device);
    static void reset_input(Session* s);
    static int32_t command(Session* s, int32_t command, int32_t value);
    static int32_t flush_save(Session* s);
    static void set_layout_tracking(Session* s, uint32_t enabled);
    static int32_t stop(Session* s);

    // Cached reads.
    static void frame_stats(Session* s, FrameStats* out);
    static const uint8_t* frame_pixels(Session* s, uint32_t* width, uint32_t* height, uint32_t* stride);
    static int32_t copy_current_message(Session* s, uint64_t* serial, char* out, size_t size);
    static void copy_status_block(Session* s, StatusBlock* out);
    static FrameTimings timings_of(Session* s);

    static void set_audio_paused(Session* s, uint32_t paused);
    static const char* last_error(Session* s);

    // The engine-state document: from the worker within 250 ms, else the cached fault
    // document or the offline form. -1 null session, -2 buffer too small, else length.
    static int32_t query_engine_state(Session* s, bool redacted, char* out, size_t size);
    // The JSON status summary (the caller holds the handle's lock).
    static std::string state_summary(Session* s);

    static void shutdown(Session* s);

private:
    friend Session* qvostrel_create(const SessionCreateConfig*, HostLogSinkFn, void*);
    Session() = default;

    // Whether a request may be sent; records the reason when the worker is faulted.
    bool worker_available();
    // The worker missed the answer deadline: every later request fails at once.
    void mark_unresponsive(std::chrono::milliseconds deadline);
    // Sends without waiting for room and waits for the answer up to the deadline, longer
    // while the worker keeps working.
    template <typename Reply>
    std::optional<Reply> exchange(WorkerRequest&& request, ostrel::ReplyReceiver<Reply>& reply_rx);
    template <typename Make>
    int32_t send_frame_request(Make&& make, bool* running);
    template <typename Make>
    int32_t send_status_request(Make&& make);
    void record_request_error(const ostrel::Error& error);
    void cache_snapshot(StatusSnapshot&& snapshot);

    std::mutex query_lock_;
    std::optional<ostrel::Sender<WorkerRequest>> query_sender_;

    std::mutex request_lock_;
    std::optional<ostrel::Sender<WorkerRequest>> sender_;
    // Armed per request under `request_lock_`; made once, so a tick allocates no reply.
    ostrel::ReplySlot<FrameReply> frame_reply_{kAnswerSpin};
    ostrel::ReplySlot<StatusReply> status_reply_{kAnswerSpin};
    std::vector<uint8_t> frame_;
    uint64_t message_serial_ = 0;
    std::string message_text_;
    std::string last_error_;
    std::optional<ostrel::NamedThread> worker_;
    ostrel::ReplyReceiver<bool> worker_done_;  // fulfilled (or dropped) when the worker ends
    std::shared_ptr<WorkerTie> worker_tie_;  // shared with the worker
    bool worker_unresponsive_ = false;
    std::string unresponsive_text_;
    FrameStats stats_;
    // Shared with the worker: the session reads for_session(), the worker fills the other.
    std::shared_ptr<StatusBlocks> status_blocks_ = std::make_shared<StatusBlocks>();
    FrameTimings timings_;
    // The host's copy of the status block: the log text, rebuilt in place when the ring
    // stored a line since (under `request_lock_`).
    std::string recent_log_text_;
    uint64_t recent_log_lines_ = ~uint64_t{0};
    uint32_t frame_width_ = 0;
    uint32_t frame_height_ = 0;
    uint32_t frame_stride_ = 0;
    uint32_t sample_rate_ = 0;
};

// Creates the session; null with the reason in the process last error. A failure after
// the one-session slot was taken gives the slot and the log sink back.
Session* qvostrel_create(const SessionCreateConfig* config, HostLogSinkFn log_fn, void* callbacks);

// Fault injection for tests: called at each named step of a create once the session
// slot is taken ("log sink installed", "worker started", "handle made"); a hook that
// throws stands for a failure at that step.
using CreateHook = void (*)(const char* step);
void set_create_hook(CreateHook hook);
void run_create_step(const char* step);
// How long a request or the shutdown waits for the worker (10 s; tests shorten it).
// Past it the session is faulted ("worker did not answer ...") and the call fails. A
// start waits at least 120 s.
void set_worker_answer_deadline(std::chrono::milliseconds deadline);

// The render scale of a create or display request: positive finite values narrowed and
// clamped to 0.5..2.0, anything else 1.0.
float normalize_render_scale(double value);
// The host rate: positive values clamped to 8000..192000, anything else 0.
uint32_t normalize_sample_rate(int32_t value);

}  // namespace qvostrel
