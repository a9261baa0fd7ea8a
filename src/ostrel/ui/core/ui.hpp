#pragma once
// The screens' state: which screen shows, the stack of screens under it with the focus
// each had, the save image, and the input state the engine frame reads and writes. One
// per running engine, built after the game and owned by the worker thread.
//
// Declared here: the stack rules, the first screen, the input that advances the story
// on the game screen, the actions, the language switch and the records the screens
// share. Beside it: the update's steps (update_steps.hpp), the calls the core makes on
// the screens (screen_calls.hpp, second_title_calls.hpp), the shared drawing
// (draw_parts.hpp) and saving (saving.hpp). Each screen's update, drawing and input
// live in its own folder; the second title's pages in ui/orvain/, the choice of the
// first screen in ui/entry/.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/types.hpp"
#include "text/font_set.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/notice.hpp"
#include "ui/core/pad.hpp"
#include "ui/draw/part_sets.hpp"
#include "ui/draw/particles.hpp"
#include "ui/model/action.hpp"
#include "ui/model/actions_state.hpp"
#include "ui/model/draw_caches.hpp"
#include "ui/model/draw_state.hpp"
#include "ui/model/input_state.hpp"
#include "ui/model/list_scroll.hpp"
#include "ui/model/save_data.hpp"
#include "ui/model/screen.hpp"
#include "ui/model/title_state.hpp"
#include "ui/model/update_state.hpp"
#include "ui/touch/pointer_state.hpp"

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

class ConfigScreen;
class ExtrasScreen;
class FlowchartScreen;
class MenuScreen;
class ModePanel;
struct OrvainUi;
class SaveLoadScreen;
class TitleScreen;

class Ui {
public:
    // The intro state while no intro runs.
    static constexpr uint8_t kNoIntro = 255;
    // The flowchart replay state while a replay runs.
    static constexpr uint8_t kFlowReplayRunning = 2;
    // The extras rows remembered across a replay while none is.
    static constexpr int32_t kNoTab = -1;
    static constexpr int32_t kNoReplay = -1;
    static constexpr float kMusicRoomVolume = 0.6f;

    // Reads the save file (a missing or unreadable one gives a blank image) and sets
    // every field to its initial value on the title screen. Never fails.
    static std::unique_ptr<Ui> create(game::Game& game, render::Renderer& renderer);
    // The same over part sets loaded before (`load_part_sets` without the gallery) on
    // the same game and renderer: screens made again and again share one load.
    static std::unique_ptr<Ui> create(game::Game& game, PartSetTable parts);
    // The same over a save image read before instead of the file's (its bytes taken as
    // they are, without another read).
    static std::unique_ptr<Ui> create(game::Game& game, PartSetTable parts, savedata::SaveImage image);
    // Releases the stacks, the parts and save image, the lists and particle fields, the
    // second title's state and the font, in this order.
    ~Ui();

    // ---- screens
    // The first screen after start-up: the second title's own screens; a fresh save's
    // prologue scene; else the intro movie, or the title with `skip_intro`.
    void enter_first_screen(game::Game& game, render::Renderer& renderer, bool skip_intro);
    // Makes `next` current, keeping the current screen and its focus on the stacks.
    void push_screen(Screen next);
    // Back to the screen under the current one; the game screen when the stack is empty.
    void pop_screen();
    // Leaves the current screen: the fading screens fade out first (the update pops
    // them), every other screen is popped at once.
    void leave_screen();
    // The game screen after a load or a flowchart jump: the stack is emptied and the
    // embers start anew.
    void enter_game_screen();
    // The title screen as every return to it shows it: the stack emptied, the menu
    // fading in (or "press start" while the prologue is pending) and the focus on the
    // default item.
    void enter_title_screen(game::Game& game);
    // Shows a system message on the notice line for `duration` frames (infinity: until
    // replaced); the messages are loaded on first use.
    void show_toast(game::Game& game, uint64_t message, float duration);
    bool is_on_game_screen() const { return screen.is<Screen::Game>(); }

