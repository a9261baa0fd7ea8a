#include "qvostrel/diagnostics/state_document.hpp"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "qvostrel/diagnostics/game_section.hpp"
#include "qvostrel/diagnostics/redact.hpp"
#include "qvostrel/diagnostics/ui_section.hpp"
#include "qvostrel/version.hpp"
#include "globals/engine_globals.hpp"
#include "qvostrel/worker.hpp"

namespace qvostrel {
namespace {

using json = nlohmann::json;

constexpr size_t kFirstLimit = 65536;
constexpr size_t kSecondLimit = 262144;

uint64_t timestamp_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (now.count() < 0) return 0;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - secs);
    return static_cast<uint64_t>(secs.count()) * 1000 + static_cast<uint64_t>(ms.count());
}

// The value at a path of nested objects, when every step exists.
const json* find_path(const json& root, std::initializer_list<const char*> path) {
    const json* v = &root;
    for (const char* key : path) {
        if (!v->is_object()) return nullptr;
        auto it = v->find(key);
        if (it == v->end()) return nullptr;
        v = &*it;
    }
    return v;
}

json* find_path(json& root, std::initializer_list<const char*> path) {
    return const_cast<json*>(find_path(std::as_const(root), path));
}

// A copy of the value at a path, or null.
json copy_path(const json& root, std::initializer_list<const char*> path) {
    const json* v = find_path(root, path);
    return v ? *v : json(nullptr);
}

uint64_t non_negative_integer(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        return i >= 0 ? static_cast<uint64_t>(i) : 0;
    }
    return 0;
}

json recent_logs(LogRing& ring) {
    json lines = json::array();
    for (auto& line : log_ring_recent_lines(ring, 64)) lines.push_back(std::move(line));
    return lines;
}

json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

std::optional<std::string> shrink_and_write(json& document);

std::string finish(json& document) {
    if (auto text = shrink_and_write(document)) return std::move(*text);
    return write_state_json(document).value_or("{}");  // reports why it cannot be written
}

json missing_resources(const json& game) {
    json out = json::array();
    for (auto [key, prefix] : {std::pair{"missingImages", "image:"}, std::pair{"missingSounds", "sound:"}}) {
        const json list = copy_path(game, {"io", key});
        if (!list.is_array()) continue;
        for (const auto& item : list) {
            if (out.size() >= 32) return out;
            if (item.is_string()) out.push_back(prefix + item.get<std::string>());
        }
    }
    return out;
}

// Without a game or screens their section is an empty object, and every copy from it is null.
json game_section_of(const EngineInstance& instance, bool redacted) {
    return instance.game ? build_game_state_section(*instance.game, redacted) : json::object();
}
json ui_section_of(const EngineInstance& instance, bool redacted) {
    return instance.ui ? build_ui_state_section(*instance.ui, redacted) : json::object();
}

}  // namespace

std::optional<std::string> write_state_json(const json& document) {
    try {
        return document.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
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
    if (json* capture = find_path(document, {"capture"}); capture && capture->is_object())
        (*capture)["truncated"] = true;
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
        json* list = find_path(document, path);
        if (list && list->is_array() && list->size() > 16) list->erase(list->begin(), list->end() - 16);
    }
    if (json* numbers = find_path(document, {"data", "sampleNumbers"}); numbers && numbers->is_object())
        while (numbers->size() > 16) numbers->erase(numbers->begin());
    text = written(document);
    if (!text || text->size() <= kSecondLimit) return text;
    if (json* specific = find_path(document, {"engineSpecific"}); specific && specific->is_object()) {
        specific->erase("game");
        specific->erase("ui");
    }
    for (auto path : {std::initializer_list<const char*>{"execution", "recentOps"},
                      std::initializer_list<const char*>{"faultContext", "recentLogs"}}) {
        json* list = find_path(document, path);
        if (list && list->is_array()) list->clear();
    }
    return written(document);
}

}  // namespace

void limit_state_document_size(json& document) { (void)shrink_and_write(document); }

