// The decoded slot list of the save image.
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {
// Decodes each record of the save image into the slot list that Ui holds, building it aside and
// swapping it in once complete.
constexpr const char* kUiSlotsLog = "ostrel::ui";
}  // namespace

void refresh_save_slot_list(Ui& ui, game::Game& game) {
    const uint32_t count = ui.save_data.image.layout().slot_count;
    SaveSlotList slots(count);
    for (uint32_t n = 0; n < count; ++n) {
        const auto record = ui.save_data.image.slot_record(n);
        // A slot without a record keeps its default entry silently; the warning below is for
        // records that exist but cannot be decoded.
        if (!record) continue;
        slots[n] = game::decode_save_slot(game, *record);
        if (!slots[n]) LOG_WARN(kUiSlotsLog, "save record {} does not resolve to a script position", n);
    }
    ui.save_data.slots = std::move(slots);
}

void refresh_slots(Ui& ui, game::Game& game) {
    refresh_save_slot_list(ui, game);
    game::clear_image_cache(game, false, 0);
}

}  // namespace ostrel::ui
