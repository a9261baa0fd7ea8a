/*
 * Runs an engine session on a worker thread: requests are taken off a channel one at a time,
 * applied to the engine held in the context, and answered through the reply sender they carry.
 * Most kinds go through a table indexed by the request's place in the variant; the state query,
 * stop and shutdown have their own handlers. Engine work runs inside guards that turn exceptions
 * into error text, so a failed request is answered and the loop goes on. The engine is optional,
 * so code here tests for it first. Building a status snapshot also fills a status block and the
 * shared status, the latter under its lock.
 */
#include <algorithm>
#include "qvostrel/worker.hpp"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "qvostrel/diagnostics/redact.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "globals/engine_globals.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/qvostrel.h"
#include "qvostrel/recovery.hpp"
#include "savedata/layout.hpp"

namespace qvostrel {
namespace {

namespace fs = std::filesystem;

// Atomic, so the hook can be installed or removed while a worker is between or inside requests.
std::atomic<WorkerRequestHook> g_request_hook{nullptr};

// The step in milliseconds for a tick whose own duration is unusable; it equals one frame at 60
// frames per second.
constexpr float kDefaultFrameMs = 16.666666f;
// Fault texts kept for the host are cut to this many bytes.
constexpr size_t kFaultTextLimit = 512;

// The pointer is loaded once into a local, so a hook removed between the test and the call cannot
// lead to a null call. The handlers call this inside their guards, so an exception from the hook
// counts as a failure of that request.
void run_hook(const WorkerRequest& request) {
    if (WorkerRequestHook hook = g_request_hook.load()) hook(request);
}

// The dispatch index of a request kind.
template <typename R, size_t I = 0>
consteval size_t variant_index() {
    // Walks the alternatives from 0 until the type matches, so the first kind gives 0 and the next
    // 1. A type that is not in WorkerRequest runs past the last alternative and fails to compile
    // instead of giving a wrong index.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, WorkerRequest>, R>)
        return I;
    else
        return variant_index<R, I + 1>();
}

// Runs `body` inside a failure guard; a failure becomes the text of `describe_panic_payload`.
template <typename F>
std::optional<std::string> guarded(F&& body) {
    // An empty optional means success and a text means failure. Errors that the body returns as a
    // Result are not seen here; the body has to hand them out through a captured variable.
    try {
        body();
        return std::nullopt;
    } catch (...) {
        return describe_panic_payload(std::current_exception());
    }
}

// The value may be a finished answer or an ostrel::fail; both are converted explicitly to the
// reply's own type T before sending.
template <typename T, typename V>
void send_reply(ostrel::ReplySender<T>& reply, V&& value) {
    // A caller that stopped waiting is not an error: the reply is dropped.
    (void)reply.send(T(std::forward<V>(value)));
}

// The not-started snapshot: the counters, nothing of an engine.
StatusSnapshot minimal_snapshot(WorkerContext& context) {
    StatusSnapshot s;
    s.status_block = context.status_blocks->for_worker();
    StatusBlock& b = context.status_blocks->block[s.status_block];
    std::memset(&b, 0, sizeof b);
    // The text marks must be cleared along with the zeroed block. Otherwise a later
    // build_status_snapshot that picks this block could find its key unchanged, skip the refill
    // and leave the texts empty.
    context.status_texts.blocks[s.status_block].reset();
    context.status_texts.copy_text[s.status_block].reset();
    b.audio_frames = context.audio_frames->load();
    b.warnings = context.log_ring->warnings.load();
    b.errors = context.log_ring->errors.load();
    s.stats.sample_rate = context.config.sample_rate;
    s.stats.warnings = b.warnings;
    s.stats.errors = b.errors;
    return s;
}

// Pad buttons the worker knows: 0..19 go to the screens, 20/21 scroll, 22 holds skip.
ostrel::Result<void> handle_pad(EngineInstance& e, uint32_t button, bool pressed) {
    if (button <= kPadStart) {
        // The latch is stored before the sticks are polled and the UI is told. The four stick
        // directions are kept a second time in a small array counted from kPadStickUp, so that
        // button uses slot 0.
        e.button_latches[button] = pressed;
        if (button >= kPadStickUp && button <= kPadStickRight) {
            e.direction_latches[button - kPadStickUp] = pressed;
            poll_pad_sticks(e, 0.0f);
        }
        ui_on_pad_button(e, button, pressed, false);
    } else if (button == kPadScrollUp || button == kPadScrollDown) {
        // Scroll up uses slot 0 and scroll down slot 1. The UI does not get the scroll button
        // itself but an ordinary up or down press.
        e.scroll_latches[button - kPadScrollUp] = pressed;
        poll_pad_sticks(e, 0.0f);
        ui_on_pad_button(e, button == kPadScrollUp ? kPadUp : kPadDown, pressed, false);
    } else if (button == kPadHoldSkip) {
        e.hold_skip = pressed;
        // On the game screen a press sets exactly one of the two flags: the first when skipping is
        // not stopped, the second when it is. A release, or a press on another screen, clears
        // both, so the skip cannot outlast the button.
        if (pressed && observe_engine(e).on_game_screen)
            set_game_skip(e, !game_skip_stopped(e), game_skip_stopped(e));
        else
            set_game_skip(e, false, false);
    } else {
        return ostrel::fail("unknown QvOstrel pad button {}", button);
    }
    return {};
}

void handle_pointer(EngineInstance& e, const req::Pointer& r) {
    // NaN stays NaN through the clamp; the stored position takes it as 0.
    const float x = std::isnan(r.x) ? r.x : std::clamp(r.x, 0.0f, 1920.0f);
    const float y = std::isnan(r.y) ? r.y : std::clamp(r.y, 0.0f, 1080.0f);
    e.pointer_x = ostrel::round_sat<int32_t>(x);
    e.pointer_y = ostrel::round_sat<int32_t>(y);
    switch (r.kind) {
        case 0:
            if (r.phase == 0) {
                // The position is sent before the press, so the press acts where the finger is and
                // not where the pointer last was.
                e.touch_latched = true;
                ui_on_pointer_moved(e, x, y);
                ui_on_touch_down(e);
            } else if (r.phase == 1) {
                ui_on_pointer_moved(e, x, y);
            } else if (r.phase == 2 || r.phase == 3) {
                ui_on_pointer_moved(e, x, y);
                // Phases 2 and 3 both end a touch. The latch lets the release through once and
                // only after a press, so a second end event, or one without a start, moves the
                // pointer but releases nothing.
                if (e.touch_latched) {
                    e.touch_latched = false;
                    ui_on_touch_up(e);
                }
            }
            break;
        case 1:
            if (r.phase == 0) {
                // The secondary pointer acts as the cancel button: phase 0 presses it and phase 2
                // or 3 releases it. Its own latch pairs the two, so an end event without a press
                // sends nothing.
                e.secondary_latched = true;
                ui_on_pointer_moved(e, x, y);
                ui_on_pad_button(e, kPadCancel, true, false);
            } else if (r.phase == 1) {
                ui_on_pointer_moved(e, x, y);
            } else if ((r.phase == 2 || r.phase == 3) && e.secondary_latched) {
                e.secondary_latched = false;
                ui_on_pad_button(e, kPadCancel, false, false);
            }
            break;
        case 2: ui_on_pointer_moved(e, x, y); break;
        default: break;
    }
}

void handle_wheel(EngineInstance& e, const req::Wheel& r) {
    // NaN != 0 holds, so a NaN counts as not zero.
    if (!r.precise) {
        if (r.dx != 0.0f) ui_on_scroll(e, false, r.dx, r.dx);
        return;
    }
    // A precise scroll gives two amounts. The first is the horizontal delta, or the vertical one
    // divided by 40 when there is no horizontal part; the second always comes from the vertical.
    // With dx = 0 and dy = 80 they are 2.0 and about 0.236; with dx = 3 and dy = 0 they are 3.0
    // and 0.
    const float a = r.dx == 0.0f ? r.dy / 40.0f : r.dx;
    const float b = r.dy / 338.99948f;
    if (a != 0.0f || b != 0.0f) ui_on_scroll(e, true, a, b);
}

ostrel::Result<void> handle_command(EngineInstance& e, int32_t command, int32_t value) {
    if (command < QVOSTREL_COMMAND_CONFIRM || command > QVOSTREL_COMMAND_LOAD_SLOT)
        return ostrel::fail("unknown QvOstrel command {}", command);
    // Observed once before anything is pressed, so the mode tests below compare the request with
    // the state from before the command.
    const EngineObservation view = observe_engine(e);
    switch (command) {
        case QVOSTREL_COMMAND_CONFIRM: press_release_button(e, kPadConfirm); break;
        case QVOSTREL_COMMAND_CANCEL: press_release_button(e, kPadCancel); break;
        case QVOSTREL_COMMAND_BUTTON_7: press_release_button(e, kPadButton7); break;
        case QVOSTREL_COMMAND_BUTTON_6: press_release_button(e, kPadButton6); break;
        case QVOSTREL_COMMAND_AUTO_MODE:
            if (view.on_game_screen) {
                // A negative value toggles, 0 asks for off and a positive value for on. The button
                // itself only toggles, so it is pressed just when the wanted state differs: with
                // auto mode on, value 1 does nothing, while 0 or -1 presses it once. Off the game
                // screen the command succeeds without effect.
                const bool wanted = value < 0 ? !view.auto_mode : value != 0;
                if (wanted != view.auto_mode) press_release_button(e, kPadL1);
            }
            break;
        case QVOSTREL_COMMAND_SKIP_MODE:
            if (view.on_game_screen) {
                const bool wanted = value < 0 ? !view.skip_mode : value != 0;
                if (wanted != view.skip_mode) {
                    // Order matters here: with the window hidden, the back request is made before
                    // the button that turns skipping on. Turning skipping off needs no such step.
                    if (wanted && view.window_hidden) ui_host_request(e, QVOSTREL_COMMAND_BACK, 0);
                    press_release_button(e, kPadR1);
                }
            }
            break;
        case QVOSTREL_COMMAND_HOLD_TO_SKIP: e.hold_skip = value != 0; return handle_pad(e, kPadHoldSkip, value != 0);
        case QVOSTREL_COMMAND_QUICK_SAVE: return ui_host_quick_save(e);
        // These three share one path: the command number is passed on unchanged together with its
        // value, and the UI code tells them apart.
        case QVOSTREL_COMMAND_QUICK_LOAD:
        case QVOSTREL_COMMAND_BACKLOG:
        case QVOSTREL_COMMAND_BACK: ui_host_request(e, command, value); break;
        case QVOSTREL_COMMAND_RELEASE_TEXTURES: drop_unused_textures(e); break;
        case QVOSTREL_COMMAND_SAVE_SLOT:
            // Unlike the mode commands, where a negative value means toggle, a slot index has no
            // such meaning and is refused before it reaches the UI.
            if (value < 0) return ostrel::fail("negative save slot index");
            return ui_host_save_slot(e, value);
        case QVOSTREL_COMMAND_LOAD_SLOT:
            if (value < 0) return ostrel::fail("negative load slot index");
            ui_host_request(e, QVOSTREL_COMMAND_LOAD_SLOT, value);
            break;
    }
    return {};
}

// The work of each request kind that answers with a frame or a status snapshot. A
// body runs inside the request's failure guard; its error is the request's answer.
using RequestBody = ostrel::Result<void> (*)(WorkerContext& ctx, WorkerRequest& request);

// Adapts a typed body to the common signature of the table by taking R out of the variant. If a
// table row stood at the wrong index, std::get would throw, and the request would be answered as a
// failure instead of reading the wrong type.
template <typename R, ostrel::Result<void> (*Body)(WorkerContext&, R&)>
ostrel::Result<void> body_of(WorkerContext& ctx, WorkerRequest& request) {
    return Body(ctx, std::get<R>(request));
}

ostrel::Result<void> start_body(WorkerContext& ctx, req::Start& r) { return start_engine(ctx, r.frame); }

// Handles device loss at three points: after a resume, before drawing and after a failed draw. The
// resume flag is consumed by the first tick that is not paused, because the paused test comes
// first and short-circuits the exchange. A recovery after a resume goes on to a normal frame,
// while the other two answer with the result of the recovery itself.
ostrel::Result<void> tick_body(WorkerContext& ctx, req::Tick& r) {
    // A resume after a pause asks the renderer whether the device survived.
    if (!r.paused && ctx.resume_check->exchange(false) && ctx.engine && ctx.engine->running &&
        !ctx.engine->renderer->poll_device_health())
        TRY(recover_from_device_loss(ctx, r.frame));
    if (!ctx.engine) return ostrel::fail("QvOstrel session has not been started");
    EngineInstance& e = *ctx.engine;
    // A paused or stopped engine is a success, not an error: no frame is drawn, and the caller
    // still gets its frame buffer back with a fresh status snapshot.
    if (r.paused || !e.running) return {};
    if (e.renderer->is_device_lost()) return recover_from_device_loss(ctx, r.frame);
    auto result = engine_frame(e, r.frame, tick_frame_ms(r.dt_seconds));
    // A loss can also show up only while drawing. The error of the draw is then logged and
    // replaced by the outcome of the recovery, so the tick fails only if the recovery does; other
    // drawing errors are returned as they are.
    if (!result && e.renderer->is_device_lost()) {
        LOG_WARN("qvostrel", "Ostrel render failed due to GPU device loss: {}", result.error().chain());
        return recover_from_device_loss(ctx, r.frame);
    }
    return result;
}

ostrel::Result<void> display_body(WorkerContext& ctx, req::DisplayOptions& r) {
    // The scale is kept within 0.5 to 2.0, so 3.0 becomes 2.0. fmax returns its other argument for
    // a NaN, so a NaN scale ends up as 0.5. The settings are stored even when there is no engine
    // to apply them to.
    ctx.config.render_scale = std::fmin(std::fmax(r.render_scale, 0.5f), 2.0f);
    ctx.config.display_flag = r.display_flag;
    if (!ctx.engine) return {};
    renderer_set_display(*ctx.engine, r.display_flag, ctx.config.render_scale);
    return engine_render_frame(*ctx.engine, r.frame);
}

ostrel::Result<void> language_body(WorkerContext& ctx, req::Language& r) {
    // A negative language means no override. Both the configuration and the process-wide override
    // are changed before the engine is looked at, so the choice is recorded without an engine too;
    // with one, a frame is drawn at once in the new language.
    ctx.config.language = r.language;
    if (r.language >= 0)
        ostrel::set_language_override(static_cast<ostrel::Language>(r.language));
    else
        ostrel::clear_language_override();
    if (!ctx.engine) return {};
    ui_set_language(*ctx.engine, r.language);
    return engine_render_frame(*ctx.engine, r.frame);
}

ostrel::Result<void> skip_movies_body(WorkerContext& ctx, req::SkipMovies& r) {
    ctx.config.skip_movies = r.skip;
    if (ctx.engine) set_game_skip_movies(*ctx.engine, r.skip);
    return {};
}

ostrel::Result<void> pointer_body(WorkerContext& ctx, req::Pointer& r) {
    if (ctx.engine) handle_pointer(*ctx.engine, r);
    return {};
}

ostrel::Result<void> wheel_body(WorkerContext& ctx, req::Wheel& r) {
    if (ctx.engine) handle_wheel(*ctx.engine, r);
    return {};
}

ostrel::Result<void> pad_body(WorkerContext& ctx, req::Pad& r) {
    if (!ctx.engine) return {};
    return handle_pad(*ctx.engine, r.button, r.pressed);
}

ostrel::Result<void> controller_button_body(WorkerContext& ctx, req::ControllerButton& r) {
    // The button is signed here, so both ends of the range are tested. The test comes before the
    // engine check, so an unsupported button is an error even when no engine exists.
    if (r.button < 0 || r.button > static_cast<int32_t>(kPadStart))
        return ostrel::fail("unsupported controller button {}", r.button);
    if (!ctx.engine) return {};
    gamepad_set_button(*ctx.engine, r.device_id, r.button, r.pressed);
    poll_pad_sticks(*ctx.engine, 0.0f);
    return {};
}

ostrel::Result<void> controller_axis_body(WorkerContext& ctx, req::ControllerAxis& r) {
    if (!ctx.engine) return {};
    if (r.axis < 0 || r.axis > 3) return ostrel::fail("unsupported controller axis {}", r.axis);
    gamepad_set_axis(*ctx.engine, r.device_id, r.axis, r.value);
    poll_pad_sticks(*ctx.engine, 0.0f);
    return {};
}

ostrel::Result<void> controller_reset_body(WorkerContext& ctx, req::ControllerReset& r) {
    if (!ctx.engine) return {};
    gamepad_remove_device(*ctx.engine, r.device_id);
    // The sticks are polled again after the device is removed, as after each button or axis
    // change, so the engine's input is worked out anew without that device.
    poll_pad_sticks(*ctx.engine, 0.0f);
    return {};
}

ostrel::Result<void> reset_input_body(WorkerContext& ctx, req::ResetInput&) {
    if (ctx.engine) release_latched_inputs(*ctx.engine);
    return {};
}

ostrel::Result<void> command_body(WorkerContext& ctx, req::Command& r) {
    if (!ctx.engine) return {};
    return handle_command(*ctx.engine, r.command, r.value);
}

ostrel::Result<void> flush_body(WorkerContext& ctx, req::Flush&) {
    // With no engine there is nothing to write, and the flush counts as done. Otherwise a failed
    // write is returned to the caller, unlike in Stop and Shutdown, which only log it.
    if (!ctx.engine) return {};
    return persist_savedata(*ctx.engine);
}

ostrel::Result<void> layout_refresh_body(WorkerContext& ctx, req::LayoutRefresh&) {
    if (ctx.engine) publish_text_layout(*ctx.engine);
    return {};
}

struct RequestRule {
    const char* failure;  // the answer to a failure inside the body: "{}" takes its text
    RequestBody body;
};

// One rule per request kind, in the order of WorkerRequest; the state query, Stop and
// Shutdown have handlers of their own.
constexpr RequestRule kRequestRules[] = {
    {"Ostrel engine panic during startup: {}", body_of<req::Start, start_body>},
    {"Ostrel engine panic during frame tick: {}", body_of<req::Tick, tick_body>},
    {"Ostrel engine panic updating display options: {}", body_of<req::DisplayOptions, display_body>},
    {"Ostrel engine panic switching language: {}", body_of<req::Language, language_body>},
    {"Ostrel skip_movies panic: {}", body_of<req::SkipMovies, skip_movies_body>},
    {"Ostrel pointer panic: {}", body_of<req::Pointer, pointer_body>},
    {"Ostrel wheel panic: {}", body_of<req::Wheel, wheel_body>},
    {"Ostrel pad panic: {}", body_of<req::Pad, pad_body>},
    {"Ostrel controller button panic: {}", body_of<req::ControllerButton, controller_button_body>},
    {"Ostrel controller axis panic: {}", body_of<req::ControllerAxis, controller_axis_body>},
    {"Ostrel controller reset panic: {}", body_of<req::ControllerReset, controller_reset_body>},
    {"Ostrel reset_input panic: {}", body_of<req::ResetInput, reset_input_body>},
    {"Ostrel command panic: {}", body_of<req::Command, command_body>},
    {"Ostrel flush panic: {}", body_of<req::Flush, flush_body>},
    {"Ostrel text layout refresh panic: {}", body_of<req::LayoutRefresh, layout_refresh_body>},
};
// The table is indexed directly by the variant's index, so it must have a row for every kind ahead
// of StateSnapshot. A kind added there without a row breaks the build here. Only the number of
// rows is checked, not their order.
static_assert(std::size(kRequestRules) == variant_index<req::StateSnapshot>());

// Holds a reference to the context and owns nothing, so the context must outlive it. The visit in
// dispatch picks the handler by overload: the three plain handle functions win over the template,
// which takes the remaining kinds.
class Worker {
public:
    explicit Worker(WorkerContext& c) : ctx(c) {}

