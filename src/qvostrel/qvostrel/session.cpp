#include "qvostrel/session.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "qvostrel/c_args.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "globals/engine_globals.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/last_error.hpp"
#include "qvostrel/logging.hpp"
#include "threads/engine_threads.hpp"

namespace qvostrel {
namespace {

std::atomic<bool> g_session_active{false};
std::atomic<CreateHook> g_create_hook{nullptr};
// How long a request (and the shutdown) waits for the worker.
std::atomic<int64_t> g_answer_deadline_ms{10000};

constexpr auto kQueryDeadline = std::chrono::milliseconds(250);

void run_create_hook(const char* step) {
    if (CreateHook hook = g_create_hook.load()) hook(step);
}

std::chrono::milliseconds answer_deadline() { return std::chrono::milliseconds(g_answer_deadline_ms.load()); }

// A start opens the archives, builds the fonts and renders the first frame: on a slow
// phone or under the sanitizers that takes far longer than any later request, and a
// start that outlasts the common deadline is working, not hung.
constexpr std::chrono::milliseconds kStartAnswerDeadline{120000};

std::chrono::milliseconds deadline_of(const WorkerRequest& request) {
    const std::chrono::milliseconds common = answer_deadline();
    return std::holds_alternative<req::Start>(request) ? std::max(common, kStartAnswerDeadline) : common;
}

// A worker that used the processor for at least a tenth of a deadline's wait is working
// (a sanitizer build, a loaded or slow phone), not hung: the wait goes on for another
// deadline, up to this limit in all. So is one that is ready to run but gets no
// processor (a loaded machine) or waits on the disk (a save written behind other
// programs' writes) at each of a few looks. One that sleeps, blocks or waits on another
// thread is hung.
constexpr std::chrono::milliseconds kWorkingAnswerLimit{120000};

// A thread that waits on another, even one that looks again every few milliseconds,
// sleeps at some moment of 20 ms: seen ready or on the disk at each of ten looks 2 ms
// apart, the worker is kept waiting by the machine.
bool kept_from_running(const ostrel::NamedThread& worker) {
    for (int look = 0; look < 10; ++look) {
        if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const char state = worker.os_state();
        if (state != 'R' && state != 'D') return false;
    }
    return true;
}

// The first part of every wait, before the worker's processor time is read: reading
// another thread's clock is a system call, and nearly every answer (an idle tick's
// within a fraction of a millisecond) comes sooner.
constexpr std::chrono::milliseconds kClockFreeWait{2};

// Waits for `reply` in steps of `deadline` while `worker` keeps working; `waited` is how
// long it waited in all. The first step's processor time is counted from the end of
// its clock-free part.
template <typename T>
std::optional<T> wait_while_working(ostrel::ReplyReceiver<T>& reply, const ostrel::NamedThread& worker,
                                    std::chrono::milliseconds deadline, ostrel::RecvStatus* status,
                                    std::chrono::milliseconds* waited) {
    *waited = std::chrono::milliseconds(0);
    const std::chrono::milliseconds clock_free = std::min(deadline, kClockFreeWait);
    if (std::optional<T> answer = reply.wait_for(clock_free, status); answer || *status != ostrel::RecvStatus::Timeout)
        return answer;
    std::optional<std::chrono::nanoseconds> used_before = worker.cpu_time();
    std::chrono::milliseconds step = deadline - clock_free;
    for (;;) {
        std::optional<T> answer = reply.wait_for(step, status);
        step = deadline;
        if (answer || *status != ostrel::RecvStatus::Timeout) return answer;
        *waited += deadline;
        const std::optional<std::chrono::nanoseconds> used_now = worker.cpu_time();
        const bool working =
            (used_before && used_now && *used_now - *used_before >= deadline / 10) || kept_from_running(worker);
        if (!working || *waited >= kWorkingAnswerLimit) return std::nullopt;
        used_before = used_now;
    }
}

// The threads of the engine other than the worker (loader pools, music decoding, the
// stripe pool) end here, after the worker, so that after destroy no thread of the
// library runs. One that does not end in time is a logged fault.
void join_engine_threads(LogRing& ring) {
    if (auto stopped = ostrel::stop_engine_threads(answer_deadline()); !stopped) {
        const std::string text = fmt::format("{:#}", stopped.error());
        log_sink_record_line(ring, kLogLevelError, "qvostrel::fault", text);
        set_last_error_string(text);
    }
}

constexpr size_t kSummaryScratch = 262144;
// The language override is a non-negative 16-bit index.
constexpr int32_t kMaxLanguageOverride = 0x7FFF;

std::optional<std::string> optional_text(const char* text) {
    auto converted = c_string_arg_to_string(text);
    if (!converted) return std::nullopt;
    return *converted;
}

}  // namespace

float normalize_render_scale(double value) {
    if (!(value > 0.0) || !std::isfinite(value)) return 1.0f;
    const float narrowed = static_cast<float>(value);
    return std::fmin(std::fmax(narrowed, 0.5f), 2.0f);
}

uint32_t normalize_sample_rate(int32_t value) {
    if (value <= 0) return 0;
    return static_cast<uint32_t>(std::clamp(value, 8000, 192000));
}

Session* qvostrel_create(const SessionCreateConfig* config, HostLogSinkFn log_fn, void* callbacks) {
    clear_last_error();
    if (config == nullptr) {
        set_last_error_str("qvostrel_create called with NULL config");
        return nullptr;
    }
    std::optional<std::string> game_root = optional_text(config->game_root);
    if (!game_root) {
        set_last_error_str("qvostrel_create requires a non-empty game_root path");
        return nullptr;
    }
    std::optional<std::string> save_root = optional_text(config->save_root);
    if (!save_root) {
        set_last_error_str("qvostrel_create requires a non-empty save_root path");
        return nullptr;
    }
    SessionConfig normalized;
    normalized.game_root = std::move(*game_root);
    normalized.save_root = std::move(*save_root);
    normalized.mod_root = optional_text(config->mod_root);
    normalized.extra_root = optional_text(config->extra_root);
    normalized.start_scene = optional_text(config->start_scene);

    bool expected = false;
    if (!g_session_active.compare_exchange_strong(expected, true)) {
        set_last_error_str("another QvOstrel runtime session is already active in this process");
        return nullptr;
    }
    // From here every way out either hands the session over or gives the slot and the
    // log sink back; a worker already started is told to end and joined.
    std::unique_ptr<Session> s;
    try {
        auto ring = std::make_shared<LogRing>(HostLogSink{log_fn, callbacks});
        install_host_log_sink(ring);
        run_create_hook("log sink installed");

        normalized.language = config->language;
        normalized.corvaline_mode = config->corvaline_mode;
        normalized.render_scale = normalize_render_scale(config->render_scale);
        normalized.sample_rate = normalize_sample_rate(config->sample_rate);
        normalized.display_flag = config->display_flag != 0;
        normalized.skip_intro = config->skip_intro != 0;
        normalized.skip_movies = config->skip_movies != 0;

        s.reset(new Session);
        s->audio_frames = std::make_shared<std::atomic<uint64_t>>(0);
        s->paused = std::make_shared<std::atomic<bool>>(false);
        s->resume_check = std::make_shared<std::atomic<bool>>(false);
        s->log_ring = ring;
        s->shared_status = std::make_shared<SharedStatus>();
        s->shared_status->data.render_scale = normalized.render_scale;
        s->shared_status->data.stats.sample_rate = normalized.sample_rate;
        s->text_layout = std::make_shared<TextLayoutStore>();
        s->worker_tie_ = std::make_shared<WorkerTie>();
        s->stats_.sample_rate = normalized.sample_rate;
        s->sample_rate_ = normalized.sample_rate;

        auto [sender, receiver] = ostrel::make_channel<WorkerRequest>(kRequestQueueCapacity, kRequestSpin);
        auto [done_tx, done_rx] = ostrel::make_reply<bool>();
        struct Start {
            WorkerContext context;
            ostrel::Receiver<WorkerRequest> receiver;
            ostrel::ReplySender<bool> done;
        };
        auto start = std::make_shared<Start>();
        start->context.config = normalized;
        start->context.log_ring = ring;
        start->context.audio_frames = s->audio_frames;
        start->context.paused = s->paused;
        start->context.resume_check = s->resume_check;
        start->context.shared_status = s->shared_status;
        start->context.text_layout = s->text_layout;
        start->context.status_blocks = s->status_blocks_;
        start->context.tie = s->worker_tie_;
        start->receiver = std::move(receiver);
        start->done = std::move(done_tx);
        s->query_sender_ = sender;
        s->sender_ = std::move(sender);
        s->worker_done_ = std::move(done_rx);

        auto worker = ostrel::spawn_named("qvostrel-worker", kWorkerStackSize, [start]() mutable {
            auto owned = std::move(start);
            worker_thread_main(std::move(owned->context), std::move(owned->receiver));
            (void)owned->done.send(true);
        });
        if (!worker) {
            s.reset();
            install_host_log_sink(nullptr);
            g_session_active.store(false);
            set_last_error_string(fmt::format("failed to spawn qvostrel worker thread: {}", worker.error().chain()));
            return nullptr;
        }
        // The thread holds the only reference now; releasing ours lets it end on its own.
        start.reset();
        s->worker_ = std::move(*worker);
        run_create_hook("worker started");
        return s.release();
    } catch (...) {
        std::string text = fmt::format("qvostrel panic: {}", describe_panic_payload(std::current_exception()));
        if (s && s->worker_) {
            Session::shutdown(s.release());  // gives the slot and the sink back itself
        } else {
            s.reset();  // the channel's senders go: a worker not yet joined ends on its own
            install_host_log_sink(nullptr);
            g_session_active.store(false);
        }
        set_last_error_string(std::move(text));
        return nullptr;
    }
}

void set_create_hook(CreateHook hook) { g_create_hook.store(hook); }
void run_create_step(const char* step) { run_create_hook(step); }
void set_worker_answer_deadline(std::chrono::milliseconds deadline) { g_answer_deadline_ms.store(deadline.count()); }

void Session::record_request_error(const ostrel::Error& error) {
    std::string text = error.chain();
    std::replace(text.begin(), text.end(), '\0', ' ');
    log_sink_record_line(*log_ring, kLogLevelError, "qvostrel", text);
    stats_.errors = log_ring->errors.load();
    StatusBlock& status = status_blocks_->for_session();
    status.errors = stats_.errors;
    fill_fixed_text(status.recent_log, log_ring_recent_text(*log_ring, 4000));
    last_error_ = text;
    set_last_error_string(std::move(text));
}

void Session::cache_snapshot(StatusSnapshot&& snap) {
    sample_rate_ = snap.stats.sample_rate;
    stats_ = snap.stats;
    status_blocks_->read.store(snap.status_block);
    timings_ = snap.timings;
    if (snap.message_text) {
        message_serial_ = snap.message_serial;
        message_text_ = std::move(*snap.message_text);
    }
    if (snap.frame_width > 0 && snap.frame_height > 0) {
        frame_width_ = snap.frame_width;
        frame_height_ = snap.frame_height;
        frame_stride_ = snap.frame_stride;
    }
}

bool Session::worker_available() {
    // Only shutdown takes the sender away: nothing is left to record the failure for.
    if (!sender_) return false;
    if (worker_unresponsive_) {
        record_request_error(ostrel::Error(unresponsive_text_));
        return false;
    }
    return true;
}

void Session::mark_unresponsive(std::chrono::milliseconds deadline) {
    worker_unresponsive_ = true;
    unresponsive_text_ = fmt::format("worker did not answer within {} ms: the session is faulted", deadline.count());
    stats_.running = 0;
    record_request_error(ostrel::Error(unresponsive_text_));
    // A worker stuck while it holds the shared record leaves it alone.
    std::unique_lock lock(shared_status->lock, std::try_to_lock);
    if (lock.owns_lock()) {
        shared_status->data.fault_message = unresponsive_text_;
        shared_status->data.stats.running = 0;
    }
}

template <typename Reply>
std::optional<Reply> Session::exchange(WorkerRequest&& request, ostrel::ReplyReceiver<Reply>& reply_rx) {
    const std::chrono::milliseconds deadline = deadline_of(request);
    switch (sender_->try_send(std::move(request))) {
        case ostrel::SendStatus::Ok: break;
        case ostrel::SendStatus::Full: mark_unresponsive(deadline); return std::nullopt;
        case ostrel::SendStatus::Disconnected:
            record_request_error(ostrel::Error("Ostrel worker thread is no longer running"));
            return std::nullopt;
    }
    ostrel::RecvStatus status = ostrel::RecvStatus::Ok;
    std::chrono::milliseconds waited{0};
    std::optional<Reply> reply = wait_while_working(reply_rx, *worker_, deadline, &status, &waited);
    if (reply) return reply;
    if (status == ostrel::RecvStatus::Timeout)
        mark_unresponsive(waited);
    else
        record_request_error(ostrel::Error("Ostrel worker thread disconnected unexpectedly"));
    return std::nullopt;
}

// `make(frame, reply_sender)` builds the request. The lock is held by the caller.
template <typename Make>
int32_t Session::send_frame_request(Make&& make, bool* running) {
    if (!worker_available()) {
        stats_.running = 0;
        return -1;
    }
    auto [reply_tx, reply_rx] = frame_reply_.arm();
    std::optional<FrameReply> reply = exchange(make(std::exchange(frame_, {}), std::move(reply_tx)), reply_rx);
    if (!reply) {
        stats_.running = 0;
        return -1;
    }
    if (!*reply) {
        record_request_error(reply->error());
        stats_.running = 0;
        return -1;
    }
    FrameReplyBody& body = **reply;
    frame_ = std::move(body.frame);
    if (running) *running = body.running;
    cache_snapshot(std::move(body.snapshot));
    return 0;
}

template <typename Make>
int32_t Session::send_status_request(Make&& make) {
    if (!worker_available()) return -1;
    auto [reply_tx, reply_rx] = status_reply_.arm();
    std::optional<StatusReply> reply = exchange(make(std::move(reply_tx)), reply_rx);
    if (!reply) return -1;
    if (!*reply) {
        record_request_error(reply->error());
        return -1;
    }
    cache_snapshot(std::move(**reply));
    return 0;
}

int32_t Session::start(Session* s) {
    if (!s) return -1;
    std::lock_guard lock(s->request_lock_);
    return s->send_frame_request(
        [](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> r) { return req::Start{std::move(f), std::move(r)}; },
        nullptr);
}

int32_t Session::tick(Session* s, double dt_seconds) {
    if (!s) return -1;
    const bool paused = s->paused->load();
    std::lock_guard lock(s->request_lock_);
    bool running = false;
    const int32_t r = s->send_frame_request(
        [&](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> rep) {
            return req::Tick{std::move(f), dt_seconds, paused, std::move(rep)};
        },
        &running);
    if (r < 0) return r;
    return running ? 1 : 0;
}

int32_t Session::set_display_options(Session* s, uint32_t display_flag, double render_scale) {
    if (!s) return -1;
    const float scale = normalize_render_scale(render_scale);
    std::lock_guard lock(s->request_lock_);
    return s->send_frame_request(
        [&](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> rep) {
            return req::DisplayOptions{std::move(f), scale, display_flag != 0, std::move(rep)};
        },
        nullptr);
}

int32_t Session::set_language(Session* s, int32_t language) {
    if (!s) return -1;
    std::lock_guard lock(s->request_lock_);
    // The override is a non-negative 16-bit index: a wider value would wrap onto
    // another language or onto the "no override" marker.
    if (language > kMaxLanguageOverride) {
        s->record_request_error(
            ostrel::Error(fmt::format("language {} is outside the override range 0..{}", language, kMaxLanguageOverride)));
        return -1;
    }
    return s->send_frame_request(
        [&](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> rep) {
            return req::Language{std::move(f), language, std::move(rep)};
        },
        nullptr);
}

#define QV_STATUS_REQUEST(s, ...)                                                                       \
    do {                                                                                                \
        if (!(s)) return -1;                                                                            \
        std::lock_guard lock((s)->request_lock_);                                                       \
        return (s)->send_status_request([&](ostrel::ReplySender<StatusReply> rep) -> WorkerRequest {    \
            return __VA_ARGS__;                                                                         \
        });                                                                                             \
    } while (0)

int32_t Session::set_skip_movies(Session* s, uint32_t skip) {
    QV_STATUS_REQUEST(s, req::SkipMovies{skip != 0, std::move(rep)});
}
int32_t Session::pad(Session* s, uint32_t button, uint32_t pressed) {
    QV_STATUS_REQUEST(s, req::Pad{button, pressed != 0, std::move(rep)});
}
int32_t Session::controller_button(Session* s, int32_t device, int32_t button, uint32_t pressed) {
    QV_STATUS_REQUEST(s, req::ControllerButton{device, button, pressed != 0, std::move(rep)});
}
int32_t Session::controller_axis(Session* s, int32_t device, int32_t axis, double value) {
    QV_STATUS_REQUEST(s, req::ControllerAxis{device, axis, static_cast<float>(value), std::move(rep)});
}
int32_t Session::command(Session* s, int32_t command, int32_t value) {
    QV_STATUS_REQUEST(s, req::Command{command, value, std::move(rep)});
}
int32_t Session::flush_save(Session* s) { QV_STATUS_REQUEST(s, req::Flush{std::move(rep)}); }
int32_t Session::stop(Session* s) { QV_STATUS_REQUEST(s, req::Stop{std::move(rep)}); }

void Session::pointer(Session* s, int32_t kind, int32_t phase, double x, double y) {
    auto send = [&]() -> int32_t {
        QV_STATUS_REQUEST(s, req::Pointer{kind, phase, static_cast<float>(x), static_cast<float>(y), std::move(rep)});
    };
    (void)send();
}
void Session::wheel(Session* s, double dx, double dy, uint32_t precise) {
    auto send = [&]() -> int32_t {
        QV_STATUS_REQUEST(s, req::Wheel{static_cast<float>(dx), static_cast<float>(dy), precise != 0, std::move(rep)});
    };
    (void)send();
}
void Session::controller_reset(Session* s, int32_t device) {
    auto send = [&]() -> int32_t { QV_STATUS_REQUEST(s, req::ControllerReset{device, std::move(rep)}); };
    (void)send();
}
void Session::reset_input(Session* s) {
    auto send = [&]() -> int32_t { QV_STATUS_REQUEST(s, req::ResetInput{std::move(rep)}); };
    (void)send();
}
void Session::set_layout_tracking(Session* s, uint32_t enabled) {
    if (!s) return;
    s->text_layout->tracking.store(enabled != 0);
    if (enabled == 0) {
        text_layout_clear(*s->text_layout);
        return;
    }
    auto send = [&]() -> int32_t { QV_STATUS_REQUEST(s, req::LayoutRefresh{std::move(rep)}); };
    (void)send();
}

#undef QV_STATUS_REQUEST

void Session::set_audio_paused(Session* s, uint32_t paused) {
    if (!s) return;
    const bool now = paused != 0;
    const bool before = s->paused->exchange(now);
    if (!now && before) s->resume_check->store(true);
    std::lock_guard lock(s->request_lock_);
    s->stats_.paused = now ? 1 : 0;
}

void Session::frame_stats(Session* s, FrameStats* out) {
    if (!out) return;
    if (!s) {
        *out = FrameStats{};
        out->logical_width = 0;  // a null session zeroes every field
        out->logical_height = 0;
        return;
    }
    std::lock_guard lock(s->request_lock_);
    *out = s->stats_;
    out->warnings = s->log_ring->warnings.load();
    out->errors = s->log_ring->errors.load();
}

const uint8_t* Session::frame_pixels(Session* s, uint32_t* width, uint32_t* height, uint32_t* stride) {
    if (!s) return nullptr;
    std::lock_guard lock(s->request_lock_);
    if (width) *width = s->frame_width_;
    if (height) *height = s->frame_height_;
    if (stride) *stride = s->frame_stride_;
    if (s->frame_.empty() || s->frame_width_ == 0 || s->frame_height_ == 0) return nullptr;
    return s->frame_.data();
}

int32_t Session::copy_current_message(Session* s, uint64_t* serial, char* out, size_t size) {
    if (!s || !serial || !out || size == 0) return -1;
    std::lock_guard lock(s->request_lock_);
    *serial = s->message_serial_;
    const std::string& text = s->message_text_;
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return s->message_serial_ != 0 ? 1 : 0;
}

void Session::copy_status_block(Session* s, StatusBlock* out) {
    if (!out) return;
    if (!s) {
        std::memset(out, 0, sizeof *out);
        return;
    }
    std::lock_guard lock(s->request_lock_);
    *out = s->status_blocks_->for_session();
    out->audio_frames = s->audio_frames->load();
    out->warnings = s->log_ring->warnings.load();
    out->errors = s->log_ring->errors.load();
    // Read before the text is built: a line stored meanwhile builds it again next time.
    if (const uint64_t stored = s->log_ring->stored_lines(); stored != s->recent_log_lines_) {
        log_ring_recent_text(*s->log_ring, 4000, s->recent_log_text_);
        s->recent_log_lines_ = stored;
    }
    fill_fixed_text(out->recent_log, s->recent_log_text_);
}

FrameTimings Session::timings_of(Session* s) {
    if (!s) return {};
    std::lock_guard lock(s->request_lock_);
    return s->timings_;
}

const char* Session::last_error(Session* s) {
    std::string answer;
    if (s) {
        std::lock_guard lock(s->request_lock_);
        answer = s->last_error_;
    }
    if (answer.empty()) answer = process_last_error().value_or("");
    return publish_last_error_text(std::move(answer));
}

int32_t Session::query_engine_state(Session* s, bool redacted, char* out, size_t size) {
    if (!s) return -1;
    std::optional<ostrel::Sender<WorkerRequest>> sender;
    {
        std::lock_guard lock(s->query_lock_);
        sender = s->query_sender_;
    }
    std::string document;
    auto envelope = [&](const char* status, bool refresh) {
        return build_state_capture_envelope(*s->shared_status, *s->log_ring, status, refresh);
    };
    if (!sender) {
        document = envelope("fault_cached", false);
    } else {
        auto [reply_tx, reply_rx] = ostrel::make_reply<std::string>();
        switch (sender->try_send(req::StateSnapshot{redacted, std::move(reply_tx)})) {
            case ostrel::SendStatus::Full: document = envelope("timed_out_engine_hung", true); break;
            case ostrel::SendStatus::Disconnected: document = envelope("fault_cached", false); break;
            case ostrel::SendStatus::Ok: {
                ostrel::RecvStatus status = ostrel::RecvStatus::Ok;
                std::optional<std::string> reply = reply_rx.wait_for(kQueryDeadline, &status);
                if (reply)
                    document = std::move(*reply);
                else if (status == ostrel::RecvStatus::Timeout)
                    document = envelope("timed_out_engine_hung", true);
                else
                    document = envelope("fault_cached", false);
                break;
            }
        }
    }
    sender.reset();
    if (out == nullptr || size < document.size() + 1) return -2;
    std::memcpy(out, document.data(), document.size());
    out[document.size()] = '\0';
    return static_cast<int32_t>(std::min<size_t>(document.size(), 2147483647u));
}

std::string Session::state_summary(Session* s) {
    using json = nlohmann::json;
    std::vector<char> scratch(kSummaryScratch, '\0');
    const int32_t n = query_engine_state(s, true, scratch.data(), scratch.size());
    std::string text;
    if (n >= 1 && n <= static_cast<int32_t>(kSummaryScratch - 1))
        text = ostrel::utf8::decode_lossy(std::string_view(scratch.data(), static_cast<size_t>(n)));
    StatusBlock block;
    copy_status_block(s, &block);
    json value = json::parse(text, nullptr, false);
    auto add_status = [&](json& obj) {
        auto str = [](std::string_view t) { return ostrel::utf8::decode_lossy(t); };
        obj["title"] = str(fixed_text(block.title));
        obj["build"] = str(fixed_text(block.build));
        obj["language"] = str(fixed_text(block.language));
        obj["screen"] = str(fixed_text(block.screen));
        obj["scene_name"] = str(fixed_text(block.scene_name));
        obj["recent_log"] = str(fixed_text(block.recent_log));
        obj["scene_index"] = block.scene_index;
        obj["pc"] = block.pc;
        obj["movie_playing"] = block.movie_playing != 0;
        obj["corvaline"] = block.corvaline != 0;
        obj["frames"] = block.frames;
        obj["steps"] = block.steps;
        obj["saves"] = block.saves;
        obj["audio_frames"] = block.audio_frames;
        obj["warnings"] = block.warnings;
        obj["errors"] = block.errors;
    };
    if (value.is_discarded()) {
        value = json{{"schema", kStateSchema}, {"engineId", "ostrel"}};
        add_status(value);
    } else if (value.is_object()) {
        add_status(value);
    }
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Session::shutdown(Session* s) {
    if (!s) return;
    {
        std::optional<ostrel::Sender<WorkerRequest>> taken;
        std::lock_guard lock(s->query_lock_);
        taken = std::exchange(s->query_sender_, std::nullopt);
    }
    std::optional<ostrel::Sender<WorkerRequest>> sender;
    std::optional<ostrel::NamedThread> worker;
    {
        std::lock_guard lock(s->request_lock_);
        sender = std::exchange(s->sender_, std::nullopt);
        worker = std::exchange(s->worker_, std::nullopt);
    }
    // Neither the send nor the wait blocks without a limit, and no lock is held: a
    // worker that does not end in time is left behind with a logged fault.
    if (sender) (void)sender->try_send(req::Shutdown{});
    sender.reset();  // without senders the worker's loop ends even when the queue was full
    if (worker) {
        ostrel::RecvStatus status = ostrel::RecvStatus::Ok;
        std::chrono::milliseconds waited{0};
        const bool ended = wait_while_working(s->worker_done_, *worker, answer_deadline(), &status, &waited) ||
                           status != ostrel::RecvStatus::Timeout;
        if (ended) {
            (void)worker->join();  // a worker that ended by a panic is not reported
        } else {
            s->worker_tie_->leave_behind();
            worker->detach();
            const std::string text =
                fmt::format("worker did not end within {} ms: it is left running detached", waited.count());
            log_sink_record_line(*s->log_ring, kLogLevelError, "qvostrel::fault", text);
            set_last_error_string(text);
        }
    }
    join_engine_threads(*s->log_ring);
    s->log_ring->detach_sink();
    ostrel::audio::host_pull_clear();
    ostrel::audio::host_pull_configure(false, 0);
    ostrel::reset_engine_globals();
    ostrel::reset_host_text_settings();
    install_host_log_sink(nullptr);
    delete s;
    // Everything the session held is freed by now, most of it on the worker's and the
    // loaders' threads, whose heaps keep freed pages for the next allocation: a host
    // that destroys a session gets them back (hundreds of megabytes after a long play).
    malloc_trim(0);
    g_session_active.store(false);
}

}  // namespace qvostrel
