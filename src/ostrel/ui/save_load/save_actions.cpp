// Saving the position into a slot, loading a slot and the quick saves.
#include <limits>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/save_load/save_rules.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kSaveActionsLog = "ostrel::ui";
// Frames before the next automatic or quick save is written to the file.
constexpr uint32_t kSaveCooldownFrames = 180;
// Notices of the save screen: saved, and the save failed (shown for 480 frames).
constexpr uint64_t kSavedMessage = 183, kSaveFailedMessage = 189;
constexpr float kSaveFailedFrames = 480;
constexpr float kSavedNoticeLimit = 30;
// The status badge's kinds: a quick save, an automatic save.
constexpr uint64_t kBadgeQuickSave = 1, kSaveActionsBadgeAutoSave = 2;
// The embers fall when the game is left for the title.
constexpr float kEmbersFallOnLeaving = -1.0f / 30.0f;
// System sounds of the second title's quick save: accepted, refused, saved.
constexpr uint64_t kSaveActionsOrvainSoundAccept = 0, kSaveActionsOrvainSoundRefuse = 1, kOrvainSoundSaved = 13;

// The slot into the image, the records beside it, then the whole file, stopping at the
// first error.
Result<void> write_slot_and_file(Ui& ui, game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot) {
    TRY(ui.write_save_slot(game, slot, snapshot));
    game::store_records(game, ui.save_image);
    return ui.save_image.write_file();
}

}  // namespace

Result<void> Ui::write_save_slot(game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot) {
    const savedata::SaveLayout& layout = save_image.layout();
    if (slot >= layout.slot_count) return fail("save slot {} is outside 0..{}", slot, layout.slot_count - 1);
    auto record = game::encode_save_slot(game, snapshot);
    if (!record) return fail("position not saveable");
    // A new automatic save pushes the older ones one slot up.
    if (slot == layout.first_auto_slot) save_image.shift_auto_saves();
    TRY(save_image.write_slot(int64_t(slot), *record));
    save_image.update_latest_slot();
    return {};
}

bool Ui::save_to_slot(game::Game& game, uint64_t slot) {
    const auto snapshot = game::saveable_snapshot(game);
    if (!snapshot) return false;
    const Result<void> written = write_slot_and_file(*this, game, slot, *snapshot);
    if (!written) {
        // The slot stays in the image; the next write of the file stores it.
        LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        last_save_failure = Error(written.error()).add_context(fmt::format("save to slot {}", slot));
        return false;
    }
    last_save_failure.reset();
    refresh_slots(game);
    return true;
}

bool Ui::load_from_slot(game::Game& game, render::Renderer& renderer, uint64_t slot) {
    const auto record = slot < save_image.layout().slot_count ? save_image.slot_record(int64_t(slot)) : std::nullopt;
    if (!record) {
        LOG_WARN(kSaveActionsLog, "load slot {}: no saved game there", slot);
        return false;
    }
    auto snapshot = game::decode_save_slot(game, *record);
    if (!snapshot) {
        LOG_WARN(kSaveActionsLog, "load slot {}: the saved game does not resolve to a script position", slot);
        return false;
    }
    game::reset_state(game);
    game::load_snapshot(game, renderer, *snapshot, false);
    return true;
}

void Ui::save_into_slot(game::Game& game, uint64_t slot) {
    const auto snapshot = game::saveable_snapshot(game);
    if (!snapshot) return;
    // The order as the player sees it now stays while the completion shows.
    std::vector<uint64_t> order = save_load_screen->save_slot_order(*this, true);
    const Result<void> written = write_slot_and_file(*this, game, slot, *snapshot);
    if (!written) {
        LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        show_toast(game, kSaveFailedMessage, kSaveFailedFrames);
        refresh_slots(game);
        return;
    }
    show_toast(game, kSavedMessage, std::numeric_limits<float>::infinity());
    toast_state = kToastTimed;
    toast_limit = kSavedNoticeLimit;
    save_completion = {true, 0.0f};
    save_load_screen->just_saved_slot = slot;
    save_load_screen->slot_order_cache = std::move(order);
    // The slot's old preview goes with the list.
    refresh_slots(game);
}

void Ui::autosave_and_leave(game::Game& game) {
    const uint64_t slot = save_image.layout().first_auto_slot;
    const auto current = game::saveable_snapshot(game);
    const game::GameSnapshot* newest = slot < save_slots.size() && save_slots[slot] ? &*save_slots[slot] : nullptr;
    const bool unchanged = current && newest && same_position(*current, *newest);
    if (!saving_forbidden(game) && !unchanged && game::can_save_now(game)) {
        if (save_cooldown != 0) {
            // A save moments ago wrote the file: this one stays in memory until the next.
            auto written = current ? write_save_slot(game, slot, *current) : fail("position not saveable");
            if (written)
                refresh_slots(game);
            else
                LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        } else if (save_to_slot(game, slot)) {
            status_badge = {kSaveActionsBadgeAutoSave, 0.0f, StatusBadge::kRising};
        }
        save_cooldown = kSaveCooldownFrames;
    }
    // The screen fades out; then the update quits the game to the title.
    update_state.quit_after_fade = true;
    leaving = true;
    embers.strength_rate = embers.second_rate = kEmbersFallOnLeaving;
    embers.rising = false;
}

void Ui::quick_save(game::Game& game) {
    if (!is_on_game_screen()) return;
    if (game::can_save_now(game) && save_to_slot(game, save_image.layout().quick_slot))
        status_badge = {kBadgeQuickSave, 0.0f, StatusBadge::kRising};
    save_cooldown = kSaveCooldownFrames;
}

void Ui::orvain_quick_save(game::Game& game) {
    const uint64_t slot = save_image.layout().quick_slot;
    const auto current = game::saveable_snapshot(game);
    const game::GameSnapshot* kept = slot < save_slots.size() && save_slots[slot] ? &*save_slots[slot] : nullptr;
    const bool unchanged = current && kept && same_position(*current, *kept);
    if (saving_forbidden(game) || save_cooldown != 0 || unchanged || in_scenes_without_quick_saves(game)) {
        game::play_system_sound(game, kSaveActionsOrvainSoundRefuse);
        sound_played = true;
        return;
    }
    game::play_system_sound(game, kSaveActionsOrvainSoundAccept);
    sound_played = true;
    // A save whose file write failed shows neither the badge nor the saved sound.
    bool failed = false;
    if (game::can_save_now(game)) {
        last_save_failure.reset();
        failed = !save_to_slot(game, slot) && last_save_failure;
    }
    save_cooldown = kSaveCooldownFrames;
    if (failed) return;
    status_badge = {kBadgeQuickSave, 0.0f, StatusBadge::kRising};
    game::play_system_sound(game, kOrvainSoundSaved);
}

}  // namespace ostrel::ui
