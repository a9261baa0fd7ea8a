/*
 * Produces the JSON state document the host reads, along two routes. With an engine present, its
 * figures are gathered once into a parts structure and streamed through JsonWriter, again at a
 * harsher cut level while the text is too long. Without one, a smaller document is built as a JSON
 * tree from the shared status record, and a cached fault document can be returned as stored or
 * with fresh log lines. Trees are shortened in place by steps that mirror the cut levels, so a new
 * cut has to be made in both. The shared status lock is taken inside these functions, so callers
 * must not already hold it.
 */
#include "qvostrel/diagnostics/state_document.hpp"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "qvostrel/diagnostics/game_section.hpp"
#include "qvostrel/diagnostics/json_writer.hpp"
#include "qvostrel/diagnostics/redact.hpp"
#include "qvostrel/diagnostics/ui_section.hpp"
#include "qvostrel/version.hpp"
#include "qvostrel/worker.hpp"
#include "ui/core/ui.hpp"

namespace qvostrel {
namespace {

using json = nlohmann::json;

// Size in bytes above which cutting starts; it is checked for the whole document and again after
// the first cut.
constexpr size_t kFirstLimit = 65536;
// The looser limit that applies once the recent lists are cut; only a text above it loses the game
// and ui sections.
constexpr size_t kSecondLimit = 262144;

uint64_t timestamp_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch would turn into a huge unsigned number, so it reports 0.
    if (now.count() < 0) return 0;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    // Only the part below a full second is left here: 1.234 s gives 1 * 1000 + 234.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - secs);
    return static_cast<uint64_t>(secs.count()) * 1000 + static_cast<uint64_t>(ms.count());
}

// The value at a path of nested objects, when every step exists.
const json* find_path(const json& root, std::initializer_list<const char*> path) {
    const json* v = &root;
    for (const char* key : path) {
        // Checked at each step, since find() looks up keys only in objects; an array, string or
        // null on the way ends the search with nullptr.
        if (!v->is_object()) return nullptr;
        auto it = v->find(key);
        if (it == v->end()) return nullptr;
        v = &*it;
    }
    return v;
}

json* find_path(json& root, std::initializer_list<const char*> path) {
    // The const_cast only takes back the const that as_const added, as root itself is mutable
    // here.
    return const_cast<json*>(find_path(std::as_const(root), path));
}

json recent_logs(LogRing& ring) {
    json lines = json::array();
    for (auto& line : log_ring_recent_lines(ring, 64)) lines.push_back(std::move(line));
    return lines;
}

// The offline document shows a status text that was not filled in as null rather than as "".
json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// Makes the null explicit in the tree, in line with what JsonWriter writes for a number that is
// not finite.
json finite_or_null(float v) { return std::isfinite(v) ? json(double(v)) : json(nullptr); }

// Declared ahead because finish() uses it before its definition further down.
std::optional<std::string> shrink_and_write(json& document);

std::string finish(json& document) {
    if (auto text = shrink_and_write(document)) return std::move(*text);
    // Reached only when the quiet write failed. The second attempt either succeeds or logs the
    // cause, and "{}" still gives the caller parseable JSON.
    return write_state_json(document).value_or("{}");  // reports why it cannot be written
}

}  // namespace

// Broken UTF-8 is replaced instead of throwing, so what remains to be caught are failures such as
// running out of memory. The result is none on failure and the cause goes to the log.
std::optional<std::string> write_state_json(const json& document) {
    try {
        return document.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        // Describing and logging the error can throw as well; that second exception is dropped so
        // that the caller still gets its nullopt.
        try {
            LOG_ERROR("qvostrel::state", "state document not written: {}",
                      describe_panic_payload(std::current_exception()));
        } catch (...) {
        }
        return std::nullopt;
    }
}

