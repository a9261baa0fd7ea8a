// The actions of the first title's screens and the cancel key.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/wait_state.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/input/navigate.hpp"
#include "ui/model/orvain_unlock.hpp"

namespace ostrel::ui {

static void config_control(Ui& ui, game::Game& game, int32_t value, uint64_t control);
static void jump_to_backlog_entry(Ui& ui, game::Game& game);
static void back(Ui& ui, game::Game& game);
static void save_load_slot(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t slot);
static void orvain_back_to_archive(Ui& ui, game::Game& game, bool after_replay);
static void return_after_replay(Ui& ui, game::Game& game, render::Renderer& renderer);
static void open_extras(Ui& ui, game::Game& game, render::Renderer& renderer);
static void open_flowchart_action(Ui& ui, game::Game& game, render::Renderer& renderer);
static void open_load_screen(Ui& ui, game::Game& game);
static void mark_press_flash(Ui& ui, const game::Game& game, UiAction action);
static void embers_rising(Ui& ui, float rate);

namespace {

constexpr const char* kLog = "ostrel::ui";
// Counting frames down from infinity leaves infinity, so a notice shown with this does not run out
// by itself.
constexpr float kForever = std::numeric_limits<float>::infinity();

// System sounds.
constexpr uint64_t kSoundDecide = 1, kSoundRefuse = 2, kSoundOpen = 3, kSoundStart = 6;
// The second title's title screen decides with its own sound.
constexpr uint64_t kSoundSecondTitleDecide = 0;

// Notices.
constexpr uint64_t kNoticeLoading = 184, kNoticeEmptySlot = 190, kNoticeNoContinue = 193;
constexpr uint64_t kNoticeNoFlowchart = 1496;
constexpr float kNoticeFrames = 480;

// The first flag set's bit of a played prologue.
constexpr uint64_t kPrologueSeenBit = 485;
// Bit 485 lies in the 64-bit word 485 / 64 = 7, so the set needs eight words before the bit can be
// read.
constexpr size_t kPrologueWords = 8;

// A new game fades the title's music over (volume × 100 / this) seconds.
constexpr float kNewGameFadeDivisor = 90.0f;
// 100 / 90, which is what the formula above gives at full volume.
constexpr double kNewGameSilentFade = 1.1111111;
// Going from 0 to 1 takes 100 steps at 0.01 and 50 at 0.02.
constexpr float kTitleExitStep = 0.01f, kExtrasExitStep = 0.02f;

// Ember rates: rising when a screen opens over the title or menu.
constexpr float kEmbersSecondRate = 1.0f / 60.0f;
constexpr float kEmbersOverTitle = 0.024f, kEmbersToExtras = 0.02f, kEmbersOpenExtras = 0.04f;
constexpr float kEmbersOpenMenu = 0.0555f;
// Falling when a replay leaves the screens.
constexpr float kEmbersFalling = -0.04f;

// The menu's cancel puts the pointer on its lowest button row (layout units).
constexpr float kMenuCancelPointerY = 398.0f;

// A replay that ends on music 2 keeps it playing into the title.
constexpr int32_t kTitleMusic = 2;
// The second title's archive music, when everything is unlocked and else.
constexpr int32_t kSecondTitleAllUnlockedMusic = 42, kSecondTitleArchiveMusic = 65;
// Ending replays start the scenes from this number on.
constexpr int32_t kFirstEndingScene = 1000;

// Configuration controls with an action of their own: the reset, the four languages,
// and the voice rows (which answer with a sound).
constexpr uint64_t kLanguageControls = 800, kLanguageControlCount = 4;
// The end is exclusive: voice rows are 400 to 699, and the languages above are 800 to 803.
constexpr uint64_t kVoiceControls = 400, kVoiceControlsEnd = 700;
constexpr int32_t kConfigChangeFrames = 20, kLanguageInputPause = 5;

// The close animation of a dialog: answered, or cancelled.
constexpr std::array<float, 2> kDialogAnswered{15.0f, 1.0f}, kDialogCancelled{1.0f, 1.0f};

// The menu's five buttons in list order: save, load, configuration, flowchart, title.
uint64_t menu_button_position(uint8_t code) {
    switch (code) {
    case UiAction::OpenSave: return 0;
    case UiAction::OpenLoad: return 1;
    case UiAction::OpenConfig: return 2;
    case UiAction::OpenFlowchart: return 3;
    default: return 4;  // title
    }
}

// A set with too few words counts as a prologue not yet seen, and the size test must come first to
// keep the bit test inside the set.
bool prologue_seen(const game::Game& game) {
    return game::node_bits(game).size() >= kPrologueWords && game::bitset_test(game::node_bits(game), kPrologueSeenBit);
}

// Whether the game's newest save lies in the slot list and is used.
std::optional<uint64_t> continue_slot(const Ui& ui) {
    // The negative index is ruled out before the cast to size_t, and the list bound before the
    // image is asked about the slot.
    const savedata::LatestSlot latest = ui.save_data.image.latest_slot();
    if (!latest.used || latest.index < 0 || size_t(latest.index) >= ui.save_data.slots.size() ||
        !ui.save_data.image.slot_used(latest.index))
        return std::nullopt;
    return uint64_t(latest.index);
}

// The bound is tested on the full 64-bit number before it is narrowed. Otherwise 4294967297 would
// turn into slot 1.
bool slot_used(const Ui& ui, uint64_t slot) {
    return slot < ui.save_data.slots.size() && ui.save_data.image.slot_used(uint32_t(slot));
}

}  // namespace

// Also records that a sound was played. The cancel paths that call game::play_system_sound
// directly leave that mark untouched.
void Ui::play_sound(game::Game& game, uint64_t sound) {
    game::play_system_sound(game, sound);
    sound_played = true;
}

// Sets only the rates and the direction; particles and current strength carry on from where they
// are. embers_falling is its counterpart, with both rates negative.
static void embers_rising(Ui& ui, float rate) {
    ui.embers.strength_rate = rate;
    ui.embers.second_rate = kEmbersSecondRate;
    ui.embers.rising = true;
}

void Ui::embers_falling() {
    embers.strength_rate = embers.second_rate = kEmbersFalling;
    embers.rising = false;
}

// A fresh ember field: no particles, rates and values zero, a new generator.
void Ui::reset_embers() {
    // The assignment wipes the generator together with the rest, so seeding has to come after it.
    embers = EmberField{};
    embers.rng = game::tinymt32_init(game::clock_seed_now());
}

// Finds which button the action belongs to and starts its flash. The position is an index into the
// list the current screen shows, so this must run before the action changes the screen. An action
// without a matching button leaves the previous flash as it is.
static void mark_press_flash(Ui& ui, const game::Game& game, UiAction action) {
    if (game::second_title(game)) return;
    if (ui.screen.is<Screen::Title>() && action.code != UiAction::ExtrasFromTitle) {
        // Whole actions are compared, not just their codes, so entries that differ only in their
        // value stay apart.
        const auto items = title_menu_items(ui);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].action == action) {
                ui.press_flash = {PressFlash::kTitleMenu, i, Ui::kPressFlashFrames};
                break;
            }
    } else if (ui.screen.is<Screen::Menu>()) {
        switch (action.code) {
        case UiAction::OpenLoad:
        case UiAction::OpenSave:
        case UiAction::OpenConfig:
        case UiAction::OpenFlowchart:
        case UiAction::TitleFromMenu:
            ui.press_flash = {PressFlash::kGameMenu, menu_button_position(action.code), Ui::kPressFlashFrames};
            break;
        default: break;
        }
    } else if (ui.screen.is<Screen::Confirm>() && (action.code == UiAction::Yes || action.code == UiAction::No)) {
        // The dialog's buttons are looked up among all its hit targets, so the stored index counts
        // targets, not just Yes and No.
        const auto targets = hit_targets(ui, game);
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].action == action) {
                ui.press_flash = {PressFlash::kDialogButtons, i, Ui::kPressFlashFrames};
                break;
            }
    }
}

