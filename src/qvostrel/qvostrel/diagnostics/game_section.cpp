/*
 * Writes a running game's state as one JSON object for diagnostics. The counting and scanning
 * happens first, in gather_game_figures, and the section writers then print those figures beside
 * fields they read straight from the game. Both must therefore come from the same game at the same
 * moment, or counts and fields disagree. The game needs its assets set, since they are
 * dereferenced directly, while sound and movie may be absent. Fixed keys are written in
 * alphabetical order within each object, so a new field belongs at its sorted place.
 */
#include "qvostrel/diagnostics/game_section.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Takes the running hash as an argument so that calls chain: hashing a name and then four value
// bytes equals hashing them joined. The bytes are read as unsigned char, because a negative char
// would sign-extend and flip the upper bits of the hash too.
uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * kFnvPrime;
    return hash;
}

// Counts the ones over all words, so {5, 1} gives 2 + 1 = 3; an empty vector gives 0.
uint64_t set_bits(const std::vector<uint64_t>& words) {
    uint64_t n = 0;
    for (uint64_t w : words) n += static_cast<uint64_t>(std::popcount(w));
    return n;
}

void write_strings(JsonWriter& w, const std::vector<std::string>& names) {
    w.begin_array();
    for (const auto& name : names) w.value(name);
    w.end_array();
}

void write_execution(JsonWriter& w, const ostrel::game::Game& game, GameSectionCut cut) {
    w.begin_object();
    w.field("archive", game.archive_scene);
    w.field("auto", game.auto_mode);
    w.key("cmdHistory");
    // With history cut the count is 0, which still writes an empty array, so the key stays
    // present.
    write_command_history(w, game, true, cut.history ? kGameHistoryEntries : 0);
    w.field("ended", game.ended);
    w.field("flowReplay", game.flow_replay);
    w.field("frameNo", game.frame_no);
    w.field("paused", game.paused);
    w.field("pc", game.pc);
    w.field("rewinding", game.rewinding);
    w.field("sceneIndex", game.scene_index);
    w.field("sceneName", game.scene_name());
    w.field("skip", game.skip);
    w.field("skipMode", game.skip_mode);
    w.field("speed", static_cast<uint32_t>(game.steps_per_frame));
    w.field("staffTask", game.staff_sequence);
    w.field("storyMoviePlaying", game.movie_mode);
    w.field("teatimeActive", game.teatime.has_value());
    w.field("teatimeReplay", game.teatime_replay);
    w.field("wait", wait_word(game.wait));
    w.field("waitDetail", ostrel::game::wait_debug_text(game.wait));
    w.end_object();
}

void write_data(JsonWriter& w, const ostrel::game::Game& game, const GameFigures& f) {
    w.begin_object();
    w.field("edgesSetBits", f.edges_set);
    w.field("endingsSetBits", f.endings_set);
    w.field("heardSetBits", f.heard_set);
    w.field("lastPick", game.last_pick);
    w.field("movieFlags", game.movie_flags);
    w.field("nodesSetBits", f.nodes_set);
    w.field("nonZeroVarCount", f.vars.non_zero);
    w.key("readKey");
    // The key is written either way: a two-element array when a read mark exists, else null.
    if (game.read_mark) {
        w.begin_array();
        w.value(game.read_mark->first);
        w.value(static_cast<uint8_t>(game.read_mark->second));
        w.end_array();
    } else {
        w.null();
    }
    w.field("readLen", game.read_marks.size());
    w.field("readNonZeroCount", f.read_non_zero);
    w.key("sampleNumbers");
    // Passing the sample's own size as the limit writes the whole sample.
    write_sample_numbers(w, f.vars, f.vars.sample.size());
    w.field("seenSetBits", f.seen_set);
    w.field("varCount", game.vars.size());
    w.field("varsDigestFnv1a", digest_text(f.vars.digest));
    w.end_object();
}