namespace {

// The written document; quiet, since the final write reports a failure.
std::optional<std::string> written(const json& document) {
    try {
        return document.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return std::nullopt;
    }
}

// Shrinks the document in steps until its text fits the limits and returns the text
// of the last step, so a document that fits is written once; none when it cannot be
// written.
std::optional<std::string> shrink_and_write(json& document) {
    auto text = written(document);
    if (!text || text->size() <= kFirstLimit) return text;
    // Marked before the first cut, so any text returned from here on says that it is shortened. A
    // document without a capture object is cut all the same, just without the mark.
    if (json* capture = find_path(document, {"capture"}); capture && capture->is_object())
        (*capture)["truncated"] = true;
    // Layers keep their first 16 entries, unlike the logs and commands below, which keep their
    // last 16.
    if (json* layers = find_path(document, {"engineSpecific", "game", "media", "layers"});
        layers && layers->is_array() && layers->size() > 16)
        layers->erase(layers->begin() + 16, layers->end());
    if (json* history = find_path(document, {"engineSpecific", "game", "execution", "cmdHistory"});
        history && history->is_array())
        history->clear();
    text = written(document);
    if (!text || text->size() <= kFirstLimit) return text;
    for (auto path : {std::initializer_list<const char*>{"execution", "recentOps"},
                      std::initializer_list<const char*>{"faultContext", "recentLogs"}}) {
        // The newest entries stand at the end, so the front goes: of 64 lines the last 16 stay.
        json* list = find_path(document, path);
        if (list && list->is_array() && list->size() > 16) list->erase(list->begin(), list->end() - 16);
    }
    if (json* numbers = find_path(document, {"data", "sampleNumbers"}); numbers && numbers->is_object())
        while (numbers->size() > 16) numbers->erase(numbers->begin());
    text = written(document);
    // From here the larger limit counts: a text of 100000 bytes is returned with its game and ui
    // sections intact.
    if (!text || text->size() <= kSecondLimit) return text;
    if (json* specific = find_path(document, {"engineSpecific"}); specific && specific->is_object()) {
        // Only these two members go; the counters, language and log lines beside them stay.
        specific->erase("game");
        specific->erase("ui");
    }
    for (auto path : {std::initializer_list<const char*>{"execution", "recentOps"},
                      std::initializer_list<const char*>{"faultContext", "recentLogs"}}) {
        json* list = find_path(document, path);
        if (list && list->is_array()) list->clear();
    }
    // The last step has no size check: what is left is returned whatever its length.
    return written(document);
}

}  // namespace

// Used for its effect on the tree; the text is dropped. If the document cannot be written the
// steps stop there, and the cuts made so far stay.
void limit_state_document_size(json& document) { (void)shrink_and_write(document); }