// Carries out one screen action. Some cases only record a request, such as title_exit_action or
// pending_continue, and others run a second action through this same method, which then passes the
// flash marking again.
void Ui::run_action(game::Game& game, render::Renderer& renderer, UiAction action) {
    mark_press_flash(*this, game, action);
    switch (action.code) {
    case UiAction::NewGame:
        if (screen.is<Screen::Title>()) play_sound(game, kSoundStart);
        // With the prologue already seen, the title fades first and BeginNewGame is stored for
        // later; in all other cases it runs at once.
        if (screen.is<Screen::Title>() && prologue_seen(game)) {
            // The title fades out first; its end runs the new game.
            stop_music_scaled(game, kNewGameFadeDivisor, kNewGameSilentFade);
            // Three ones are the signal by which BeginNewGame recognises that the title faded out.
            title.fade_markers = {1.0f, 1.0f, 1.0f};
            title.exit_fade = 0.0f;
            title.exit_fade_step = kTitleExitStep;
            title.exit_fading = false;
            title_exit_action = UiAction::of(UiAction::BeginNewGame);
        } else {
            run_action(game, renderer, UiAction::of(UiAction::BeginNewGame));
        }
        break;
    case UiAction::BeginNewGame: {
        title.exit_fade = title.exit_fade_step = 0.0f;
        game::reset_state(game);
        // Read before the markers are cleared below. The exact float comparison works because the
        // markers are assigned as literal ones.
        const bool faded = title.fade_markers == std::array<float, 3>{1.0f, 1.0f, 1.0f};
        if (faded) game::set_start_cover_alpha(game, 1.0f);
        title.fade_markers = {};
        game::enter_scene(game, 0, std::nullopt);
        screen = Screen::Game{};
        // With the stack emptied, nothing from before the new game can be returned to.
        screen_stack.clear();
        reset_embers();
        break;
    }
    case UiAction::Continue:
        if (const auto slot = continue_slot(*this)) {
            play_sound(game, kSoundDecide);
            show_toast(game, kNoticeLoading, kForever);
            // Nothing is loaded in this case: the slot is only noted, and the loading notice is
            // shown without a time limit.
            save_data.pending_continue = *slot;
        } else {
            play_sound(game, kSoundRefuse);
            show_toast(game, kNoticeNoContinue, kNoticeFrames);
        }
        break;
    case UiAction::LoadSlot:
        // The title's fade and hidden logo are put back before the slot is checked, so this also
        // happens for an empty slot.
        title.exit_fade = title.exit_fade_step = 0.0f;
        title.logo_hidden = false;
        if (slot_used(*this, action.value64)) {
            // A failed load leaves the current screen in place.
            if (load_from_slot(*this, game, renderer, action.value64)) enter_game_screen();
        } else {
            show_toast(game, kNoticeEmptySlot, kNoticeFrames);
        }
        break;
    case UiAction::OpenLoad: open_load_screen(*this, game); break;
    case UiAction::OpenSave:
        // Saving is refused from the menu while kTeaTimeNoSave is set, and from any screen when
        // the game does not allow a save now.
        if ((screen.is<Screen::Menu>() && game::var(game, game::var_names::kTeaTimeNoSave) != 0) || !game::can_save_now(game)) {
            play_sound(game, kSoundRefuse);
            break;
        }
        play_sound(game, kSoundDecide);
        // The slots are refreshed before the page is pushed. The second value of SaveLoad is the
        // one save_load_slot reads to tell saving from loading.
        refresh_slots(*this, game);
        push_screen(Screen::SaveLoad{0, true});
        focus = SavedFocus::at(0);
        break;
    case UiAction::OpenConfig:
        play_sound(game, game::second_title(game) && screen.is<Screen::Title>() ? kSoundSecondTitleDecide : kSoundDecide);
        if (screen.is<Screen::Title>()) embers_rising(*this, kEmbersOverTitle);
        config_screen->open_config_screen(*this, game);
        break;
    case UiAction::OpenFlowchart: open_flowchart_action(*this, game, renderer); break;
    case UiAction::FlowchartNode:
        // The cursor has to move first, because select_flowchart_node works on the cell under the
        // cursor.
        flowchart_screen->move_cursor_to_node(action.value16);
        select_flowchart_node(game, renderer);
        break;
    case UiAction::ExtrasFromTitle:
        // The tab left by a replay moves into the request and is cleared in the same step, so it
        // serves one opening only. open_extras takes it from there.
        extras_request_tab = std::exchange(replay_return_tab, kNoTab);
        extras_origin_tab = std::exchange(replay_saved_tab, kNoTab);
        play_sound(game, kSoundDecide);
        embers_rising(*this, kEmbersToExtras);
        title.exit_fade_step = kExtrasExitStep;
        title.exit_fading = true;
        // The extras open through this stored action, not in this case.
        title_exit_action = UiAction::of(UiAction::OpenExtras);
        break;
    case UiAction::OpenExtras: open_extras(*this, game, renderer); break;
    case UiAction::ReturnAfterReplay: return_after_replay(*this, game, renderer); break;
    case UiAction::ReturnToTitle:
        // In the second title, a running kTeaTimeScene leads back to the archive instead of the
        // title, and the music is not kept.
        if (game::second_title(game) && game::var(game, game::var_names::kTeaTimeScene) != 0) {
            orvain_back_to_archive(*this, game, false);
            break;
        }
        title.exit_fade_step = 0.0f;
        return_to_title(game, true);
        break;
    case UiAction::OpenGallery:
    case UiAction::CgItem:
    case UiAction::OpenMusic:
    case UiAction::MusicTrack:
    case UiAction::MusicControl:
    case UiAction::MusicVolumeDrag:
    case UiAction::OpenMovies:
    case UiAction::PlayMovie:
    case UiAction::OpenEndings:
    case UiAction::Ending: extras_screen->run_extras_action(*this, game, renderer, action); break;
    case UiAction::TitleFromMenu:
        // A gallery replay asks before leaving and makes no autosave here; the story saves and
        // leaves without a question.
        if (game::var(game, game::var_names::kGalleryReplay) != 0) {
            open_confirm(game, ConfirmAction{ConfirmAction::ReturnToTitle});
        } else {
            play_sound(game, kSoundDecide);
            autosave_and_leave(*this, game);
        }
        break;
    case UiAction::SaveLoadSlot: save_load_slot(*this, game, renderer, action.value64); break;
    case UiAction::Back: back(*this, game); break;
    case UiAction::JumpToBacklogEntry: jump_to_backlog_entry(*this, game); break;
    case UiAction::ConfigControl: config_control(*this, game, action.value32, action.value64); break;
    case UiAction::Yes:
    case UiAction::No:
        // An answer that arrives when no dialog is on top is dropped.
        if (!screen.is<Screen::Confirm>()) break;
        // The answer is not carried out here. The dialog and the reply are handed to the close
        // animation, and on_cancel ignores the key while its first counter is above zero.
        closing_dialog = {screen, kDialogAnswered, action.code == UiAction::Yes};
        play_sound(game, kSoundDecide);
        break;
    default: LOG_WARN(kLog, "screen action {} does not exist", action.code); break;
    }
}

