// The library's C boundary: the descriptor, the exported functions and every entry
// point. Each entry point checks its pointers, holds the handle's lock where its
// table says so, calls one operation of the session and returns a plain code.
// Nothing ever unwinds into the host.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "qvostrel/c_args.hpp"
#include "qvostrel/diagnostics/text_layout.hpp"
#include "qvostrel/frame_stats.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/inspection_json.hpp"
#include "qvostrel/last_error.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/options.hpp"
#include "qvostrel/plugin_handle.hpp"
#include "qvostrel/qvostrel.h"
#include "qvostrel/session.hpp"
#include "qvostrel/version.hpp"

using qvostrel::Session;

namespace qvostrel {

// Has to be called inside a catch block, since it describes the exception being handled. Building
// the text can itself throw, for example when memory is short; the inner catch drops that, because
// an exception leaving a noexcept function would end the process.
void record_panic() noexcept {
    try {
        set_last_error_string(fmt::format("qvostrel panic: {}", describe_panic_payload(std::current_exception())));
    } catch (...) {
    }
}

namespace {

constexpr const char kEngineId[] = QVOSTREL_ENGINE_ID;
// One static text (qvostrel/version.hpp): the descriptor's version_text and
// qvostrel_version() return the same address.
using ostrel::kVersionText;

// Zero-initialised; filled once by fill_plugin_descriptor. The reserved word and the
// slots of entry points this library does not provide stay 0.
PluginDescriptor g_descriptor;

// fmax and fmin return the other operand when one is NaN, so NaN gives 0.5 instead of passing
// through.
double clamp_scale(double v) { return std::fmin(std::fmax(v, 0.5), 2.0); }

// A host path argument as a folder: none for null, blank or non-UTF-8 text.
std::optional<std::filesystem::path> host_folder_arg(const char* text) {
    // A failed conversion and a blank argument both end as "no folder"; the conversion's reason
    // isn't recorded.
    auto converted = c_string_arg_to_string(text);
    if (!converted || !*converted) return std::nullopt;
    return std::filesystem::path(**converted);
}

// The codes are 0 when no folder was given or nothing was recognised in it, -1 with a last error
// on failure, and otherwise whatever copy_document_to_buffer returns. Clearing the last error
// first keeps an old reason from being taken for this call's.
int32_t inspect_game(const char* game_root, char* out, size_t size) noexcept {
    return contain<int32_t>(-1, [&] {
        clear_last_error();
        const auto folder = host_folder_arg(game_root);
        if (!folder) return int32_t{0};
        auto inspection = ostrel::inspect::inspect_game_folder(*folder);
        if (!inspection) {
            set_last_error_string(inspection.error().chain());
            return int32_t{-1};
        }
        // The result has two layers: the outer one failed means an error, handled above, and an
        // empty inner one means the folder was examined without a find, which is no error.
        if (!*inspection) return int32_t{0};
        std::string document;
        // Caught here rather than by the surrounding contain so that the last error names the
        // serializing step instead of reporting a panic.
        try {
            document = game_inspection_json(**inspection);
        } catch (const std::exception& e) {
            set_last_error_string(fmt::format("serializing game inspection: {}", e.what()));
            return int32_t{-1};
        }
        return copy_document_to_buffer(document, out, size);
    });
}

// Unlike inspect_game, failures give 0 here, including an exception caught by contain. The last
// error tells what went wrong. A missing or unusable game_root is no failure: the save is then
// inspected without a folder.
int32_t inspect_savedata(const uint8_t* save_bytes, size_t save_size, const char* game_root, char* out,
                         size_t size) noexcept {
    return contain<int32_t>(0, [&] {
        clear_last_error();
        if (save_bytes == nullptr || save_size == 0) {
            set_last_error_str("empty save file");
            return int32_t{0};
        }
        auto inspection =
            ostrel::inspect::inspect_save_file(std::span(save_bytes, save_size), host_folder_arg(game_root));
        if (!inspection) {
            set_last_error_string(inspection.error().chain());
            return int32_t{0};
        }
        std::string document;
        try {
            document = save_inspection_json(*inspection);
        } catch (const std::exception& e) {
            set_last_error_string(fmt::format("serializing save inspection: {}", e.what()));
            return int32_t{0};
        }
        return copy_document_to_buffer(document, out, size);
    });
}

// Called from the tick with the handle's lock held, which protects h.timing. The timings are
// passed as a function, so they are fetched from the session only if update_frame_statistics calls
// it.
void record_frame_statistics(PluginHandle& h) {
    FrameStats stats;
    Session::frame_stats(h.session, &stats);
    update_frame_statistics(h.timing, stats.frames_read_back, std::chrono::steady_clock::now(), [&] {
        const FrameTimings t = Session::timings_of(h.session);
        return std::pair{t.compose_ms, t.readback_ms};
    });
}

// Works in three stages: read the host's wishes into locals, create the session, then build the
// handle and apply the process-wide settings. Null means that no session is left running from this
// call.
PluginHandle* create(const HostParams* params, const HostCallbacks* callbacks) {
    if (params == nullptr) return nullptr;
    // The record lives on the heap because its address is given to the session as the log
    // function's user data. Moving the unique_ptr into the handle later doesn't change that
    // address. Without callbacks the record stays zeroed and no log function is installed.
    auto record = std::make_unique<HostCallbacks>();
    if (callbacks != nullptr) *record = *callbacks;

    // Everything the host asks for is read into locals first: a create that is refused
    // (another session runs) must leave that session's fonts and text scale alone.
    const std::vector<std::string> fonts = discover_fallback_fonts(params->font_root);
    // Must stay alive until qvostrel_create returns, because config borrows the texts of mod_root
    // and start_scene from it.
    const CreateOptions options = read_create_options(params->options_json);

    SessionCreateConfig config;
    config.game_root = params->game_root;
    config.save_root = params->save_root;
    config.extra_root = params->extra_root;
    config.mod_root = options.mod_root ? options.mod_root->c_str() : nullptr;
    config.start_scene = options.start_scene ? options.start_scene->c_str() : nullptr;
    config.language = options.language;
    config.render_scale = options.render_scale;
    config.skip_intro = options.skip_intro;
    config.skip_movies = options.skip_movies;
    config.corvaline_mode = options.corvaline_mode;
    // The flag is the reverse of the host's mode: display_mode 0 gives 1, any other value gives 0.
    // plugin_display_mode uses the same rule.
    config.display_flag = params->display_mode == 0 ? 1 : 0;
    config.sample_rate = params->sample_rate > 0 ? params->sample_rate : 48000;

    Session* session =
        qvostrel_create(&config, record->log != nullptr ? host_log_adapter : nullptr, record.get());
    // Nothing process-wide has been applied yet at this point, so returning here leaves the fonts
    // and text scale as they were.
    if (session == nullptr) return nullptr;
    // The reason can be logged only now, since the ring belongs to the session that has just been
    // made.
    if (options.ignored_because)
        log_sink_record_line(*session->log_ring, kLogLevelWarn, "qvostrel", *options.ignored_because);

    // The record is the log ring's user data: it outlives the session on every path.
    std::unique_ptr<PluginHandle> h;
    try {
        h = std::make_unique<PluginHandle>();
        h->callbacks = std::move(record);
        // The handle keeps its own references to the pause flag and the frame counter, so the
        // audio pull and mark_stopping can use them without the lock and without going through
        // h->session.
        h->paused = session->paused;
        h->audio_frames = session->audio_frames;
        h->custom_font_path = options.custom_font_path;
        h->font_force = options.font_force ? 1 : 0;
        h->render_scale = options.render_scale;
        h->display_flag = config.display_flag;
        h->sample_rate.store(normalize_sample_rate(config.sample_rate));
        h->mute.store(params->mute != 0);
        h->session = session;
        run_create_step("handle made");
        apply_create_settings(fonts, options, params->text_scale);
        // From here the host owns the handle, and plugin_destroy is what frees it.
        return h.release();
    } catch (...) {
        // The exception is described before the shutdown and stored after it, so anything the
        // shutdown writes to the last error can't replace the cause. The handle and the callback
        // record are declared outside the try block and are therefore still alive while the
        // session shuts down.
        std::string text = fmt::format("qvostrel panic: {}", describe_panic_payload(std::current_exception()));
        Session::shutdown(session);
        set_last_error_string(std::move(text));
        return nullptr;
    }
}

}  // namespace
}  // namespace qvostrel