namespace {

// How far an oversized engine document is cut, in the same steps as the cut of a
// document tree above: each level keeps the cuts of the levels before it.
enum class CutLevel { None, HistoryAndLayers, RecentLists, Sections };

// The engine document's parts taken once, then written at each cut level.
struct EngineDocumentParts {
    const ostrel::game::Game* game = nullptr;
    const ostrel::ui::Ui* ui = nullptr;
    // Set exactly when game is set; the writer dereferences the figures on the strength of that.
    std::optional<GameFigures> figures;
    EngineObservation view;
    bool redacted = false;
    std::optional<std::string> fault_text;
    std::string phase, capture_status, variant;
    std::string_view safepoint;
    uint64_t now_ms = 0, frame_count = 0, step_count = 0;
    // Copied once, so lines logged between two attempts do not change this list from one cut level
    // to the next.
    std::vector<std::string> logs;
    std::string running_backend;
};

// The last `keep` of `n` entries at this level: all of them, the last 16 or none.
std::pair<size_t, size_t> recent_range(size_t n, CutLevel level) {
    // A half-open range. With 64 entries the lower levels give {0, 64}, RecentLists gives {48, 64}
    // and Sections the empty {64, 64}; a list of 10 stays whole until Sections.
    if (level >= CutLevel::Sections) return {n, n};
    if (level >= CutLevel::RecentLists && n > 16) return {n - 16, n};
    return {0, n};
}

// The log's distinct lines of one level: what the engine survived, named.
void write_named_lines(JsonWriter& w, LogRing& ring, int32_t level) {
    w.begin_array();
    for (const std::string& line : log_ring_named_lines(ring, level)) w.value(line);
    w.end_array();
}

// Writes the whole document at one cut level. JsonWriter does not sort, so each object's fields
// are written here in ascending byte order, and a new field has to go in at its sorted place. The
// context must hold an engine, while game and ui may be missing. The log counters and the named
// lines are read again on each call, unlike the figures in p.
void write_engine_document(JsonWriter& w, const EngineDocumentParts& p, WorkerContext& context, CutLevel level) {
    const EngineInstance& instance = *context.engine;
    const ostrel::game::Game* game = p.game;
    const GameFigures* f = p.figures ? &*p.figures : nullptr;
    const std::optional<std::string_view> scene_name =
        game ? std::optional<std::string_view>(game->scene_name()) : std::nullopt;
    w.begin_object();
    w.field("abiVersion", 1);
    w.key("capture");
    w.begin_object();
    w.field("safepoint", p.safepoint);
    w.field("status", p.capture_status);
    w.field("timestampMs", p.now_ms);
    // Any level past None counts as truncated, even if a list was too short to lose anything.
    w.field("truncated", level != CutLevel::None);
    w.end_object();

    w.key("data");
    w.begin_object();
    w.key("bankDigests");
    w.begin_object();
    // Reads one counter through a member pointer, or gives an empty optional without a game, which
    // the writer turns into null. An unknown count thus stays distinct from a real 0.
    const auto figure = [&](uint64_t GameFigures::*member) {
        return f ? std::optional<uint64_t>(f->*member) : std::nullopt;
    };
    w.field("edgesSetBits", figure(&GameFigures::edges_set));
    w.field("endingsSetBits", figure(&GameFigures::endings_set));
    w.field("heardSetBits", figure(&GameFigures::heard_set));
    w.field("movieFlags", game ? std::optional(game->movie_flags) : std::nullopt);
    w.field("nodesSetBits", figure(&GameFigures::nodes_set));
    w.field("seenSetBits", figure(&GameFigures::seen_set));
    w.field("varsFnv1a", f ? std::optional(digest_text(f->vars.digest)) : std::nullopt);
    w.end_object();
    w.field("flagCount", game ? uint64_t(game->read_marks.size()) : 0);
    w.field("nonZeroFlagCount", f ? f->read_non_zero : 0);
    w.field("numericVarCount", game ? std::optional(game->vars.size()) : std::nullopt);
    w.field("redactionPolicy", "safe_primitives_only");
    w.key("sampleNumbers");
    if (f)
        write_sample_numbers(w, f->vars, level >= CutLevel::RecentLists ? 16 : f->vars.sample.size());
    else
        w.null();
    // The two pieces join to "sampleSwitches", which sorts after "sampleNumbers" because N comes
    // before S. The object is written empty at each level.
    w.key(std::string("sampleSw") + "itches");
    w.begin_object();
    w.end_object();
    w.field("stringVarCount", 0);
    w.end_object();

    w.field("engineId", "ostrel");
    w.key("engineSpecific");
    w.begin_object();
    w.field("audioFrames", context.audio_frames->load());
    w.field("backingScale", context.config.render_scale);
    w.field("corvaline", instance.fan_translation);
    w.key("errorLines");
    write_named_lines(w, *context.log_ring, kLogLevelError);
    w.field("errors", context.log_ring->errors.load());
    // At the last level the key is left out altogether; without a game the lower levels write an
    // empty object instead.
    if (level < CutLevel::Sections) {
        w.key("game");
        if (game) {
            GameSectionCut cut;
            // Sixteen layers and no history, the same first step as in the tree version. Later
            // levels keep this setting.
            if (level >= CutLevel::HistoryAndLayers) cut = {16, false};
            write_game_state_section(w, *game, *f, p.redacted, cut);
        } else {
            w.begin_object();
            w.end_object();
        }
    }
    w.field("language", status_language_code(p.view.language));
    w.field("languages", p.view.language_count);
    w.field("outputHeight", static_cast<int32_t>(instance.height));
    w.field("outputWidth", static_cast<int32_t>(instance.width));
    w.field("redacted", p.redacted);
    w.field("saves", ostrel::savedata_write_count());
    w.field("sceneIndex", p.view.scene_index);
    if (level < CutLevel::Sections) {
        w.key("ui");
        if (p.ui) {
            write_ui_state_section(w, *p.ui, p.redacted);
        } else {
            w.begin_object();
            w.end_object();
        }
    }
    w.key("warningLines");
    write_named_lines(w, *context.log_ring, kLogLevelWarn);
    w.field("warnings", context.log_ring->warnings.load());
    w.end_object();

    w.field("engineVariant", p.variant);
    w.field("engineVersion", ostrel::kEngineVersion);
    w.key("execution");
    w.begin_object();
    w.field("activeLabel", p.ui ? std::optional<std::string_view>(p.ui->screen.name()) : std::nullopt);
    w.field("activeScript", scene_name);
    w.key("callStack");
    w.begin_array();
    if (p.ui) {
        // Names at most kUiStackNames screens, starting from the front of the stack. The entries
        // differ only in their label; the program counter and scene name are the current ones for
        // each.
        const size_t n = std::min(p.ui->screen_stack.size(), kUiStackNames);
        for (size_t i = 0; i < n; ++i) {
            w.begin_object();
            w.field("label", p.ui->screen_stack[i].name());
            w.field("line", 0);
            w.field("pc", p.view.pc);
            w.field("script", scene_name);
            w.end_object();
        }
    }
    w.end_array();
    w.field("frameCount", p.frame_count);
    w.field("lineNumber", 0);
    w.field("phase", p.phase);
    w.field("programCounter", p.view.pc);
    w.key("recentOps");
    if (game) {
        // Capped before the range is taken, so that the range counts only entries the history can
        // show. With 200 logged commands logged is 64, and RecentLists then asks for the newest
        // 16.
        const size_t logged = std::min(kGameHistoryEntries, game->command_log.size());
        const auto [from, to] = recent_range(logged, level);
        write_command_history(w, *game, false, to - from);
    } else {
        w.begin_array();
        w.end_array();
    }
    w.field("stepCount", p.step_count);
    w.field("waitState", game ? wait_word(game->wait) : std::nullopt);
    w.end_object();

    w.key("faultContext");
    w.begin_object();
    w.key("lastErrorCode");
    // The code only tells whether there is a fault: -1 with a message, null without one.
    if (p.fault_text)
        w.value(-1);
    else
        w.null();
    w.field("lastErrorMessage", p.fault_text);
    w.key("recentLogs");
    w.begin_array();
    const auto [log_from, log_to] = recent_range(p.logs.size(), level);
    for (size_t i = log_from; i < log_to; ++i) w.value(p.logs[i]);
    w.end_array();
    w.key("unimplementedOps");
    w.begin_object();
    w.end_object();
    w.end_object();

    w.key("io");
    w.begin_object();
    w.field("compatibilityProfile", p.variant);
    w.field("encoding", "utf-8");
    w.key("missingResources");
    w.begin_array();
    if (f) {
        // One counter serves both lists, images first: with 30 missing images and 5 missing
        // sounds, all the images and 2 sounds are listed. The break leaves only the inner loop,
        // but the counter is past 32 by then, so the sounds stop at once.
        size_t listed = 0;
        for (auto [names, prefix] : {std::pair{&f->missing_images, std::string_view("image:")},
                                     std::pair{&f->missing_sounds, std::string_view("sound:")}})
            for (const std::string& name : *names) {
                if (listed++ >= 32) break;
                w.value(std::string(prefix) + name);
            }
    }
    w.end_array();
    w.key("mountedArchives");
    if (f) {
        w.begin_array();
        for (const std::string& name : f->archives) w.value(name);
        w.end_array();
    } else {
        w.null();
    }
    w.end_object();

    w.key("media");
    w.begin_object();
    w.field("activeLayers", figure(&GameFigures::active_layers));
    w.field("audioVoicesLoaded", figure(&GameFigures::voices_loaded));
    w.field("audioVoicesPlaying", figure(&GameFigures::voices_playing));
    w.field("choiceCount", game ? std::optional(game->choice_options.size()) : std::nullopt);
    w.field("loadedTextures", figure(&GameFigures::loaded_textures));
    w.field("logicalHeight", 1080);
    w.field("logicalWidth", 1920);
    w.field("moviePlaying", f ? std::optional(f->movie_playing) : std::nullopt);
    w.field("renderer", "vulkan");
    // The fixed field above names the backend the format was made for; this one the
    // backend and device that draw.
    w.field("runningBackend", p.running_backend);
    w.end_object();

    w.field("schema", kStateSchema);
    w.end_object();
}

}  // namespace

