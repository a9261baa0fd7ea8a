// Saving the position into a slot, loading a slot and the quick saves.
#include <limits>
#include <optional>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "ui/core/saving.hpp"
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
    TRY(write_save_slot(ui, game, slot, snapshot));
    game::store_records(game, ui.save_data.image);
    return ui.save_data.image.write_file();
}

}  // namespace

Result<void> write_save_slot(Ui& ui, game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot) {
    const savedata::SaveLayout& layout = ui.save_data.image.layout();
    if (slot >= layout.slot_count) return fail("save slot {} is outside 0..{}", slot, layout.slot_count - 1);
    auto record = game::encode_save_slot(game, snapshot);
    if (!record) return fail("position not saveable");
    // A new automatic save pushes the older ones one slot up.
    if (slot == layout.first_auto_slot) ui.save_data.image.shift_auto_saves();
    TRY(ui.save_data.image.write_slot(int64_t(slot), *record));
    ui.save_data.image.update_latest_slot();
    return {};
}

Result<void> save_to_slot(Ui& ui, game::Game& game, uint64_t slot) {
    const auto snapshot = game::saveable_snapshot(game);
    if (!snapshot) return fail("{}", kNotAtSaveablePoint);
    const Result<void> written = write_slot_and_file(ui, game, slot, *snapshot);
    if (!written) {
        // The slot stays in the image; the next write of the file stores it.
        LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        ui.save_data.last_failure = Error(written.error()).add_context(fmt::format("save to slot {}", slot));
        return fail(*ui.save_data.last_failure);
    }
    ui.save_data.last_failure.reset();
    refresh_slots(ui, game);
    return {};
}

bool load_from_slot(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t slot) {
    const auto record =
        slot < ui.save_data.image.layout().slot_count ? ui.save_data.image.slot_record(int64_t(slot)) : std::nullopt;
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
    // A save loaded during a replay is ordinary play.
    ui.leave_replay();
    return true;
}

void save_into_slot(Ui& ui, game::Game& game, uint64_t slot) {
    const auto snapshot = game::saveable_snapshot(game);
    if (!snapshot) return;
    // The order as the player sees it now stays while the completion shows.
    std::vector<uint64_t> order = ui.save_load_screen->save_slot_order(ui, true);
    const Result<void> written = write_slot_and_file(ui, game, slot, *snapshot);
    if (!written) {
        LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        ui.show_toast(game, kSaveFailedMessage, kSaveFailedFrames);
        refresh_slots(ui, game);
        return;
    }
    ui.show_toast(game, kSavedMessage, std::numeric_limits<float>::infinity());
    ui.notice.state = Notice::kTimed;
    ui.notice.limit = kSavedNoticeLimit;
    ui.save_data.completion = {true, 0.0f};
    ui.save_load_screen->just_saved_slot = slot;
    ui.save_load_screen->slot_order_cache = std::move(order);
    // The slot's old preview goes with the list.
    refresh_slots(ui, game);
}

void autosave_and_leave(Ui& ui, game::Game& game) {
    const uint64_t slot = ui.save_data.image.layout().first_auto_slot;
    const auto current = game::saveable_snapshot(game);
    const game::GameSnapshot* newest =
        slot < ui.save_data.slots.size() && ui.save_data.slots[slot] ? &*ui.save_data.slots[slot] : nullptr;
    const bool unchanged = current && newest && same_position(*current, *newest);
    if (!saving_forbidden(game) && !unchanged && game::can_save_now(game)) {
        if (ui.save_data.cooldown != 0) {
            // A save moments ago wrote the file: this one stays in memory until the next.
            auto written = current ? write_save_slot(ui, game, slot, *current) : fail("position not saveable");
            if (written)
                refresh_slots(ui, game);
            else
                LOG_WARN(kSaveActionsLog, "save to slot {}: {:#}", slot, written.error());
        } else if (save_to_slot(ui, game, slot)) {
            ui.save_data.status_badge = {kSaveActionsBadgeAutoSave, 0.0f, StatusBadge::kRising};
        }
        ui.save_data.cooldown = kSaveCooldownFrames;
    }
    // The screen fades out; then the update quits the game to the title.
    ui.update_state.quit_after_fade = true;
    ui.leaving = true;
    ui.embers.strength_rate = ui.embers.second_rate = kEmbersFallOnLeaving;
    ui.embers.rising = false;
}

Result<void> quick_save(Ui& ui, game::Game& game) {
    if (!ui.is_on_game_screen()) return fail("{}", kQuickSaveOffTheGameScreen);
    Result<void> saved = fail("{}", kNotAtSaveablePoint);
    if (game::can_save_now(game)) saved = save_to_slot(ui, game, ui.save_data.image.layout().quick_slot);
    if (saved) ui.save_data.status_badge = {kBadgeQuickSave, 0.0f, StatusBadge::kRising};
    ui.save_data.cooldown = kSaveCooldownFrames;
    return saved;
}

Result<void> orvain_quick_save(Ui& ui, game::Game& game) {
    const uint64_t slot = ui.save_data.image.layout().quick_slot;
    const auto current = game::saveable_snapshot(game);
    const game::GameSnapshot* kept =
        slot < ui.save_data.slots.size() && ui.save_data.slots[slot] ? &*ui.save_data.slots[slot] : nullptr;
    const bool unchanged = current && kept && same_position(*current, *kept);
    std::optional<Error> refused;
    if (saving_forbidden(game))
        refused = Error("the story forbids saving here");
    else if (ui.save_data.cooldown != 0)
        refused = Error(fmt::format("quick save is cooling down: {} of {} frames left", ui.save_data.cooldown,
                                    kSaveCooldownFrames));
    else if (unchanged)
        refused = Error("the quick save slot already holds this position");
    else if (in_scenes_without_quick_saves(game))
        refused = Error(fmt::format("scene {} offers no quick save", game::scene_index(game)));
    if (refused) {
        game::play_system_sound(game, kSaveActionsOrvainSoundRefuse);
        ui.sound_played = true;
        return fail(std::move(*refused));
    }
    game::play_system_sound(game, kSaveActionsOrvainSoundAccept);
    ui.sound_played = true;
    // A position that cannot be saved now still shows the badge and sounds as saved;
    // a save whose file write failed shows neither.
    const bool writes = current && game::can_save_now(game);
    const Result<void> saved = writes ? save_to_slot(ui, game, slot) : fail("{}", kNotAtSaveablePoint);
    ui.save_data.cooldown = kSaveCooldownFrames;
    if (writes && !saved) return saved;
    ui.save_data.status_badge = {kBadgeQuickSave, 0.0f, StatusBadge::kRising};
    game::play_system_sound(game, kOrvainSoundSaved);
    return saved;
}

}  // namespace ostrel::ui