    // Returns false once the loop must end.
    bool dispatch(WorkerRequest& request) {
        // Every request but a tick may change what the next frame shows.
        if (!std::holds_alternative<req::Tick>(request) && ctx.engine) ctx.engine->settled.host_changes += 1;
        return std::visit([&](auto& r) { return handle(r, request); }, request);
    }

private:
    WorkerContext& ctx;

    // Start, Tick, DisplayOptions and Language answer with a frame (given back empty
    // after a failure, which faults the engine); the others with a status snapshot.
    template <typename R>
    bool handle(R& r, WorkerRequest& request) {
        // True for requests with a frame member. It decides the type of the reply and whether a
        // failure also faults the engine, so giving a request such a member changes both.
        constexpr bool kFrameReply = requires { r.frame; };
        const RequestRule& rule = kRequestRules[request.index()];
        std::optional<ostrel::Result<void>> outcome;
        std::optional<StatusSnapshot> snapshot;
        std::optional<std::string> panic = guarded([&] {
            run_hook(request);
            if (left_behind()) {
                // Nobody waits for the answer; the engine stays as it is.
                outcome = ostrel::fail("worker was left behind by the session's shutdown");
                return;
            }
            // The snapshot is taken inside the same guard and only after a successful body. An
            // exception while building it therefore fails the request, even though the body's work
            // has been done.
            outcome = rule.body(ctx, request);
            if (*outcome) snapshot = reply_status_snapshot(ctx);
        });
        // The order of the test matters: after an exception the outcome may never have been set,
        // so it is read only when there was no panic. Past this test, the snapshot is set.
        if (!panic && *outcome) {
            if constexpr (kFrameReply) {
                const bool running = ctx.engine && ctx.engine->running;
                send_reply(r.reply, FrameReplyBody{std::move(r.frame), std::move(*snapshot), running});
            } else {
                send_reply(r.reply, std::move(*snapshot));
            }
            return true;
        }
        // Only exceptions get the text of the rule: a pad body that throws "x" answers "Ostrel pad
        // panic: x". An error returned by the body is passed on unchanged. The format string comes
        // from the table at run time, hence fmt::runtime.
        ostrel::Error error = panic ? ostrel::Error(fmt::format(fmt::runtime(rule.failure), *panic))
                                    : std::move(*outcome).error();
        if constexpr (kFrameReply) {
            // Swapping with an empty vector gives the memory back at once, where clear() would
            // keep the capacity.
            std::vector<uint8_t>().swap(r.frame);
            // A worker that was left behind answers but records no fault, so the shared status is
            // not marked with a failure of a session that has already moved on.
            if (left_behind()) {
                send_reply(r.reply, ostrel::fail(std::move(error)));
                return true;
            }
            // A failure while reporting is contained like the original one.
            const std::string message = error.chain();
            (void)guarded([&] { report_engine_fault(ctx, message); });
        }
        send_reply(r.reply, ostrel::fail(std::move(error)));
        return true;
    }

