// The in-game menu's opening, items and steps. Counts are the page loop's steps.
#include "ui/core/saving.hpp"
#include "ui/orvain/menu/menu.hpp"

#include <array>
#include <span>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "game/screen_face.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/save_load/save_rules.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kMenuLog = "ostrel::ui::orvain::menu";

// The five items are objects 170..174 of group 1: save, load, configuration, quit, back.
constexpr int32_t kFirstItem = 170, kMenuItems = 5;
constexpr int32_t kSaveItem = 0, kLoadItem = 1, kConfigItem = 2, kQuitItem = 3, kBackItem = 4;
constexpr uint8_t kItemGroup = 1;
// The pointer counts as over an item for these many objects from the first; the three
// past the items are never set up, so nothing lands on them.
constexpr int32_t kPointerItems = 8;

enum MenuState : uint8_t {
    kFadeIn = 2,
    kMenuList = 3,
    kToSaveLoad = 4,
    kInSaveLoad = 5,
    kFromSaveLoad = 6,
    kToConfig = 7,
    kInConfig = 8,
    kFromConfig = 9,
    kMenuClosing = 13,
    kQuitAsked = 14,
    kMenuLeaving = 15,
    kQuitSaveWait = 19,
};

constexpr float kMenuFadeStep = 0.083333f;
constexpr int32_t kMenuPressSteps = 10;
// Where a close leaves the pointer, under the items; and the layout's centre, where it
// rests while the menu fades away.
constexpr float kClosePointerY = 398;
constexpr Point2 kLayoutCentre{320, 224};

// System sounds.
constexpr uint64_t kMenuSoundAccept = 0, kMenuSoundCancel = 1, kMenuSoundMove = 2, kMenuSoundOpen = 10, kSoundSaved = 13;
// Dialogs of the quit: leave for the title, leave a replayed scene.
constexpr uint32_t kLeaveDialog = 8, kReplayLeaveDialog = 12;

// Pad bits besides the directions: L1, R1, R2; and the ones that close the menu (cancel,
// button 7, L2).
constexpr uint32_t kMenuPadL1 = 0x400, kMenuPadR1 = 0x800, kMenuPadR2 = 0x200, kMenuCloseButtons = kOrvainCloseMasks7;
// Touch bits: a short tap released this step; a swipe right or up.
constexpr uint32_t kMenuShortTap = 0x2, kCloseSwipes = 0x2 | 0x4;

// The quit saves into the automatic slot; the indicator shows the automatic save's kind
// until it has risen and fallen.
constexpr uint64_t kAutoSlot = 122;
constexpr uint64_t kSaveIndicatorKind = 1;
constexpr float kIndicatorSkippable = 1.0f, kIndicatorSkipped = 3.0f;
constexpr uint32_t kSaveCooldownSteps = 180;
// The music's fade on leaving: 100 x volume / this, in seconds; without music, the short one.
constexpr float kMenuLeaveMusicDivisor = 25000.201f;
constexpr double kMenuLeaveSilentFade = 0.004;

// ---- the items' sprites: one sheet (part 395), a column per look and a row per item

constexpr uint32_t kItemSheet = 395;
constexpr int16_t kNormalX = 868, kFocusedX = 438, kSelectedX = 1298, kPressedX = 8, kMenuCellW = 416;
// The focused look over the selected one is drawn at half alpha.
constexpr uint32_t kMenuWhite = 0xFFFFFFFF, kHalfWhite = 0x80FFFFFF;

constexpr OrvainSprite item_cell(int16_t x, std::array<int16_t, 2> rows, uint32_t colour) {
    return {{0, 0}, {x, rows[0], int16_t(x + kMenuCellW), rows[1]}, kItemSheet, kSpritePartScale, 0, colour};
}

// Normal, focused, selected, selected then focused at half alpha, pressed.
using ItemCells = std::array<OrvainSprite, 6>;
constexpr ItemCells item_cells(std::array<int16_t, 2> rows) {
    return {item_cell(kNormalX, rows, kMenuWhite),   item_cell(kFocusedX, rows, kMenuWhite),
            item_cell(kSelectedX, rows, kMenuWhite), item_cell(kSelectedX, rows, kMenuWhite),
            item_cell(kFocusedX, rows, kHalfWhite), item_cell(kPressedX, rows, kMenuWhite)};
}

// Rows 0..4 are the items; row 5 is the quit's label while a replayed scene runs.
constexpr int kReplayQuitRow = 5;
constexpr std::array<ItemCells, 6> kItemCells{
    item_cells({16, 104}),  item_cells({126, 214}), item_cells({236, 324}),
    item_cells({566, 654}), item_cells({672, 828}), item_cells({456, 544}),
};

