// The tea-time selection: TTCT opens it, the pad and the pointer move its cursor and
// confirm a row, and the script step plays its states out until it finishes.

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

// Runs a four-row selection as a state machine held in the optional `teatime`. Opening it creates
// the state and puts the script on a TeaTime wait; the cursor, pointer and confirm calls then
// change the cursor and the state number. The timed step does the fades and row animation, and on
// state 9, 10 or 11 it destroys the state and either ends the script or releases the wait.
constexpr std::string_view kTeatimeLog = "ostrel::game::teatime";
constexpr float kTeatimeFrameMs = 16.666666f;

// Kinds whose first showing is recorded in G026, and kinds that use the second page of
// the parts.
bool records_first_time(int32_t k) { return k == 1 || k == 8 || k == 9; }
bool uses_alt_page(int32_t k) { return k < 13 && (k == 2 || k == 4 || k == 5 || k == 10 || k == 11 || k == 12); }

}  // namespace

// Scales the 1920x1080 pointer back to the 640x448 layout, where each row is 36 units high. The
// gaps between rows belong to no row: y = 620 becomes about 257.2, past the first row's end at
// 254.19 and before the second's top at 264.65, so the result is empty.
std::optional<uint64_t> teatime_row_at(float x, float y) {
    const float px = x / 3.0f;
    const float py = y / 2.4107144f;
    if (px < 509.33f || px > 645.33f) return std::nullopt;
    static constexpr std::array<float, 4> kTops{218.1926f, 264.65186f, 311.1111f, 361.7185f};
    for (uint64_t r = 0; r < kTops.size(); ++r)
        if (py >= kTops[r] && py <= kTops[r] + 36.0f) return r;
    return std::nullopt;
}

// A missing or negative kind still opens the selection, but without the first-time banner and on
// the first page of parts.
void Game::open_teatime(std::optional<int32_t> kind) {
    if (fast_forward) end_fast_forward(true);
    teatime_replay = false;
    skip = false;
    auto_mode = false;
    skip_mode = false;
    TeaTimeState t;
    if (kind && *kind >= 0) {
        const int32_t k = *kind;
        const int32_t seen = vars.get(var_names::kTeaTimeKindsSeen);
        if (records_first_time(k) && (seen >> k & 1) == 0) {
            // One bit per kind, so kind 8 adds 256 and later openings of that kind find it set.
            vars.set(var_names::kTeaTimeKindsSeen, seen | int32_t(1u << k));
            t.first_time = true;
        }
        t.alt_page = uses_alt_page(k);
    }
    LOG_DEBUG(kTeatimeLog, "tea-time {} first {} alt page {}", kind.value_or(-1), t.first_time, t.alt_page);
    teatime = std::move(t);
    wait = WaitState::of(WaitKind::TeaTime);
}

// Steps of 1 and -1 stop at the ends with `clamp` and wrap without it; 2 and -2 jump to the last
// and first row. The sound plays only if the cursor really moved.
void Game::teatime_move_cursor(int32_t step, bool clamp) {
    if (!teatime || !teatime->accepts_input()) return;
    uint64_t& c = teatime->cursor;
    const uint64_t before = c;
    switch (step) {
    case 1: c = c < 3 ? c + 1 : clamp ? c : 0; break;
    case -1: c = c > 0 ? c - 1 : clamp ? c : 3; break;
    case 2: c = 3; break;
    case -2: c = 0; break;
    default: break;
    }
    if (c != before) play_system_sound(2);
}

void Game::teatime_pointer() {
    if (!teatime) return;
    if (teatime->state == 13) {
        save_indicator_hurry = true;
        return;
    }
    const auto row = teatime_row_at(pointer_x, pointer_y);
    if (!row) return;
    // Choosing a row takes two presses unless the cursor is already there: the first moves the
    // cursor, the next confirms.
    if (*row == teatime->cursor) {
        teatime_confirm();
    } else if (teatime->accepts_input()) {
        teatime->cursor = *row;
        play_system_sound(2);
    }
}

