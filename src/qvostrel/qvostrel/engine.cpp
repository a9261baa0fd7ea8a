#include "qvostrel/engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "movie/player.hpp"
#include "savedata/layout.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/qvostrel.h"
#include "sound/sound_system.hpp"
#include "ui/core/frame_step.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/saving.hpp"

namespace qvostrel {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int32_t clamp_stick(int32_t v) { return std::clamp(v, -128, 128); }

// The screens' entry points run only on a built engine; an instance without one (a
// test's) takes the input into its latches alone.
bool built(const EngineInstance& e) { return e.ui && e.game && e.renderer; }

// Leaves out a settled frame (qvostrel/settled_frame.hpp): true when it was left out,
// counted as a read-back frame whose picture did not change. At rest, the screens'
// overlay is drawn here, once, and the composition takes these items.
bool leave_out_settled_frame(EngineInstance& instance) {
    SettledFrame& s = instance.settled;
    s.overlay_drawn = false;
    if (!game_at_rest(instance)) return false;
    // The game's side is read before the screens draw, which may change it. Its bytes are
    // copied only for a frame that may be composed and then recorded.
    const bool same_game = s.recorded && same_frame_inputs(instance, s.game_bytes);
    if (!same_game) frame_input_bytes(instance, s.bytes_scratch);
    s.overlay_scratch.clear();
    instance.ui->draw_overlay(*instance.game, *instance.renderer, s.overlay_scratch);
    s.overlay_drawn = true;
    // The screens' drawing may queue surface draws of its own (the gallery's capture).
    // The device's health is asked for as the read-back of a repeated frame asks; a
    // failure is met by the composed frame's read-back.
    const bool settled = same_game && instance.game->surface_draws.empty() &&
                         same_draw_items(s.overlay_scratch, s.overlay_items) &&
                         instance.renderer->device().poll({.wait = false});
    if (!settled) {
        if (same_game) s.bytes_scratch.assign(s.game_bytes.begin(), s.game_bytes.end());
        return false;
    }
    s.overlay_scratch.clear();
    s.overlay_drawn = false;
    s.frames_skipped += 1;
    instance.frames_read_back += 1;
    instance.compose_ms = 0;
    instance.readback_ms = 0;
    return true;
}

// After a frame composed and read back: one composed at rest whose submission repeated
// the last one becomes what later frames compare with.
void record_composed_frame(EngineInstance& instance, bool at_rest) {
    SettledFrame& s = instance.settled;
    const ostrel::gpu::Device& device = instance.renderer->device();
    s.recorded = at_rest && (device.last_submission_repeated() ||
                             (instance.game->movie && device.last_submission_repeated_but_for_uploads()));
    if (s.recorded) {
        s.game_bytes.swap(s.bytes_scratch);
        s.overlay_items.swap(s.overlay_scratch);
    }
    s.overlay_scratch.clear();
}

// A host device id as the hub keeps it.
uint64_t device_key(int32_t device) { return uint64_t(uint32_t(device)); }

}  // namespace

EngineObservation observe_engine(const EngineInstance& instance) {
    // Without a game the scene table is empty, no message is shown and the text
    // language is the engine-wide one.
    EngineObservation o;
    o.language = ostrel::current_language();
    if (const ostrel::ui::Ui* ui = instance.ui.get()) {
        o.on_game_screen = ui->is_on_game_screen();
        o.on_title_or_intro = ui->screen.is<ostrel::ui::Screen::Title>() || ui->screen.is<ostrel::ui::Screen::Intro>();
        o.screen = std::string(ui->screen.name());
        o.window_hidden = ui->window_hidden;
    }
    if (const ostrel::game::Game* g = instance.game.get()) {
        o.scene_name = std::string(g->scene_name());
        o.scene_index = g->scene_index;
        o.pc = g->pc;
        o.language = g->assets->language;
        o.language_count = g->assets->language_count;
        o.auto_mode = g->auto_mode;
        o.skip_mode = g->skip_mode;
        o.choice_active = g->choice.has_value();
        // A stopped movie still fading out (or a skipped one) no longer plays.
        o.movie_playing = g->movie != nullptr && !g->movie->finished;
        o.ended = g->ended;
        o.game_paused = g->paused;
        o.waiting = !g->wait.is(ostrel::game::WaitKind::None);
        o.fatal_error = g->fatal_error;
        const ostrel::game::MessageRevealStatus status = g->message_reveal_status();
        o.reveal_status = {status.serial, status.revealed_lines, uint8_t(status.discarded),
                           status.last_line ? status.last_line->size() : 0};
    }
    return o;
}