OrvainStateSprites item_sprites(const ItemCells& c) {
    return {{std::span(&c[0], 1), std::span(&c[1], 1), std::span(&c[2], 1), std::span(&c[3], 2),
             std::span(&c[5], 1)}};
}
const std::array<OrvainStateSprites, 6> kItemSprites{item_sprites(kItemCells[0]), item_sprites(kItemCells[1]),
                                                     item_sprites(kItemCells[2]), item_sprites(kItemCells[3]),
                                                     item_sprites(kItemCells[4]), item_sprites(kItemCells[5])};

// Help lines, and the quit's while a replayed scene runs.
constexpr std::array<int32_t, kMenuItems> kItemTips{137, 138, 139, 142, 143};
constexpr int32_t kReplayQuitTip = 144;
// The back item is taller; the others flash their selected look.
constexpr std::array<int16_t, 4> kItemHit{0, -5, 135, 38}, kBackHit{0, -5, 135, 50};
constexpr uint32_t kItemFlags = 0x120, kBackFlags = 0x20;
constexpr std::array<float, 2> kItemScale{0.33333f, 0.41481f};
constexpr float kItemFadeSpeed = 0.2f;

OrvainUiObject& menu_item(Ui& ui, int32_t n) { return ui.orvain->objects.objects[size_t(kFirstItem + n)]; }

void set_up_items(Ui& ui) {
    for (int32_t n = 0; n < kMenuItems; ++n) {
        OrvainUiObject o{};
        o.sprites = &kItemSprites[size_t(n)];
        o.hit_rect = n == kBackItem ? kBackHit : kItemHit;
        o.scale = kItemScale;
        o.flags = n == kBackItem ? kBackFlags : kItemFlags;
        o.fade_speed = kItemFadeSpeed;
        o.tip = kItemTips[size_t(n)];
        o.group = kItemGroup;
        menu_item(ui, n) = o;
    }
}

void set_items_active(Ui& ui, bool active) {
    for (OrvainUiObject& o : ui.orvain->objects.objects)
        if (o.sprites && o.group == kItemGroup) o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
}

void clear_buttons(TouchState& touch) {
    touch.buttons_pressed = touch.buttons_pressed_or_repeated = touch.buttons_held = 0;
}

void persist(Ui& ui, game::Game& game) {
    if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kMenuLog, "{:#}", written.error());
}

// Fades the menu by one step; true once it is fully out.
bool fade_out(OrvainUi& o) {
    o.menu_alpha -= kMenuFadeStep;
    if (o.menu_alpha > 0.0f) return false;
    o.menu_alpha = 0.0f;
    return true;
}

// Fades the menu by one step back to its list; true once it is there.
bool fade_in(Ui& ui) {
    OrvainUi& o = *ui.orvain;
    o.menu_alpha += kMenuFadeStep;
    if (o.menu_alpha < 1.0f) return false;
    o.menu_alpha = 1.0f;
    o.menu_state = kMenuList;
    set_items_active(ui, true);
    return true;
}

// The automatic slot holds the position already.
bool already_saved(const Ui& ui, const game::Game& game) {
    const auto now = game::saveable_snapshot(game);
    if (!now || ui.save_data.slots.size() <= kAutoSlot || !ui.save_data.slots[kAutoSlot]) return false;
    return same_position(*ui.save_data.slots[kAutoSlot], *now);
}

void quit(Ui& ui, game::Game& game, render::Renderer& renderer, bool saving_off) {
    OrvainUi& o = *ui.orvain;
    const bool replay = game::var(game, game::var_names::kGalleryReplay) != 0;
    if (saving_off || replay) {
        // A replayed scene asks first, its default on staying unless saving is off.
        const uint32_t kind = replay ? kReplayLeaveDialog : kLeaveDialog;
        OrvainDialog::open(ui, game, renderer, kind, saving_off ? OrvainDialog::kAccept : OrvainDialog::kDecline,
                           false);
        o.menu_state = kQuitAsked;
        return;
    }
    game::play_system_sound(game, kMenuSoundAccept);
    if (already_saved(ui, game)) {
        persist(ui, game);
        o.menu_state = kMenuLeaving;
        return;
    }
    ui.save_data.status_badge = {kSaveIndicatorKind, 0.0f, StatusBadge::kRising};
    // A refused write is logged by the save; the menu still leaves once the indicator has.
    if (game::can_save_now(game))
        save_to_slot(ui, game, kAutoSlot);
    else
        persist(ui, game);
    ui.save_data.cooldown = kSaveCooldownSteps;
    game::play_system_sound(game, kSoundSaved);
    o.menu_state = kQuitSaveWait;
}