// Opens the load page from the title, the menu or another screen. Only the menu can refuse, while
// kTeaTimeNoSave is set, and then neither the slots nor the focus change.
static void open_load_screen(Ui& ui, game::Game& game) {
    if (ui.screen.is<Screen::Menu>() && game::var(game, game::var_names::kTeaTimeNoSave) != 0) {
        ui.play_sound(game, kSoundRefuse);
        return;
    }
    refresh_slots(ui, game);
    ui.play_sound(game,
                  game::second_title(game) && ui.screen.is<Screen::Title>() ? kSoundSecondTitleDecide : kSoundDecide);
    if (ui.screen.is<Screen::Title>()) embers_rising(ui, kEmbersOverTitle);
    ui.push_screen(Screen::SaveLoad{0, false});
    // The load order lists used manual slots only, newest first: its first position is
    // used whenever the order has one.
    ui.focus = {};
    const uint32_t manual = ui.save_data.image.layout().manual_slot_count;
    // Looks for one used manual slot, bounded by both the layout and the list. The focus is a
    // position in the load order, not a slot number: if only slot 2 is used, the focus is still 0.
    // With none used it stays empty.
    for (size_t n = 0; n < manual && n < ui.save_data.slots.size(); ++n)
        if (ui.save_data.slots[n]) {
            ui.focus = SavedFocus::at(0);
            break;
        }
}

