// The game's section of the engine-state document, built from a game of a sample folder.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/diagnostics/game_section.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "tests/game/game_fixture.hpp"

namespace qvostrel {
namespace game_section_test {
namespace {

using json = nlohmann::json;
using ostrel::game::WaitKind;
using ostrel::game::WaitState;

// The library keeps an object's keys in a sorted map, so they come out in byte order whatever
// order the text had. The expected lists below are therefore sorted too.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

using Keys = std::vector<std::string>;

// The written section read back; its text is exactly the compact dump of what it says.
json written_section(const ostrel::game::Game& game, bool redacted) {
    // The library's dump has sorted keys, no spaces and its own spelling of numbers. Equality
    // therefore holds the writer to all three, and a key written twice would also show, as parsing
    // keeps just one.
    const std::string text = game_state_section_text(game, redacted);
    const json parsed = json::parse(text);
    EXPECT_EQ(parsed.dump(), text);
    return parsed;
}

// Turns the list of pairs into an object so that tests can look values up by name.
json sample_of(const VariableSummary& s) {
    json out = json::object();
    for (const auto& [name, value] : s.sample) out[std::string(name)] = value;
    return out;
}

// Compares whole key lists, so an added key fails the test just as a missing or renamed one does.
// A change to the document's shape has to be made here as well.
TEST(GameSection, CarriesExactlyTheDocumentedKeysAtEveryLevel) {
    ostrel::game::test::GameFixture f(0);
    ostrel::testing::SceneScriptWriter w;
    w.command("WKST", {"F1", "0", "3"}).command("WTTM", {"1200"});
    f.load_script(w);
    f.step();
    // Fills one slot so that the layers array has an entry whose keys can be checked.
    f.game->layers.records[3] = ostrel::stage::LayerRecord{};
    const json s = written_section(*f.game, false);

    EXPECT_EQ(keys_of(s), (Keys{"data", "execution", "fault", "io", "media", "redacted"}));
    EXPECT_EQ(keys_of(s["execution"]),
              (Keys{"archive", "auto", "cmdHistory", "ended", "flowReplay", "frameNo", "paused", "pc", "rewinding",
                    "sceneIndex", "sceneName", "skip", "skipMode", "speed", "staffTask", "storyMoviePlaying",
                    "teatimeActive", "teatimeReplay", "wait", "waitDetail"}));
    // Asserted, not expected: the next check reads element 0, which must exist in a constant
    // document.
    ASSERT_EQ(s["execution"]["cmdHistory"].size(), 2u);
    EXPECT_EQ(keys_of(s["execution"]["cmdHistory"][0]), (Keys{"line", "op", "pc", "sceneIndex", "script"}));
    EXPECT_EQ(keys_of(s["data"]),
              (Keys{"edgesSetBits", "endingsSetBits", "heardSetBits", "lastPick", "movieFlags", "nodesSetBits",
                    "nonZeroVarCount", "readKey", "readLen", "readNonZeroCount", "sampleNumbers", "seenSetBits",
                    "varCount", "varsDigestFnv1a"}));
    EXPECT_EQ(keys_of(s["media"]),
              (Keys{"activeLayerCount", "audioVoicesLoaded", "audioVoicesPlaying", "backdrop", "backlogPagesCount",
                    "choiceCount", "hasNoise", "historyLen", "layers", "loadedTextures", "moviePlaying", "page",
                    "ruleSoft", "shake", "sound"}));
    EXPECT_EQ(keys_of(s["media"]["page"]), (Keys{"alpha", "visible", "waiting"}));
    EXPECT_EQ(s["media"]["activeLayerCount"], 1);
    ASSERT_EQ(s["media"]["layers"].size(), 1u);
    EXPECT_EQ(keys_of(s["media"]["layers"][0]),
              (Keys{"activeTweens", "alpha", "hasMotion", "kind", "name", "parent", "pending", "prio", "slot",
                    "visible"}));
    EXPECT_EQ(keys_of(s["io"]),
              (Keys{"build", "imageBytes", "language", "languages", "missingImages", "missingSounds",
                    "mountedArchives"}));
    EXPECT_EQ(keys_of(s["fault"]), (Keys{"fatalError", "warned"}));

    // The written text lists the top level in byte order.
    const std::string text = *write_state_json(s);
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // is a test for a prefix.
    EXPECT_EQ(text.rfind("{\"data\":", 0), 0u);
    EXPECT_LT(text.find("\"execution\":"), text.find("\"fault\":"));
    EXPECT_LT(text.find("\"media\":"), text.find("\"redacted\":"));
}

// Follows one game through several states, writing the section anew after each change, since a
// section already parsed does not follow the game.
TEST(GameSection, ExecutionFollowsTheScriptAndItsCommands) {
    ostrel::game::test::GameFixture f(0);
    ostrel::testing::SceneScriptWriter w;
    w.command("WKST", {"F1", "0", "3"}).command("WTTM", {"1200"});
    f.load_script(w);
    // Has to precede the step: the history entries take the scene that is current when their
    // commands run.
    f.game->scene_index = 1;
    f.step();
    json e = written_section(*f.game, false)["execution"];
    EXPECT_EQ(e["sceneIndex"], 1);
    EXPECT_EQ(e["sceneName"], "S001");
    EXPECT_EQ(e["pc"], 2);
    EXPECT_EQ(e["wait"], "time");
    EXPECT_EQ(e["waitDetail"], "Time { left: 1200.0, click: true }");
    ASSERT_EQ(e["cmdHistory"].size(), 2u);
    // Only the start of the text is checked here; the next entry is compared in full.
    EXPECT_EQ(e["cmdHistory"][0]["op"].get<std::string>().rfind("WKST", 0), 0u);
    // Compares the whole object, so an unexpected extra field would fail too. The pc is the
    // command's own position, not the one after it.
    EXPECT_EQ(e["cmdHistory"][1], (json{{"sceneIndex", 1}, {"script", "S001"}, {"pc", 1}, {"line", 0}, {"op", "WTTM 1200"}}));

    // Earlier entries keep their own scene's name; beyond the scene table the name is "?".
    f.game->scene_index = 99999;
    // The current scene no longer has a name, but the old entries look theirs up by their own
    // scene, 1.
    e = written_section(*f.game, false)["execution"];
    EXPECT_EQ(e["sceneName"], "?");
    EXPECT_EQ(e["cmdHistory"][0]["script"], "S001");
    // A scene that is in the table with an empty name is written as an empty string; "?" is kept
    // for an index outside the table.
    f.game->assets->scene_table.names.at(1).clear();
    f.game->scene_index = 1;
    EXPECT_EQ(written_section(*f.game, false)["execution"]["sceneName"], "");

    // A story movie and a tea-time selection show while the game holds them.
    EXPECT_EQ(e["storyMoviePlaying"], false);
    EXPECT_EQ(e["teatimeActive"], false);
    // These two are independent of the script: one is a plain flag, the other shows as active as
    // soon as the selection exists, even one with nothing set.
    f.game->movie_mode = true;
    f.game->teatime.emplace();
    e = written_section(*f.game, false)["execution"];
    EXPECT_EQ(e["storyMoviePlaying"], true);
    EXPECT_EQ(e["teatimeActive"], true);
}

// Each wait has two forms: a short word for the kind, absent when there is no wait, and a longer
// text that also carries the kind's values.
TEST(GameSection, WaitWordsAndDebugTexts) {
    struct Case {
        WaitState wait;
        std::optional<std::string_view> word;
        const char* detail;
    };
    // The float cases fix the spelling: a whole number keeps its ".0", a very small one gets an
    // exponent without padding, and infinity is "inf". The two message waits share one word and
    // differ only in the longer text.
    const std::vector<Case> cases = {
        {WaitState::none(), std::nullopt, "None"},
        {WaitState::time(250, true), "time", "Time { left: 250.0, click: true }"},
        {WaitState::time(1.5e-5f, false), "time", "Time { left: 1.5e-5, click: false }"},
        {WaitState::time(std::numeric_limits<float>::infinity(), false), "time", "Time { left: inf, click: false }"},
        {WaitState::of(WaitKind::Click), "click", "Click"},
        {WaitState::of(WaitKind::Transition), "transition", "Transition"},
        {WaitState::layer_wait(3, -1), "layer", "Layer(3, -1)"},
        {WaitState::of(WaitKind::Choice), "choice", "Choice"},
        {WaitState::of(WaitKind::Voice), "voice", "Voice"},
        {WaitState::message(false), "message", "Message { voice: false }"},
        {WaitState::message(true), "message", "Message { voice: true }"},
        {WaitState::of(WaitKind::Movie), "movie", "Movie"},
        {WaitState::of(WaitKind::Halt), "halt", "Halt"},
        {WaitState::of(WaitKind::TeaTime), "teatime", "TeaTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // An absent word equals only an absent word, so an empty string for no wait would fail.
        EXPECT_EQ(wait_word(c.wait), c.word);
        EXPECT_EQ(ostrel::game::wait_debug_text(c.wait), c.detail);
    }
}

// Covers the three parts of the summary: a digest over names and values, a count of non-zero
// values, and a sample limited to 64 of them in name order.
TEST(GameSection, VariableDigestCountAndSample) {
    ostrel::game::ScriptVars vars;
    VariableSummary empty = summarize_variables(vars);
    // With nothing hashed, the digest is the starting value of 64-bit FNV-1a.
    EXPECT_EQ(digest_text(empty.digest), "0xCBF29CE484222325");
    EXPECT_EQ(empty.non_zero, 0u);
    EXPECT_TRUE(empty.sample.empty());

    // Name bytes then little-endian value bytes: "fo" with "obar" hashes as "foobar".
    vars.set("fo", 'o' | ('b' << 8) | ('a' << 16) | ('r' << 24));
    // The value is 0x7261626F, whose lowest byte comes first and is 'o'. The expected digest is
    // the FNV-1a hash of the six letters, so a separator or another byte order would change it.
    EXPECT_EQ(digest_text(summarize_variables(vars).digest), "0x85944171F73967E8");

    // 100 non-zero F names, zero-valued names around them, and G001 after every F name.
    ostrel::game::ScriptVars many, reversed;
    std::vector<std::pair<std::string, int32_t>> entries;
    // One value is negative, to show that non-zero does not mean positive.
    for (int i = 1; i <= 100; ++i) entries.emplace_back(fmt::format("F{:03}", i), i == 7 ? -7 : i);
    entries.emplace_back("F999", 0);
    entries.emplace_back("A000", 0);
    entries.emplace_back("G001", 5);
    for (const auto& [name, value] : entries) many.set(name, value);
    // Same contents, inserted backwards: the digest must depend on what is stored, not on the
    // order of the calls.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) reversed.set(it->first, it->second);
    const VariableSummary s = summarize_variables(many);
    // The 100 F names and G001; F999 and A000 hold zero and are not counted.
    EXPECT_EQ(s.non_zero, 101u);
    ASSERT_EQ(s.sample.size(), 64u);
    EXPECT_EQ(s.sample.front().first, "F001");
    const json sample = sample_of(s);
    EXPECT_EQ(sample["F007"], -7);
    // The first 64 non-zero names are F001 to F064. A000 would sort before them all but is left
    // out for its zero value, and G001 comes too late.
    EXPECT_TRUE(sample.contains("F064"));
    EXPECT_FALSE(sample.contains("F065"));
    EXPECT_FALSE(sample.contains("G001"));
    EXPECT_FALSE(sample.contains("A000"));
    EXPECT_EQ(summarize_variables(reversed).digest, s.digest);
    // Changing a single value, here from 0 to 1, must change the digest.
    many.set("F999", 1);
    EXPECT_NE(summarize_variables(many).digest, s.digest);

    // "F100" sorts before "F99"; "G001" after every F name.
    ostrel::game::ScriptVars short_names;
    // Without padding the order is F1, F10, F100, F11 and so on. The 64th name is F66, so F99
    // falls outside the sample although F100 is in it.
    for (int i = 1; i <= 100; ++i) short_names.set(fmt::format("F{}", i), 1);
    short_names.set("G001", 1);
    const json t = sample_of(summarize_variables(short_names));
    EXPECT_TRUE(t.contains("F100"));
    EXPECT_FALSE(t.contains("F99"));
    EXPECT_FALSE(t.contains("G001"));
}

TEST(GameSection, DataCountsTheRecordsAndReadMarks) {
    ostrel::game::test::GameFixture f(0);
    ostrel::game::Game& g = *f.game;
    // Drops whatever variables the fixture's game already holds, so that the counts below are
    // exact.
    g.vars = {};
    g.vars.set("F001", 3);
    g.vars.set("F002", 0);
    // Four marks, two of them non-zero. A mark counts once whatever its value, so the 2 does not
    // add two.
    g.read_marks = {0, 1, 0, 2};
    g.read_mark = std::pair<uint32_t, uint32_t>{2, 3};
    // Bits are summed over all words: 3 in the first and 64 in the second give 67.
    g.node_bits = {0b1011, ~uint64_t{0}};
    g.ending_bits = {1};
    g.edge_bits = {};
    g.seen_bits = {0, 6};
    // Only the top bit is set, which a signed or 32-bit count could lose.
    g.heard_bits = {0x8000000000000000ull};
    g.movie_flags = 0x8001;
    g.last_pick = -1;
    json d = written_section(g, false)["data"];
    EXPECT_EQ(d["varCount"], 2);
    EXPECT_EQ(d["nonZeroVarCount"], 1);
    // F002 counts as a variable but holds zero, so the sample leaves it out.
    EXPECT_EQ(d["sampleNumbers"], (json{{"F001", 3}}));
    EXPECT_EQ(d["readLen"], 4);
    EXPECT_EQ(d["readNonZeroCount"], 2);
    EXPECT_EQ(d["readKey"], json::array({2, 3}));
    EXPECT_EQ(d["nodesSetBits"], 67);
    EXPECT_EQ(d["endingsSetBits"], 1);
    EXPECT_EQ(d["edgesSetBits"], 0);
    EXPECT_EQ(d["seenSetBits"], 2);
    EXPECT_EQ(d["heardSetBits"], 1);
    // Written as the number itself, unlike the bit sets above, which are reduced to counts.
    EXPECT_EQ(d["movieFlags"], 0x8001);
    EXPECT_EQ(d["lastPick"], -1);
    // Without a current mark the key stays in the document with a null value.
    g.read_mark.reset();
    EXPECT_TRUE(written_section(g, false)["data"]["readKey"].is_null());
}

TEST(GameSection, MediaFloatsCacheAndMovie) {
    ostrel::game::test::GameFixture f(0);
    ostrel::game::Game& g = *f.game;
    // The float is widened to a double before it is written, so the text shows 0.10000000149011612
    // and not 0.1.
    g.message.window_alpha = 0.1f;
    // JSON has no spelling for NaN, so that part becomes null while its neighbour keeps its value.
    g.shake.offset = {std::numeric_limits<float>::quiet_NaN(), 2.5f};
    auto& cache = g.assets->texture_cache;
    // Starts from an empty cache so that the totals depend only on the entries added here.
    cache.clear();
    for (int i = 0; i < 40; ++i)
        cache[fmt::format("IMG{:02}", i)].image =
            (i % 13 == 5) ? nullptr : std::make_shared<const ostrel::assets::ImageTexture>();
    json s = written_section(g, false);
    const std::string text = *write_state_json(s["media"]);
    EXPECT_NE(text.find("\"alpha\":0.10000000149011612"), std::string::npos) << text;
    EXPECT_NE(text.find("\"shake\":[null,2.5]"), std::string::npos) << text;
    // An entry without an image stands for a missing file. Of 0 to 39, only 5, 18 and 31 leave 5
    // when divided by 13, so 3 are missing and 37 are loaded.
    EXPECT_EQ(s["media"]["loadedTextures"], 37);
    EXPECT_EQ(s["io"]["missingImages"], (json{"IMG05", "IMG18", "IMG31"}));
    EXPECT_EQ(s["media"]["moviePlaying"], false);
    EXPECT_EQ(s["media"]["hasNoise"], false);

    cache.clear();
    // Fifty missing images, added from the highest name down: the list must be sorted and stop at
    // 32, which leaves M00 to M31.
    for (int i = 49; i >= 0; --i) cache[fmt::format("M{:02}", i)].image = nullptr;
    s = written_section(g, false);
    ASSERT_EQ(s["io"]["missingImages"].size(), 32u);
    EXPECT_EQ(s["io"]["missingImages"][0], "M00");
    EXPECT_EQ(s["io"]["missingImages"][31], "M31");
    EXPECT_EQ(s["media"]["loadedTextures"], 0);
}

TEST(GameSection, IoLanguageWords) {
    ostrel::game::test::GameFixture f(0);
    struct Case {
        uint64_t language;
        const char* code;
    };
    // 4 lies past the known languages and falls back to "ja", the word for 0.
    for (const Case& c : {Case{0, "ja"}, Case{1, "en"}, Case{2, "zc"}, Case{3, "zt"}, Case{4, "ja"}}) {
        f.game->assets->language = c.language;
        EXPECT_EQ(written_section(*f.game, false)["io"]["language"], c.code) << c.language;
    }
    EXPECT_EQ(written_section(*f.game, false)["io"]["build"], "japanese");
}

TEST(GameSection, FaultWarnedSortedAndRedactedFatalError) {
    ostrel::game::test::GameFixture f(0);
    ostrel::game::Game& g = *f.game;
    // Emptied first, so that the section of a game without faults shows an empty array and a null
    // error rather than leaving the keys out.
    g.unimplemented_ops.clear();
    json fault = written_section(g, false)["fault"];
    EXPECT_TRUE(fault["fatalError"].is_null());
    EXPECT_EQ(fault["warned"], json::array());
    // Given out of order; the written list must be sorted.
    g.unimplemented_ops = {"ZZZZ", "ABCD"};
    g.fatal_error = "movie restart /home/player/games/movie/op.mp4: gone";
    fault = written_section(g, false)["fault"];
    EXPECT_EQ(fault["warned"], (json{"ABCD", "ZZZZ"}));
    EXPECT_EQ(fault["fatalError"], "movie restart /home/player/games/movie/op.mp4: gone");
    // The same game, redacted: the folders in the error text must go, while the file name stays so
    // that the message remains useful.
    const json redacted = written_section(g, true);
    EXPECT_EQ(redacted["redacted"], true);
    const std::string text = redacted["fault"]["fatalError"];
    EXPECT_EQ(text.find("/home/player"), std::string::npos) << text;
    EXPECT_NE(text.find("op.mp4"), std::string::npos) << text;
}

}  // namespace
}  // namespace game_section_test
}  // namespace qvostrel
