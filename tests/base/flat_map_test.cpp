#include "base/flat_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

namespace ostrel {
namespace {

using Map = FlatMap<uint32_t, uint64_t, std::hash<uint32_t>>;

// The table and a plain map through the same random inserts, erasures, look-ups,
// clears and reserves (of room below, at and above what the table holds) answer alike.
TEST(FlatMap, MatchesAPlainMapThroughRandomOperationsWithReserves) {
    std::mt19937 rng(7);
    for (uint32_t key_range : {40u, 300u, 5000u}) {
        Map map;
        std::unordered_map<uint32_t, uint64_t> plain;
        for (int step = 0; step < 20000; ++step) {
            const uint32_t key = rng() % key_range;
            const uint32_t action = rng() % 100;
            if (action < 50) {
                const uint64_t value = rng();
                map[key] = value;
                plain[key] = value;
            } else if (action < 75) {
                ASSERT_EQ(map.erase(key), plain.erase(key)) << key;
            } else if (action < 97) {
                const auto it = map.find(key);
                const auto p = plain.find(key);
                ASSERT_EQ(it != map.end(), p != plain.end()) << key;
                if (p != plain.end()) {
                    ASSERT_EQ(it->second, p->second) << key;
                }
            } else if (action < 99) {
                map.reserve(size_t(rng() % (2 * key_range)));
            } else if (rng() % 8 == 0) {
                map.clear();
                plain.clear();
            }
            ASSERT_EQ(map.size(), plain.size());
        }
        size_t visited = 0;
        for (const auto& [key, value] : map) {
            ++visited;
            ASSERT_TRUE(plain.contains(key)) << key;
            EXPECT_EQ(plain.at(key), value) << key;
        }
        EXPECT_EQ(visited, plain.size());
    }
}

// Room given for n entries holds them without moving any: an entry's value stays where
// it was while the table fills to n, and a reserve below what it holds moves nothing.
TEST(FlatMap, ReservedRoomKeepsEntriesInPlace) {
    for (size_t n : {1u, 31u, 32u, 33u, 100u, 1000u}) {
        Map map;
        map.reserve(n);
        std::vector<const uint64_t*> where;
        for (uint32_t k = 0; k < n; ++k) {
            map[k * 7919u] = k;
            where.push_back(&map.at(k * 7919u));
        }
        map.reserve(n / 2);
        for (uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(&map.at(k * 7919u), where[k]) << "n " << n << " entry " << k;
            EXPECT_EQ(map.at(k * 7919u), k);
        }
    }
}

}  // namespace
}  // namespace ostrel
