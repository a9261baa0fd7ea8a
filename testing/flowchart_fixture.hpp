#pragma once
// Flowchart tables for tests and the sample games: the rows the first title's data is
// known to begin with and the kinds of special rule it has, with a few extra nodes,
// targets and edges so that every kind of rule can be reached. Fixtures, never the
// title's real tables.

#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel::testing {

// The five "flowchart_..." keys of the title tables.
nlohmann::json flowchart_fixture();

// Scene indexes of the fixture's scene-node table with the node each has.
struct FlowchartFixtureScenes {
    static constexpr uint64_t node_486 = 1, node_1 = 4, node_51 = 7, node_67 = 8, node_66 = 10, node_52 = 11;
    static constexpr uint64_t node_101 = 21, node_136 = 22, node_355 = 23, node_24 = 24, node_48 = 527;
    static constexpr uint64_t node_1196 = 428;
};

}  // namespace ostrel::testing