void write_media(JsonWriter& w, const ostrel::game::Game& game, const GameFigures& f, GameSectionCut cut) {
    const auto& layers = game.layers;
    w.begin_object();
    w.field("activeLayerCount", f.active_layers);
    w.field("audioVoicesLoaded", f.voices_loaded);
    w.field("audioVoicesPlaying", f.voices_playing);
    w.field("backdrop", static_cast<uint8_t>(layers.backdrop));
    w.field("backlogPagesCount", game.message.backlog_pages.size());
    w.field("choiceCount", game.choice_options.size());
    w.field("hasNoise", layers.noise_textures.has_value());
    w.field("historyLen", game.backlog.size());
    w.key("layers");
    // The cut can only lower the number of layer items, never raise it above kGameLayerItems.
    w.value(ostrel::stage::stage_collect_items(layers, std::min(cut.layers, kGameLayerItems)));
    w.field("loadedTextures", f.loaded_textures);
    w.field("moviePlaying", f.movie_playing);
    w.key("page");
    w.begin_object();
    w.field("alpha", game.message.window_alpha);
    w.field("visible", game.message.message_visible);
    w.field("waiting", game.message.message_waiting);
    w.end_object();
    w.field("ruleSoft", layers.rule_soft);
    w.key("shake");
    w.begin_array();
    w.value(game.shake.offset[0]);
    w.value(game.shake.offset[1]);
    w.end_array();
    w.key("sound");
    // Without a sound system the value is an empty object, because a key must be followed by a
    // value.
    if (game.sound) {
        w.value(game.sound->state_json());
    } else {
        w.begin_object();
        w.end_object();
    }
    w.end_object();
}

void write_io(JsonWriter& w, const ostrel::game::Game& game, const GameFigures& f) {
    const auto& assets = *game.assets;
    w.begin_object();
    w.field("build", build_word(assets.variant));
    w.field("imageBytes", assets.texture_bytes);
    w.field("language", status_language_code(assets.language));
    w.field("languages", assets.language_count);
    w.key("missingImages");
    write_strings(w, f.missing_images);
    w.key("missingSounds");
    write_strings(w, f.missing_sounds);
    w.key("mountedArchives");
    write_strings(w, f.archives);
    w.end_object();
}

void write_fault(JsonWriter& w, const ostrel::game::Game& game, bool redacted) {
    // The views point into the game's own op names, so the game must not change while they are in
    // use. Sorting a copy makes the output independent of the container's order.
    std::vector<std::string_view> warned(game.unimplemented_ops.begin(), game.unimplemented_ops.end());
    std::ranges::sort(warned);
    w.begin_object();
    w.key("fatalError");
    // Three outcomes: null without an error, the text with its paths redacted and limited by
    // kRedactLimit, or the raw text. Within this section the flag changes only this value;
    // elsewhere it is just reported.
    if (!game.fatal_error)
        w.null();
    else if (redacted)
        w.value(redact_paths_in_text(*game.fatal_error, kRedactLimit));
    else
        w.value(*game.fatal_error);
    w.key("warned");
    w.begin_array();
    for (const std::string_view name : warned) w.value(name);
    w.end_array();
    w.end_object();
}

}  // namespace

// Digests all variables and samples the non-zero ones in a single pass over a list sorted by name.
// The sort makes the digest and the choice of sample independent of the order in which for_each
// visits the variables.
VariableSummary summarize_variables(const ostrel::game::ScriptVars& vars) {
    using Entry = std::pair<std::string_view, int32_t>;
    std::vector<Entry> sorted;
    sorted.reserve(vars.size());
    vars.for_each([&](std::string_view name, int32_t value) { sorted.emplace_back(name, value); });
    std::ranges::sort(sorted, std::less<>{}, &Entry::first);
    VariableSummary out;
    out.digest = kFnvOffset;
    for (const auto& [name, number] : sorted) {
        const auto value = static_cast<uint32_t>(number);
        // The value is split by shifts, lowest byte first, so the digest does not depend on the
        // machine's byte order: -2 becomes 0xFFFFFFFE and is hashed as FE FF FF FF.
        const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                               static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
        // This comes before the zero test on purpose: a variable holding 0 changes the digest,
        // though it is neither counted nor sampled.
        out.digest = fnv1a(fnv1a(out.digest, name), std::string_view(bytes, 4));
        if (number == 0) continue;
        ++out.non_zero;
        // The sample keeps the first non-zero variables by name and then stops growing, while the
        // count goes on.
        if (out.sample.size() < kGameSampleNumbers) out.sample.emplace_back(name, number);
    }
    return out;
}