// Collects the parts, settles fault, phase and status, then writes the text. A missing engine
// leads to the offline document, where an absent status becomes "offline". Failures while writing
// end in a log line and "{}", not in an exception.
std::string build_engine_state_document(WorkerContext& context, bool redacted, std::optional<std::string_view> status,
                                        std::string_view safepoint, std::optional<std::string_view> fault) {
    if (!context.engine)
        return build_offline_state_document(*context.shared_status, *context.log_ring, status.value_or("offline"),
                                            fault);
    EngineInstance& instance = *context.engine;
    EngineDocumentParts p;
    p.view = observe_engine(instance);
    p.game = instance.game.get();
    p.ui = instance.ui.get();
    if (p.game) p.figures = gather_game_figures(*p.game);
    p.redacted = redacted;
    p.safepoint = safepoint;
    // Read once, so phase and capture status below agree even if the host changes the flag
    // meanwhile.
    const bool host_paused = context.paused->load();
    p.now_ms = timestamp_ms();

    // The caller's fault comes first, then the game's own fatal error, and last the message
    // recorded in the shared status. Only that last case needs the lock, which is held just for
    // the copy.
    if (fault) {
        p.fault_text = redact_paths_in_text(*fault, kRedactLimit);
    } else if (p.view.fatal_error) {
        // The game's own fatal error is a fault from the moment it is set, before the
        // next frame reports it.
        p.fault_text = redact_paths_in_text(*p.view.fatal_error, kRedactLimit);
    } else {
        std::lock_guard lock(context.shared_status->lock);
        p.fault_text = context.shared_status->data.fault_message;
    }

    p.frame_count = instance.frames_read_back;
    p.step_count = instance.frames_ticked;
    // The first match wins, so the order is the priority. A faulted engine that is also paused
    // reads "faulted", and one that waits before its first frame was read back reads "waiting",
    // not "booting".
    p.phase = p.fault_text                                ? "faulted"
              : (!instance.running || p.view.ended)       ? "halted"
              : (host_paused || p.view.game_paused)       ? "paused"
              : p.view.waiting                            ? "waiting"
              : p.frame_count == 0                        ? "booting"
                                                          : "running";
    // An explicit status overrides the one derived here, even when there is a fault text.
    p.capture_status = status        ? std::string(*status)
                       : p.fault_text ? "fault_cached"
                       : host_paused  ? "paused"
                                      : "ok";
    p.variant = build_word(instance.title_variant);
    p.logs = log_ring_recent_lines(*context.log_ring, 64);
    // Without a renderer the name stays empty. For OpenGL ES the device name is added to the
    // backend; other backends give their name alone.
    if (instance.renderer) {
        const ostrel::gpu::AdapterInfo& adapter = instance.renderer->device().adapter_info();
        p.running_backend = adapter.backend == ostrel::gpu::Backend::Gles
                                ? fmt::format("OpenGL ES on {}", adapter.name)
                                : std::string(ostrel::gpu::backend_name(adapter.backend));
    }

    // Written whole, then cut step by step while the text is over its limit.
    try {
        std::string text;
        text.reserve(32768);
        for (const CutLevel level :
             {CutLevel::None, CutLevel::HistoryAndLayers, CutLevel::RecentLists, CutLevel::Sections}) {
            text.clear();
            // A fresh writer for each attempt: one that has closed a document still has a comma
            // pending and would put it before the opening brace.
            JsonWriter w(text);
            write_engine_document(w, p, context, level);
            // The limit depends on the level just written. A text of 70000 bytes fails at None and
            // HistoryAndLayers but passes at RecentLists. Sections ends the list, so its text is
            // returned whatever its size.
            const size_t limit = level == CutLevel::RecentLists ? kSecondLimit : kFirstLimit;
            if (text.size() <= limit) break;
        }
        return text;
    } catch (...) {
        try {
            LOG_ERROR("qvostrel::state", "state document not written: {}",
                      describe_panic_payload(std::current_exception()));
        } catch (...) {
        }
        return "{}";
    }
}