std::vector<std::string> current_message_lines(const EngineInstance& instance) {
    if (!instance.game) return {};
    return instance.game->current_message_text(0);
}

std::string engine_wait_text(const EngineInstance& instance) {
    return instance.game ? ostrel::game::wait_debug_text(instance.game->wait) : std::string("None");
}

std::vector<RecentCommand> recent_command_log(const EngineInstance& instance, size_t count) {
    std::vector<RecentCommand> out;
    if (!instance.game) return out;
    for (auto& e : instance.game->recent_command_log(count)) out.push_back({e.scene, e.pc, std::move(e.text)});
    return out;
}

std::pair<uint32_t, uint32_t> offscreen_size(float render_scale) {
    const float s = std::fmin(std::fmax(render_scale, 0.5f), 2.0f);
    const auto side = [&](float full) {
        return std::max<uint32_t>(1, ostrel::round_sat<uint32_t>(static_cast<double>(s) * full));
    };
    return {side(1920.0f), side(1080.0f)};
}

ostrel::Result<void> engine_frame(EngineInstance& instance, std::vector<uint8_t>& frame, float dt_ms) {
    OSTREL_CHECK(built(instance), "engine frame without a built engine");
    ostrel::game::Game& game = *instance.game;
    ostrel::ui::Ui& ui = *instance.ui;
    ostrel::render::Renderer& renderer = *instance.renderer;
    const auto start = std::chrono::steady_clock::now();
    poll_pad_sticks(instance, dt_ms / 1000.0f * 60.0f);
    ostrel::ui::step_game_and_screens(game, renderer, ui, dt_ms, instance.hold_skip);
    if (game.fatal_error) {
        instance.running = false;
        return ostrel::fail("{}", *game.fatal_error);
    }
    instance.frames_ticked += 1;
    instance.update_ms = ms_since(start);
    if (leave_out_settled_frame(instance)) return {};
    return engine_render_frame(instance, frame);
}

ostrel::Result<void> engine_render_frame(EngineInstance& instance, std::vector<uint8_t>& frame) {
    OSTREL_CHECK(built(instance), "engine frame without a built engine");
    ostrel::game::Game& game = *instance.game;
    ostrel::ui::Ui& ui = *instance.ui;
    const auto start = std::chrono::steady_clock::now();
    SettledFrame& settled = instance.settled;
    // The screens' items drawn at rest are this frame's only; until it is read back, no
    // frame is what a later one may repeat.
    const bool at_rest = std::exchange(settled.overlay_drawn, false);
    settled.recorded = false;
    // The movie's uploads alone do not keep a frame from being one to repeat.
    static const ostrel::gpu::Texture kNoTexture;
    const ostrel::gpu::Texture& movie_texture =
        game.movie && game.movie->texture ? game.movie->texture->texture : kNoTexture;
    instance.renderer->device().set_upload_exempt(movie_texture);
    ostrel::game::compose_game_frame(
        game, *instance.renderer,
        [&ui, &settled, at_rest](ostrel::game::Game& g, ostrel::render::Renderer& r,
                                 std::vector<ostrel::render::DrawItem>& items) {
            if (at_rest)
                items.insert(items.end(), settled.overlay_scratch.begin(), settled.overlay_scratch.end());
            else
                ui.draw_overlay(g, r, items);
        });
    publish_text_layout(instance);
    if (game.fatal_error) {
        instance.running = false;
        return ostrel::fail("{}", *game.fatal_error);
    }
    instance.compose_ms = ms_since(start);
    const auto readback_start = std::chrono::steady_clock::now();
    // The frame buffer is the session's own, lent to the worker: nobody writes it between frames.
    auto readback = instance.renderer->read_back_owned_frame(frame);
    instance.readback_ms = ms_since(readback_start);
    if (!readback) return ostrel::fail(std::move(readback).error());
    if (!*readback) return {};
    record_composed_frame(instance, at_rest);
    const auto& info = **readback;
    instance.frames_read_back += 1;
    if (info.width != instance.width) {
        instance.width = info.width;
        instance.height = info.height;
        instance.frame_serial += 1;
    } else {
        if (info.height != instance.height || info.changed || instance.frame_serial == 0) instance.frame_serial += 1;
        instance.height = info.height;
    }
    instance.stride = info.width * 4;
    return {};
}

