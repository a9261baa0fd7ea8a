#pragma once
// The screens' save data: the save image and its decoded slots, the loads waiting for
// their fade, and the badge and completion a save shows.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "game/model/snapshot.hpp"
#include "savedata/layout.hpp"

namespace ostrel::ui {

// The decoded slots, one entry per slot of the save file; none where a slot is empty or
// does not decode.
using SaveSlotList = std::vector<std::optional<game::GameSnapshot>>;

// The badge that tells an automatic save (or auto mode) happened.
struct StatusBadge {
    static constexpr uint8_t kRising = 0, kFalling = 1, kHidden = 2;
    uint64_t kind = 0;
    float phase = 0;
    uint8_t state = kHidden;
};

// The save/load screen's completion animation after a save.
struct SaveCompletion {
    bool active = false;
    float frames = 0;
};

struct SaveData {
    explicit SaveData(savedata::SaveImage read) : image(std::move(read)) {}

    savedata::SaveImage image;
    SaveSlotList slots;
    std::optional<uint64_t> pending_continue;
    std::optional<uint64_t> pending_load;
    uint32_t cooldown = 0;  // frames
    // The last save whose file write failed, with the write's error; a later save that
    // reaches the file clears it. The host's save commands answer with it.
    std::optional<Error> last_failure;
    StatusBadge status_badge;
    SaveCompletion completion;
};

}  // namespace ostrel::ui