// Built from the last recorded status alone, with zeros, nulls or empty containers where live data
// would stand. The lock is held to the end because rec is a reference into the shared record.
std::string build_offline_state_document(SharedStatus& shared, LogRing& ring, std::string_view status,
                                         std::optional<std::string_view> fault) {
    std::lock_guard lock(shared.lock);
    const SharedStatusData& rec = shared.data;
    std::optional<std::string> fault_text;
    if (fault)
        fault_text = redact_paths_in_text(*fault, kRedactLimit);
    else
        fault_text = rec.fault_message;
    // The same priority as with an engine, but the record is asked only for running and paused, so
    // "waiting" and "booting" do not occur here.
    const std::string phase = fault_text              ? "faulted"
                              : rec.stats.running == 0 ? "halted"
                              : rec.stats.paused != 0  ? "paused"
                                                       : "running";
    // A status that promises a cached fault would contradict a document without a fault text, so
    // it is turned into "offline"; other words pass unchanged.
    const std::string capture_status = (status == "fault_cached" && !fault_text) ? "offline" : std::string(status);
    // The order of the assignments is free here, because this JSON type sorts its keys itself.
    json doc;
    doc["schema"] = kStateSchema;
    doc["engineId"] = "ostrel";
    doc["engineVariant"] = text_or_null(rec.build);
    doc["engineVersion"] = ostrel::kEngineVersion;
    doc["abiVersion"] = 1;
    doc["capture"] = {{"status", capture_status}, {"timestampMs", timestamp_ms()}, {"safepoint", "cached"}, {"truncated", false}};
    doc["execution"] = {{"phase", phase},
                        {"frameCount", rec.stats.frames_read_back},
                        {"stepCount", rec.stats.frames_ticked},
                        {"activeScript", text_or_null(rec.scene_name)},
                        {"activeLabel", text_or_null(rec.screen)},
                        {"programCounter", rec.pc},
                        {"lineNumber", 0},
                        {"waitState", nullptr},
                        {"callStack", json::array()},
                        {"recentOps", json::array()}};
    doc["data"] = {{"redactionPolicy", "safe_primitives_only"},
                   {"flagCount", 0},
                   {"nonZeroFlagCount", 0},
                   {"numericVarCount", 0},
                   {"stringVarCount", 0},
                   {"bankDigests", json::object()},
                   {std::string("sampleSw") + "itches", json::object()},
                   {"sampleNumbers", json::object()}};
    doc["media"] = {{"logicalWidth", 1920}, {"logicalHeight", 1080}, {"renderer", "unknown"},
                    {"activeLayers", 0},    {"loadedTextures", 0},   {"audioVoicesLoaded", 0},
                    {"audioVoicesPlaying", 0}, {"moviePlaying", rec.movie_playing}, {"choiceCount", 0}};
    doc["io"] = {{"mountedArchives", json::array()},
                 {"encoding", "utf-8"},
                 {"compatibilityProfile", text_or_null(rec.build)},
                 {"missingResources", json::array()}};
    doc["faultContext"] = {{"lastErrorCode", fault_text ? json(-1) : json(nullptr)},
                           {"lastErrorMessage", fault_text ? json(*fault_text) : json(nullptr)},
                           {"unimplementedOps", json::object()},
                           {"recentLogs", recent_logs(ring)}};
    doc["engineSpecific"] = {{"sceneIndex", rec.scene_index},
                             {"language", rec.language},
                             {"corvaline", rec.corvaline},
                             {"backingScale", finite_or_null(rec.render_scale)},
                             {"warnings", ring.warnings.load()},
                             {"warningLines", log_ring_named_lines(ring, kLogLevelWarn)},
                             {"errors", ring.errors.load()},
                             {"errorLines", log_ring_named_lines(ring, kLogLevelError)},
                             {"redacted", true}};
    // The log lines can make even this small document too long, so it goes through the same
    // shrinking steps.
    return finish(doc);
}

