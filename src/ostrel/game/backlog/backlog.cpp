// The backlog ring: pushing entries with their eviction and replace rules, the rows the
// second title's message window lists, and the restore of an entry.

#include <algorithm>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "game/message/text_layout_snapshot.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kBacklogLog = "ostrel::game";

// The id that starts the message page after a restore: the newest message line that
// began a page, or the newest point of kind 0 (a loaded position).
std::optional<uint64_t> page_start_id(const Backlog& backlog, const std::vector<BacklogPage>& pages) {
    // Counts down from the newest entry; the decrement inside the test lets the unsigned index
    // reach 0 and stop, and an empty backlog never enters.
    for (size_t i = backlog.size(); i-- > 0;) {
        const BacklogEntry& e = backlog.at(i);
        const bool starts = e.is_point() ? e.kind == kBacklogMessage : e.page_line_count == 1;
        if (!starts) continue;
        // Only the newest start counts. If the last listed page begins at 40, a start at 43 is
        // returned, while one at 40 gives none because that page is already listed.
        if (pages.empty() || !pages.back().first_backlog_id || e.id > *pages.back().first_backlog_id) return e.id;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

uint64_t Game::push_backlog_entry(GameSnapshot s, BacklogPosition position, bool movie_or_staff, uint16_t kind) {
    // Room is made before the append, so the backlog never grows past its capacity here.
    if (backlog.size() >= Backlog::kCapacity) {
        backlog.drop_oldest();
        std::vector<BacklogPage>& pages = message.backlog_pages;
        if (!pages.empty() && !backlog.empty()) {
            const uint64_t oldest = backlog.oldest().id;
            // Pages must not refer to evicted entries: with 12 now the oldest id, a page starting
            // at 11 goes and one starting at 12 stays. Pages without a first id go as well.
            std::erase_if(pages, [&](const BacklogPage& p) { return !p.first_backlog_id || *p.first_backlog_id < oldest; });
        }
    }
    // The flag works once: it is cleared even when there is nothing to replace. The new entry
    // takes a fresh id, not the dropped one's.
    if (std::exchange(replace_next_backlog_point, false) && !backlog.empty()) backlog.drop_newest();
    // Ids rise with each push, so comparing two ids compares their age; the page and history
    // trimming rely on that.
    const uint64_t id = backlog_next_id++;
    backlog_restored = false;
    BacklogEntry entry;
    entry.snapshot = std::move(s);
    entry.scene_index = position.scene_index;
    entry.pc = position.pc;
    entry.page_line_count = position.page_line_count;
    entry.id = id;
    entry.replay_counter = replay_section;
    entry.kind = kind;
    entry.movie_or_staff = movie_or_staff;
    backlog.append(std::move(entry));
    return id;
}

// Lists message lines only, newest first, the reverse of the backlog's own order. A snapshot
// without a window style counts as style 0.
std::vector<BacklogRow> Game::backlog_summary() const {
    std::vector<BacklogRow> rows;
    for (size_t i = backlog.size(); i-- > 0;) {
        const BacklogEntry& e = backlog.at(i);
        if (e.kind != kBacklogMessage) continue;
        rows.push_back({e.snapshot.message_text, e.snapshot.voice_name, e.id,
                        e.snapshot.var(var_names::kWindowStyle).value_or(0),
                        e.snapshot.var(var_names::kLineModeLine) == 1 && !e.movie_or_staff});
    }
    return rows;
}

// Mode 0 goes back and shows the line again, mode 1 goes back with the message window hidden, and
// mode 2 leaves the history untouched. A bad index or mode is refused before anything changes.
void Game::restore_backlog_entry(render::Renderer& renderer, uint64_t index, uint8_t mode) {
    if (index >= backlog.size() || mode > 2) {
        LOG_ERROR(kBacklogLog, "backlog restore of entry {} in mode {} refused: the backlog holds {} entries", index, mode,
                  backlog.size());
        return;
    }
    // Everything needed is copied out first, because the backlog is cut and the game state
    // replaced further down.
    const BacklogEntry& entry = backlog.at(index);
    const GameSnapshot s = entry.snapshot;
    const uint64_t id = entry.id;
    const uint16_t kind = entry.kind;
    const bool movie_or_staff = entry.movie_or_staff;
    const int32_t counter = entry.replay_counter;

    // How far the line on screen had been revealed, to keep that progress when the
    // same line is shown again.
    std::optional<std::string> shown_line;
    float shown_progress = 0;
    if (!message.page_lines.empty() && !click_seen) {
        shown_line = message.page_lines.back();
        // Progress is measured from the start of the line: a cursor at 37 on a line starting at 25
        // gives 12. It has to be read before the restore replaces the message state.
        shown_progress = std::max(0.0f, message.reveal_cursor - float(message.last_line_origin.counter));
    }

    if (mode != 2) {
        // Drops history newer than the restored entry; one with the same id stays, and the loop
        // stops at the first that has no backlog id.
        while (!history.empty() && history.back().backlog_id && *history.back().backlog_id > id) {
            history.pop_back();
            if (mode == 0) rewind_counter = 0;
        }
    }
    // The restored entry itself stays and becomes the newest: index 4 leaves five entries.
    backlog.keep_oldest(size_t(index) + 1);

    // Left set, this would make the next push drop the entry just restored.
    replace_next_backlog_point = false;
    replay_section = counter;
    fast_forward = false;
    restore_snapshot(renderer, s, mode != 2, false);
    if (ended) return;
    if (mode == 1) {
        message.message_visible = false;
        message.window_alpha = 0;
    }
    refresh_current_snapshot(s, movie_or_staff ? 1 : 0, kind);

    if (mode == 0 && kind == kBacklogMessage) {
        backlog_restored = true;
        if (scene && pc < scene->commands.size() && scene->commands[pc].kind == vm::CommandKind::Message) {
            const std::string_view text = vm::CommandArgs::get(scene->commands[pc], 0).value_or(std::string_view());
            const HeadCut marker = join_message_head(text, {});
            const bool continues = marker.marker_found && marker.marker == 'n';
            message_read = true;
            // The line is added right here, so the script position moves past its command to keep
            // it from running again.
            pc += 1;
            add_message_line(text_until_marker(text).head, !continues);
            set_copy_text(text_until_marker(expand_script_text(text)).head);
            if (second_title()) {
                float x = float(message.last_line_origin.counter);
                // The same line resumes where it was, capped at the layout's end: start 25 plus
                // progress 12 with the layout ending at 30 gives 30. A different line starts from
                // its beginning.
                if (shown_line && *shown_line == message.page_lines.back()) x += shown_progress;
                message.reveal_cursor = std::min(x, float(message.layout_counter));
            } else {
                // The first title shows the restored line in full at once.
                message.reveal_cursor = float(message.layout_counter);
            }
            message_continues = continues;
        }
        voice_name.reset();
        pending_voice.reset();
        message_voice = s.voice_name;
    } else if (mode == 0) {
        message.message_visible = false;
        message.window_alpha = 0;
    }

    // The page that starts at the restored entry goes too, so this must run before page_start_id,
    // which would otherwise find it listed and return none.
    std::erase_if(message.backlog_pages,
                  [&](const BacklogPage& p) { return !p.first_backlog_id || *p.first_backlog_id >= id; });
    message.page_backlog_first = page_start_id(backlog, message.backlog_pages);
    message.page_backlog_last = id;
}

// One preview id serves all entries. The kept picture is forgotten before the lookup, so that
// happens even when the id is no longer in the backlog and null is returned.
render::SharedTexture Game::backlog_entry_preview(uint64_t id, bool clear) {
    if (clear) previews.forget(kBacklogPreviewId);
    const BacklogEntry* entry = backlog.find(id);
    if (!entry) return nullptr;
    return image_by_id(kBacklogPreviewId, entry->snapshot);
}

}  // namespace ostrel::game