void write_sample_numbers(JsonWriter& w, const VariableSummary& vars, size_t last) {
    w.begin_object();
    const size_t n = vars.sample.size();
    // Writes the tail of the sample: with 5 entries and last = 2 it starts at 3 and writes entries
    // 3 and 4. The min keeps the unsigned subtraction from wrapping when last exceeds the size;
    // last = 9 starts at 0.
    for (size_t i = n - std::min(last, n); i < n; ++i) w.field(vars.sample[i].first, vars.sample[i].second);
    w.end_object();
}

GameFigures gather_game_figures(const ostrel::game::Game& game) {
    GameFigures f;
    f.vars = summarize_variables(game.vars);
    f.read_non_zero =
        static_cast<uint64_t>(std::ranges::count_if(game.read_marks, [](uint8_t b) { return b != 0; }));
    f.nodes_set = set_bits(game.node_bits);
    f.endings_set = set_bits(game.ending_bits);
    f.edges_set = set_bits(game.edge_bits);
    f.seen_set = set_bits(game.seen_bits);
    f.heard_set = set_bits(game.heard_bits);
    f.active_layers = static_cast<uint64_t>(
        std::ranges::count_if(game.layers.records, [](const auto& r) { return r.has_value(); }));
    // Cache entries without an image are left out, so this can be lower than the size of the
    // cache.
    f.loaded_textures = static_cast<uint64_t>(std::ranges::count_if(
        game.assets->texture_cache, [](const auto& entry) { return entry.second.image != nullptr; }));
    // Without a sound system both voice counts keep the values GameFigures starts with.
    if (game.sound) std::tie(f.voices_loaded, f.voices_playing) = game.sound->activity_counts();
    f.movie_playing = game.movie != nullptr && !game.movie->finished && !game.movie->done;
    f.archives = game.assets->open_archive_names();
    f.missing_images = game.assets->missing_texture_names(kGameMissingNames);
    f.missing_sounds = game.assets->missing_sound_names(kGameMissingNames);
    return f;
}

void write_command_history(JsonWriter& w, const ostrel::game::Game& game, bool scene_index, size_t count) {
    const auto& log = game.command_log;
    // The count is bounded by the fixed cap and by the log's length, so the start index below
    // cannot wrap. For a log of 10 and n = 3 the loop writes entries 7, 8 and 9, in log order.
    const size_t n = std::min({count, kGameHistoryEntries, log.size()});
    w.begin_array();
    for (size_t i = log.size() - n; i < log.size(); ++i) {
        const ostrel::game::CommandLogEntry& entry = log.at(i);
        w.begin_object();
        w.field("line", 0);
        w.field("op", entry.text);
        w.field("pc", entry.pc);
        // Leaving the index out does not lose the scene, as its name still follows under "script".
        if (scene_index) w.field("sceneIndex", entry.scene);
        w.field("script", game.scene_name_of(entry.scene));
        w.end_object();
    }
    w.end_array();
}

// Pads to 16 digits, so 0x1F becomes 0x000000000000001F. As text the digest keeps all 64 bits even
// in JSON readers that hold numbers as doubles.
std::string digest_text(uint64_t digest) { return fmt::format("0x{:016X}", digest); }

// An empty document name means there is no word to report for this kind of wait, which is passed
// on as no value.
std::optional<std::string_view> wait_word(const ostrel::game::WaitState& wait) {
    const std::string_view word = ostrel::game::wait_document_name(wait.kind);
    if (word.empty()) return std::nullopt;
    return word;
}

void write_game_state_section(JsonWriter& w, const ostrel::game::Game& game, const GameFigures& figures,
                              bool redacted, GameSectionCut cut) {
    w.begin_object();
    w.key("data");
    write_data(w, game, figures);
    w.key("execution");
    write_execution(w, game, cut);
    w.key("fault");
    write_fault(w, game, redacted);
    w.key("io");
    write_io(w, game, figures);
    w.key("media");
    write_media(w, game, figures, cut);
    w.field("redacted", redacted);
    w.end_object();
}

// Gathers fresh figures and writes the section with the default cut. The writer fills `out` by
// reference, so the string is returned only after the section is closed.
std::string game_state_section_text(const ostrel::game::Game& game, bool redacted) {
    std::string out;
    JsonWriter w(out);
    write_game_state_section(w, game, gather_game_figures(game), redacted);
    return out;
}

}  // namespace qvostrel