static void open_flowchart_action(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (ui.screen.is<Screen::Menu>()) {
        // During a replay started from the flowchart, the button asks whether to return instead of
        // opening the chart.
        if (ui.replay_return_tab == kFlowchartRow) {
            ui.open_confirm(game, ConfirmAction{ConfirmAction::ReplayReturnToTitle});
        } else {
            ui.play_sound(game, kSoundDecide);
            // From the menu the chart is only requested by this flag.
            ui.menu_flowchart_request = true;
        }
        return;
    }
    // Outside the story the chart opens by the player's records (the second flag set),
    // not by the story's own variables, which hold nothing on the title.
    if (!ui.flowchart_available(game, true)) {
        ui.play_sound(game, kSoundRefuse);
        ui.show_toast(game, kNoticeNoFlowchart, kNoticeFrames);
        return;
    }
    ui.play_sound(game, kSoundDecide);
    // Taken before open_flowchart runs, so that it names the extras row the player came from.
    ui.extras_origin_tab = extras_row(ui.screen);
    if (ui.screen.is<Screen::Music>()) stop_music_room(ui.extras_screen->music, game);
    open_flowchart(ui, game, true, std::nullopt);
    (void)renderer;
}

static void open_extras(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // The marker part shows whether the gallery parts are already merged, so they are loaded once.
    // A failure is logged and the extras open regardless.
    if (!ui.part_table.contains(kGalleryMarkerPart))
        if (auto loaded = ui.merge_named_part_set(game, renderer, kGalleryPartSet); !loaded)
            LOG_WARN(kLog, "gallery parts: {:#}", loaded.error());
    ui.title.exit_fade = ui.title.exit_fade_step = 0.0f;
    ui.title.exit_fading = false;
    embers_rising(ui, kEmbersOpenExtras);
    // Reading the request also clears it, so the next opening without a new request goes to the
    // gallery.
    const int32_t row = std::exchange(ui.extras_request_tab, Ui::kNoTab);
    switch (row) {
    // These rows index kExtrasTabActions directly, so the table's order must match the row
    // numbers.
    case 1:
    case 3:
    case 4: ui.run_action(game, renderer, UiAction::of(kExtrasTabActions[size_t(row)])); break;
    case kFlowchartRow:
        // The gallery action runs first and the tab is set after it, so the flowchart row is the
        // one selected when the chart opens.
        ui.run_action(game, renderer, UiAction::of(UiAction::OpenGallery));
        ui.extras_tab = kFlowchartRow;
        open_flowchart(ui, game, true, std::nullopt);
        break;
    // Also taken for kNoTab, when no particular tab was requested.
    default: ui.run_action(game, renderer, UiAction::of(UiAction::OpenGallery)); break;
    }
}

