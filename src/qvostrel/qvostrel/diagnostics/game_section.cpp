#include "qvostrel/diagnostics/game_section.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "movie/player.hpp"
#include "qvostrel/diagnostics/redact.hpp"
#include "qvostrel/status.hpp"
#include "sound/sound_system.hpp"
#include "stage/stage_draw.hpp"
#include "stage/stage_items.hpp"

namespace qvostrel {
namespace {

using json = nlohmann::json;

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * kFnvPrime;
    return hash;
}

uint64_t set_bits(const std::vector<uint64_t>& words) {
    uint64_t n = 0;
    for (uint64_t w : words) n += static_cast<uint64_t>(std::popcount(w));
    return n;
}

json string_array(const std::vector<std::string>& names) {
    json out = json::array();
    for (const auto& name : names) out.push_back(name);
    return out;
}

json execution_part(const ostrel::game::Game& game) {
    json history = json::array();
    for (const auto& entry : game.recent_command_log(kGameHistoryEntries))
        history.push_back({{"sceneIndex", entry.scene},
                           {"script", std::string(game.scene_name_of(entry.scene))},
                           {"pc", entry.pc},
                           {"line", 0},
                           {"op", entry.text}});
    json e;
    e["sceneIndex"] = game.scene_index;
    e["sceneName"] = std::string(game.scene_name());
    e["pc"] = game.pc;
    e["wait"] = wait_word(game.wait);
    e["waitDetail"] = ostrel::game::wait_debug_text(game.wait);
    e["cmdHistory"] = std::move(history);
    e["ended"] = game.ended;
    e["paused"] = game.paused;
    e["skip"] = game.skip;
    e["skipMode"] = game.skip_mode;
    e["auto"] = game.auto_mode;
    e["flowReplay"] = game.flow_replay;
    e["staffTask"] = game.staff_sequence;
    e["archive"] = game.archive_scene;
    e["teatimeReplay"] = game.teatime_replay;
    e["rewinding"] = game.rewinding;
    e["speed"] = static_cast<uint32_t>(game.steps_per_frame);
    e["storyMoviePlaying"] = game.movie_mode;
    e["teatimeActive"] = game.teatime.has_value();
    e["frameNo"] = game.frame_no;
    return e;
}

json data_part(const ostrel::game::Game& game) {
    const VariableSummary vars = summarize_variables(game.vars);
    json d;
    d["varCount"] = game.vars.size();
    d["nonZeroVarCount"] = vars.non_zero;
    d["varsDigestFnv1a"] = digest_text(vars.digest);
    d["sampleNumbers"] = vars.sample;
    d["readLen"] = game.read_marks.size();
    d["readNonZeroCount"] = static_cast<uint64_t>(std::ranges::count_if(game.read_marks, [](uint8_t b) { return b != 0; }));
    d["readKey"] = game.read_mark ? json::array({game.read_mark->first, static_cast<uint8_t>(game.read_mark->second)})
                                  : json(nullptr);
    d["nodesSetBits"] = set_bits(game.node_bits);
    d["endingsSetBits"] = set_bits(game.ending_bits);
    d["edgesSetBits"] = set_bits(game.edge_bits);
    d["seenSetBits"] = set_bits(game.seen_bits);
    d["heardSetBits"] = set_bits(game.heard_bits);
    d["movieFlags"] = game.movie_flags;
    d["lastPick"] = game.last_pick;
    return d;
}

json media_part(const ostrel::game::Game& game) {
    const auto& layers = game.layers;
    const auto& cache = game.assets->texture_cache;
    const auto [loaded, playing] = game.sound ? game.sound->activity_counts() : std::pair<uint64_t, uint64_t>{0, 0};
    json m;
    m["activeLayerCount"] = static_cast<uint64_t>(
        std::ranges::count_if(layers.records, [](const auto& r) { return r.has_value(); }));
    m["layers"] = json(ostrel::stage::stage_collect_items(layers, kGameLayerItems));
    m["shake"] = json::array({float_value(game.shake.offset[0]), float_value(game.shake.offset[1])});
    m["backdrop"] = static_cast<uint8_t>(layers.backdrop);
    m["ruleSoft"] = float_value(layers.rule_soft);
    m["hasNoise"] = layers.noise_textures.has_value();
    m["loadedTextures"] = static_cast<uint64_t>(
        std::ranges::count_if(cache, [](const auto& entry) { return entry.second.image != nullptr; }));
    m["audioVoicesLoaded"] = loaded;
    m["audioVoicesPlaying"] = playing;
    m["sound"] = game.sound ? json(game.sound->state_json()) : json::object();
    m["page"] = {{"visible", game.message.message_visible},
                 {"alpha", float_value(game.message.window_alpha)},
                 {"waiting", game.message.message_waiting}};
    m["choiceCount"] = game.choice_options.size();
    m["backlogPagesCount"] = game.message.backlog_pages.size();
    m["historyLen"] = game.backlog.size();
    m["moviePlaying"] = game.movie != nullptr && !game.movie->finished && !game.movie->done;
    return m;
}

json io_part(const ostrel::game::Game& game) {
    const auto& assets = *game.assets;
    json io;
    io["build"] = build_word(assets.variant);
    io["language"] = status_language_code(assets.language);
    io["languages"] = assets.language_count;
    io["imageBytes"] = assets.texture_bytes;
    io["mountedArchives"] = string_array(assets.open_archive_names());
    io["missingImages"] = string_array(assets.missing_texture_names(kGameMissingNames));
    io["missingSounds"] = string_array(assets.missing_sound_names(kGameMissingNames));
    return io;
}

json fault_part(const ostrel::game::Game& game, bool redacted) {
    std::vector<std::string> warned(game.unimplemented_ops.begin(), game.unimplemented_ops.end());
    std::ranges::sort(warned);
    json f;
    if (!game.fatal_error)
        f["fatalError"] = nullptr;
    else
        f["fatalError"] = redacted ? redact_paths_in_text(*game.fatal_error, kRedactLimit) : *game.fatal_error;
    f["warned"] = string_array(warned);
    return f;
}

}  // namespace

json float_value(float v) {
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
}

VariableSummary summarize_variables(const ostrel::game::ScriptVars& vars) {
    using Entry = std::pair<std::string_view, int32_t>;
    std::vector<Entry> sorted;
    sorted.reserve(vars.size());
    vars.for_each([&](std::string_view name, int32_t value) { sorted.emplace_back(name, value); });
    std::ranges::stable_sort(sorted, std::less<>{}, &Entry::first);
    VariableSummary out;
    out.digest = kFnvOffset;
    for (const auto& [name, number] : sorted) {
        const auto value = static_cast<uint32_t>(number);
        const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                               static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
        out.digest = fnv1a(fnv1a(out.digest, name), std::string_view(bytes, 4));
        if (number == 0) continue;
        ++out.non_zero;
        if (out.sample.size() < kGameSampleNumbers) out.sample[std::string(name)] = number;
    }
    return out;
}

std::string digest_text(uint64_t digest) { return fmt::format("0x{:016X}", digest); }

json wait_word(const ostrel::game::WaitState& wait) {
    const std::string_view word = ostrel::game::wait_document_name(wait.kind);
    return word.empty() ? json(nullptr) : json(std::string(word));
}

json build_game_state_section(const ostrel::game::Game& game, bool redacted) {
    json section;
    section["execution"] = execution_part(game);
    section["data"] = data_part(game);
    section["media"] = media_part(game);
    section["io"] = io_part(game);
    section["fault"] = fault_part(game, redacted);
    section["redacted"] = redacted;
    return section;
}

}  // namespace qvostrel
