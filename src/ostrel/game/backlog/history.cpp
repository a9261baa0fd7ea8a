// The automatic save points: a backlog point, the current snapshot and a rewind point.

#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {

void Game::record_auto_save_point(uint16_t kind, bool with_history) {
    const uint64_t at = pc == 0 ? 0 : pc - 1;
    GameSnapshot s = capture_snapshot(at, {});
    s.kind = kind;
    s.voice_name.reset();
    if (kind == kBacklogAutoSaveText) {
        s.message_text = std::string(clamp_stored_text(scratch_text));
        const size_t lines = message.page_lines.size();
        s.message_lines.assign(message.page_lines.begin(), message.page_lines.end() - (lines ? 1 : 0));
    }
    HistoryPoint point;
    bool movie_or_staff = false;
    if (vars.get(var_names::kBacklogOff) == 0 && vars.get(var_names::kBacklogPointsOff) == 0 && !message_continues) {
        movie_or_staff = wait.is(WaitKind::Movie) || staff_sequence;
        point = {s, push_backlog_entry(s, {scene_index, at, kBacklogPointMarker}, movie_or_staff, kind)};
    } else {
        // No point of its own: the newest entry takes the text, and the rewind point is a
        // copy of that entry, tied to no entry.
        if (backlog.empty()) return;
        BacklogEntry& newest = backlog.newest();
        newest.snapshot.message_text = s.message_text;
        point = {newest.snapshot, std::nullopt};
        movie_or_staff = newest.movie_or_staff;
    }
    // Points inside a movie or the staff roll are never rewind or resume positions.
    if (movie_or_staff) return;
    if (vars.get(var_names::kLineModeLine) <= 1 && !backlog_restored) refresh_current_snapshot(s, 0, kind);
    if (!with_history) return;
    if (history.size() >= kHistoryCapacity) history.erase(history.begin());
    history.push_back(std::move(point));
    rewind_counter = 2;
}

float Game::prepare_auto_save_message() {
    if (message.page_lines.empty() && !scratch_text.empty()) add_message_line(text_until_marker(scratch_text).head, false);
    message.reveal_cursor = float(message.layout_counter);
    return message.reveal_cursor;
}

}  // namespace ostrel::game