void Game::teatime_confirm() {
    const int32_t f025 = vars.get(var_names::kTeaTimeNoSave);
    if (!teatime) return;
    TeaTimeState& t = *teatime;
    if (t.state == 13) {
        save_indicator_hurry = true;
        return;
    }
    if (!t.accepts_input()) return;
    switch (t.cursor) {
    case 0:
        // Scenes 138 to 150 are stored as 1 to 13, so scene 140 gives 3; other scenes give 0.
        vars.set(var_names::kTeaTimeScene, scene_index >= 138 && scene_index <= 150 ? int32_t(scene_index) - 137 : 0);
        t.state = 9;
        play_system_sound(0);
        break;
    case 1:
        // With the no-save variable set this row is refused: only the sound plays, and the state
        // stays open for input.
        if (f025 != 0) {
            play_system_sound(1);
        } else {
            t.outcome = 0;
            // advance_teatime has no case for state 3, so the selection stays open and keeps its
            // outcome while in it.
            t.state = 3;
            play_system_sound(0);
        }
        break;
    case 2:
        if (f025 != 0) {
            t.outcome = 2;
            t.state = 9;
            play_system_sound(0);
        } else {
            // State 13 holds the selection until the save indicator is no longer active; only then
            // does advance_teatime go on to state 9.
            t.outcome = 1;
            t.state = 13;
            save_indicator_active = true;
            play_system_sound(0);
            play_system_sound(13);
        }
        break;
    default:
        t.state = 6;
        play_system_sound(0);
        break;
    }
    // The cursor stays within the four rows.
    t.rows[std::min<uint64_t>(t.cursor, 3)].flash = 10;
}

// `dt` is in milliseconds and `k` is the same time in 60 Hz frames, so the fades do not depend on
// the step length.
void Game::advance_teatime(float dt) {
    if (!teatime) return;
    TeaTimeState& t = *teatime;
    const float k = dt / kTeatimeFrameMs;
    switch (t.state) {
    case 0:
        t.state = 1;
        t.shown = true;
        t.cursor = 1;
        vars.erase(var_names::kTeaTimeScene);
        // A kind shown for the first time brings its banner in with it.
        if (t.first_time) t.banner_state = 1;
        [[fallthrough]];
    case 1:
        // The whole fade takes 60 frames. Row i starts at alpha 0.2 i and is full 0.4 later, so
        // the last row runs from 0.6 to 1.0 and ends together with the fade.
        t.alpha += k / 60.0f;
        if (t.alpha >= 1.0f) {
            t.alpha = 1.0f;
            t.state = 2;
            t.input_enabled = true;
        }
        // The rows fade in one after another.
        for (size_t i = 0; i < t.rows.size(); ++i)
            t.rows[i].alpha = std::min(std::max(t.alpha - 0.2f * float(i), 0.0f) * 2.5f, 1.0f);
        break;
    case 5:
        t.alpha = 1.0f;
        t.state = 2;
        t.input_enabled = true;
        break;
    // Fades out over 30 frames. State 11 is picked up by the check at the end of this same call.
    case 6:
        t.alpha -= k / 30.0f;
        if (t.alpha <= 0.0f) {
            t.alpha = 0.0f;
            t.state = 11;
        }
        for (TeaTimeRow& row : t.rows) row.alpha = t.alpha;
        break;
    case 13:
        if (!save_indicator_active) t.state = 9;
        break;
    default:
        break;
    }

    // Each row cross-fades from its previous kind over five frames.
    const float d = 0.2f * k;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        TeaTimeRow& row = t.rows[r];
        uint64_t want = t.cursor == r ? 1 : 0;
        if (row.flash > 0) {
            want = 4;
            row.flash -= k;
        }
        if (want != row.kind) {
            // The old kind becomes the second one and fades out over the new. A change in the
            // middle of a fade drops the earlier second kind and starts again.
            row.second_kind = row.kind;
            row.kind = want;
            row.second_alpha = 1.0f - d;
        } else if (want != row.second_kind) {
            row.second_alpha -= d;
        }
        if (row.second_alpha <= 0.0f) {
            row.second_alpha = 0.0f;
            // Making both kinds equal marks the fade as finished, so the next step does not lower
            // the alpha again.
            row.second_kind = want;
        }
    }

    if (t.banner_state == 1 && t.shown && t.alpha > 0.0f) {
        t.banner_frames += k;
        if (t.banner_frames > 251.0f) t.banner_state = 0;
    }

    // Copied because `t` refers into `teatime` and is gone after the reset below.
    const uint8_t state = t.state;
    if (state == 9 || state == 10 || state == 11) {
        LOG_DEBUG(kTeatimeLog, "tea-time finished in state {} with outcome {}", state, t.outcome);
        teatime.reset();
        if (state == 9)
            ended = true;
        else
            wait = WaitState::none();
    }
}

}  // namespace ostrel::game