// Returns the stored fault document, or an offline one when none is stored. Without refresh the
// stored text comes back byte for byte and status is not applied to it; with refresh its status,
// safepoint and log lines are replaced.
std::string build_state_capture_envelope(SharedStatus& shared, LogRing& ring, std::string_view status, bool refresh) {
    std::string cached;
    {
        std::unique_lock lock(shared.lock);
        if (!shared.data.fault_document) {
            // build_offline_state_document takes the same lock, so it has to be released first;
            // that is why this is a unique_lock.
            lock.unlock();
            return build_offline_state_document(shared, ring, status, std::nullopt);
        }
        cached = *shared.data.fault_document;
        if (!refresh) return cached;
        // Parsing with exceptions off marks bad text as discarded, and the stored text is then
        // returned as it is.
        json doc = json::parse(cached, nullptr, false);
        if (doc.is_discarded()) return cached;
        // Gives the member as an object, creating it or replacing a value of another kind, because
        // indexing a string or number by key would throw.
        auto object_at = [](json& parent, const char* key) -> json& {
            json& v = parent[key];
            if (!v.is_object()) v = json::object();
            return v;
        };
        if (!doc.is_object()) return cached;
        json& capture = object_at(doc, "capture");
        capture["status"] = status;
        capture["safepoint"] = "cached";
        object_at(doc, "faultContext")["recentLogs"] = recent_logs(ring);
        // Fresh log lines may be longer than the old ones, so the size is checked again. If the
        // new text cannot be written, the stored one is the fallback.
        if (auto text = shrink_and_write(doc)) return std::move(*text);
        return write_state_json(doc).value_or(cached);  // reports why it cannot be written
    }
}

}  // namespace qvostrel
