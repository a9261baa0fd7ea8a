#pragma once
// The screens' state: which screen shows, the stack of screens under it with the focus
// each had, the save image, and the input state the engine frame reads and writes. One
// per running engine, built after the game and owned by the worker thread.
//
// Declared here: the stack rules, the first screen, the input that advances the story
// on the game screen, the language switch, the save file and every screen's entry
// points. Each screen's update, drawing and input live in the files beside this one;
// the second title's pages in ui/orvain/, the choice of the first screen in ui/entry/.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fx/particles.hpp"
#include "game/model/snapshot.hpp"
#include "render/types.hpp"
#include "savedata/layout.hpp"
#include "text/font_set.hpp"
#include "text/ui_text.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/pad.hpp"
#include "ui/draw/part_sets.hpp"
#include "ui/draw/particles.hpp"
#include "ui/model/action.hpp"
#include "ui/model/actions_state.hpp"
#include "ui/model/draw_state.hpp"
#include "ui/model/list_scroll.hpp"
#include "ui/model/mode_panel_state.hpp"
#include "ui/model/save_data.hpp"
#include "ui/model/screen.hpp"
#include "ui/model/title_state.hpp"
#include "ui/model/update_state.hpp"
#include "ui/touch/pointer_records.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

struct ConfigPaging;
class ConfigScreen;
class ExtrasScreen;
class FlowchartScreen;
class MenuScreen;
class ModePanel;
struct NavSnapshot;
struct OrvainUi;
class SaveLoadScreen;
class TitleScreen;

class Ui {
public:
    // Notice line states.
    static constexpr uint32_t kToastNormal = 0;
    static constexpr uint32_t kToastTimed = 1;
    static constexpr uint32_t kToastOff = 2;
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

    // ---- host requests
    void host_quick_save_request(game::Game& game, render::Renderer& renderer);
    void host_quick_load_request(game::Game& game, render::Renderer& renderer);
    // Act as a press of up (down while the mode panel shows) and of cancel on the game
    // screen while no notice shows.
    void host_backlog_request(game::Game& game, render::Renderer& renderer);
    void host_back_request(game::Game& game, render::Renderer& renderer);
    // False when the game is not at a saveable message point.
    bool host_save_slot(game::Game& game, render::Renderer& renderer, int64_t slot);
    bool host_load_slot(game::Game& game, render::Renderer& renderer, int64_t slot);

    // ---- actions (ui/actions.cpp, ui/confirm/confirm_actions.cpp)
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