void poll_pad_sticks(EngineInstance& instance, float frames) {
    if (!instance.ui) return;
    ostrel::ui::Ui& ui = *instance.ui;
    const std::vector<ostrel::ui::PadButtonEvent> events = instance.hub.poll_button_events(frames);
    const auto& d = instance.direction_latches;
    const auto [lx, ly] = instance.hub.left_stick_vector();
    ui.input.left_stick = {clamp_stick(lx + (int32_t{d[3]} - int32_t{d[2]}) * 128),
                           clamp_stick(ly + (int32_t{d[0]} - int32_t{d[1]}) * 128)};
    ui.input.right_stick_y =
        clamp_stick(instance.hub.right_stick_vertical() +
                    (int32_t{instance.scroll_latches[0]} - int32_t{instance.scroll_latches[1]}) * 128);
    for (const ostrel::ui::PadButtonEvent& e : events) ui_on_pad_button(instance, e.button, e.pressed, e.repeat);
}

void release_latched_inputs(EngineInstance& instance) {
    if (instance.touch_latched) {
        instance.touch_latched = false;
        ui_on_touch_up(instance);
    }
    if (instance.secondary_latched) {
        instance.secondary_latched = false;
        ui_on_pad_button(instance, kPadCancel, false, false);
    }
    for (uint32_t b = 0; b < instance.button_latches.size(); ++b) {
        if (instance.button_latches[b]) {
            instance.button_latches[b] = false;
            ui_on_pad_button(instance, b, false, false);
        }
    }
    if (instance.scroll_latches[0]) {
        instance.scroll_latches[0] = false;
        ui_on_pad_button(instance, kPadUp, false, false);
    }
    if (instance.scroll_latches[1]) {
        instance.scroll_latches[1] = false;
        ui_on_pad_button(instance, kPadDown, false, false);
    }
    instance.direction_latches = {};
    if (instance.hold_skip) {
        instance.hold_skip = false;
        set_game_skip(instance, false, false);
    }
    instance.hub.clear();
    if (instance.ui) {
        instance.ui->input.left_stick = {0, 0};
        instance.ui->input.right_stick_y = 0;
    }
}

void press_release_button(EngineInstance& instance, uint32_t button) {
    ui_on_pad_button(instance, button, true, false);
    ui_on_pad_button(instance, button, false, false);
}