// Brings the player back from a replay to the place it was started from: the records are saved,
// the game reset, the extras opened through the title, and then the endings page or the flowchart
// is chosen by the remembered tab. The second title takes its own way to the archive.
static void return_after_replay(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (game::second_title(game)) {
        orvain_back_to_archive(ui, game, true);
        return;
    }
    // Persisted every time: nothing tells whether the replay changed the records, and
    // a persist is one atomic write.
    if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kLog, "{:#}", written.error());
    const sound::SoundSystem& s = game::sound_system(game);
    // Music that is already active counts before music that is only requested; -1 means neither.
    // If it is the title's own music, the reset keeps it, so it does not start over.
    const int32_t music = s.bgm.state != sound::BgmState::None ? s.bgm.bgm_id
                          : s.pending_bgm.state != sound::BgmRequestState::None ? s.pending_bgm.bgm_id
                                                                                 : -1;
    if (music == kTitleMusic) {
        game::reset_keeping_bgm(game);
    } else {
        game::reset_state(game);
        game::play_title_bgm(game);
    }
    // Copied first, because the fields are changed below and by the actions run from here.
    const int32_t tab = ui.replay_return_tab, id = ui.replay_return_id, saved = ui.replay_saved_tab;
    ui.flow_replay_state = 0;
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
    ui.title.movie_started = false;
    // The id is withheld while OpenExtras runs and put back right after it.
    ui.replay_return_id = Ui::kNoReplay;
    ui.run_action(game, renderer, UiAction::of(UiAction::OpenExtras));
    ui.replay_return_id = id;
    ui.extras_origin_tab = saved;
    // Cleared so that a later visit to the extras is not taken for the return from this replay.
    ui.replay_return_tab = Ui::kNoTab;
    ui.replay_saved_tab = Ui::kNoTab;
    if (tab == kEndingsRow) {
        ui.screen = Screen::Endings{};
        ui.extras_screen->reset_extras_screen(ui, game);
        // Only scene numbers from 1000 on, within the count of ending rows, are looked up: 1003
        // has offset 3, while 998 gives -2 and is skipped. A scene without a row sets no focus
        // action.
        if (id - kFirstEndingScene >= 0 && id - kFirstEndingScene < int32_t(ConfirmAction::kEndingRows))
            if (const auto row = ending_row_of_scene(id))
                ui.endings_focus_action = UiAction::with_u64(UiAction::Ending, *row);
        ui.extras_screen->focus_remembered_extras_item(ui, game);
    } else if (tab == kFlowchartRow) {
        ui.extras_tab = kFlowchartRow;
        // Passes the replayed id to the chart; the other openings in these actions pass none.
        open_flowchart(ui, game, true, id);
    }
}

