#pragma once
// The records the screens' actions leave for the per-frame update and the extras
// screens: the music room's playback, the gallery's groups and CG view, the movie-play
// record, the replay that waits for the screen to fade out, the mode panel's delayed
// action and the language change a configuration control requests.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/numeric.hpp"
#include "ui/model/action.hpp"

namespace ostrel::ui {

// The music room's playback and list.
struct MusicRoom {
    // A playback button's press, for its highlight.
    struct ButtonPress {
        bool flag = false;  // previous, next and stop flash longer
        uint8_t button = 0;
        float time = 0;  // seconds on screen
    };
    std::optional<uint64_t> playing;      // the track that plays
    std::optional<uint64_t> last_played;  // the reference of previous and next while stopped
    bool paused = false;
    bool loop = false;
    float timer = 0;       // playback position, seconds
    float loop_timer = 0;  // seconds into the current loop window
    uint64_t selected_track = 0;  // the list's highlighted track, which play starts
    uint64_t selected_control = 0;  // the playback button last chosen, 0..5
    // The playback button (4 or 5) the volume slider returns to.
    uint64_t slider_return_control = 4;
    // One byte per track of the music table: 1 when the track can be played.
    std::vector<uint8_t> available;
    ButtonPress press;
    // When the volume knob was last pressed, seconds on screen: its glow counts from it.
    std::optional<float> knob_press_time;
    // The volume slider's drag: its start pointer x and volume.
    bool slider_drag = false;
    float drag_x = 0;
    float drag_volume = 0;
};

// The gallery's groups and the CG viewer.
struct GalleryState {
    // A group chosen on the group list, with the list's scroll when it was chosen.
    struct ChosenGroup {
        uint64_t group = 0;
        float scroll = 0;
    };
    // The visible layer indices of each of the gallery table's rows (a group is a row),
    // and the rows that show any: the group list.
    std::vector<std::vector<uint64_t>> groups;
    std::vector<uint64_t> shown_groups;
    std::optional<ChosenGroup> page;            // the group whose image page is open
    std::optional<ChosenGroup> last_chosen;
    float scroll = 0;
    // The CG viewer: 0 showing, 1 opening, 2 closing, 3 changing.
    static constexpr uint8_t kShowing = 0, kOpening = 1, kClosing = 2, kChanging = 3;
    uint8_t view_state = kShowing;
    float view_timer = 0;  // seconds
    uint8_t view_ui_hidden = 0;
    float view_hide_timer = 0;
    float view_zoom = 0;              // the viewer's zoom; 0 until a zoom key sets one
    std::array<float, 2> view_pan{};  // the viewer's pan, canvas pixels
    // A two-finger spread (positive) or squeeze that zooms the viewer; the host's touch
    // input reports one finger only, so nothing sets it yet.
    int32_t view_pinch = 0;
    // The image a page turn leaves: drawn with its own zoom and pan while the turn
    // (`view_state` changing, `view_timer` its progress) wipes it away.
    struct LeavingImage {
        bool forward = false;  // turned to the next image
        float zoom = 0;
        uint64_t group = 0;
        uint64_t image = 0;
        std::array<float, 2> pan{};
        float hide_level = 0;  // the viewer's help-bar level, eased, at the turn
    };
    LeavingImage leaving;
    // The open page's thumbnail fade-in clock; the whole page shows from 0.72 on, so a
    // page that has settled takes input at 1.
    float page_clock = 1.0f;
    uint64_t first_row = 0;  // the page's first visible row of six thumbnails
    static constexpr float kRowHeight = 139;
    // The first visible row follows the list's scroll.
    void first_row_from_scroll() { first_row = trunc_sat<uint64_t>((scroll + 0.001f) / kRowHeight); }
};

// The movie-play screen's record; absent while no movie plays there.
struct MoviePlayRecord {
    static constexpr uint8_t kWaiting = 0, kPlaying = 1;
    uint64_t row = 0;
    float timer = 0;
    int32_t resume_music = -1;  // the music to play again afterwards
    float second_timer = 0;
    uint8_t state = kWaiting;
    bool white = false;  // the row fades through white
    bool cancel_allowed = true;
};

// A replay (an ending or a flowchart node) that starts once the screen has faded out.
struct ReplayRequest {
    int32_t scene = -1;   // scene number to start, or the node's second jump number
    int32_t jump = -1;    // the node's first jump number; -1 for an ending
    int32_t origin = -1;  // the extras row the replay started from
};

// The mode panel's action that runs when its countdown ends.
struct DelayedAction {
    static constexpr uint8_t kRewind = 0, kSkipAhead = 1, kNone = 255;
    uint8_t action = kNone;
    int32_t countdown = 0;  // frames
    float clock = 0;
};

// The stepped language change a configuration control requests.
struct LanguageChange {
    static constexpr uint8_t kRunning = 0, kRequested = 1, kIdle = 2;
    std::optional<uint64_t> pending;  // the language asked for
    int32_t counter = 0;
    uint64_t target = 0;
    uint8_t state = kIdle;
};

// The extras screens' list state that entering them resets.
struct ExtrasListState {
    float scroll = 0;
    float scroll_target = 0;
    float velocity = 0;
    float drag_timer = 0;
    float item_timer = 0;
    uint8_t highlight_state = 2;  // idle
    float highlight_timer = 0;
};

// The flowchart cell under the cursor: what confirming it jumps to.
struct FlowchartCell {
    int32_t first_jump = -1;
    int32_t second_jump = -1;
    uint64_t row_value = 0;
};

}  // namespace ostrel::ui
