// The look-ahead preloader: on random windows it asks for the same pictures as the
// plain walk (each command parsed on every step, a request for every mention), and a
// step in which nothing moved asks for nothing again.

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "assets/images.hpp"
#include "game_fixture.hpp"
#include "grade/grade.hpp"
#include "stage/stage_image.hpp"

namespace ostrel::game {
namespace {

// The plain walk's requests as texture keys, from the commands the window holds.
struct PlainWalk {
    // What a slot will hold at the current point of the walk: the picture's name and the grade it
    // would be drawn with.
    struct Entry {
        std::string name;
        grade::GradeRequest grade{};
    };
    const assets::AssetStore& assets;
    // A set, so repeated mentions of one picture collapse and the result can be compared with the
    // preloader's requests whatever their order.
    std::set<std::string> keys;

    // Adds the ungraded picture's key once some archive has the name; a name found in no archive,
    // such as NOSUCH, adds nothing.
    void prefetch(const std::string& name) {
        for (const auto& archive : assets.image_archive_lists().archives)
            if (archive->find_entry(name)) {
                keys.insert(assets::texture_request_key(name, {}).key);
                return;
            }
    }
    // A preset of 2 or more that has a table wins and the whole request goes into the key.
    // Otherwise only a changed brightness or contrast counts, with the preset put to 0: preset 1
    // at brightness 1.2 asks for {0, 1.2, 1}. A neutral grade adds nothing. Unlike prefetch, this
    // does not look the name up in the archives.
    void offer(const Entry& e) {
        const grade::GradeRequest& g = e.grade;
        if (g.preset >= 2 && grade::grade_preset_lookup(uint32_t(g.preset)))
            keys.insert(assets::texture_request_key(e.name, g).key);
        else if (g.brightness != 1.0f || g.contrast != 1.0f)
            keys.insert(assets::texture_request_key(e.name, {0, g.brightness, g.contrast}).key);
    }
};

// One generated script line; an empty name stands for a message line, which has no arguments.
struct Command {
    std::string name;
    std::vector<std::string> args;
};

// A request counts whether it is still pending or already in the cache, so the result does not
// depend on how far loading has got.
std::set<std::string> image_keys(const assets::AssetStore& assets) {
    std::set<std::string> out;
    for (const auto& [key, pending] : assets.pending_images) out.insert(key);
    for (const auto& [key, entry] : assets.texture_cache) out.insert(key);
    return out;
}

TEST(Preload, AsksForWhatThePlainWalkAsksForOnRandomWindows) {
    // A fixed seed gives the same windows on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    test::GameFixture f(0);
    ASSERT_GE(f.facts.images.size(), 3u);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The game is shared by all rounds, so keys left from the previous round would otherwise
        // show up as extra requests.
        f.game->assets->texture_cache.clear();
        f.game->assets->pending_images.clear();
        // Layers already on the stage, some graded.
        std::map<int32_t, PlainWalk::Entry> ahead;
        f.game->layers = stage::LayerTable{};
        for (int32_t slot = 0; slot < 6; ++slot) {
            if (rng() % 2) continue;
            stage::LayerRecord r;
            r.name = f.facts.images[rng() % f.facts.images.size()];
            r.content = std::make_shared<const stage::StageImage>();
            r.grade_request = {int32_t(rng() % 3) * 2, rng() % 2 ? 1.0f : 1.2f, 1.0f};
            // Has to come before the record is moved into the layer table, which may leave its
            // name empty.
            ahead[slot] = {r.name, r.grade_request};
            f.game->layers.replace_layer(slot, std::move(r));
        }
        const std::vector<std::string> names = {f.facts.images[0], f.facts.images[1], f.facts.images[2], "NOSUCH",
                                                "white"};
        std::vector<Command> commands;
        for (int i = 0; i < 80; ++i) {
            // Layers run from -1 to 6: STCC takes a negative one as all layers, and slot 6 is
            // never filled beforehand.
            const std::string layer = std::to_string(int(rng() % 8) - 1);
            switch (rng() % 8) {
            case 0:
            case 1:
                // The last argument, index 18, names the slot whose grade the new picture takes
                // over; -1 names none.
                commands.push_back({"STCH", {layer, names[rng() % names.size()], "0", "0", "0", "0", "0", "0", "0",
                                             rng() % 3 ? "0" : "1", "2", "0", "0", "0", "0", "0", "0", "0",
                                             std::to_string(int(rng() % 8) - 1)}});
                break;
            case 2:
                commands.push_back({"STCC", {layer}});
                break;
            case 3:
                commands.push_back({"STEC", {layer, std::to_string(rng() % 90)}});
                break;
            case 4:
                commands.push_back({rng() % 2 ? "SNX2" : "SNX3", {layer, std::to_string(int(rng() % 61) - 30)}});
                break;
            case 5:
                commands.push_back({"FADS", {"0"}});
                break;
            case 6:
                commands.push_back({"", {}});  // a message line
                break;
            default:
                commands.push_back({"WKST", {"1"}});
                break;
            }
        }

        // The plain walk over the same window, from the stage as it stands.
        PlainWalk plain{*f.game->assets, {}};
        size_t messages = 0;
        for (const Command& c : commands) {
            if (c.name.empty()) {
                // The window ends at the third message line; the first two are passed over.
                if (++messages == 3) break;
                continue;
            }
            // Safe for the whole list because each named command above is generated with a number
            // as its first argument.
            const int32_t n = std::stoi(c.args[0]);
            if (c.name == "STCH") {
                // The walk skips white completely, so the slot keeps whatever entry it had.
                if (c.args[1] == "white") continue;
                PlainWalk::Entry e{c.args[1]};
                const int32_t src = std::stoi(c.args[18]);
                // The grade comes from the layer on the stage now, not from the entry in ahead, so
                // grade changes earlier in the window do not carry over through this argument. An
                // empty slot leaves the grade neutral.
                if (src >= 0 && size_t(src) < f.game->layers.records.size() && f.game->layers.records[size_t(src)])
                    e.grade = f.game->layers.records[size_t(src)]->grade_request;
                plain.prefetch(e.name);
                ahead[n] = {e.name, {e.grade.preset, e.grade.brightness, e.grade.contrast}};
            } else if (c.name == "STCC") {
                if (n < 0)
                    ahead.clear();
                else
                    ahead.erase(n);
            } else if (c.name == "STEC") {
                // Presets from 83 up are ignored and the entry keeps its old one; so is a command
                // for a slot without an entry.
                if (const auto it = ahead.find(n); it != ahead.end() && std::stoi(c.args[1]) < 83)
                    it->second.grade.preset = std::stoi(c.args[1]);
            } else if (c.name == "SNX2" || c.name == "SNX3") {
                if (const auto it = ahead.find(n); it != ahead.end()) {
                    // The argument is an offset from neutral: 30 gives 1 + 30/255, about 1.118,
                    // for SNX2 and 1.3 for SNX3.
                    const float v = float(std::stoi(c.args[1]));
                    (c.name == "SNX2" ? it->second.grade.brightness : it->second.grade.contrast) =
                        1.0f + v / (c.name == "SNX2" ? 255.0f : 100.0f);
                }
            } else if (c.name == "FADS") {
                // Offers the grades as they stand at this point, so one that is replaced further
                // on still leaves its key.
                for (const auto& [slot, e] : ahead) plain.offer(e);
            }
        }
        for (const auto& [slot, e] : ahead) plain.offer(e);

        testing::SceneScriptWriter w;
        // This wait holds the script at its first command, so the generated commands are only
        // looked ahead at and never run.
        w.command("WTTM", {"100000"});
        int line = 0;
        for (const Command& c : commands) {
            if (c.name.empty())
                w.message(fmt::format("{:03}", ++line), "a line");
            else
                w.command(c.name, c.args);
        }
        f.load_script(w);
        f.step();
        ASSERT_EQ(f.game->pc, 1u);
        // Comparing whole sets catches a request too many as well as one missing.
        EXPECT_EQ(image_keys(*f.game->assets), plain.keys);
    }
}

// While the script waits, a step asks for nothing; a layer shown, one whose grade
// changes, or one taken away (a slot that held a picture, or only a grade, and holds
// nothing now) has the window asked for again, as has everything once the script moves on.
TEST(Preload, AWaitingScriptAsksAgainOnlyWhenTheWindowChanges) {
    test::GameFixture f(0);
    const std::string picture = f.facts.images.at(0);
    testing::SceneScriptWriter w;
    w.command("WTTM", {"100000"});
    w.command("STCH", {"1", picture, "0", "0", "0", "0", "0", "0", "0", "0", "0"});
    // 51/255 is 0.2, hence the brightness of 1.2 in the key below.
    w.command("SNX2", {"1", "51"});
    f.load_script(w);
    f.step();
    const std::string key = assets::texture_request_key(picture, {0, 1.2f, 1.0f}).key;
    ASSERT_TRUE(image_keys(*f.game->assets).contains(key));

    f.game->assets->texture_cache.clear();
    f.game->assets->pending_images.clear();
    for (int i = 0; i < 3; ++i) f.step(0.0f);
    EXPECT_TRUE(image_keys(*f.game->assets).empty());

    stage::LayerRecord shown;
    shown.name = picture;
    shown.content = std::make_shared<const stage::StageImage>();
    shown.grade_request = {0, 1.5f, 1.0f};
    f.game->layers.replace_layer(3, std::move(shown));
    f.step(0.0f);
    EXPECT_EQ(image_keys(*f.game->assets),
              (std::set<std::string>{key, assets::texture_request_key(picture, {0, 1.5f, 1.0f}).key,
                                     assets::texture_request_key(picture, {}).key}));

    // Each change of the layers while the script still waits has the window walked
    // again, the slots that hold nothing included: one given only a grade, one emptied.
    const auto asked_after = [&](const std::function<void()>& change) {
        // Emptied before the change, so the keys returned come from this one step.
        f.game->assets->texture_cache.clear();
        f.game->assets->pending_images.clear();
        change();
        f.step(0.0f);
        return image_keys(*f.game->assets);
    };
    // What the script alone asks for: the picture plain from STCH, and at brightness 1.2 from
    // SNX2. The layer in slot 3 adds the 1.5 key to make window.
    const std::set<std::string> plain_window{assets::texture_request_key(picture, {}).key, key};
    std::set<std::string> window = plain_window;
    window.insert(assets::texture_request_key(picture, {0, 1.5f, 1.0f}).key);
    stage::LayerRecord graded_only;
    graded_only.grade_request = {0, 1.5f, 1.0f};
    // Copied now because slot 3 is emptied below and then filled again from this copy.
    const stage::LayerRecord shown_again = *f.game->layers.records[3];
    // The steps without a change show that emptying the caches does not itself bring on a new
    // walk, and that each change is answered once.
    EXPECT_TRUE(asked_after([] {}).empty());
    EXPECT_EQ(asked_after([&] { f.game->layers.replace_layer(6, std::move(graded_only)); }), window);
    EXPECT_TRUE(asked_after([] {}).empty());
    // Resets the record directly, without going through replace_layer, and the change must be
    // noticed all the same.
    EXPECT_EQ(asked_after([&] { f.game->layers.records[6].reset(); }), window);
    EXPECT_TRUE(asked_after([] {}).empty());
    EXPECT_EQ(asked_after([&] { f.game->layers.records[3].reset(); }), plain_window);
    EXPECT_TRUE(asked_after([] {}).empty());
    EXPECT_EQ(asked_after([&] { f.game->layers.replace_layer(3, stage::LayerRecord(shown_again)); }), window);

    f.game->assets->texture_cache.clear();
    f.game->assets->pending_images.clear();
    f.game->pc = 2;
    f.step(0.0f);
    EXPECT_TRUE(image_keys(*f.game->assets).contains(assets::texture_request_key(picture, {0, 1.5f, 1.0f}).key));
}

}  // namespace
}  // namespace ostrel::game