// Leaves for the second title's archive. The records are written before the state is reset, and
// the music is chosen and started after it. `after_replay` tells the archive whether a replay has
// ended or a scene was left.
static void orvain_back_to_archive(Ui& ui, game::Game& game, bool after_replay) {
    if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kLog, "{:#}", written.error());
    game::reset_state(game);
    game::play_bgm(game, orvain_all_unlock_flags_set(game) ? kSecondTitleAllUnlockedMusic : kSecondTitleArchiveMusic, 0,
                  1.0f, 0.0);
    ui.title.movie_started = false;
    ui.title.exit_fade = ui.title.exit_fade_step = 0.0f;
    orvain_enter_archive(ui, game, after_replay);
}

static void save_load_slot(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t slot) {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    // Does nothing off the save and load page, or while the cooldown runs.
    if (page == nullptr || ui.save_data.cooldown != 0) return;
    if (page->save) {
        // Overwriting needs a confirmation; an empty slot is saved into at once.
        if (slot_used(ui, slot))
            ui.open_confirm(game, ConfirmAction{ConfirmAction::OverwriteSlot, slot});
        else
            save_into_slot(ui, game, slot);
        return;
    }
    if (!slot_used(ui, slot)) return;
    // A game or title anywhere below this page makes loading ask first. Otherwise the slot loads
    // directly, and the game screen is entered only on success.
    const bool over_game_or_title = std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(), [](const Screen& s) {
        return s.is<Screen::Game>() || s.is<Screen::Title>();
    });
    if (over_game_or_title) {
        ui.open_confirm(game, ConfirmAction{ConfirmAction::LoadSlot, slot});
        return;
    }
    ui.play_sound(game, kSoundDecide);
    if (load_from_slot(ui, game, renderer, slot)) ui.enter_game_screen();
}