    // Falls back in steps: if building the live document throws, the fault is recorded and a
    // document is made from the shared status and the log ring, without the engine. The caller
    // gets a document either way, with the failure text in the second.
    bool handle(req::StateSnapshot& r, WorkerRequest& request) {
        std::string document;
        if (auto panic = guarded([&] {
                run_hook(request);
                document = build_engine_state_document(ctx, r.redacted, std::nullopt, "tick_boundary", std::nullopt);
            })) {
            const std::string message = fmt::format("Ostrel machine_state panic: {}", *panic);
            (void)guarded([&] { report_engine_fault(ctx, message); });
            document = build_offline_state_document(*ctx.shared_status, *ctx.log_ring, "fault_cached", message);
        }
        send_reply(r.reply, std::move(document));
        return true;
    }

    // Works in two guarded stages. The first releases inputs, saves and takes the snapshot while
    // the engine still exists, so the answer holds its last numbers with running off; the second
    // tears the engine down. If the first stage throws, the second is skipped and the engine stays
    // in the context. A worker that was left behind skips the saving but still drops its engine.
    bool handle(req::Stop& r, WorkerRequest& request) {
        std::optional<StatusSnapshot> snapshot;
        if (auto panic = guarded([&] {
                run_hook(request);
                if (ctx.engine && !left_behind()) {
                    release_latched_inputs(*ctx.engine);
                    persist_savedata_or_report(ctx, *ctx.engine);
                    ctx.engine->running = false;
                }
                snapshot = reply_status_snapshot(ctx);
            })) {
            send_reply(r.reply, ostrel::fail("Ostrel shutdown panic: {}", *panic));
            return true;
        }
        if (auto panic = guarded([&] {
                text_layout_clear(*ctx.text_layout);
                // The engine is taken out of the context first, so the context already reads as
                // empty while the engine is being destroyed. The explicit reset makes that happen
                // before the host's audio is cleared, not at the end of the scope.
                std::optional<EngineInstance> dropped = std::exchange(ctx.engine, std::nullopt);
                dropped.reset();
                clear_host_audio();
            })) {
            send_reply(r.reply, ostrel::fail("Ostrel shutdown panic: {}", *panic));
            return true;
        }
        send_reply(r.reply, std::move(*snapshot));
        return true;
    }