    // ---- actions' helpers (ui/actions.cpp)
    // Confirms the flowchart cell under the cursor.
    void select_flowchart_node(game::Game& game, render::Renderer& renderer);
    // The second title's pages that actions and cancel reach (ui/entry/second_title_calls.cpp).
    void orvain_open_menu(game::Game& game);
    void orvain_title_cancel(game::Game& game, render::Renderer& renderer);
    void orvain_enter_archive(game::Game& game, bool after_replay);
    // The second title's title leaving for a load of `slot`, and its save page opened.
    void orvain_title_begin_exit(game::Game& game, int64_t slot);
    void orvain_open_save_page(game::Game& game, render::Renderer& renderer, bool save_mode);
    // The second title's title sequence for one frame; whether one of its dialogs or
    // pop-ups shows.
    void orvain_title_update(game::Game& game, render::Renderer& renderer, float elapsed_ms);
    void orvain_draw_title_screen(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    bool orvain_overlay_shown() const;
    // The second title's dialog over its game screen, while one of its slots is active.
    void orvain_draw_dialog(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The second title's help lines, messages and part sets again under a new language.
    void orvain_reload_language(game::Game& game, render::Renderer& renderer);

    // ---- pointer presses (ui/input/pointer_press.cpp, ui/core/input_blocked.cpp)
    // The current screen's press action at `pointer`.
    void on_tap(game::Game& game, render::Renderer& renderer);
    // A stroke on the game screen that moved 7 layout units or more (layout points).
    void on_game_flick(game::Game& game, render::Renderer& renderer, Point2 from, Point2 to);
    // The CG viewer's neighbouring image: -1 the previous, +1 the next.
    void cg_view_page(game::Game& game, int32_t direction);

    // ---- hover and wheel (ui/input/hover.cpp, ui/input/wheel.cpp)
    // The pointer has moved: drags, pans and the press's slop follow it.
    void track_pointer();
    // The action of target `index` of the current screen; code 255 out of range.
    UiAction hit_target_action(const game::Game& game, size_t index) const;

    // ---- pad buttons (ui/input/pad.cpp, ui/input/pad_handlers.cpp)
    // Left-stick directions (codes 13..17) on the flowchart and the gallery.
    void on_stick_direction(game::Game& game, render::Renderer& renderer, uint32_t button);
    // L1 / R1 on list screens: -1 or +1.
    void jump_to_end(game::Game& game, render::Renderer& renderer, int32_t direction);
    // Button 6 on the save/load screen: asks to delete the focused slot.
    void delete_focused_slot(game::Game& game);
    // The CG viewer's zoom that fits the shown image to the canvas.
    void cg_fit_zoom(const game::Game& game);

    // ---- pad buttons: the fit zoom's rule (ui/input/pad_handlers.cpp)
    // The fit zoom of an image of `size` pixels: 1.0 kept between the two axes' scales;
    // none for an empty (or NaN) size.
    static std::optional<float> cg_fit_zoom_for(Point2 size);

    // ---- direction and confirm (ui/input/navigate.cpp)
    // dy, dx: -1 up or left, +1 down or right, 0 none; only the signs count.
    void navigate(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
    // The in-game menu's tab column over a menu page.
    void menu_tab_input(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
    // What the cursor sound compares: taken before an input, given to focus_change_sound.
    NavSnapshot nav_snapshot() const;
    // Plays the cursor sound when the focus moved and nothing else sounded; true when the
    // screen changed or the input played its own sound.
    bool focus_change_sound(game::Game& game, const NavSnapshot& snapshot);

    // ---- entry points of the screens, each defined in the file named beside it
    // How far the flowchart scrolls, 0 without a chart (ui/flowchart/flowchart_screen.cpp).
    float flowchart_max_scroll() const;

    // ---- the extras screens as the core's frame, lists and fades reach them
    // (ui/extras/extras_entry_points.cpp): the per-frame steps, the current screen's list
    // state anew, the gallery shown again after a replay, the CG viewer's shown image size
    // (0 x 0 while unknown), the gallery's open page, the gallery's or music room's scroll,
    // and the two screens' records.
    void step_extras_frame(game::Game& game, render::Renderer& renderer, float dt_ms);
    void step_movie_play(game::Game& game, render::Renderer& renderer, float dt_ms);
    void reset_extras_screen(game::Game& game);
    void gallery_after_replay();
    Point2 cg_shown_image_size(const game::Game& game) const;
    std::span<const uint64_t> gallery_index_list() const;
    float& extras_scroll_value();
    float extras_scroll_value() const;
    float extras_scroll_maximum() const;
    void start_extras_scroll(float target, bool animate);
    GalleryState& gallery_state();
    const GalleryState& gallery_state() const;
    MusicRoom& music_room();
    const MusicRoom& music_room() const;

    // ---- the configuration as the core reaches it (ui/config/config_entry_points.cpp):
    // its page, whether a page change or fade-in runs, a page scroll by a drag or wheel,
    // the sound tests stopped when it is left, its per-frame steps, its paging record, and
    // the held controls' repeat (run by the UI step).
    uint64_t config_page() const;
    bool config_page_changing() const;
    void scroll_config_page(const game::Game& game, float drag);
    void stop_config_test_sounds(game::Game& game);
    void step_config_screen(game::Game& game, float tf);
    ConfigPaging& config_paging();
    void step_config_repeat(game::Game& game);
    // ---- the save and load screen as the core reaches it
    // (ui/save_load/save_load_entry_points.cpp): paging by a drag or wheel, the focused
    // tile's preview, and the completions after a save or a delete.
    void step_save_load_paging(game::Game& game, int32_t drag);
    void refresh_slot_preview(game::Game& game);
    void step_save_load_completions(game::Game& game, float frames);
    // ---- the in-game menu as the core reaches it (ui/menu/menu_entry_points.cpp): the
    // tab cross-fade started anew on entering, and the tab light's 60 Hz step.
    void restart_menu_tab_fade();
    void step_menu_tab_light();

    // ---- more entry points of the screens, each defined in the file named beside it
    // Whether the flowchart can be opened from the extras (ui/core/screen_fades.cpp).
    bool flowchart_available(const game::Game& game, bool from_menu) const;
    // Input of the screens is ignored (ui/core/input_blocked.cpp); the skip key on the intro
    // and title (ui/input/navigate.cpp).
    bool is_input_blocked() const;
    void skip_input(game::Game& game, render::Renderer& renderer);
    // The flowchart's input bits: five lists of 0 or 1 (ui/flowchart/flowchart_screen.cpp).
    std::array<std::vector<uint8_t>, 5> flow_input_bits(const game::Game& game) const;
    // One 60 Hz step of the lists, drags and counters (ui/core/ui_step.cpp).
    void ui_step(game::Game& game);
    void step_focus_highlight();
    // The flowchart screen opened at a node, none: its default node (ui/flowchart/flowchart_screen.cpp).
    void open_flowchart(game::Game& game, bool replay, std::optional<int32_t> node);
    void focus_target(const game::Game& game, UiAction target);

    // ---- the actions' steps (ui/actions.cpp, ui/extras/extras_actions.cpp)
    static constexpr uint32_t kPressFlashFrames = 10;
    static constexpr uint8_t kReplayRequested = 1;        // `flow_replay_state` of a replay to start
    static constexpr uint64_t kResetConfigControl = 10;  // the configuration's reset to defaults
    void embers_falling();
    void reset_embers();
    // A part set of the current language merged into `part_table`.
    Result<void> merge_named_part_set(game::Game& game, render::Renderer& renderer, std::string_view set_name);

    // ---- saving and loading (ui/save_load/save_actions.cpp)
    void orvain_quick_load_dialog(game::Game& game, render::Renderer& renderer);

    // ---- mode panel (ui/mode/mode_panel.cpp)
    // A press of mode panel button k on the game screen.
    void press_mode_panel_button(game::Game& game, render::Renderer& renderer, uint64_t button);

    // ---- items of the current screen
    // The title menu: continue (when the newest save's slot is used), new game, load,
    // configuration and extras.
    std::vector<TitleMenuItem> title_menu_items() const;
    // The current screen's interactive items in the canvas, in focus order.
    std::vector<HitTarget> hit_targets(const game::Game& game) const;
    // The same into `out` (emptied first), so a caller that keeps the list allocates nothing.
    void hit_targets(const game::Game& game, std::vector<HitTarget>& out) const;
    // Whether the current screen offers the action; the title's new-game entry (code 0)
    // stands for its default item: continue, else load, else new game.
    bool has_action(const game::Game& game, UiAction action) const;
    // Where the current screen lists the action (resolved as by has_action).
    std::optional<size_t> action_position(const game::Game& game, UiAction action) const;

    // ---- slots

    // ---- parts and fonts
    // The standard part sets (and the gallery set when asked) of the current language,
    // merged into a new table; a set that fails to load is logged and left out.
    static PartSetTable load_part_sets(game::Game& game, render::Renderer& renderer, bool with_gallery);
    // A font file of the game's archives for the current language ("{code}{name}"); none,
    // with a warning, when it is missing or does not load.
    static std::optional<text::FontSet> load_archive_font(const game::Game& game, std::string_view name);

    // ---- settings and the save file
    // Switches the text language: a negative language (bit 15 set) asks for the
    // edition's default, a larger one is clamped. False on a one-language edition.
    bool set_language(game::Game& game, render::Renderer& renderer, int32_t language);

    // ---- drawing frame (ui/draw_frame.cpp; the shared operations in ui/core/draw_parts.cpp)
    // The current screen, then the layers above every screen.
    void draw_screen(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // A '^'-separated message centred on the canvas from `top`, `gap` more between lines.
    void draw_dialog_message_text(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                                  std::string_view text, float top, float gap);
    // ---- confirmation (ui/title/draw_intro_confirm.cpp)
    // ---- menu and extras frame (ui/menu/draw_menu.cpp)
    // ---- the list screens' scroll bar (ui/core/draw_scroll_bar.cpp)
    // ---- hover hints (ui/core/hover_hint.cpp)
    // ---- control-help bar and the lists' per-frame steps (ui/core/help_bar.cpp, ui/core/list_frame.cpp)
    // The control-help set the screen shows; none when it has no bar.
    std::optional<uint64_t> help_set_for_screen(const game::Game& game, const Screen& shown) const;

    // ---- title screen's menu list (ui/ui_items.cpp)
    // The title menu into `out` (emptied first), so the drawing allocates nothing.
    void title_menu_items(std::vector<TitleMenuItem>& out) const;
    // ---- drawing frame: the screen underneath (ui/draw_frame.cpp)
    // The screen under the current one (the stack's top) drawn whole as the overlay draws
    // it, without its fade and its common layers; the stack is left as it was.
    void draw_screen_below(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The flowchart's form: the stack's top drawn as the current screen at full fade with
    // its common layers, then faded out as the current screen fades in.
    void draw_screen_below_directly(game::Game& game, render::Renderer& renderer,
                                    std::vector<render::DrawItem>& items);
    // Under the save/load and configuration screens: the menu's background and page
    // (`selected`: 0 save, 1 load, 2 configuration) when a menu lies on the stack, else
    // the screen below.
    void draw_menu_or_screen_below(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                                   uint64_t selected);
    // The system message `index` of the current language; empty past the list.
    std::string_view system_message(const game::Game& game, uint64_t index);
    // ---- menu background and tabs: the parts of their drawing (ui/menu/draw_menu.cpp)
    // ---- lists: scrolling, focus and the help bar (ui/core/ui_step.cpp, ui/core/list_frame.cpp,
    // ui/save_load/slot_focus.cpp)
    // The flowchart's scroll target follows a fling.
    void flowchart_follow_scroll(game::Game& game);

    // ---- the hover hint's panel (ui/core/hover_hint.cpp)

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

    // ======== notice line
    uint32_t toast_state = kToastOff;
    float toast_limit = 0;  // frames, timed state
    uint64_t toast_message = 0;
    float toast_duration = 0;  // frames at full alpha
    float toast_alpha = 0;
    float toast_time = 0;
    bool toast_closing = false;
    std::vector<std::string> system_messages;  // loaded on first use

    // ======== save data
    savedata::SaveImage save_image;
    SaveSlotList save_slots;
    std::optional<uint64_t> pending_continue;
    std::optional<uint64_t> pending_load;
    uint32_t save_cooldown = 0;  // frames
    // The last save whose file write failed, with the write's error; a later save that
    // reaches the file clears it. The host's save commands answer with it.
    std::optional<Error> last_save_failure;
    StatusBadge status_badge;
    SaveCompletion save_completion;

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
    uint32_t held_buttons = 0;  // bit n while pad button n is held
    bool confirm_held = false;
    std::array<float, 2> pointer{};  // canvas pixels
    bool pointer_down = false;       // a primary press is in progress
    std::array<int32_t, 2> left_stick{};  // -128..128 each
    int32_t right_stick_y = 0;            // -128..128
    uint8_t mode_panel_state = 0;         // 0 hidden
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

    // ======== pointer presses, hover and wheel
    Point2 layout_pointer{};       // layout units; at a press and while down
    bool pointer_activity = false;  // moved or pressed since the last frame
    std::optional<Point2> press_point;  // layout units; taken at the release
    bool press_moved = false;           // 7 layout units or more from `press_point`
    bool tap_blocked = false;           // the coming release is not a tap
    float press_frames = 0;             // frames the current press has lasted
    float cursor_timer = 0;             // 256 while down or dragged, then down to 0
    TouchHistory game_touch;            // the first title's stroke history
    std::array<RippleSlot, kRippleSlots> ripples{};
    ListDrag list_drag;
    ThumbDrag thumb_drag;
    float wheel_accum = 0;       // list steps, -32..32

    // ======== pad buttons and navigation
    uint32_t l2_held = 0, r2_held = 0;  // 0 or 1
    float l2_time = 0, r2_time = 0;     // frames held
    bool pad_repeat = false;  // the last direction given to a list screen was a repeat
    bool cursor_moved = false;  // a direction was seen: pad users get a focus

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
    text::TextDrawScratch text_scratch;

    // ======== drawing frame's caches (ui/draw_frame.cpp)
    // The control-help label rectangles (x0, y0, x1, y1) and the language they were read for.
    std::vector<std::array<uint16_t, 4>> help_label_rects;
    std::optional<uint64_t> help_labels_language;
    // The in-game dialog's text and the box scale of the frame it first showed on.
    std::string dialog_text;
    float dialog_text_scale = 1.0f;
    std::shared_ptr<render::GpuTexture> ripple_texture;  // made on first use
    // ======== menu and extras frame's drawing (ui/menu/draw_menu.cpp)
    std::vector<fx::ParticleQuad> ember_quad_list;  // the sparkles of this frame
    std::vector<HitTarget> extras_tab_rows;         // the rows the tab column's focus reads
    // ======== lists: scrolling, focus and the help bar
    ListEase extras_ease;  // the gallery's and music room's scroll target and ease
    float wheel_steps = 0;        // wheel units towards the next backlog row or flowchart jump
    float press_glow = 0;         // the save/load preview's flash, 1 when the focus changes
    // ======== hover hints (ui/core/hover_hint.cpp)
    HoverPanelWidth hover_panel_width;

    // ======== update's state
    UpdateState update_state;

    // ---- pad routing's second-title calls (ui/entry/second_title_calls.cpp)
    // The second title's title screen takes a press, or a repeat of a direction.
    void orvain_title_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
    // The second title's backlog page (button 6 and the rightward flick), when it may open.
    void orvain_open_backlog_if_available(game::Game& game, render::Renderer& renderer);

private:
    explicit Ui(savedata::SaveImage image);
};

// Whether the prologue has yet to be played: the game's first flag set lacks bit 485.
bool prologue_unplayed(const game::Game& game);

}  // namespace ostrel::ui