std::string build_engine_state_document(WorkerContext& context, bool redacted, std::optional<std::string_view> status,
                                        std::string_view safepoint, std::optional<std::string_view> fault) {
    if (!context.engine)
        return build_offline_state_document(*context.shared_status, *context.log_ring, status.value_or("offline"),
                                            fault);
    EngineInstance& instance = *context.engine;
    const EngineObservation view = observe_engine(instance);
    // Both sections move into the document at its end.
    json game = game_section_of(instance, redacted);
    json ui = ui_section_of(instance, redacted);
    const bool host_paused = context.paused->load();
    const uint64_t now_ms = timestamp_ms();

    std::optional<std::string> fault_text;
    if (fault) {
        fault_text = redact_paths_in_text(*fault, kRedactLimit);
    } else if (view.fatal_error) {
        // The game's own fatal error is a fault from the moment it is set, before the
        // next frame reports it.
        fault_text = redact_paths_in_text(*view.fatal_error, kRedactLimit);
    } else {
        std::lock_guard lock(context.shared_status->lock);
        fault_text = context.shared_status->data.fault_message;
    }

    const uint64_t frame_count = instance.frames_read_back;
    std::string phase = fault_text                                ? "faulted"
                        : (!instance.running || view.ended)       ? "halted"
                        : (host_paused || view.game_paused)       ? "paused"
                        : view.waiting                            ? "waiting"
                        : frame_count == 0                        ? "booting"
                                                                  : "running";
    const std::string capture_status = status      ? std::string(*status)
                                       : fault_text ? "fault_cached"
                                       : host_paused ? "paused"
                                                     : "ok";

    json recent_ops = json::array();
    if (const json* history = find_path(std::as_const(game), {"execution", "cmdHistory"});
        history && history->is_array()) {
        for (const auto& item : *history)
            recent_ops.push_back({{"script", copy_path(item, {"script"})},
                                  {"pc", copy_path(item, {"pc"})},
                                  {"line", copy_path(item, {"line"})},
                                  {"op", copy_path(item, {"op"})}});
    }
    json call_stack = json::array();
    if (const json* stack = find_path(std::as_const(ui), {"stack"}); stack && stack->is_array()) {
        for (size_t i = 0; i < stack->size() && i < 32; ++i)
            call_stack.push_back({{"script", copy_path(game, {"execution", "sceneName"})},
                                  {"label", (*stack)[i]},
                                  {"pc", view.pc},
                                  {"line", 0}});
    }
    const std::string variant = build_word(instance.title_variant);

    json doc;
    doc["schema"] = kStateSchema;
    doc["engineId"] = "ostrel";
    doc["engineVariant"] = variant;
    doc["engineVersion"] = ostrel::kEngineVersion;
    doc["abiVersion"] = 1;
    doc["capture"] = {{"status", capture_status}, {"timestampMs", now_ms}, {"safepoint", safepoint}, {"truncated", false}};
    doc["execution"] = {{"phase", phase},
                        {"frameCount", frame_count},
                        {"stepCount", instance.frames_ticked},
                        {"activeScript", copy_path(game, {"execution", "sceneName"})},
                        {"activeLabel", copy_path(ui, {"screen"})},
                        {"programCounter", view.pc},
                        {"lineNumber", 0},
                        {"waitState", copy_path(game, {"execution", "wait"})},
                        {"callStack", call_stack},
                        {"recentOps", recent_ops}};
    json digests = json::object();
    digests["varsFnv1a"] = copy_path(game, {"data", "varsDigestFnv1a"});
    for (const char* key : {"nodesSetBits", "endingsSetBits", "edgesSetBits", "seenSetBits", "heardSetBits", "movieFlags"})
        digests[key] = copy_path(game, {"data", key});
    doc["data"] = {{"redactionPolicy", "safe_primitives_only"},
                   {"flagCount", non_negative_integer(copy_path(game, {"data", "readLen"}))},
                   {"nonZeroFlagCount", non_negative_integer(copy_path(game, {"data", "readNonZeroCount"}))},
                   {"numericVarCount", copy_path(game, {"data", "varCount"})},
                   {"stringVarCount", 0},
                   {"bankDigests", digests},
                   {std::string("sampleSw") + "itches", json::object()},
                   {"sampleNumbers", copy_path(game, {"data", "sampleNumbers"})}};
    doc["media"] = {{"logicalWidth", 1920},
                    {"logicalHeight", 1080},
                    {"renderer", "vulkan"},
                    {"activeLayers", copy_path(game, {"media", "activeLayerCount"})},
                    {"loadedTextures", copy_path(game, {"media", "loadedTextures"})},
                    {"audioVoicesLoaded", copy_path(game, {"media", "audioVoicesLoaded"})},
                    {"audioVoicesPlaying", copy_path(game, {"media", "audioVoicesPlaying"})},
                    {"moviePlaying", copy_path(game, {"media", "moviePlaying"})},
                    {"choiceCount", copy_path(game, {"media", "choiceCount"})}};
    doc["io"] = {{"mountedArchives", copy_path(game, {"io", "mountedArchives"})},
                 {"encoding", "utf-8"},
                 {"compatibilityProfile", variant},
                 {"missingResources", missing_resources(game)}};
    doc["faultContext"] = {{"lastErrorCode", fault_text ? json(-1) : json(nullptr)},
                           {"lastErrorMessage", fault_text ? json(*fault_text) : json(nullptr)},
                           {"unimplementedOps", json::object()},
                           {"recentLogs", recent_logs(*context.log_ring)}};
    doc["engineSpecific"] = {{"sceneIndex", view.scene_index},
                             {"language", status_language_code(view.language)},
                             {"languages", view.language_count},
                             {"corvaline", instance.fan_translation},
                             {"backingScale", float_value(context.config.render_scale)},
                             {"outputWidth", static_cast<int32_t>(instance.width)},
                             {"outputHeight", static_cast<int32_t>(instance.height)},
                             {"audioFrames", context.audio_frames->load()},
                             {"saves", ostrel::savedata_write_count()},
                             {"warnings", context.log_ring->warnings.load()},
                             {"errors", context.log_ring->errors.load()},
                             {"game", std::move(game)},
                             {"ui", std::move(ui)},
                             {"redacted", redacted}};
    return finish(doc);
}

