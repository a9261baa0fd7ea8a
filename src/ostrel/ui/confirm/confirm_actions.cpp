// What a confirmation does once the player answered Yes.
#include <limits>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_tabs.hpp"

namespace ostrel::ui {

static void delete_slot(Ui& ui, game::Game& game, uint64_t slot);

namespace {

constexpr const char* kConfirmActionsLog = "ostrel::ui";
constexpr float kConfirmActionsForever = std::numeric_limits<float>::infinity();
constexpr uint64_t kConfirmActionsNoticeLoading = 184, kNoticeDeleting = 188, kNoticeWriteFailed = 189;
constexpr float kConfirmActionsNoticeFrames = 480;
// Slot actions wait this many frames after a delete.
constexpr uint32_t kDeleteCooldown = 180;

// "Skip ahead" is refused while the script holds this variable set.
constexpr std::string_view kSkipAheadBlocked = "F998";
// The mode panel runs its delayed action after this many frames.
constexpr int32_t kDelayedActionFrames = 20;
// The mode panel's states: shown and moving, then closing.
constexpr uint8_t kPanelShown = 1, kPanelMoving = 2, kPanelClosing = 3;
// The quick load centres the pointer in the 640x448 layout space.
constexpr Point2 kConfirmActionsLayoutCentre{320.0f, 224.0f};
// The second title's quick load closes with its own sound.
constexpr uint64_t kSecondTitleQuickLoadSound = 13;

}  // namespace

// Carries out one confirmed question. Not every effect is complete on return: Rewind and SkipAhead
// only arm a delayed action, while LoadSlot, ReplayEnding and ReturnToBacklog leave a request or a
// flag behind. A failed write of the saved data is logged and doesn't stop the action that asked
// for it.
void Ui::run_confirm_action(game::Game& game, render::Renderer& renderer, ConfirmAction question) {
    // Arms an action and starts closing the mode panel if it is shown or moving; a panel in
    // another state is left alone. There is a single delayed_action, so arming a second one
    // replaces the first.
    const auto delay = [&](uint8_t action) {
        delayed_action = {action, kDelayedActionFrames, 0};
        if (mode_panel_state == kPanelShown || mode_panel_state == kPanelMoving) mode_panel_state = kPanelClosing;
        window_hidden = false;
    };
    switch (question.kind) {
    case ConfirmAction::ReturnToTitle:
        game::set_var(game, game::var_names::kGalleryReplay, 0);
        // A flowchart replay left through the menu returns to where the replay began.
        if (replay_return_tab == kFlowchartRow) replay_return_tab = std::exchange(replay_saved_tab, kNoTab);
        // Comes last so that it runs with the replay variable cleared and the return tab already
        // swapped back.
        autosave_and_leave(*this, game);
        break;
    case ConfirmAction::OverwriteSlot: save_into_slot(*this, game, question.value); break;
    case ConfirmAction::LoadSlot:
        show_toast(game, kConfirmActionsNoticeLoading, kConfirmActionsForever);
        // Only notes the slot; the load itself isn't done here. The notice put up above has no
        // time limit.
        save_data.pending_load = question.value;
        break;
    case ConfirmAction::FlowchartJump: {
        if (auto written = persist_savedata(*this, game); !written)
            LOG_WARN(kConfirmActionsLog, "{:#}", written.error());
        // A jump that succeeds drops the whole stack of screens, so no menu is left to return to.
        // One that is refused keeps the stack and closes just the flowchart, if that is the
        // current screen.
        if (game::flowchart_jump(game, question.value, question.first_jump, question.second_jump)) {
            screen = Screen::Game{};
            screen_stack.clear();
            title.movie_started = false;
            reset_embers();
        } else if (screen.is<Screen::Flowchart>()) {
            pop_screen();
        }
        break;
    }
    case ConfirmAction::Rewind: {
        const size_t points = game::history_points(game);
        // While a choice is open a single history point isn't enough and two are needed; otherwise
        // one will do. With no points the answer has no effect.
        if (points > 1 || (points > 0 && !game::choice_open(game))) delay(DelayedAction::kRewind);
        break;
    }
    case ConfirmAction::SkipAhead:
        if (game::var(game, kSkipAheadBlocked) == 0 && !game::choice_open(game)) delay(DelayedAction::kSkipAhead);
        break;
    case ConfirmAction::QuickLoad: {
        if (screen.is<Screen::Title>() || screen.is<Screen::Game>()) {
            const uint64_t quick = save_data.image.layout().quick_slot;
            // The tests run in this order so that the slot number is known to be in range before
            // it is narrowed and looked up. If one of them or the load fails, the screen stays as
            // it is, but the panel is still closed and the pointer centred below.
            if (quick < save_data.slots.size() && save_data.image.slot_used(uint32_t(quick)) &&
                load_from_slot(*this, game, renderer, quick))
                enter_game_screen();
        }
        mode_panel_state = kPanelClosing;
        panel_hover.reset();
        panel_cursor.reset();
        pointing.layout = kConfirmActionsLayoutCentre;
        if (game::second_title(game)) game::play_system_sound(game, kSecondTitleQuickLoadSound);
        break;
    }
    case ConfirmAction::ReplayEnding: {
        const int32_t scene = ending_row(question.value).scene;
        embers_falling();
        replay_return_id = scene;
        // Clears what an earlier replay may have left, since the ReturnToTitle case swaps this tab
        // in when the return tab is the flowchart row.
        replay_saved_tab = kNoTab;
        if (screen.is<Screen::Flowchart>()) {
            replay_return_tab = kFlowchartRow;
            pop_screen();
        } else {
            // Read from the current screen, so the row has to be taken here, before leaving takes
            // effect.
            replay_return_tab = extras_row(screen);
        }
        // Only asks for the scene: the request, the state and the leaving flag are set together,
        // and nothing in this function starts the replay.
        replay_request = {scene, -1, -1};
        flow_replay_state = kReplayRequested;
        leaving = true;
        break;
    }
    case ConfirmAction::ResetConfig:
        // Goes through the same function as the screen's own controls, then writes the result out
        // so that the reset outlasts the session.
        config_screen->apply_config_control(*this, game, kResetConfigControl, 0);
        if (auto written = persist_savedata(*this, game); !written)
            LOG_WARN(kConfirmActionsLog, "{:#}", written.error());
        break;
    case ConfirmAction::ReturnToBacklog:
        leaving = true;
        rewind_pending = true;
        break;
    case ConfirmAction::ReplayReturnToTitle: autosave_and_leave(*this, game); break;
    case ConfirmAction::DeleteSlot: delete_slot(*this, game, question.value); break;
    default: OSTREL_CHECK(false, "confirmation kind {}", question.kind);
    }
}

// Clears a slot in the save image and then writes the file. Only a successful write sets
// delete_completion; a failed one replaces the open-ended notice with one of 480 frames, refreshes
// the slots and returns early.
static void delete_slot(Ui& ui, game::Game& game, uint64_t slot) {
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    ui.show_toast(game, kNoticeDeleting, kConfirmActionsForever);
    // Set after show_toast so that these values overrule the state and limit it may have chosen.
    ui.notice.state = Notice::kTimed;
    ui.notice.limit = kConfirmActionsForever;
    ui.save_data.cooldown = kDeleteCooldown;
    const auto cleared = ui.save_data.image.clear_slot(int64_t(slot));
    // A slot the image refuses to clear counts as a program error, unlike a failed write, which
    // the player is told about.
    OSTREL_CHECK(cleared.has_value(), "deleting save {} outside the save file", slot);
    // The deleted slot may have been the latest one, so this has to follow the clearing and come
    // before the write for the file to hold both changes.
    ui.save_data.image.update_latest_slot();
    if (auto written = ui.save_data.image.write_file(); !written) {
        LOG_WARN(kConfirmActionsLog, "deleting save {}: {:#}", slot, written.error());
        ui.show_toast(game, kNoticeWriteFailed, kConfirmActionsNoticeFrames);
        refresh_slots(ui, game);
        return;
    }
    ui.delete_completion = true;
}

}  // namespace ostrel::ui
