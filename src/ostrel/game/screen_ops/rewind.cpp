// The rewinds of the mode panel and the backlog screens: back to an earlier automatic
// save point of the rewind history, back by one message of the backlog, and to the
// first message of a filed page.

#include <algorithm>
#include <array>

#include "assets/asset_store.hpp"
#include "base/utf8.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {
namespace {

// A message that waits at its end ("@e") is no place to step back to.
constexpr std::string_view kWaitMarker = "@e";
// The command text searched for it is cut to this many bytes.
constexpr size_t kCommandTextLimit = 256;
constexpr int32_t kRewindCounter = 2;
// The entry kinds at which a lone entry of the first title is not restored.
constexpr std::array<uint16_t, 3> kFirstTitleQuietKinds = {kBacklogMessage, 12, kBacklogChoice};

// The ring index of the entry with `id`.
std::optional<size_t> entry_index(const Backlog& backlog, uint64_t id) {
    for (size_t i = 0; i < backlog.size(); ++i)
        if (backlog.at(i).id == id) return i;
    return std::nullopt;
}

}  // namespace

bool Game::rewind_to_previous_point(render::Renderer& renderer) {
    const size_t n = history.size();
    const bool held = wait.is(WaitKind::Movie) || staff_sequence || choice.has_value();
    size_t t = 0;
    if (held && n >= 2 && rewind_counter <= 0)
        t = n - 1;
    else if (n >= 3)
        t = n - 2;
    else
        return false;

    const GameSnapshot p = history[t].snapshot;
    const std::optional<uint64_t> reference = history[t].backlog_id;
    history.resize(t + 1);
    if (const auto index = reference ? entry_index(backlog, *reference) : std::nullopt) {
        restore_backlog_entry(renderer, *index, 2);
    } else {
        backlog.clear();
        message.backlog_pages.clear();
        replace_next_backlog_point = false;
        message.page_backlog_first.reset();
        message.page_backlog_last.reset();
        history[t].backlog_id = push_backlog_entry(p, {p.scene_index, p.pc}, false, p.kind);
        restore_snapshot(renderer, p, false, false);
        refresh_current_snapshot(p, 0, p.kind);
    }
    history.resize(t);
    rewind_counter = kRewindCounter;
    return true;
}

bool Game::rewind_to_previous_message(render::Renderer& renderer) {
    const size_t count = backlog.size();
    if (count == 0) return false;
    if (count == 1) {
        const uint16_t kind = backlog.at(0).kind;
        const bool quiet = second_title() ? kind == kBacklogMessage
                                          : std::find(kFirstTitleQuietKinds.begin(), kFirstTitleQuietKinds.end(),
                                                      kind) != kFirstTitleQuietKinds.end();
        if (!quiet) restore_backlog_entry(renderer, 0, 0);
        return false;
    }
    size_t i = count - 2;
    std::string text;
    while (i > 0) {
        const BacklogEntry& e = backlog.at(i);
        bool skip =
            e.kind != kBacklogMessage || e.movie_or_staff || e.snapshot.var(var_names::kLineModeLine).value_or(0) > 1;
        if (!skip) {
            const std::shared_ptr<const vm::ParsedScene> s =
                e.scene_index == scene_index ? scene : assets->parsed_scene(e.scene_index);
            // A scene that cannot be read, or a position past its end, stops the search here.
            if (!s || e.pc >= s->commands.size()) break;
            text.assign("_");
            append_command_text(s->commands[e.pc], text);
            skip = utf8::truncate(text, kCommandTextLimit).find(kWaitMarker) != std::string_view::npos;
        }
        if (!skip) break;
        --i;
    }
    restore_backlog_entry(renderer, i, 0);
    return true;
}

bool Game::restore_history_mark(render::Renderer& renderer, uint64_t n) {
    const auto& pages = message.backlog_pages;
    if (n >= pages.size()) return false;
    const std::optional<uint64_t> first = pages[pages.size() - 1 - size_t(n)].first_backlog_id;
    const auto index = first ? entry_index(backlog, *first) : std::nullopt;
    if (!index) return false;
    restore_backlog_entry(renderer, *index, 1);
    return true;
}

}  // namespace ostrel::game