std::string build_offline_state_document(SharedStatus& shared, LogRing& ring, std::string_view status,
                                         std::optional<std::string_view> fault) {
    std::lock_guard lock(shared.lock);
    const SharedStatusData& rec = shared.data;
    std::optional<std::string> fault_text;
    if (fault)
        fault_text = redact_paths_in_text(*fault, kRedactLimit);
    else
        fault_text = rec.fault_message;
    const std::string phase = fault_text              ? "faulted"
                              : rec.stats.running == 0 ? "halted"
                              : rec.stats.paused != 0  ? "paused"
                                                       : "running";
    const std::string capture_status = (status == "fault_cached" && !fault_text) ? "offline" : std::string(status);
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
                             {"backingScale", float_value(rec.render_scale)},
                             {"warnings", ring.warnings.load()},
                             {"errors", ring.errors.load()},
                             {"redacted", true}};
    return finish(doc);
}

std::string build_state_capture_envelope(SharedStatus& shared, LogRing& ring, std::string_view status, bool refresh) {
    std::string cached;
    {
        std::unique_lock lock(shared.lock);
        if (!shared.data.fault_document) {
            lock.unlock();
            return build_offline_state_document(shared, ring, status, std::nullopt);
        }
        cached = *shared.data.fault_document;
        if (!refresh) return cached;
        json doc = json::parse(cached, nullptr, false);
        if (doc.is_discarded()) return cached;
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
        if (auto text = shrink_and_write(doc)) return std::move(*text);
        return write_state_json(doc).value_or(cached);  // reports why it cannot be written
    }
}

}  // namespace qvostrel