void ui_on_pointer_moved(EngineInstance& e, float x, float y) {
    if (built(e)) e.ui->on_pointer_moved(*e.game, x, y);
}
void ui_on_touch_down(EngineInstance& e) {
    if (built(e)) e.ui->on_touch_down(*e.game, *e.renderer);
}
void ui_on_touch_up(EngineInstance& e) {
    if (built(e)) e.ui->on_touch_up(*e.game, *e.renderer);
}
void ui_on_pad_button(EngineInstance& e, uint32_t button, bool pressed, bool repeat) {
    if (built(e)) e.ui->on_pad_button(*e.game, *e.renderer, button, pressed, repeat);
}
void ui_on_scroll(EngineInstance& e, bool precise, float a, float b) {
    if (e.ui) e.ui->on_scroll(precise, a, b);
}
void set_game_skip(EngineInstance& instance, bool skip, bool skip_stopped) {
    if (!instance.game) return;
    instance.game->skip = skip;
    instance.game->skip_stopped = skip_stopped;
}
bool game_skip_stopped(const EngineInstance& instance) { return instance.game && instance.game->skip_stopped; }
void set_game_skip_movies(EngineInstance& instance, bool skip) {
    if (instance.game) instance.game->movie_skip_setting = skip ? 1 : 0;
}
ostrel::Result<void> persist_savedata(EngineInstance& e) {
    if (!e.ui || !e.game) return {};
    return persist_savedata(*e.ui, *e.game);
}
void ui_host_request(EngineInstance& e, int32_t command, int32_t value) {
    if (!built(e)) return;
    ostrel::ui::Ui& ui = *e.ui;
    switch (command) {
        case QVOSTREL_COMMAND_QUICK_SAVE: (void)host_quick_save_request(ui, *e.game, *e.renderer); break;
        case QVOSTREL_COMMAND_QUICK_LOAD: host_quick_load_request(ui, *e.game, *e.renderer); break;
        case QVOSTREL_COMMAND_BACKLOG: host_backlog_request(ui, *e.game, *e.renderer); break;
        case QVOSTREL_COMMAND_BACK: host_back_request(ui, *e.game, *e.renderer); break;
        case QVOSTREL_COMMAND_LOAD_SLOT: (void)host_load_slot(ui, *e.game, *e.renderer, value); break;
        default: break;
    }
}
ostrel::Result<void> ui_host_save_slot(EngineInstance& e, int32_t slot) {
    const uint32_t count = ostrel::savedata::save_layout().slot_count;
    // A slot the save file does not have can never be saved into: the host is told so
    // instead of being asked to try again later.
    if (slot >= 0 && uint32_t(slot) >= count) return ostrel::fail("save slot {} is outside 0..{}", slot, count - 1);
    if (!built(e)) return ostrel::fail("{}", ostrel::ui::kNotAtSaveablePoint);
    e.ui->save_data.last_failure.reset();
    if (!host_save_slot(*e.ui, *e.game, *e.renderer, slot)) {
        if (e.ui->save_data.last_failure)
            return ostrel::fail(*std::exchange(e.ui->save_data.last_failure, std::nullopt));
        return ostrel::fail("{}", ostrel::ui::kNotAtSaveablePoint);
    }
    return {};
}
ostrel::Result<void> ui_host_quick_save(EngineInstance& e) {
    if (!built(e)) return ostrel::fail("{}", ostrel::ui::kNotAtSaveablePoint);
    return host_quick_save_request(*e.ui, *e.game, *e.renderer);
}
void drop_unused_textures(EngineInstance& instance) {
    if (instance.game) instance.game->assets->drop_unused_textures();
}
void publish_text_layout(EngineInstance& instance) {
    // Off the game screen the dialogue under the title or a menu is not what the player
    // reads: the layout is published without it.
    if (instance.game) instance.game->text_layout_snapshot(instance.ui && instance.ui->is_on_game_screen());
}
void gamepad_set_button(EngineInstance& e, int32_t device, int32_t button, bool pressed) {
    if (button >= 0) e.hub.set_button(device_key(device), uint32_t(button), pressed);
}
void gamepad_set_axis(EngineInstance& e, int32_t device, int32_t axis, float value) {
    // Axes 0 and 1 are the left stick's, 2 and 3 the right stick's.
    if (axis == 0 || axis == 1)
        e.hub.set_left_stick_axis(device_key(device), uint32_t(axis), value);
    else if (axis == 2 || axis == 3)
        e.hub.set_right_stick_axis(device_key(device), uint32_t(axis - 2), value);
}
void gamepad_remove_device(EngineInstance& e, int32_t device) { e.hub.remove_device(device_key(device)); }
void ui_set_language(EngineInstance& e, int32_t language) {
    if (built(e)) (void)e.ui->set_language(*e.game, *e.renderer, language);
}

void renderer_set_display(EngineInstance& instance, bool display_flag, float render_scale) {
    if (!instance.renderer) return;
    instance.renderer->present_nearest = display_flag;
    instance.renderer->set_render_scale(render_scale);
}

}  // namespace qvostrel
