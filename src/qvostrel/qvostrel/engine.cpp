#include "qvostrel/engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"

namespace qvostrel {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int32_t clamp_stick(int32_t v) { return std::clamp(v, -128, 128); }

}  // namespace

EngineObservation observe_engine(const EngineInstance& instance) {
    // No screens are attached yet: nothing is on screen. Without a game the scene
    // table is empty, no message is shown and the text language is the engine-wide one.
    EngineObservation o;
    o.language = ostrel::current_language();
    if (const ostrel::game::Game* g = instance.game.get()) {
        o.scene_name = std::string(g->scene_name());
        o.scene_index = g->scene_index;
        o.pc = g->pc;
        o.language = g->assets->language;
        o.language_count = g->assets->language_count;
        o.auto_mode = g->auto_mode;
        o.skip_mode = g->skip_mode;
        o.choice_active = g->choice.has_value();
        o.movie_playing = g->movie.has_value();
        o.ended = g->ended;
        o.game_paused = g->paused;
        o.waiting = !g->wait.is(ostrel::game::WaitKind::None);
        o.wait_text = ostrel::game::wait_debug_text(g->wait);
        o.fatal_error = g->fatal_error;
        // The reveal status and the message lines join with the message layout.
    }
    return o;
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
    OSTREL_CHECK(instance.game && instance.renderer, "engine frame without a game");
    ostrel::game::Game& game = *instance.game;
    const auto start = std::chrono::steady_clock::now();
    poll_pad_sticks(instance, dt_ms / 1000.0f * 60.0f);
    const EngineObservation before = observe_engine(instance);
    if (instance.hold_skip) {
        if (before.on_game_screen)
            set_game_skip(instance, !game.skip_stopped, game.skip_stopped);
        else
            set_game_skip(instance, false, false);
    }
    game.tick(*instance.renderer, dt_ms);
    game.sound->submit_frame();
    if (game.fatal_error) {
        instance.running = false;
        return ostrel::fail("{}", *game.fatal_error);
    }
    instance.frames_ticked += 1;
    instance.update_ms = ms_since(start);
    return engine_render_frame(instance, frame);
}

ostrel::Result<void> engine_render_frame(EngineInstance& instance, std::vector<uint8_t>& frame) {
    OSTREL_CHECK(instance.game && instance.renderer, "engine frame without a game");
    ostrel::game::Game& game = *instance.game;
    const auto start = std::chrono::steady_clock::now();
    publish_text_layout(instance);
    if (game.fatal_error) {
        instance.running = false;
        return ostrel::fail("{}", *game.fatal_error);
    }
    instance.compose_ms = ms_since(start);
    const auto readback_start = std::chrono::steady_clock::now();
    auto readback = instance.renderer->read_back_frame(frame);
    instance.readback_ms = ms_since(readback_start);
    if (!readback) return ostrel::fail(std::move(readback).error());
    if (!*readback) return {};
    const auto& info = **readback;
    instance.frames_read_back += 1;
    if (info.width != instance.width) {
        instance.width = info.width;
        instance.height = info.height;
        instance.frame_serial += 1;
    } else {
        if (info.height != instance.height || info.changed || instance.frame_serial == 0)
            instance.frame_serial += 1;
        instance.height = info.height;
    }
    instance.stride = info.width * 4;
    return {};
}

void poll_pad_sticks(EngineInstance& instance, float frames) {
    (void)frames;
    const auto& d = instance.direction_latches;
    const int32_t lx = 0, ly = 0;  // no host gamepad is merged yet
    instance.left_stick = {clamp_stick(lx + (int32_t{d[3]} - int32_t{d[2]}) * 128),
                           clamp_stick(ly + (int32_t{d[0]} - int32_t{d[1]}) * 128)};
    instance.right_stick_y =
        clamp_stick(0 + (int32_t{instance.scroll_latches[0]} - int32_t{instance.scroll_latches[1]}) * 128);
}

void release_latched_inputs(EngineInstance& instance) {
    if (instance.touch_latched) {
        instance.touch_latched = false;
        ui_on_touch_up(instance);
    }
    if (instance.secondary_latched) {
        instance.secondary_latched = false;
        ui_on_pad_button(instance, 5, false, false);
    }
    for (uint32_t b = 0; b < instance.button_latches.size(); ++b) {
        if (instance.button_latches[b]) {
            instance.button_latches[b] = false;
            ui_on_pad_button(instance, b, false, false);
        }
    }
    if (instance.scroll_latches[0]) {
        instance.scroll_latches[0] = false;
        ui_on_pad_button(instance, 0, false, false);
    }
    if (instance.scroll_latches[1]) {
        instance.scroll_latches[1] = false;
        ui_on_pad_button(instance, 1, false, false);
    }
    instance.direction_latches = {};
    if (instance.hold_skip) {
        instance.hold_skip = false;
        set_game_skip(instance, false, false);
    }
    instance.left_stick = {0, 0};
    instance.right_stick_y = 0;
}

void press_release_button(EngineInstance& instance, uint32_t button) {
    ui_on_pad_button(instance, button, true, false);
    ui_on_pad_button(instance, button, false, false);
}

// The screens and the game attach here when they exist; until then input reaches no
// screen.
void ui_on_pointer_moved(EngineInstance&, float, float) {}
void ui_on_touch_down(EngineInstance&) {}
void ui_on_touch_up(EngineInstance&) {}
void ui_on_pad_button(EngineInstance&, uint32_t, bool, bool) {}
void ui_on_scroll(EngineInstance&, bool, float, float) {}
void set_game_skip(EngineInstance& instance, bool skip, bool skip_stopped) {
    if (!instance.game) return;
    instance.game->skip = skip;
    instance.game->skip_stopped = skip_stopped;
}
bool game_skip_stopped(const EngineInstance& instance) { return instance.game && instance.game->skip_stopped; }
void set_game_skip_movies(EngineInstance& instance, bool skip) {
    if (instance.game) instance.game->movie_skip_setting = skip ? 1 : 0;
}
void persist_savedata(EngineInstance&) {}
void ui_host_request(EngineInstance&, int32_t, int32_t) {}
// Without a game there is no message point to save at.
bool ui_host_save_slot(EngineInstance&, int32_t) { return false; }
void drop_unused_textures(EngineInstance& instance) {
    if (instance.game) instance.game->assets->drop_unused_textures();
}
void publish_text_layout(EngineInstance& instance) {
    if (instance.game) instance.game->text_layout_snapshot();
}
void gamepad_set_button(EngineInstance&, int32_t, int32_t, bool) {}
void gamepad_set_axis(EngineInstance&, int32_t, int32_t, float) {}
void gamepad_remove_device(EngineInstance&, int32_t) {}
void ui_set_language(EngineInstance&, int32_t) {}

void renderer_set_display(EngineInstance& instance, bool display_flag, float render_scale) {
    if (!instance.renderer) return;
    instance.renderer->present_nearest = display_flag;
    instance.renderer->set_render_scale(render_scale);
}

}  // namespace qvostrel
