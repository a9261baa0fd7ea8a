// Keeping the backlog's newest entry and the current snapshot up to date with the
// message on screen: the entry of each message line, and the text of a point recorded
// before its message arrived (or of a line that text was appended to).

#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {

void Game::record_message_line() {
    const uint64_t lines = message.page_lines.size();
    const uint64_t at = message.message_command_position;
    if (!backlog.empty()) {
        const BacklogEntry& newest = backlog.newest();
        if (!newest.is_point() && newest.scene_index == scene_index && newest.pc == at &&
            newest.page_line_count == lines) {
            if (lines == 1) message.page_backlog_first = newest.id;
            message.page_backlog_last = newest.id;
            return;
        }
    }
    std::vector<std::string> earlier(message.page_lines.begin(), message.page_lines.end() - (lines ? 1 : 0));
    GameSnapshot s = capture_snapshot(at, std::move(earlier));
    s.message_text = std::string(clamp_stored_text(scratch_text));
    const bool movie_or_staff = wait.is(WaitKind::Movie) || staff_sequence;
    if (vars.get(var_names::kBacklogOff) == 0) {
        const uint64_t id = push_backlog_entry(s, {scene_index, at, lines}, movie_or_staff, kBacklogMessage);
        if (lines == 1) message.page_backlog_first = id;
        message.page_backlog_last = id;
    }
    if (!movie_or_staff && vars.get(var_names::kLineModeLine) <= 1 && !backlog_restored)
        snapshot = chain_to_history(history, std::move(s));
}

void Game::refresh_backlog_message() {
    if (backlog.empty()) return;
    BacklogEntry& newest = backlog.newest();
    newest.snapshot.message_text = std::string(clamp_stored_text(scratch_text));
    newest.snapshot.last_line_text = message.page_lines.empty() ? std::string() : expand_script_text(message.page_lines.back());
    if (newest.kind == 11 || newest.kind == 12 || newest.movie_or_staff || vars.get(var_names::kLineModeLine) > 1 ||
        backlog_restored)
        return;
    snapshot = chain_to_history(history, newest.snapshot.without_parent());
}

}  // namespace ostrel::game
