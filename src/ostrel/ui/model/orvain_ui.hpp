#pragma once
// The second title's screen state inside the screens' record: the shown page (or the
// confirmation waiting behind a dialog), the fixed-step clock, the page frame's fade,
// the UI objects, the part registry, the dialog records, the in-game menu and the title
// screen's own state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/model/screens_forward.hpp"
#include "ui/model/confirm_action.hpp"
#include "ui/model/orvain_archive.hpp"
#include "ui/model/orvain_backlog.hpp"
#include "ui/model/orvain_cg.hpp"
#include "ui/model/orvain_conf.hpp"
#include "ui/model/orvain_dialog_state.hpp"
#include "ui/model/orvain_objects.hpp"
#include "ui/model/orvain_part_registry.hpp"
#include "ui/model/orvain_save.hpp"
#include "ui/model/orvain_sound.hpp"
#include "ui/model/orvain_title_state.hpp"

namespace ostrel::ui {

// The second title's pages 12..19; a value 0..11 is a confirmation of that kind waiting
// behind its dialog (the whole action is `OrvainUi::pending_action`).
enum OrvainPage : uint8_t {
    kOrvainNoPage = 12,
    kOrvainMenuPage = 13,
    kOrvainBacklogPage = 14,
    kOrvainSaveLoadPage = 15,
    kOrvainCgPage = 17,
    kOrvainMusicPage = 18,
    kOrvainArchivePage = 19,
};

// The second title's pad bits that the pages test (the d-pad bits with bits 16 places
// higher, which no input sets).
inline constexpr uint32_t kOrvainUp = 0x100010, kOrvainDown = 0x400040, kOrvainLeft = 0x800080,
                          kOrvainRight = 0x200020, kOrvainConfirm = 0x2000, kOrvainCancel = 0x4000,
                          kOrvainDirections = 0xF000F0, kOrvainCloseMasks6 = 0x5100, kOrvainCloseMasks7 = 0xC100;

struct OrvainUi {
    static constexpr uint8_t kNoPage = kOrvainNoPage;
    static constexpr float kStepMs = 16.666666f;

    // Set at the first entry when the start-up skips the intro, and by every later
    // request to enter the title.
    bool logo_shown = false;
    uint8_t page = kOrvainNoPage;  // an `OrvainPage`, or a confirmation kind 0..11
    ConfirmAction pending_action{};
    // Where the finished story stands among the chapters: chapter, two part counters and
    // the part; the title's chapter page reads it.
    std::array<uint8_t, 4> chapter{1, 0, 0, 0};

    float step_accumulator = 0;  // ms not yet run as steps
    float ui_alpha = 0;          // the page frame's fade, 0..1
    uint8_t ui_fade_state = 0;   // 0 hidden, 1 fading in, 2 shown, 3 fading out
    bool ui_fade_up = false;
    bool back_tapped = false;  // the back corner was tapped; pages take it as cancel
    int32_t back_press_steps = 0;
    // A page closed by a cancel-type press: the mode panel ignores the held skip button
    // until it is released.
    bool hold_skip_latch = false;
    OrvainObjList objects{};
    OrvainPartRegistry registry{};
    std::vector<std::string> tip_messages;  // the help-bubble lines, loaded on first use
    OrvainDialogState dialogs{};
    // Read by the menu blur; the in-game menu and the backlog page step them.
    uint8_t menu_state = 0;
    float menu_alpha = 0;
    float backlog_alpha = 0;
    // The in-game menu: its item (0..4), the cursor sprite's frame (only the drawing
    // advances it), its parts and objects set up once.
    int32_t menu_cursor = 0;
    float cursor_phase = 0;
    bool menu_parts_ready = false;
    // The drawing's surfaces, made on first use and again when the render scale changes:
    // the menu panel's pair (decorations, whole panel).
    std::array<render::RenderTarget, 2> menu_surfaces{};
    // The pages' own records.
    OrvainSave save{};
    OrvainConf conf{};
    OrvainBacklog backlog{};
    OrvainSound sound{};
    OrvainCg cg{};
    OrvainArchive archive{};
    OrvainTitleState title{};
    // An update ended early (a page left for the title or started a scene).
    bool update_ended = false;

    // Runs the pages in fixed steps of 16.666666 ms for one frame.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
    // Appends the second title's whole screen while it is the current one.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // Leaves a page of the title's extras for the title screen and ends the update.
    static void return_to_title(Ui& ui, game::Game& game, render::Renderer& renderer);
    // After a language change: the help lines and messages again, every part set again.
    static void reload_language(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
