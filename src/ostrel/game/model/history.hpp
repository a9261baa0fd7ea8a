#pragma once
// The rewind history: the positions of the automatic save points, oldest first.

#include <cstdint>
#include <optional>

#include "game/model/snapshot.hpp"

namespace ostrel::game {

struct HistoryPoint {
    GameSnapshot snapshot;             // without parent
    std::optional<uint64_t> backlog_id;  // the backlog entry pushed with the point
};

// The automatic save points keep at most this many points.
inline constexpr size_t kHistoryCapacity = 300;

}  // namespace ostrel::game
