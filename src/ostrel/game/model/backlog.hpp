#pragma once
// The backlog: the newest 800 message lines and backlog points of the story, oldest
// first, each with the position it can be restored to.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/model/snapshot.hpp"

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

// The page line count of a backlog point (an entry that is not a message line).
inline constexpr uint64_t kBacklogPointMarker = std::numeric_limits<uint64_t>::max() - 1;

// The preview map's id of the backlog's one entry picture.
inline constexpr uint64_t kBacklogPreviewId = std::numeric_limits<uint64_t>::max() - 1;

// Where an entry stands: scene, command index and, for a message line, the number of
// page lines once the line was added (kBacklogPointMarker for a point).
struct BacklogPosition {
    uint64_t scene_index = 0;
    uint64_t pc = 0;
    uint64_t page_line_count = kBacklogPointMarker;
};

struct BacklogEntry {
    GameSnapshot snapshot;  // without parent
    uint64_t scene_index = 0;
    uint64_t pc = 0;
    uint64_t page_line_count = kBacklogPointMarker;
    uint64_t id = 0;
    int32_t replay_counter = 0;  // the replay section counter when pushed
    uint16_t kind = kBacklogMessage;
    bool movie_or_staff = false;  // taken while a movie or a staff sequence ran

    bool is_point() const { return page_line_count == kBacklogPointMarker; }
};

// The ring of entries; eviction at either end is constant-time. Its slots grow up to
// kCapacity (further only if more entries are appended) and are reused from then on; a
// dropped entry's slot is emptied at once.
class Backlog {
public:
    static constexpr size_t kCapacity = 800;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // 0 = oldest.
    const BacklogEntry& at(size_t i) const { return slots_[slot(i)]; }
    BacklogEntry& at(size_t i) { return slots_[slot(i)]; }
    const BacklogEntry& newest() const { return at(count_ - 1); }
    BacklogEntry& newest() { return at(count_ - 1); }
    const BacklogEntry& oldest() const { return at(0); }
    // The entry with `id`, or null.
    const BacklogEntry* find(uint64_t id) const;

    void append(BacklogEntry entry);
    void drop_oldest();
    void drop_newest();
    // Keeps the `count` oldest entries.
    void keep_oldest(size_t count);
    void clear();

private:
    size_t slot(size_t i) const {
        const size_t s = head_ + i;
        return s < slots_.size() ? s : s - slots_.size();
    }

    std::vector<BacklogEntry> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

// One message line of the backlog as the second title's message window lists it.
struct BacklogRow {
    std::string message_text;
    std::optional<std::string> voice_name;
    uint64_t id = 0;
    int32_t window_style = 0;    // F1105 of the entry's variables, 0 without it
    bool line_mode_one = false;  // F823 was 1 and no movie or staff sequence ran
};

}  // namespace ostrel::game