    // ---- input
    // (x, y) in the 1920x1080 canvas.
    void on_pointer_moved(game::Game& game, float x, float y);
    void on_touch_down(game::Game& game, render::Renderer& renderer);
    void on_touch_up(game::Game& game, render::Renderer& renderer);
    // The one entry of keys, pads and synthesised presses; `button` is a pad button code.
    void on_pad_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool pressed, bool repeat);
    void on_scroll(bool precise, float a, float b);

    // ---- per frame, in the engine frame's order
    void update_rewind_gate(game::Game& game);
    void update_mode_panel(game::Game& game, render::Renderer& renderer, float dt_ms);
    void update(game::Game& game, render::Renderer& renderer, float dt_ms);
    // A menu or the configuration covers the game's message window.
    bool hides_message_window() const;
    // The story has ended: the game stops its sounds and the exit fade leaves for the
    // title (or the replay's return).
    void quit_game_to_title(game::Game& game);
    // Starts the archive scene on the game screen; the title again when it does not start.
    void open_archive_scene(game::Game& game, int32_t scene);
    // Appends the screens' draw items of this frame (the frame composition's overlay).
    void draw_overlay(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

    // ---- actions (ui/actions.cpp, ui/confirm/confirm_actions.cpp, ui/extras/extras_actions.cpp)
    static constexpr uint32_t kPressFlashFrames = 10;
    static constexpr uint8_t kReplayRequested = 1;        // `flow_replay_state` of a replay to start
    static constexpr uint64_t kResetConfigControl = 10;  // the configuration's reset to defaults
    // Runs one action of a button, list item or key of the first title's screens.
    void run_action(game::Game& game, render::Renderer& renderer, UiAction action);
    // The cancel key or gesture.
    void on_cancel(game::Game& game, render::Renderer& renderer);
    // Back to the title: the save file written, the game reset (its music kept when
    // asked) and the title entered.
    void return_to_title(game::Game& game, bool keep_music);
    // Pushes a confirmation screen with its sound; loads the dialog texts when needed.
    void open_confirm(game::Game& game, ConfirmAction question);
    // Carries out a question the player answered with Yes.
    void run_confirm_action(game::Game& game, render::Renderer& renderer, ConfirmAction question);
    // Confirms the flowchart cell under the cursor.
    void select_flowchart_node(game::Game& game, render::Renderer& renderer);
    // A running replay left any way but its own end (the title from the menu, a load):
    // the game runs by the rules of ordinary play again, and the extras that a flowchart
    // replay would have returned to open on the row the chart was opened from.
    void leave_replay();
    void embers_falling();
    void reset_embers();
    // A part set of the current language merged into `part_table`.
    Result<void> merge_named_part_set(game::Game& game, render::Renderer& renderer, std::string_view set_name);

    // ---- the core's own rules (ui/input/hover.cpp, ui/input/navigate.cpp, ui/ui_items.cpp,
    // ui/core/screen_fades.cpp, ui/core/input_blocked.cpp); the calls the core makes on the
    // screens are in ui/core/screen_calls.hpp, the shared drawing in ui/core/draw_parts.hpp
    // The action of target `index` of the current screen; code 255 out of range.
    UiAction hit_target_action(const game::Game& game, size_t index) const;
    // dy, dx: -1 up or left, +1 down or right, 0 none; only the signs count.
    void navigate(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
    // Whether the current screen offers the action; the title's new-game entry (code 0)
    // stands for its default item: continue, else load, else new game.
    bool has_action(const game::Game& game, UiAction action) const;
    // Where the current screen lists the action (resolved as by has_action).
    std::optional<size_t> action_position(const game::Game& game, UiAction action) const;
    // Whether the flowchart can be opened from the extras.
    bool flowchart_available(const game::Game& game, bool from_menu) const;
    // Input of the screens is ignored.
    bool is_input_blocked() const;
    // The focus on the current screen's item of `target` (ui/extras/extras_lists.cpp).
    void focus_target(const game::Game& game, UiAction target);
    // Switches the text language: a negative language (bit 15 set) asks for the
    // edition's default, a larger one is clamped. False on a one-language edition.
    bool set_language(game::Game& game, render::Renderer& renderer, int32_t language);

    // ======== screen stack
    Screen screen = Screen::Title{};
    SavedFocus focus;
    std::vector<Screen> screen_stack;     // last = directly under `screen`
    std::vector<SavedFocus> focus_stack;  // entry n belongs to screen_stack[n]
    float screen_fade = 1.0f;             // fade-in of the current screen
    float change_fade = 1.0f;
    std::optional<Screen> pending_change;  // extras screen to change to once faded
    bool leaving = false;                  // fading out, then popped
    UiAction title_item_memory;  // the title item focused when the title was left
    uint64_t menu_tab = 0;
    bool menu_return = false;  // the menu was reached by popping back to it
    bool menu_tab_mode = false;
    SavedFocus menu_tab_saved_focus;  // the focus to return to from the menu's tab column
    float menu_page_alpha = 1.0f;
    uint64_t extras_tab = 0;
    bool extras_tab_refocus = false;
    bool english_layout = false;
    bool rewind_pending = false;  // a jump back to a backlog entry was confirmed
    ClosingDialog closing_dialog;
    PressFlash press_flash;
    bool sound_played = false;  // an action started a system sound this frame
    // A system sound, marking `sound_played`.
    void play_sound(game::Game& game, uint64_t sound);
    // The hover's hit list, kept so pointer moves allocate nothing.
    mutable std::vector<HitTarget> hover_targets;

    // ======== the screens' own state, made by the owner (ui/screens.cpp)
    std::unique_ptr<ConfigScreen> config_screen;
    std::unique_ptr<ExtrasScreen> extras_screen;
    std::unique_ptr<FlowchartScreen> flowchart_screen;
    std::unique_ptr<MenuScreen> menu_screen;
    std::unique_ptr<ModePanel> mode_panel;
    std::unique_ptr<OrvainUi> orvain;  // the second title's screens
    std::unique_ptr<SaveLoadScreen> save_load_screen;
    std::unique_ptr<TitleScreen> title_screen;

    // ======== parts and fonts
    PartSetTable part_table;
    std::optional<text::FontSet> ui_font_set;
    bool ui_font_tried = false;  // the font order was tried for this language

    // ======== the notice line; the save image, its slots, the pending loads and the badge
    Notice notice;
    SaveData save_data;

    // ======== mode panel's pointer and pad
    // The mode panel's button under the pointer and the button the pad chose.
    std::optional<uint64_t> panel_hover;
    std::optional<uint64_t> panel_cursor;

    // ======== title, intro and replays
    UiAction title_exit_action;  // runs when the title's exit fade ends
    TitleState title;
    UiAction endings_focus_action;
    int32_t replay_return_tab = kNoTab;
    int32_t replay_return_id = kNoReplay;
    int32_t replay_saved_tab = kNoTab;
    int32_t extras_origin_tab = kNoTab;
    int32_t extras_request_tab = kNoTab;
    uint8_t intro_state = kNoIntro;
    int32_t intro_timer = 0;
    bool prologue_pending = false;  // the prologue has not been played on this save
    EmberField embers;
    float music_volume = kMusicRoomVolume;

    // ======== input, also read and written by the engine frame
    InputState input;
    uint8_t mode_panel_state = 0;  // 0 hidden
    TouchState touch;
    uint8_t flow_replay_state = 0;
    bool window_hidden = false;  // the player hid the message window

    // ======== actions' state
    bool extras_tab_mode = false;       // the extras tab column holds the focus
    bool extras_remember_item = false;  // entering the extras focuses `endings_focus_action`
    ReplayRequest replay_request;       // started by the update when `flow_replay_state` is 1
    DelayedAction delayed_action;
    LanguageChange language_change;
    std::array<int32_t, 2> config_change_counters{};  // the change highlight and input pause
    bool menu_flowchart_request = false;  // the menu fades out, then the flowchart opens
    bool delete_completion = false;       // a deleted slot's completion sequence runs

    // ======== the pointer's presses, drags and wheel
    PointerState pointing;

    // ======== mode panel: its slide, read by the hover hint too (the rest in ModePanel)
    float mode_panel_progress = 0;  // slide-in, 0..1

    // ======== flowchart scroll, moved by the lists' drags, wheel and fling too
    FlowScroll flow_scroll;
    bool flow_manual_scroll = false;

    // ======== drawing: what the update keeps for it (ui/model/draw_state.hpp)
    bool nested_draw = false;  // a screen below the current one is being drawn
    FocusHighlight focus_highlight;
    HoverRecord hover_record;
    HelpBar help_bar;
    ExtrasClocks extras_clocks;
    DrawCaches draw_cache;
    std::vector<HitTarget> extras_tab_rows;  // the rows the extras tab column's focus reads
    // ======== lists: scrolling, focus and the help bar
    ListEase extras_ease;  // the gallery's and music room's scroll target and ease
    float press_glow = 0;  // the save/load preview's flash, 1 when the focus changes
    // ======== hover hints (ui/core/hover_hint.cpp)
    HoverPanelWidth hover_panel_width;

    // ======== update's state
    UpdateState update_state;

private:
    explicit Ui(savedata::SaveImage image);
};

// Whether the prologue has yet to be played: the game's first flag set lacks bit 485.
bool prologue_unplayed(const game::Game& game);

}  // namespace ostrel::ui