    // Ends the loop and sends no reply. Saving and destruction have separate guards, so an
    // exception while saving does not keep the engine from being destroyed. The host's audio is
    // cleared only if the first guard saw no exception; a save that merely returns an error is
    // logged and does not count as one.
    bool handle(req::Shutdown&, WorkerRequest& request) {
        std::optional<EngineInstance> instance = std::exchange(ctx.engine, std::nullopt);
        bool failed = false;
        if (instance) {
            failed = guarded([&] {
                         run_hook(request);
                         if (!left_behind()) persist_savedata_or_report(ctx, *instance);
                     }).has_value();
            (void)guarded([&] { instance.reset(); });
        }
        if (!failed) clear_host_audio();
        return false;
    }

    bool left_behind() const { return ctx.tie && ctx.tie->left_behind(); }
    // The host's audio list belongs to the next session once this worker is left behind.
    void clear_host_audio() {
        if (!ctx.tie) {
            ostrel::audio::host_pull_clear();
            return;
        }
        (void)ctx.tie->while_tied([] { ostrel::audio::host_pull_clear(); });
    }
};

}  // namespace

void set_worker_request_hook(WorkerRequestHook hook) { g_request_hook.store(hook); }

// Rethrows the exception to learn its type. Standard exceptions, strings and C strings give their
// own text; a null pointer or any other type gives the fixed text at the end.
std::string describe_panic_payload(std::exception_ptr payload) {
    try {
        if (payload) std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? s : "unexpected panic inside ostrel runtime";
    } catch (...) {
    }
    return "unexpected panic inside ostrel runtime";
}

// Converts seconds to milliseconds with a ceiling of 100, so a long stall does not become one huge
// step: 0.016 gives 16 and 0.25 gives 100. Zero, negative, infinite and NaN durations give the
// default frame time.
float tick_frame_ms(double dt_seconds) {
    if (std::isfinite(dt_seconds) && dt_seconds > 0.0) return static_cast<float>(std::fmin(dt_seconds * 1000.0, 100.0));
    return kDefaultFrameMs;
}

// Blocks on the channel between requests and ends when Shutdown has been handled or every sender
// is gone. Stop does not end it, so a later Start can be served by the same worker.
void worker_run_session(WorkerContext& context, ostrel::Receiver<WorkerRequest>& receiver) {
    Worker worker(context);
    for (;;) {
        std::optional<WorkerRequest> request = receiver.recv();
        if (!request) return;  // every sender is gone: no save file is written
        bool go_on = true;
        try {
            go_on = worker.dispatch(*request);
        } catch (...) {
            // Sending a reply lies outside the request guards; nothing may end the loop,
            // and nothing is dropped without a trace.
            try {
                log_sink_record_line(*context.log_ring, kLogLevelError, "qvostrel::worker",
                                     fmt::format("request {} failed outside its guard: {}", request->index(),
                                                 describe_panic_payload(std::current_exception())));
            } catch (...) {
            }
        }
        if (!go_on) return;
    }
}

// Takes the context and the receiver by value, so the thread owns them. Shutdown has already
// removed the engine when the loop ends that way; one is still here only if the channel closed
// first.
void worker_thread_main(WorkerContext context, ostrel::Receiver<WorkerRequest> receiver) {
    worker_run_session(context, receiver);
    // The configuration and the shared handles go first, the engine after them.
    // Swapped, not moved out: the same ownership, and the optimiser's flow warning on a
    // moved-from engine's renderer does not fire.
    std::optional<EngineInstance> engine;
    engine.swap(context.engine);
    context = WorkerContext{};
    engine.reset();
}

bool message_update_due(const MessageCache& cache, const std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>& reveal,
                        uint64_t language) {
    return !(cache.reveal == reveal && cache.language == language);
}

// Returns a serial and text only when the host has something new to show. The serial grows with
// the message number and not with the text: if message 7 goes from "He" to "Hello", both are sent
// under the same serial, and message 8 gets the next one. The guard object clears the in-use flag
// on every return and on exceptions.
std::optional<std::pair<uint64_t, std::string>> message_update(
    MessageCache& cache, const std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>& reveal, uint64_t language,
    const std::vector<std::string>& lines) {
    OSTREL_CHECK(!cache.in_use, "message cache used re-entrantly");
    cache.in_use = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{cache.in_use};
    if (!message_update_due(cache, reveal, language)) return std::nullopt;
    // Recorded before the tests below, so a page without text, or one that turns out unchanged, is
    // not examined again until the reveal state or the language changes.
    cache.reveal = reveal;
    cache.language = language;
    // A page whose lines carry no text (a message line of only markers) is no message
    // for the host.
    if (std::ranges::all_of(lines, [](const std::string& l) { return l.empty(); })) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    const uint64_t number = std::get<0>(reveal);
    if (cache.last_message == number && cache.last_text == text) return std::nullopt;
    if (cache.last_message != number) {
        cache.last_message = number;
        cache.serial += 1;
    }
    cache.last_text = text;
    // The cache took its own copy just above, so the local text can be moved out.
    return std::pair{cache.serial, std::move(text)};
}

StatusSnapshot reply_status_snapshot(WorkerContext& context) {
    if (context.engine) return build_status_snapshot(context, *context.engine);
    return minimal_snapshot(context);
}

StatusSnapshot build_status_snapshot(WorkerContext& context, EngineInstance& e) {
    StatusSnapshot s;
    // The counters are read once and used for both the stats and the status block, so the two
    // agree even if a warning is logged in between.
    const uint64_t warnings = context.log_ring->warnings.load();
    const uint64_t errors = context.log_ring->errors.load();
    const uint64_t saves = ostrel::savedata_write_count();
    const bool paused = context.paused->load();
    const EngineObservation view = observe_engine(e);

    FrameStats& st = s.stats;
    st.frame_width = e.width;
    st.frame_height = e.height;
    st.frame_stride = e.stride;
    st.sample_rate = context.config.sample_rate;
    st.title_variant = e.title_variant;
    st.language = static_cast<uint32_t>(view.language);
    st.language_count = static_cast<uint32_t>(view.language_count);
    st.running = e.running;
    st.paused = paused;
    st.auto_mode = view.auto_mode;
    // Covers both the game's own skip mode and a held skip button. handle_command compares with
    // the game's mode alone.
    st.skip_mode = view.skip_mode || e.hold_skip;
    st.on_game_screen = view.on_game_screen;
    st.choice_active = view.choice_active;
    st.movie_playing = view.movie_playing;
    st.in_menu = !view.on_game_screen && !view.on_title_or_intro;
    st.window_hidden = view.window_hidden;
    st.pointer_x = e.pointer_x;
    st.pointer_y = e.pointer_y;
    st.frames_read_back = e.frames_read_back;
    st.frames_ticked = e.frames_ticked;
    st.frame_serial = e.frame_serial;
    st.save_writes = saves;
    st.warnings = warnings;
    st.errors = errors;

    // Every field is written: the numbers below, and the texts refilled (the block holds
    // an earlier fill, or zeros). The log text is left out: the session's copy of the
    // block writes its own over it.
    s.status_block = context.status_blocks->for_worker();
    StatusBlock& b = context.status_blocks->block[s.status_block];
    b.scene_index = static_cast<uint32_t>(view.scene_index);
    b.pc = static_cast<uint32_t>(view.pc);
    b.movie_playing = view.movie_playing;
    b.corvaline = e.fan_translation;
    b.frames = e.frames_read_back;
    b.steps = e.frames_ticked;
    b.saves = saves;
    b.audio_frames = context.audio_frames->load();
    b.warnings = warnings;
    b.errors = errors;
    // The texts made of the observation change seldom: a block (and the shared status)
    // filled from the same key already holds them. The copy text is the game's to replace
    // at any time: a block is refilled with it when it was replaced since the block's fill.
    StatusTextKey& key = context.status_texts.key_scratch;
    // The key must hold everything the texts below are made from. A text that depended on
    // something else would stay stale as long as the key compares equal.
    key.title_variant = e.title_variant;
    key.language = view.language;
    key.screen = view.screen;
    key.scene_name = view.scene_name;
    // An empty mark differs from any key, so a block that was never filled, or was zeroed by
    // minimal_snapshot, is refilled. Each block has its own mark, as a change has to reach every
    // block separately.
    if (std::optional<StatusTextKey>& filled = context.status_texts.blocks[s.status_block]; filled != key) {
        refill_fixed_text(b.title, display_title(e.title_variant, view.language));
        refill_fixed_text(b.build, build_word(e.title_variant));
        refill_fixed_text(b.language, status_language_code(view.language));
        refill_fixed_text(b.screen, view.screen);
        refill_fixed_text(b.scene_name, view.scene_name);
        filled = key;
    }
    // The change count is read before the text. If the text is replaced between the two reads, the
    // older count is stored and the next fill of this block takes the text again.
    const uint64_t copy_changes = ostrel::copy_text_changes();
    if (std::optional<uint64_t>& filled = context.status_texts.copy_text[s.status_block]; filled != copy_changes) {
        refill_fixed_text(b.copy_text, ostrel::copy_text_snapshot());
        filled = copy_changes;
    }

    {
        // Everything from the engine was gathered beforehand, so the lock covers only the copying.
        // The shared texts have a mark of their own, apart from those of the blocks.
        std::lock_guard lock(context.shared_status->lock);
        SharedStatusData& d = context.shared_status->data;
        d.stats = st;
        if (std::optional<StatusTextKey>& filled = context.status_texts.shared; filled != key) {
            d.build = build_word(e.title_variant);
            d.language = status_language_code(view.language);
            d.screen = view.screen;
            d.scene_name = view.scene_name;
            filled = key;
        }
        d.scene_index = b.scene_index;
        d.pc = b.pc;
        d.movie_playing = view.movie_playing;
        d.corvaline = e.fan_translation;
        d.render_scale = context.config.render_scale;
    }

    // The lines are read only when the message may have changed: a steady frame reads none.
    if (message_update_due(context.message_cache, view.reveal_status, view.language))
        if (auto update = message_update(context.message_cache, view.reveal_status, view.language,
                                         current_message_lines(e))) {
            s.message_serial = update->first;
            s.message_text = std::move(update->second);
        }

    s.timings = {e.update_ms, e.compose_ms, e.readback_ms};
    s.frame_width = e.width;
    s.frame_height = e.height;
    s.frame_stride = e.stride;
    return s;
}

// For callers that carry on whether or not the save worked. The error goes to the log with its
// paths redacted and its text cut; an exception is not caught here and reaches the caller's guard.
void persist_savedata_or_report(WorkerContext& context, EngineInstance& instance) {
    auto written = persist_savedata(instance);
    if (written) return;
    const std::string text = redact_paths_in_text(written.error().chain(), kFaultTextLimit);
    log_sink_record_line(*context.log_ring, kLogLevelError, "qvostrel::fault", text);
}

// Logs the fault, builds a state document, publishes both text and document, and stops the engine.
// The message is redacted once at the top, and only that form is used afterwards. It can throw, so
// the request handlers call it inside a guard.
void report_engine_fault(WorkerContext& context, std::string_view message) {
    const std::string redacted = redact_paths_in_text(message, kFaultTextLimit);
    if (!context.engine) {
        log_sink_record_line(*context.log_ring, kLogLevelError, "qvostrel::fault", redacted);
    } else {
        const EngineInstance& e = *context.engine;
        const EngineObservation view = observe_engine(e);
        // Up to eight recent commands are joined as scene:pc:text, for example "3:120:wait,
        // 3:121:show", to give the log line the path that led to the fault.
        std::string recent;
        for (const RecentCommand& c : recent_command_log(e, 8)) {
            if (!recent.empty()) recent += ", ";
            recent += fmt::format("{}:{}:{}", c.scene, c.pc, c.text);
        }
        log_sink_record_line(*context.log_ring, kLogLevelError, "qvostrel::fault",
                             fmt::format("fault scene={} pc={} wait={} recent_cmds=[{}] err={}", view.scene_index,
                                         view.pc, engine_wait_text(e), recent, redacted));
    }
    std::string document;
    try {
        // Built before the lock is taken and before running is cleared, so the engine is described
        // as the fault left it. If that throws, the document comes from the shared status and the
        // log ring instead.
        document = build_engine_state_document(context, true, "fault_cached", "fault_handler", redacted);
    } catch (...) {
        document = build_offline_state_document(*context.shared_status, *context.log_ring, "fault_cached", redacted);
    }
    {
        std::lock_guard lock(context.shared_status->lock);
        context.shared_status->data.fault_message = redacted;
        context.shared_status->data.fault_document = std::move(document);
        context.shared_status->data.stats.running = 0;
    }
    // The engine is kept, only marked as not running: later ticks then succeed without drawing.
    if (context.engine) context.engine->running = false;
}

}  // namespace qvostrel