void menu_activate(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t n, bool saving_off) {
    OrvainUi& o = *ui.orvain;
    switch (n) {
    case kSaveItem:
    case kLoadItem:
        game::play_system_sound(game, saving_off ? kMenuSoundCancel : kMenuSoundAccept);
        if (!saving_off) o.menu_state = kToSaveLoad;
        break;
    case kConfigItem:
        game::play_system_sound(game, kMenuSoundAccept);
        o.menu_state = kToConfig;
        break;
    case kQuitItem: quit(ui, game, renderer, saving_off); break;
    case kBackItem:
        game::play_system_sound(game, kMenuSoundCancel);
        o.menu_state = kMenuClosing;
        break;
    default: return;
    }
    // Unavailable (selected) items do not flash.
    OrvainUiObject& pressed = menu_item(ui, n);
    if (pressed.sprites && (pressed.flags & kObjActive) && !(pressed.flags & kObjSelected))
        pressed.press_steps = kMenuPressSteps;
}

void menu_close(Ui& ui, game::Game& game) {
    ui.orvain->hold_skip_latch = true;
    game::play_system_sound(game, kMenuSoundCancel);
    ui.orvain->menu_state = kMenuClosing;
    ui.touch.position[1] = kClosePointerY;
    ui.pointing.layout[1] = kClosePointerY;
}

void menu_move_cursor(Ui& ui, game::Game& game, int32_t n) {
    ui.orvain->menu_cursor = n;
    ui.orvain->objects.focus = kFirstItem + n;
    game::play_system_sound(game, kMenuSoundMove);
}

// The pad's moves over the items from item n.
void navigate(Ui& ui, game::Game& game, int32_t n) {
    const uint32_t fresh = ui.touch.buttons_pressed, held = ui.touch.buttons_pressed_or_repeated;
    if ((held & kOrvainUp) || (fresh & kMenuPadR2)) {
        // A held key stops at the ends; a fresh press wraps.
        if (n > 0)
            menu_move_cursor(ui, game, n - 1);
        else if (fresh & (kOrvainUp | kMenuPadR2))
            menu_move_cursor(ui, game, kBackItem);
    } else if ((held & kOrvainDown) || (fresh & kMenuPadR1)) {
        if (n < kBackItem)
            menu_move_cursor(ui, game, n + 1);
        else if (fresh & (kOrvainDown | kMenuPadR1))
            menu_move_cursor(ui, game, kSaveItem);
    } else if (fresh & (kOrvainLeft | kMenuPadL1)) {
        if (n != kSaveItem) menu_move_cursor(ui, game, kSaveItem);
    } else if (fresh & kOrvainRight) {
        if (n != kBackItem) menu_move_cursor(ui, game, kBackItem);
    }
}

void menu_step_list(Ui& ui, game::Game& game, render::Renderer& renderer, bool saving_off) {
    OrvainUi& o = *ui.orvain;
    const TouchState& touch = ui.touch;
    const int32_t p = o.objects.pointed - kFirstItem;
    const bool over = p >= 0 && p < kPointerItems;
    const bool tap = touch.gestures & kMenuShortTap;
    const bool hover = touch.active_this_step != 0 && touch.phase == TouchState::kUp;

    bool moved = false;
    if (over && p != o.menu_cursor && (tap || hover)) {
        o.menu_cursor = p;
        game::play_system_sound(game, kMenuSoundMove);
        moved = true;
    }
    if (!over) o.objects.focus = kFirstItem + o.menu_cursor;

    const int32_t n = o.menu_cursor;
    if ((touch.buttons_pressed & kMenuCloseButtons) || (touch.swipe & kCloseSwipes))
        menu_close(ui, game);
    else if ((touch.buttons_pressed & kOrvainConfirm) || (!moved && tap && o.objects.pointed == kFirstItem + n))
        menu_activate(ui, game, renderer, n, saving_off);
    else
        navigate(ui, game, n);
}

// Every way out of the menu: faded away, its items asleep, the page closed. It opens
// again from its fade-in.
void closed(Ui& ui) {
    ui.orvain->menu_state = kFadeIn;
    set_items_active(ui, false);
    ui.orvain->page = kOrvainNoPage;
}

void leave_for_title(Ui& ui, game::Game& game) {
    closed(ui);
    clear_buttons(ui.touch);
    ui.pop_screen();
    stop_music_scaled(game, kMenuLeaveMusicDivisor, kMenuLeaveSilentFade);
    ui.quit_game_to_title(game);
    ui.orvain->update_ended = true;
}