using namespace qvostrel;

extern "C" {

static int32_t plugin_inspect_game(const char* game_root, const void* /*reserved*/, char* out,
                                   size_t size) noexcept {
    return inspect_game(game_root, out, size);
}

static int32_t plugin_inspect_savedata(const uint8_t* save_bytes, size_t save_size, const char* options_json,
                                       char* out, size_t size) noexcept {
    return contain<int32_t>(0, [&] {
        // The string must outlive the nested call, which receives a pointer into it. Reading the
        // options happens inside contain because it may allocate and throw.
        std::optional<std::string> game_root = savedata_game_root_from_options(options_json);
        return inspect_savedata(save_bytes, save_size, game_root ? game_root->c_str() : nullptr, out, size);
    });
}

static PluginHandle* plugin_create(const HostParams* params, const HostCallbacks* callbacks) noexcept {
    return contain<PluginHandle*>(nullptr, [&] { return create(params, callbacks); });
}

static int32_t plugin_start(PluginHandle* h) noexcept {
    return locked<int32_t>(h, -1, [&] { return Session::start(h->session); });
}

// A negative result is an error, 0 means that the session has ended or is stopping, and a positive
// one means that it goes on. Frame statistics are updated only in the last case.
static int32_t plugin_tick(PluginHandle* h, double elapsed) noexcept {
    if (h == nullptr) return -1;
    bool emit_exit = false;
    const int32_t result = contain<int32_t>(-1, [&] {
        std::lock_guard guard(h->lock);
        // plugin_mark_stopping just raises a flag; the stop itself happens here, on the ticking
        // thread and under the lock. stop_sent makes it happen once, and later ticks return 0
        // without running the session or sending the exit event.
        if (h->stopping.load(std::memory_order_relaxed)) {
            if (!h->stop_sent) {
                (void)Session::stop(h->session);
                h->stop_sent = true;
            }
            return int32_t{0};
        }
        const int32_t r = Session::tick(h->session, elapsed);
        if (r < 0) return r;
        if (r == 0) {
            // A host may keep ticking after the end, and each such tick returns 0; the flag keeps
            // the exit request to a single event.
            if (!h->exit_sent) {
                h->exit_sent = true;
                emit_exit = true;
            }
            return int32_t{0};
        }
        record_frame_statistics(*h);
        return r;
    });
    // The event function runs after the lock has been released.
    if (emit_exit && h->callbacks->event != nullptr)
        contain_void([&] { (void)h->callbacks->event(h->callbacks->user_data, QVOSTREL_EVENT_REQUEST_EXIT, "{}"); });
    return result;
}

static void plugin_lifecycle(PluginHandle* h, int32_t event) noexcept {
    if (h == nullptr || event < QVOSTREL_LIFECYCLE_RESUMED || event > QVOSTREL_LIFECYCLE_SILENCE_END) return;
    switch (event) {
        case QVOSTREL_LIFECYCLE_RESUMED:
        case QVOSTREL_LIFECYCLE_SHOWN:
            // The flag is changed before waiting for the lock, so the audio pull follows at once
            // even while a long tick holds the lock.
            h->background_paused.store(false, std::memory_order_relaxed);
            locked_void(h, [&] { Session::set_audio_paused(h->session, 0); });
            break;
        case QVOSTREL_LIFECYCLE_PAUSED:
        case QVOSTREL_LIFECYCLE_HIDDEN:
            h->background_paused.store(true, std::memory_order_relaxed);
            locked_void(h, [&] {
                // Input held at this moment is dropped, because its release may not arrive while
                // the app is in the background. Forgetting the last wall time keeps the pause from
                // being measured as one very long frame.
                h->touch_active = false;
                h->timing.last_wall_time.reset();
                Session::reset_input(h->session);
                Session::set_audio_paused(h->session, 1);
            });
            break;
        case QVOSTREL_LIFECYCLE_LOW_MEMORY:
            locked_void(h, [&] { (void)Session::command(h->session, QVOSTREL_COMMAND_RELEASE_TEXTURES, 0); });
            break;
        case QVOSTREL_LIFECYCLE_SILENCE_BEGIN:
            // The gate differs from the background pause: sound is still rendered as usual and
            // then overwritten with zeros by the audio pull, so the session isn't told to pause
            // its audio.
            h->silence_gate.store(true, std::memory_order_relaxed);
            locked_void(h, [&] { h->timing.last_wall_time.reset(); });
            break;
        case QVOSTREL_LIFECYCLE_SILENCE_END: h->silence_gate.store(false, std::memory_order_relaxed); break;
    }
}

static int32_t plugin_flush_save(PluginHandle* h) noexcept {
    return locked<int32_t>(h, -1, [&] { return Session::flush_save(h->session); });
}

// Takes no lock, so it returns at once even while another thread is in a tick. Each of the three
// flags alone is enough to make the audio pull ask for silence.
static void plugin_mark_stopping(PluginHandle* h) noexcept {
    if (h == nullptr) return;
    h->stopping.store(true, std::memory_order_relaxed);
    h->background_paused.store(true, std::memory_order_relaxed);
    h->paused->store(true);
}

static void plugin_destroy(PluginHandle* h) noexcept {
    if (h == nullptr) return;
    // A host that destroys while another of its threads is inside an entry point breaks
    // the calling rules; waiting for that call keeps the mistake from freeing the
    // session under it.
    contain_void([&] {
        std::lock_guard guard(h->lock);
        // The session pointer is cleared under the lock, so a call that was waiting for it finds
        // null instead of a session that was shut down.
        Session::shutdown(std::exchange(h->session, nullptr));
    });
    // Comes after the guard's scope has ended, because the lock is part of the handle.
    // contain_void makes sure that this line is reached even if the shutdown throws.
    delete h;
}

// Returns 1 with a filled view, 0 when no frame exists yet and -1 on error; view is written in the
// first case only. The view borrows the session's pixels instead of copying them, whereas
// plugin_copy_frame makes a copy.
static int32_t plugin_acquire_frame(PluginHandle* h, FrameView* view) noexcept {
    if (view == nullptr) return -1;
    return locked<int32_t>(h, -1, [&] {
        uint32_t w = 0, hgt = 0, stride = 0;
        const uint8_t* pixels = Session::frame_pixels(h->session, &w, &hgt, &stride);
        if (pixels == nullptr || w == 0 || hgt == 0) return int32_t{0};
        FrameStats stats;
        Session::frame_stats(h->session, &stats);
        FrameView v{};
        v.pixels = pixels;
        v.width = static_cast<int32_t>(w);
        v.height = static_cast<int32_t>(hgt);
        v.stride = static_cast<int32_t>(stride);
        v.format = QVOSTREL_FRAME_FORMAT_RGBA8;
        v.serial = stats.frame_serial;
        *view = v;
        return int32_t{1};
    });
}

// Runs without the handle's lock and reads shared state through atomics, so a slow tick can't hold
// up the sound. Once the arguments are valid the buffer gets filled, with zeros if there is no
// handle.
static void plugin_audio_pull(PluginHandle* h, int16_t* samples, void* /*reserved*/, int32_t frames) noexcept {
    if (samples == nullptr || frames <= 0) return;
    // Each frame has two samples, so 480 frames are 960 samples and 1920 bytes.
    const size_t count = static_cast<size_t>(frames) * 2;
    if (h == nullptr) {
        std::memset(samples, 0, count * sizeof(int16_t));
        return;
    }
    const bool silent = h->background_paused.load(std::memory_order_relaxed) ||
                        h->stopping.load(std::memory_order_relaxed) || h->paused->load() ||
                        h->sample_rate.load(std::memory_order_relaxed) == 0;
    if (h->mute.load(std::memory_order_relaxed)) {
        // Muted sound is still rendered and its loud frames counted before the buffer is zeroed,
        // so muting changes what is heard but not the count.
        const auto r = ostrel::audio::host_pull_render(samples, count, silent);
        if (r.loud_frames != 0) h->audio_frames->fetch_add(r.loud_frames);
        std::memset(samples, 0, count * sizeof(int16_t));
        return;
    }
    // Read before rendering, so a gate raised during this pull takes effect with the next one.
    const bool gate = h->silence_gate.load(std::memory_order_relaxed);
    const auto r = ostrel::audio::host_pull_render(samples, count, silent);
    if (r.loud_frames != 0) h->audio_frames->fetch_add(r.loud_frames);
    if (gate) std::memset(samples, 0, count * sizeof(int16_t));
}

static void plugin_input_event(PluginHandle* h, const HostInputEvent* event) noexcept {
    if (event == nullptr) return;
    locked_void(h, [&] { translate_input_event(*h, *event); });
}

static void plugin_text_input(PluginHandle* h, const char* text) noexcept {
    if (h == nullptr || text == nullptr) return;
    contain_void([&] {
        const std::string_view t(text);
        if (t.size() > 4096 || !ostrel::utf8::is_valid(t)) return;
        // Text as such isn't used; a line break stands for the confirm button. "abc" does nothing,
        // while "abc\n" and "\n\n" each give one press followed by its release. Texts above 4096
        // bytes are ignored.
        if (t.find_first_of("\n\r") == std::string_view::npos) return;
        std::lock_guard guard(h->lock);
        (void)Session::pad(h->session, kPadConfirm, 1);
        (void)Session::pad(h->session, kPadConfirm, 0);
    });
}

// Drops held input and nothing more: ticks and audio go on. The pausing of audio belongs to
// plugin_lifecycle.
static void plugin_pause(PluginHandle* h) noexcept {
    locked_void(h, [&] {
        h->touch_active = false;
        Session::reset_input(h->session);
    });
}

static int32_t plugin_command(PluginHandle* h, int32_t id, int32_t value) noexcept {
    if (h == nullptr) return -1;
    // Handled before the lock is taken, since the flag is atomic; muting therefore doesn't wait
    // for a running tick.
    if (id == QVOSTREL_COMMAND_MUTE) {
        h->mute.store(value != 0, std::memory_order_relaxed);
        return 0;
    }
    return locked<int32_t>(h, -1, [&] {
        switch (id) {
            case QVOSTREL_COMMAND_LANGUAGE: return Session::set_language(h->session, value);
            case QVOSTREL_COMMAND_SKIP_MOVIES: return Session::set_skip_movies(h->session, value != 0 ? 1 : 0);
            case QVOSTREL_COMMAND_RENDER_SCALE_PERCENT:
                // The value is a percentage: 150 gives 1.5, 300 is clamped to 2.0 and 0 or less to
                // 0.5. It is stored so that plugin_display_mode can pass it on again.
                h->render_scale = clamp_scale(static_cast<double>(value) / 100.0);
                return Session::set_display_options(h->session, h->display_flag, h->render_scale);
            default: return Session::command(h->session, id, value);
        }
    });
}

static int32_t plugin_display_mode(PluginHandle* h, int32_t mode, float text_scale) noexcept {
    return locked<int32_t>(h, -1, [&] {
        h->display_flag = mode == 0 ? 1 : 0;
        // A scale that is zero, negative or not finite means "leave the text scale alone". A
        // failure to set it doesn't stop the display change.
        if (text_scale > 0.0f && std::isfinite(text_scale)) (void)set_text_scale_guarded(text_scale);
        return Session::set_display_options(h->session, h->display_flag, h->render_scale);
    });
}

static int32_t plugin_current_message(PluginHandle* h, uint64_t* serial, char* aux, size_t aux_size, char* text,
                                      size_t text_size) noexcept {
    if (h == nullptr) return -1;
    // No auxiliary text is delivered, so the buffer is made an empty string. Doing it before the
    // lock leaves it terminated even when the call fails.
    if (aux != nullptr && aux_size != 0) aux[0] = '\0';
    return locked<int32_t>(h, -1, [&] { return Session::copy_current_message(h->session, serial, text, text_size); });
}

static void plugin_frame_info(PluginHandle* h, FrameInfo* info) noexcept {
    if (info == nullptr) return;
    locked_void(h, [&] {
        FrameStats stats;
        Session::frame_stats(h->session, &stats);
        // The host states the size of its structure in info->size, and this must be read before
        // the record is overwritten. A size below the extended one gets the basic part.
        const bool extended = info->size >= QVOSTREL_FRAME_INFO_EXTENDED_SIZE;
        FrameInfo f{};
        f.size = extended ? QVOSTREL_FRAME_INFO_EXTENDED_SIZE : QVOSTREL_FRAME_INFO_BASIC_SIZE;
        f.running = stats.running;
        f.paused = stats.paused;
        f.frame_state = stats.frame_serial != 0 ? QVOSTREL_FRAME_STATE_READY : QVOSTREL_FRAME_STATE_EMPTY;
        f.logical_width = stats.logical_width;
        f.logical_height = stats.logical_height;
        f.auto_mode = stats.auto_mode;
        f.skip_mode = stats.skip_mode;
        f.frames_read_back = stats.frames_read_back;
        if (extended) {
            f.measured_frames = h->timing.measured_frames;
            f.measured_ns = h->timing.measured_ns;
            // Reading the longest frame also resets it, so each extended query reports the maximum
            // since the one before. Basic queries leave it untouched.
            f.max_frame_ns = std::exchange(h->timing.max_frame_ns, 0);
            f.extended = 1;
            f.render_time_valid = h->timing.render_time_valid ? 1 : 0;
            f.render_time_us = h->timing.render_time_valid ? h->timing.render_time_us : 0;
        }
        // Copies no more than the chosen size, so a host with the smaller structure isn't written
        // past its end.
        std::memcpy(info, &f, f.size);
    });
}

static int32_t plugin_state_summary(PluginHandle* h, char* out, size_t size) noexcept {
    // The summary is built under the handle's lock; its state query waits for the
    // worker at most 250 ms.
    return locked<int32_t>(h, -1, [&] {
        const std::string summary = Session::state_summary(h->session);
        // The comparison includes equality because the terminator needs a byte too: a summary of
        // 100 bytes needs a buffer of 101. The value returned is the length without the
        // terminator, and nothing is written on -2.
        if (out == nullptr || summary.size() >= size) return int32_t{-2};
        std::memcpy(out, summary.data(), summary.size());
        out[summary.size()] = '\0';
        return static_cast<int32_t>(summary.size());
    });
}

static int32_t plugin_copy_frame(PluginHandle* h, uint8_t* out, size_t size, int32_t* width, int32_t* height) noexcept {
    return locked<int32_t>(h, -1, [&] {
        uint32_t w = 0, hgt = 0, stride = 0;
        const uint8_t* pixels = Session::frame_pixels(h->session, &w, &hgt, &stride);
        // The dimensions are reported before the buffer is checked, so a host that gets -2 can
        // work out the size and call again. A 1280 by 720 frame needs 5120 bytes a row and 3686400
        // in all.
        if (width) *width = static_cast<int32_t>(w);
        if (height) *height = static_cast<int32_t>(hgt);
        if (pixels == nullptr || w == 0 || hgt == 0) return int32_t{0};
        const uint64_t row = uint64_t{w} * 4;
        const uint64_t needed = row * hgt;
        // The upper limit is the largest int32_t, since the byte count is also the return value.
        if (out == nullptr || size < needed || needed > 2147483647u) return int32_t{-2};
        if (stride == row) {
            std::memcpy(out, pixels, needed);
        } else {
            // Rows in the source may be padded. Copying them one by one leaves the padding out, so
            // the host's copy is tightly packed.
            for (uint32_t y = 0; y < hgt; ++y) std::memcpy(out + y * row, pixels + uint64_t{y} * stride, row);
        }
        return static_cast<int32_t>(needed);
    });
}

static const char* plugin_last_error(PluginHandle* h) noexcept {
    // Without a handle the session-independent last error is asked for, which is how a host learns
    // why a create returned null.
    if (h == nullptr) return contain<const char*>("", [] { return Session::last_error(nullptr); });
    return locked<const char*>(h, "", [&] { return Session::last_error(h->session); });
}

static int32_t plugin_set_option(PluginHandle* h, const char* key, const char* value) noexcept {
    if (h == nullptr) return -1;
    // The lock isn't taken here because set_option takes it itself for the keys that need it.
    return contain<int32_t>(-1, [&] { return set_option(*h, key, value); });
}

// Runs once, before the descriptor's address is first returned; the record isn't changed
// afterwards, so hosts can read it from several threads.
static void fill_plugin_descriptor() noexcept {
    PluginDescriptor& d = g_descriptor;
    d.descriptor_version = QVOSTREL_DESCRIPTOR_VERSION;
    d.engine_id = kEngineId;
    d.version_text = kVersionText;
    d.abi_word_1 = 1;
    d.abi_word_2 = 1;
    d.inspect_game = plugin_inspect_game;
    d.inspect_savedata = plugin_inspect_savedata;
    d.create = plugin_create;
    d.start = plugin_start;
    d.tick = plugin_tick;
    d.lifecycle = plugin_lifecycle;
    d.flush_save = plugin_flush_save;
    d.mark_stopping = plugin_mark_stopping;
    d.destroy = plugin_destroy;
    d.acquire_frame = plugin_acquire_frame;
    d.audio_pull = plugin_audio_pull;
    d.input_event = plugin_input_event;
    d.text_input = plugin_text_input;
    d.pause = plugin_pause;
    d.command = plugin_command;
    d.display_mode = plugin_display_mode;
    d.current_message = plugin_current_message;
    d.frame_info = plugin_frame_info;
    d.state_summary = plugin_state_summary;
    d.copy_frame = plugin_copy_frame;
    d.last_error = plugin_last_error;
    d.set_option = plugin_set_option;
}

QVOSTREL_EXPORT const PluginDescriptor* qv_android_engine_plugin_v1(void) {
    // A function-local static is a one-time initialiser: concurrent first callers
    // wait until the record is filled.
    static const bool filled = (fill_plugin_descriptor(), true);
    (void)filled;
    return &g_descriptor;
}

QVOSTREL_EXPORT int32_t qvostrel_abi_version(void) { return QVOSTREL_ABI_VERSION; }

QVOSTREL_EXPORT const char* qvostrel_version(void) { return kVersionText; }

QVOSTREL_EXPORT int32_t qvostrel_inspect_game(const char* game_root, char* out, size_t size) {
    // Exceptions are already contained inside inspect_game, which is noexcept.
    return inspect_game(game_root, out, size);
}

QVOSTREL_EXPORT int32_t qvostrel_inspect_savedata(const uint8_t* save_bytes, size_t save_size,
                                                  const char* game_root, char* out, size_t size) {
    return inspect_savedata(save_bytes, save_size, game_root, out, size);
}

QVOSTREL_EXPORT int32_t qv_android_copy_text_layout_v1(PluginHandle* handle, uint64_t* digest, char* out,
                                                       size_t size) {
    if (handle == nullptr) return -1;
    try {
        // The lock is held for the whole copy, so a tick can't change the session while its layout
        // is being written out. A handle without a session gives -1.
        std::lock_guard guard(handle->lock);
        if (handle->session == nullptr) return -1;
        return text_layout_copy_json(*handle->session->text_layout, digest, out, size);
    } catch (...) {
        record_panic();
        return -1;
    }
}

}  // extern "C"