// What going back means depends on the screen: the picture view and the dialog start to close, a
// movie is stopped, and any other screen is left at once.
static void back(Ui& ui, game::Game& game) {
    if (ui.screen.is<Screen::CgView>()) {
        // Only a picture that is fully showing can be closed, so a second press during the closing
        // does not restart its timer.
        if (ui.extras_screen->gallery.view_state != GalleryState::kShowing) return;
        ui.play_sound(game, kSoundRefuse);
        ui.extras_screen->gallery.view_state = GalleryState::kClosing;
        ui.extras_screen->gallery.view_timer = 0;
    } else if (ui.screen.is<Screen::Confirm>()) {
        // The false is the answer No, and the animation is shorter than for an answered dialog.
        ui.closing_dialog = {ui.screen, kDialogCancelled, false};
        ui.play_sound(game, kSoundRefuse);
    } else if (ui.screen.is<Screen::MoviePlay>()) {
        std::optional<MoviePlayRecord>& movie_play = ui.extras_screen->movie_play;
        // The permission is withdrawn with the first press, so the movie is stopped once. The
        // screen itself is not left here.
        if (movie_play && movie_play->state == MoviePlayRecord::kPlaying && movie_play->cancel_allowed) {
            movie_play->cancel_allowed = false;
            game::stop_movie(game);
        }
    } else {
        ui.play_sound(game, kSoundRefuse);
        ui.leave_screen();
    }
}

static void jump_to_backlog_entry(Ui& ui, game::Game& game) {
    const Screen::Backlog* page = ui.screen.get_if<Screen::Backlog>();
    // Without a backlog on top, the newest position, 0, is tested.
    const uint64_t back = page != nullptr ? page->scroll : 0;
    // Only a page whose start the rewind history still holds can be returned to.
    if (game::history_holds_backlog_page(game, back)) {
        ui.open_confirm(game, ConfirmAction{ConfirmAction::ReturnToBacklog});
        ui.play_sound(game, kSoundDecide);
    }
}

// Handles a changed control of the configuration page. The reset and the languages return early;
// everything else is applied and then saved, in that order, so that the new value reaches the save
// data.
static void config_control(Ui& ui, game::Game& game, int32_t value, uint64_t control) {
    if (control == Ui::kResetConfigControl) {
        ui.open_confirm(game, ConfirmAction{ConfirmAction::ResetConfig});
        return;
    }
    if (control >= kLanguageControls && control < kLanguageControls + kLanguageControlCount) {
        ui.play_sound(game, kSoundDecide);
        ui.config_change_counters = {kConfigChangeFrames, kLanguageInputPause};
        // The control number minus 800 is the language, so 802 requests language 2. Only the
        // request is stored here, and nothing is saved on this path.
        const uint64_t language = control - kLanguageControls;
        ui.language_change.pending = language;
        ui.language_change.counter = 0;
        ui.language_change.target = language;
        ui.language_change.state = LanguageChange::kRequested;
        return;
    }
    // The voice rows' controls answer with the decide sound.
    if (control >= kVoiceControls && control < kVoiceControlsEnd) ui.play_sound(game, kSoundDecide);
    // Sets the first counter only; the input pause beside it belongs to a language change.
    ui.config_change_counters[0] = kConfigChangeFrames;
    ui.config_screen->apply_config_control(ui, game, control, value);
    if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kLog, "{:#}", written.error());
}

void Ui::select_flowchart_node(game::Game& game, render::Renderer&) {
    if (!screen.is<Screen::Flowchart>()) return;
    // A cursor that rests on no cell does nothing and makes no sound.
    const std::optional<FlowchartCell> cell = flowchart_screen->cursor_cell();
    if (!cell) return;
    play_sound(game, kSoundDecide);
    // From the extras the chart starts a replay at once; within the story it asks first and hands
    // both jump targets to the question.
    if (screen.get_if<Screen::Flowchart>()->replay) {
        const int32_t origin = extras_origin_tab;
        embers_falling();
        // The first jump is remembered for the return unless it is negative: with -1 and 1204 the
        // id is 1204.
        replay_return_id = cell->first_jump >= 0 ? cell->first_jump : cell->second_jump;
        replay_saved_tab = origin;
        replay_return_tab = kFlowchartRow;
        pop_screen();
        // A replay is requested only with a valid second jump, but the chart is left in either
        // case.
        if (cell->second_jump >= 0) {
            replay_request = {cell->second_jump, cell->first_jump, origin};
            flow_replay_state = kReplayRequested;
        }
        leaving = true;
        return;
    }
    open_confirm(game, ConfirmAction{ConfirmAction::FlowchartJump, cell->row_value, cell->first_jump, cell->second_jump});
}