void step_save_wait(Ui& ui) {
    StatusBadge& badge = ui.save_data.status_badge;
    const bool skip = (ui.touch.buttons_pressed & kOrvainConfirm) || (ui.touch.gestures & kMenuShortTap);
    if (skip && badge.state == StatusBadge::kRising && badge.phase >= kIndicatorSkippable)
        badge.phase = kIndicatorSkipped;
    else if (badge.state == StatusBadge::kHidden)
        ui.orvain->menu_state = kMenuLeaving;
}

}  // namespace

void OrvainMenu::open(Ui& ui, game::Game& game, const assets::AssetStore& assets) {
    OrvainUi& o = *ui.orvain;
    if (o.tip_messages.empty()) o.tip_messages = assets.system_message_list(assets.language);
    if (!o.menu_parts_ready) {
        o.menu_parts_ready = true;
        set_up_items(ui);
        o.menu_state = kFadeIn;
        o.menu_alpha = 0.0f;
    }
    game::play_system_sound(game, kMenuSoundOpen);
    ui.push_screen(Screen::OrvainUi{});
    o.page = kOrvainMenuPage;
}

bool OrvainMenu::waits_for_quit_save(const Ui& ui) {
    return ui.orvain->page == kOrvainMenuPage && ui.orvain->menu_state == kQuitSaveWait;
}

void OrvainMenu::sync_flag_objects(Ui& ui, game::Game& game) {
    const bool saving_off = saving_forbidden(game);
    const bool replay = game::var(game, game::var_names::kGalleryReplay) != 0;
    for (int32_t n : {kSaveItem, kLoadItem}) {
        OrvainUiObject& o = menu_item(ui, n);
        if (o.sprites) o.flags = saving_off ? o.flags | kObjSelected : o.flags & ~kObjSelected;
    }
    OrvainUiObject& quit_item = menu_item(ui, kQuitItem);
    if (!quit_item.sprites) return;
    quit_item.sprites = &kItemSprites[size_t(replay ? kReplayQuitRow : kQuitItem)];
    quit_item.tip = replay ? kReplayQuitTip : kItemTips[kQuitItem];
}

bool OrvainMenu::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    const bool saving_off = saving_forbidden(game);
    switch (o.menu_state) {
    case 0:
    case 1:
    case kFadeIn:
        if (o.menu_alpha == 0.0f) {
            // The parts bind here, where a renderer is at hand; once bound they stay.
            if (!o.registry.texture_by_id(kItemSheet)) o.registry.register_parts(game, renderer, menu_part_refs());
            sync_flag_objects(ui, game);
            o.objects.tip_index = -1;
            o.objects.last_candidate = -1;
        }
        if (fade_in(ui)) sync_flag_objects(ui, game);
        return false;
    case kMenuList: menu_step_list(ui, game, renderer, saving_off); return false;
    case kToSaveLoad:
        if (fade_out(o)) {
            o.menu_state = kInSaveLoad;
            set_items_active(ui, false);
            OrvainSave::open(ui, game, renderer, o.menu_cursor == kSaveItem);
        }
        return false;
    case kInSaveLoad:
        switch (OrvainSave::update(ui, game, renderer)) {
        case OrvainSave::LoadChosen:
            o.menu_alpha = 0.0f;
            closed(ui);
            clear_buttons(ui.touch);
            return true;
        case OrvainSave::Closed: o.menu_state = kFromSaveLoad; return false;
        default: return false;
        }
    case kFromSaveLoad:
    case kFromConfig: fade_in(ui); return false;
    case kToConfig:
        if (fade_out(o)) {
            o.menu_state = kInConfig;
            OrvainConf::open(ui, game, renderer);
            set_items_active(ui, false);
        }
        return false;
    case kInConfig:
        if (OrvainConf::update(ui, game, renderer)) o.menu_state = kFromConfig;
        return false;
    case kMenuClosing:
        ui.touch.position = kLayoutCentre;
        ui.pointing.layout = kLayoutCentre;
        if (!fade_out(o)) return false;
        closed(ui);
        return true;
    case kQuitAsked:
        if (o.dialogs.dialog_active != 0) return false;
        if (o.dialogs.dialog_focus != OrvainDialog::kAccept) {
            o.menu_state = kMenuList;
        } else {
            persist(ui, game);
            o.menu_state = kMenuLeaving;
        }
        return false;
    case kMenuLeaving:
        if (!fade_out(o)) return false;
        leave_for_title(ui, game);
        return true;
    case kQuitSaveWait: step_save_wait(ui); return false;
    default: return false;
    }
}

}  // namespace ostrel::ui
