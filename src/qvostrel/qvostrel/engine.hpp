#pragma once
// The running engine as the worker owns it, and the per-frame and input operations
// the worker runs on it.
//
// Start-up builds an instance around a renderer and a game; everything the worker,
// the status snapshot and the state documents read of the game and the screens goes
// through observe_engine().

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "game/game.hpp"
#include "qvostrel/settled_frame.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/input/gamepad.hpp"

namespace qvostrel {

struct EngineInstance {
    // Released in the order renderer, game (which stops a playing movie), screens,
    // gamepads: members go in reverse order of declaration.
    ostrel::ui::GamepadHub hub;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::unique_ptr<ostrel::game::Game> game;
    std::unique_ptr<ostrel::render::Renderer> renderer;

    uint64_t frames_read_back = 0;
    uint64_t frames_ticked = 0;
    uint64_t frame_serial = 0;
    double update_ms = 0;
    double compose_ms = 0;
    double readback_ms = 0;
    std::array<bool, 4> direction_latches{};  // pad codes 14 up, 15 down, 16 left, 17 right
    std::array<bool, 20> button_latches{};    // pad codes 0..19
    int32_t pointer_x = 960;
    int32_t pointer_y = 540;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    std::array<bool, 2> scroll_latches{};  // pad codes 20 (up) and 21 (down)
    bool fan_translation = false;
    bool hold_skip = false;
    bool touch_latched = false;
    bool secondary_latched = false;
    bool running = false;
    uint8_t title_variant = 0;
    // What a settled frame compares with the last composed one (qvostrel/settled_frame.hpp).
    SettledFrame settled;
};

// One executed script command: (scene index, command position, command text).
struct RecentCommand {
    uint64_t scene = 0;
    uint64_t pc = 0;
    std::string text;
};

// What the worker, the status and the documents read of the game and the screens.
struct EngineObservation {
    bool on_game_screen = false;
    bool on_title_or_intro = false;
    std::string screen;           // the screen's name; empty while no screen exists
    std::string scene_name = "?"; // "?" when the scene index is outside the scene table
    uint64_t scene_index = 0;
    uint64_t pc = 0;
    uint64_t language = 0;
    uint64_t language_count = 0;
    bool auto_mode = false;
    bool skip_mode = false;
    bool choice_active = false;
    bool movie_playing = false;
    bool window_hidden = false;
    bool ended = false;
    bool game_paused = false;
    bool waiting = false;
    // The game's fatal error; the worker acts on it once start-up runs the game.
    std::optional<std::string> fatal_error;
    // (message number, revealed lines, state flag, last line length)
    std::tuple<uint64_t, uint64_t, uint8_t, uint64_t> reveal_status{};
};
EngineObservation observe_engine(const EngineInstance& instance);
// The plain texts of the revealed lines of the message on screen (none without a game).
std::vector<std::string> current_message_lines(const EngineInstance& instance);
std::vector<RecentCommand> recent_command_log(const EngineInstance& instance, size_t count);
// The game's wait in its debug form ("None" without a game). Not in the observation a
// status snapshot takes every frame: only a fault report shows it.
std::string engine_wait_text(const EngineInstance& instance);

// Renderer size for a render scale: round(scale x 1920) x round(scale x 1080) after
// clamping the scale to 0.5..2.0, each at least 1.
std::pair<uint32_t, uint32_t> offscreen_size(float render_scale);

// One engine frame of `dt_ms` milliseconds; the picture goes into `frame`. A settled
// frame is not composed: `frame` keeps the last picture, which it already holds.
ostrel::Result<void> engine_frame(EngineInstance& instance, std::vector<uint8_t>& frame, float dt_ms);
// Re-renders the current state into `frame` without advancing.
ostrel::Result<void> engine_render_frame(EngineInstance& instance, std::vector<uint8_t>& frame);
void poll_pad_sticks(EngineInstance& instance, float frames);
void release_latched_inputs(EngineInstance& instance);
void press_release_button(EngineInstance& instance, uint32_t button);

// The screens' input handlers and the game flags the worker drives.
void ui_on_pointer_moved(EngineInstance& instance, float x, float y);
void ui_on_touch_down(EngineInstance& instance);
void ui_on_touch_up(EngineInstance& instance);
void ui_on_pad_button(EngineInstance& instance, uint32_t button, bool pressed, bool repeat);
void ui_on_scroll(EngineInstance& instance, bool precise, float a, float b);
void set_game_skip(EngineInstance& instance, bool skip, bool skip_stopped);
bool game_skip_stopped(const EngineInstance& instance);
void set_game_skip_movies(EngineInstance& instance, bool skip);
// Persists the save data (the screens write the save file); the write's error when
// the file could not be written.
ostrel::Result<void> persist_savedata(EngineInstance& instance);
// Host commands 7 to 10 and 13 that the screens carry out.
void ui_host_request(EngineInstance& instance, int32_t command, int32_t value);
// Saves into a slot; the refusal names a slot the save file lacks or the file write
// that failed, else says the game is not at a saveable message point.
ostrel::Result<void> ui_host_save_slot(EngineInstance& instance, int32_t slot);
// The host's quick save; one that writes nothing answers why (the game's state, the
// second title's refusals, or the write's error).
ostrel::Result<void> ui_host_quick_save(EngineInstance& instance);
// Releases the textures nothing uses any more.
void drop_unused_textures(EngineInstance& instance);
// Publishes the visible text layout again.
void publish_text_layout(EngineInstance& instance);
// The stick state of the host's gamepads.
void gamepad_set_button(EngineInstance& instance, int32_t device, int32_t button, bool pressed);
void gamepad_set_axis(EngineInstance& instance, int32_t device, int32_t axis, float value);
void gamepad_remove_device(EngineInstance& instance, int32_t device);
// Language switch of the running screens.
void ui_set_language(EngineInstance& instance, int32_t language);
// Render settings of the renderer.
void renderer_set_display(EngineInstance& instance, bool display_flag, float render_scale);

}  // namespace qvostrel
