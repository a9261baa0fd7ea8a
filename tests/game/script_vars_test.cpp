// The variable store's shared slots against a plain map: random writes, erasures,
// positions taken and positions restored, where every position must keep the values
// it was taken with however the game and the other positions change afterwards.

#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/model/script_vars.hpp"

namespace ostrel::game {
namespace {

using Plain = std::map<std::string, int32_t, std::less<>>;

Plain locals_of(const Plain& all) {
    Plain out;
    for (const auto& [name, value] : all)
        if (name[0] != 'G') out.emplace(name, value);
    return out;
}

Plain as_map(const SnapshotVars& vars) {
    Plain out;
    for (const auto& [name, value] : vars) EXPECT_TRUE(out.emplace(std::string(name), value).second) << name;
    return out;
}

TEST(ScriptVars, SharedSlotsAgreeWithAPlainMapOnRandomRuns) {
    std::mt19937 rng(42);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        ScriptVars vars;
        Plain model;
        std::vector<std::pair<SnapshotVars, Plain>> taken;
        // Few names, so writes, re-writes and erasures hit the same slots and chunks.
        const int names = 50 + int(rng() % 400);
        for (int op = 0; op < 3000; ++op) {
            const uint32_t pick = rng() % 100;
            const std::string name = fmt::format("{}{:03}", rng() % 8 == 0 ? 'G' : 'F', rng() % uint32_t(names));
            if (pick < 70) {
                const int32_t value = int32_t(rng() % 7) - 3;  // repeats: a write of the same value
                vars.set(name, value);
                model[name] = value;
            } else if (pick < 80) {
                vars.erase(name);
                model.erase(name);
            } else if (pick < 90) {
                taken.emplace_back(vars.locals(), locals_of(model));
            } else if (pick < 93 && !taken.empty()) {
                // A restore keeps the globals and takes the position's other variables.
                const auto& [position, values] = taken[rng() % taken.size()];
                vars.replace_locals(position);
                std::erase_if(model, [](const auto& kv) { return kv.first[0] != 'G'; });
                model.insert(values.begin(), values.end());
            } else if (pick < 94) {
                vars.clear_locals();
                std::erase_if(model, [](const auto& kv) { return kv.first[0] != 'G'; });
            } else {
                ASSERT_EQ(vars.get(name), model.contains(name) ? model.at(name) : 0) << name;
                ASSERT_EQ(vars.contains(name), model.contains(name)) << name;
            }
        }
        ASSERT_EQ(vars.size(), model.size());
        Plain all;
        vars.for_each([&](std::string_view name, int32_t value) { all.emplace(std::string(name), value); });
        EXPECT_EQ(all, model);
        for (const auto& [position, values] : taken) {
            ASSERT_EQ(as_map(position), values);
            ASSERT_EQ(position.size(), values.size());
            for (const auto& [name, value] : values) ASSERT_EQ(position.get(name), value);
        }
        // Positions compare by their values, not by where the values are stored.
        for (size_t i = 0; i + 1 < taken.size(); ++i)
            ASSERT_EQ(taken[i].first == taken[i + 1].first, taken[i].second == taken[i + 1].second) << i;
    }
}

// The change count against a plain map: a write or erasure moves it exactly when what
// some name reads changes; a restore or a clear moves it whenever the values change.
TEST(ScriptVars, TheChangeCountMovesWheneverAValueChanges) {
    std::mt19937 rng(7);
    ScriptVars vars;
    Plain model;
    std::vector<std::pair<SnapshotVars, Plain>> taken;
    auto reads = [&](const std::string& name) { return model.contains(name) ? model.at(name) : 0; };
    for (int op = 0; op < 4000; ++op) {
        SCOPED_TRACE(op);
        const uint32_t pick = rng() % 100;
        const std::string name = fmt::format("{}{:03}", rng() % 4 == 0 ? 'G' : 'F', rng() % 40);
        const uint64_t before = vars.change_count();
        if (pick < 70) {
            const int32_t value = int32_t(rng() % 3) - 1;
            const bool changes = !model.contains(name) || model.at(name) != value;
            vars.set(name, value);
            model[name] = value;
            ASSERT_EQ(vars.change_count() != before, changes) << name << " = " << value;
        } else if (pick < 85) {
            const bool changes = model.contains(name);
            vars.erase(name);
            model.erase(name);
            ASSERT_EQ(vars.change_count() != before, changes) << name;
        } else if (pick < 95) {
            taken.emplace_back(vars.locals(), locals_of(model));
        } else if (!taken.empty()) {
            const auto& [position, values] = taken[rng() % taken.size()];
            const bool changes = locals_of(model) != values;
            vars.replace_locals(position);
            std::erase_if(model, [](const auto& kv) { return kv.first[0] != 'G'; });
            model.insert(values.begin(), values.end());
            if (changes) {
                ASSERT_NE(vars.change_count(), before);
            }
        }
        ASSERT_EQ(vars.get(name), reads(name)) << name;
    }
    const uint64_t before = vars.change_count();
    vars.clear_globals();
    EXPECT_NE(vars.change_count(), before);
}


// A list made by hand behaves as the list of pairs it is written as: the first of a
// repeated name is read, a restore lets the later one win, and editing a copy leaves
// the original alone.
TEST(ScriptVars, HandMadePositionLists) {
    SnapshotVars made = {{"F823", 1}, {"F1105", 4}, {"F823", 0}};
    EXPECT_EQ(made.get("F823"), 1);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(made.get("F999"), std::nullopt);

    SnapshotVars copy = made;
    copy.set("F1105", 9);
    copy.set("F001", 2);
    EXPECT_EQ(made.get("F1105"), 4);
    EXPECT_EQ(made.get("F001"), std::nullopt);
    EXPECT_EQ(copy.get("F1105"), 9);
    EXPECT_FALSE(copy == made);

    ScriptVars vars;
    vars.set("G001", 5);
    vars.set("F002", 7);
    vars.replace_locals(made);
    EXPECT_EQ(vars.get("F823"), 0);
    EXPECT_EQ(vars.get("F1105"), 4);
    EXPECT_EQ(vars.get("F002"), 0);
    EXPECT_EQ(vars.get("G001"), 5);
    EXPECT_EQ(vars.size(), 3u);  // G001, F823, F1105
}

// A name taken as its own key must be what the normalisation makes of it for any F823,
// and every name so normalised must be taken as it stands; reads and writes by name
// then agree with those through the normalised key.
TEST(ScriptVars, NamesTakenAsKeysAgreeWithTheNormalisationOnRandomNames) {
    std::mt19937 rng(7);
    static constexpr std::string_view kFirst = "FGZCfgzcAx_";
    static constexpr std::string_view kRest = "0000123456789aA-";
    static constexpr int32_t kF823[] = {0, 1, -1, 10, 2147483647, -2147483647 - 1};
    ScriptVars by_name, by_key;
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        const size_t length = rng() % 13;
        for (size_t k = 0; k < length; ++k) {
            // Mostly digits after the first character, so the F, G, Z and C numbers are common.
            const bool digit = k > 0 && rng() % 6 != 0;
            name += k == 0 ? kFirst[rng() % kFirst.size()]
                           : digit ? char('0' + rng() % 10) : kRest[rng() % kRest.size()];
        }
        const int32_t f823 = kF823[rng() % std::size(kF823)];
        const std::string key = resolve_var_name(name, f823);
        ASSERT_EQ(is_var_key(name), key == name && resolve_var_name(name, int32_t(uint32_t(f823) + 1u)) == name) << name;
        by_name.set(std::string(var_names::kLineModeLine), f823);
        by_key.set(std::string(var_names::kLineModeLine), f823);
        const int32_t value = int32_t(rng() % 5);
        by_name.assign(name, value);
        by_key.set(key, value);
        ASSERT_EQ(by_name.var(name), by_key.get(key)) << name;
    }
    Plain a, b;
    by_name.for_each([&](std::string_view n, int32_t v) { a.emplace(std::string(n), v); });
    by_key.for_each([&](std::string_view n, int32_t v) { b.emplace(std::string(n), v); });
    EXPECT_EQ(a, b);
    EXPECT_GT(a.size(), 100u);
}

}  // namespace
}  // namespace ostrel::game
