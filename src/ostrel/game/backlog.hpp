#pragma once
// The backlog: the newest 800 points and message lines of the story, oldest first.

#include <cstdint>
#include <deque>

namespace ostrel::game {

// Kinds of backlog points.
inline constexpr uint16_t kBacklogMessage = 0;
inline constexpr uint16_t kBacklogStage = 1;
inline constexpr uint16_t kBacklogMusic = 2;
inline constexpr uint16_t kBacklogSound = 3;
inline constexpr uint16_t kBacklogAutoSave = 6;
inline constexpr uint16_t kBacklogAutoSaveText = 7;
inline constexpr uint16_t kBacklogStageAfter = 9;
inline constexpr uint16_t kBacklogChoice = 13;

struct BacklogEntry {
    uint64_t scene = 0;
    uint64_t position = 0;
    uint16_t kind = kBacklogMessage;
    bool movie_or_staff = false;  // taken while a movie or a staff sequence runs
    bool is_point() const { return kind != kBacklogMessage; }
};

struct Backlog {
    static constexpr size_t kCapacity = 800;
    std::deque<BacklogEntry> entries;

    void push(const BacklogEntry& entry) {
        if (entries.size() >= kCapacity) entries.pop_front();
        entries.push_back(entry);
    }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const BacklogEntry& newest() const { return entries.back(); }
};

}  // namespace ostrel::game