void Ui::open_confirm(game::Game& game, ConfirmAction question) {
    // The message list is fetched when first needed and kept, so it must be there before the
    // dialog is pushed.
    if (notice.system_messages.empty()) notice.system_messages = game::system_message_list(game);
    play_sound(game, kSoundOpen);
    push_screen(question);
}

// Ends a running replay; in any other state, a requested one included, it does nothing. For a
// replay from the flowchart the return tab becomes the extras row the chart was opened from, so
// the extras open there next.
void Ui::leave_replay() {
    if (flow_replay_state != kFlowReplayRunning) return;
    if (replay_return_tab == kFlowchartRow) replay_return_tab = std::exchange(replay_saved_tab, kNoTab);
    flow_replay_state = 0;
}

void Ui::return_to_title(game::Game& game, bool keep_music) {
    // The replay is ended and the records are written before the game is reset. A failed write is
    // logged and does not stop the return.
    leave_replay();
    if (auto written = persist_savedata(*this, game); !written) LOG_WARN(kLog, "{:#}", written.error());
    if (keep_music)
        game::reset_keeping_bgm(game);
    else
        game::reset_state(game);
    reset_embers();
    enter_title_screen(game);
}

// Each press is taken by the first case that applies: a notice, a closing dialog, then the current
// screen. What no case has finished ends as the Back action, so the order of these tests decides
// who gets the key.
void Ui::on_cancel(game::Game& game, render::Renderer& renderer) {
    if (notice.state != Notice::kOff) {
        // Other notice states cannot be cancelled, but they still swallow the press.
        if (notice.state == Notice::kNormal) notice.closing = true;
        return;
    }
    if (closing_dialog.screen && closing_dialog.anim[0] > 0) return;

    if (screen.is<Screen::Intro>()) {
        skip_input(*this, game, renderer);
        return;
    }
    if (screen.is<Screen::Title>()) {
        if (game::second_title(game))
            orvain_title_cancel(*this, game, renderer);
        else
            skip_input(*this, game, renderer);
        return;
    }
    if (screen.is<Screen::Game>()) {
        // While the story waits for a movie, cancel skips it. Otherwise the menu opens, unless the
        // panel is locked, in which case the press has no effect.
        if (game::waiting_for(game, game::WaitKind::Movie)) {
            game::request_movie_skip(game);
        } else if (!game::panel_locked(game)) {
            if (game::second_title(game)) {
                orvain_open_menu(*this, game);
            } else {
                if (notice.system_messages.empty())
                    notice.system_messages = game::system_message_list(game);
                game::play_system_sound(game, kSoundOpen);
                push_screen(Screen::Menu{});
                embers_rising(*this, kEmbersOpenMenu);
            }
        }
        return;
    }
    // Within an extras page cancel goes up one level: from an opened gallery group to the row
    // list, and from any other page to the tabs. In tab mode the press goes on to Back.
    if (screen.is_extras() && !extras_tab_mode) {
        if (is_input_blocked()) return;
        game::play_system_sound(game, kSoundRefuse);
        const GalleryState& gallery = extras_screen->gallery;
        if (screen.is<Screen::Gallery>() && gallery.page) {
            // A copy, so the group stays valid even if the call below changes the gallery's page.
            const GalleryState::ChosenGroup page = *gallery.page;
            extras_screen->open_gallery_row(*this, game, false, page.group, page.group,
                                            gallery.last_chosen ? gallery.last_chosen->scroll : 0);
        } else {
            extras_screen->enter_extras_tabs(*this, game);
        }
        return;
    }
    if (screen.is<Screen::OrvainUi>()) {
        // The press is handed on as a button bit, for this screen to take from its touch state.
        touch.buttons_pressed |= uint32_t{1} << TouchState::kCancelBit;
        return;
    }
    if (screen.is<Screen::Menu>()) {
        // In the menu, blocked input only keeps the pointer from moving, and Back still runs. On
        // the other screens that get this far, blocked input drops the press.
        if (!is_input_blocked()) pointing.layout[1] = kMenuCancelPointerY;
    } else if (is_input_blocked()) {
        return;
    }
    run_action(game, renderer, UiAction::of(UiAction::Back));
}

}  // namespace ostrel::ui
