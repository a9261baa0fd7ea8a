// The screens under random input: each input plays host input events (keys, pointer and
// touch, wheel, gamepad buttons and sticks, host commands, any codes and coordinates,
// NaN and huge values) and frames against a running game of one title, from one of the
// places a player reaches: the title, the game screen, and the screens that keys open
// from those two.
//
// Byte 0 picks the title (0..2) and the start, its top bit whether the whole frame is
// composed at the end (else only the screens' draw list is built: the software device
// clears and copies every pixel of every target a frame uses, which costs more than the
// rest of an input); the rest are events of four bytes each
// (kind, code, and two bytes of a value). Each title's game and starts are made once
// before the first input: a start is a game position and the keys that reach its screen,
// and every input puts the position back, opens the screens anew on it (over the parts
// and a blank save image kept from the last input), plays the keys and checks that they
// reached the start's place. The events reach the screens as the engine's worker passes
// them on (positions clamped to the screen but NaN kept, the host's pad codes 0..22, the
// controller hub polled after each change), and frames run in the engine's order.
//
// After every event the game has no fatal error; after every save the file on disk reads
// back whole and each used slot decodes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "game/frame/compose.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"
#include "sound/sound_system.hpp"
#include "testing/fixtures.hpp"
#include "testing/savedata_fixtures.hpp"
#include "title_games.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/saving.hpp"
#include "ui/input/gamepad.hpp"
#include "ui/core/frame_step.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_archive.hpp"
#include "ui/model/orvain_cg.hpp"
#include "ui/model/orvain_save.hpp"
#include "ui/model/orvain_sound.hpp"
#include "ui/model/orvain_ui.hpp"

namespace {

using namespace ostrel;
using ui::Ui;

// Bounds that keep one input quick: events played and frames run.
constexpr size_t kMaxEvents = 64;
constexpr int kMaxFrames = 96;
constexpr float kFrameMs = 16.666666f;
// Frames before and after each key of a start's walk, of the longest step a host gives,
// until the screens take input again (each walk's end is checked): at most this many.
constexpr int kMaxSettleFrames = 60;
// The second title's pages over its game say nothing of their fades: they settle in
// this many frames.
constexpr int kSettleFramesOverSecondGame = 3;
constexpr float kSettleMs = 100.0f;
// The second title's title states that take input: its main and extras menus, and the
// load page and configuration it opens over itself.
constexpr int32_t kSecondTitleMainMenu = 11, kSecondTitleExtrasMenu = 35, kSecondTitleLoadPage = 25,
                  kSecondTitleConf = 26;
constexpr size_t kEventBytes = 4;
// The event kind of the host's commands, and the command that sets the language.
constexpr uint8_t kCommandEvent = 8, kLanguageCommand = 6;
// Frames of the message scene within which its first message shows.
constexpr int kMaxMessageFrames = 600;
// The second title's G word that says the story was started once: its title then shows
// its menu instead of the first start's cards.
constexpr uint32_t kSecondTitleStartedWord = 10;
// Byte 0's bit that asks for the whole frame to be composed at the input's end.
constexpr uint8_t kComposeBit = 0x80;

// Where a start's walk begins: the title on a fresh save (the first title plays its
// prologue there), the title with the first title's prologue played, the stage scene's
// start, the message scene's first message.
enum class From : uint8_t { FreshTitle, Title, SceneStart, Message };

// One place an input starts from: the keys (pad codes) played from where it begins, and
// the place (`place_of`) they reach.
struct Walk {
    const char* name;
    From from;
    std::vector<uint32_t> keys;
    const char* reaches;
};

// The first title's screens: the prologue on a fresh save, the menu and its items over the
// game (the last one back to the title), the backlog, and from the title its items (new
// game, load, configuration, extras) and the extras' tabs (the flowchart's is locked on
// a blank save: the gallery stays).
const std::vector<Walk> kFirstTitleWalks = {
    {"prologue", From::FreshTitle, {}, "game"},
    {"game", From::SceneStart, {}, "game"},
    {"menu", From::Message, {ui::kPadButton7}, "menu < game"},
    {"save", From::Message, {ui::kPadButton7, ui::kPadConfirm}, "save < game < menu"},
    {"load", From::Message, {ui::kPadButton7, ui::kPadDown, ui::kPadConfirm}, "load < game < menu"},
    {"config", From::Message, {ui::kPadButton7, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "config < game < menu"},
    {"menu item 5", From::Message, {ui::kPadButton7, ui::kPadUp, ui::kPadConfirm}, "title"},
    // The backlog opens once a page is filed: the first message is read on first.
    {"backlog", From::Message, {ui::kPadConfirm, ui::kPadConfirm, ui::kPadButton6}, "backlog < game"},
    {"title item 2", From::Title, {ui::kPadDown, ui::kPadConfirm}, "load < title"},
    {"title item 3", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "config < title"},
    {"title item 4", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "gallery < title"},
    {"title item 4, keys 2", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadLeft, ui::kPadDown,
                            ui::kPadConfirm}, "music < title"},
    {"title item 4, keys 3", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadLeft, ui::kPadDown,
                            ui::kPadDown, ui::kPadConfirm}, "gallery < title"},
    {"title item 4, keys 5", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadLeft, ui::kPadDown,
                            ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "endings < title"},
    {"title cancel", From::Title, {ui::kPadCancel}, "title"},
    {"title", From::Title, {}, "title"},
    {"title item 1", From::Title, {ui::kPadConfirm}, "game"},
    {"title item 4, keys 4", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadLeft, ui::kPadDown,
                            ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "movies < title"},
};

// The second title's pages: over the game its menu and the pages the menu opens, the
// backlog; on a fresh save the title's opening; once the story was started, the title's
// menu and the keys to each of its items (new game, load, configuration, extras, and
// new game again round the end) and to each item of its extras menu.
const std::vector<Walk> kSecondTitleWalks = {
    {"title", From::Title, {}, "title page 12 menu 0 item 0 title 11"},
    {"game", From::SceneStart, {}, "game page 12 menu 0 item 0 title 0"},
    {"menu", From::Message, {ui::kPadButton7}, "orvain_ui < game page 13 menu 3 item 0 title 0"},
    {"menu item 2", From::Message, {ui::kPadButton7, ui::kPadDown, ui::kPadConfirm}, "orvain_ui < game page 13 menu 5 item 1 title 0"},
    {"menu item 3", From::Message, {ui::kPadButton7, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "orvain_ui < game page 13 menu 8 item 2 title 0"},
    {"menu item 4", From::Message, {ui::kPadButton7, ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "orvain_ui < game page 13 menu 19 item 3 title 0"},
    {"menu item 1", From::Message, {ui::kPadButton7, ui::kPadConfirm}, "orvain_ui < game page 13 menu 5 item 0 title 0"},
    {"backlog", From::Message, {ui::kPadButton6}, "orvain_ui < game page 14 menu 0 item 0 title 0"},
    {"title item 1", From::Title, {ui::kPadConfirm}, "game page 12 menu 0 item 0 title 0"},
    {"title item 2", From::Title, {ui::kPadDown, ui::kPadConfirm}, "title page 12 menu 0 item 0 title 25"},
    {"title item 3", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "title page 12 menu 0 item 0 title 26"},
    {"title item 4", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "title page 12 menu 0 item 0 title 35"},
    {"title item 5", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "game page 12 menu 0 item 0 title 0"},
    {"title cancel", From::Title, {ui::kPadCancel}, "title page 12 menu 0 item 0 title 11"},
    {"opening", From::FreshTitle, {}, "title page 12 menu 0 item 0 title 56"},
    {"title extras 1", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadConfirm}, "orvain_ui page 19 menu 0 item 0 title 0"},
    {"title extras 2", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadDown, ui::kPadConfirm}, "orvain_ui page 17 menu 0 item 0 title 0"},
    {"title extras 3", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "orvain_ui page 18 menu 0 item 0 title 0"},
    {"title extras 4", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm}, "title page 12 menu 0 item 0 title 11"},
    {"title extras cancel", From::Title, {ui::kPadDown, ui::kPadDown, ui::kPadDown, ui::kPadConfirm, ui::kPadCancel}, "title page 12 menu 0 item 0 title 11"},
};

// What the host's side keeps between events: the worker's latches and the controllers.
struct HostInput {
    ui::GamepadHub hub;
    bool touch_latched = false;
    bool secondary_latched = false;
    std::array<bool, 4> direction_latches{};
    std::array<bool, 2> scroll_latches{};
    bool hold_skip = false;
};

// Where the save folder goes: on the memory file system when there is one, so that the
// engine's saves (written and synced whole) cost no disk. An absolute tag puts the
// temporary folder there rather than in the system's temporary folder.
std::string save_dir_tag() {
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm/fuzz-screens" : "fuzz-screens";
}

// The second title's drawing surfaces, made on first draw: carried from one input's
// screens to the next (every draw into one clears it first).
struct OrvainSurfaces {
    std::array<render::RenderTarget, 2> menu{}, save{}, sound_lights{};
    render::RenderTarget cg_capture{}, archive_shine{};

    void swap_with(ui::OrvainUi& o) {
        std::swap(menu, o.menu_surfaces);
        std::swap(save, o.save.surfaces);
        std::swap(sound_lights, o.sound.light_surfaces);
        std::swap(cg_capture, o.cg.capture);
        std::swap(archive_shine, o.archive.archive_shine_surface);
    }
};

struct TitleScreens {
    unsigned variant = 0;
    fuzz::TitleGame* title = nullptr;
    testing::TempDir save_dir{save_dir_tag()};
    std::unique_ptr<Ui> ui;
    HostInput host;
    game::GameSnapshot opened;  // the game as it opened
    game::GameSnapshot stage;   // at the start of the stage scene
    game::GameSnapshot message; // at the message scene's first message
    ui::PartSetTable parts;     // the first title's parts loaded so far, in the first language
    ui::OrvainPartRegistry registry;  // the second title's parts bound so far, in the first language
    std::vector<render::SharedTexture> title_parts;  // the second title's title set, once loaded, in it too
    OrvainSurfaces surfaces;
    bool parts_copied = false;  // this input's screens got copies of the kept parts, not them
    std::optional<savedata::SaveImage> blank;   // the image of an empty save folder
    std::optional<savedata::SaveImage> played;  // the same with the title's opening played
    std::optional<savedata::SaveImage> readback;  // where the save file is read back
    std::optional<savedata::SaveImage> spare_image;  // the last input's image, whose buffer the next reuses
    uint64_t language = 0;      // the language the game opened in
    const std::vector<Walk>* walks = nullptr;
    std::vector<render::DrawItem> items;
};

std::array<std::unique_ptr<TitleScreens>, 3> g_titles;

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_screens: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The stick vectors the screens read, as the engine merges them each frame.
void poll_sticks(TitleScreens& t, float frames) {
    game::Game& game = *t.title->game;
    render::Renderer& renderer = *t.title->renderer;
    Ui& ui = *t.ui;
    HostInput& h = t.host;
    const std::vector<ui::PadButtonEvent> events = h.hub.poll_button_events(frames);
    const auto& d = h.direction_latches;
    const auto [lx, ly] = h.hub.left_stick_vector();
    const auto clamp = [](int32_t v) { return std::clamp(v, -128, 128); };
    ui.input.left_stick = {clamp(lx + (int32_t{d[3]} - int32_t{d[2]}) * 128),
                           clamp(ly + (int32_t{d[0]} - int32_t{d[1]}) * 128)};
    ui.input.right_stick_y = clamp(h.hub.right_stick_vertical() +
                             (int32_t{h.scroll_latches[0]} - int32_t{h.scroll_latches[1]}) * 128);
    for (const ui::PadButtonEvent& e : events) ui.on_pad_button(game, renderer, e.button, e.pressed, e.repeat);
}

// One engine frame without its picture: the screens' gates, the game's tick, the
// screens' update.
void run_frame(TitleScreens& t, float dt_ms) {
    poll_sticks(t, dt_ms / 1000.0f * 60.0f);
    ui::step_game_and_screens(*t.title->game, *t.title->renderer, *t.ui, dt_ms, t.host.hold_skip);
}

// The picture the screens stand at, at the input's end: the whole frame, or the
// screens' draw list alone.
void draw(TitleScreens& t, bool compose) {
    game::Game& game = *t.title->game;
    if (game.fatal_error) return;
    Ui& ui = *t.ui;
    if (compose) {
        game::compose_game_frame(game, *t.title->renderer,
                                 [&ui](game::Game& g, render::Renderer& r, std::vector<render::DrawItem>& items) {
                                     ui.draw_overlay(g, r, items);
                                 });
        return;
    }
    t.items.clear();
    ui.draw_overlay(game, *t.title->renderer, t.items);
    game::recycle_surface_draws(game);
}

void press_release(TitleScreens& t, uint32_t button) {
    t.ui->on_pad_button(*t.title->game, *t.title->renderer, button, true, false);
    t.ui->on_pad_button(*t.title->game, *t.title->renderer, button, false, false);
}

// A float of two bytes: the last 16 values are the awkward ones, the rest spread over
// `low`..`high`.
float value_of(uint8_t hi, uint8_t lo, float low, float high) {
    static constexpr float kOdd[16] = {
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e9f, -1e9f, 0.0f, -0.0f,
        std::numeric_limits<float>::denorm_min(), 0.5f, -0.5f, 1920.0f, 1080.0f, 2147483648.0f};
    const uint32_t v = uint32_t(hi) << 8 | lo;
    if (v >= 0xFFF0) return kOdd[v & 15];
    return low + (high - low) * float(v) / float(0xFFF0);
}

// A pointer event as the worker passes it: kind 0 primary, 1 secondary (the cancel
// button), 2 middle; phase 0 down, 1 move, 2 up, 3 cancelled.
void pointer(TitleScreens& t, int kind, int phase, float x, float y) {
    game::Game& game = *t.title->game;
    render::Renderer& renderer = *t.title->renderer;
    Ui& ui = *t.ui;
    HostInput& h = t.host;
    x = std::isnan(x) ? x : std::clamp(x, 0.0f, 1920.0f);
    y = std::isnan(y) ? y : std::clamp(y, 0.0f, 1080.0f);
    ui.on_pointer_moved(game, x, y);
    if (kind == 0 && phase == 0) {
        h.touch_latched = true;
        ui.on_touch_down(game, renderer);
    } else if (kind == 0 && phase >= 2 && h.touch_latched) {
        h.touch_latched = false;
        ui.on_touch_up(game, renderer);
    } else if (kind == 1 && phase == 0) {
        h.secondary_latched = true;
        ui.on_pad_button(game, renderer, ui::kPadCancel, true, false);
    } else if (kind == 1 && phase >= 2 && h.secondary_latched) {
        h.secondary_latched = false;
        ui.on_pad_button(game, renderer, ui::kPadCancel, false, false);
    }
}

// A key's pad code (0..22) as the worker takes it.
void pad(TitleScreens& t, uint32_t button, bool pressed) {
    game::Game& game = *t.title->game;
    HostInput& h = t.host;
    if (button <= ui::kPadStart) {
        if (button >= ui::kPadStickUp && button <= ui::kPadStickRight) {
            h.direction_latches[button - ui::kPadStickUp] = pressed;
            poll_sticks(t, 0.0f);
        }
        t.ui->on_pad_button(game, *t.title->renderer, button, pressed, false);
    } else if (button == ui::kPadScrollUp || button == ui::kPadScrollDown) {
        h.scroll_latches[button - ui::kPadScrollUp] = pressed;
        poll_sticks(t, 0.0f);
        t.ui->on_pad_button(game, *t.title->renderer, button == ui::kPadScrollUp ? ui::kPadUp : ui::kPadDown, pressed,
                            false);
    } else {
        h.hold_skip = pressed;
        const bool on = pressed && t.ui->is_on_game_screen();
        game.skip = on && !game.skip_stopped;
        if (!on) game.skip_stopped = false;
    }
}

// A wheel step of `v` (finite and not zero, as the host sends it).
void wheel(TitleScreens& t, float v, bool precise) {
    if (!std::isfinite(v) || v == 0.0f) return;
    const float dy = float(double(v) * 40.0);
    if (!precise) {
        t.ui->on_scroll(false, v, v);
        return;
    }
    t.ui->on_scroll(true, v, dy / 338.99948f);
}

// The host's commands that reach the screens.
void command(TitleScreens& t, uint8_t which, int32_t value) {
    game::Game& game = *t.title->game;
    render::Renderer& renderer = *t.title->renderer;
    Ui& ui = *t.ui;
    switch (which % 10) {
        case 0: host_quick_save_request(ui, game, renderer); break;
        case 1: host_quick_load_request(ui, game, renderer); break;
        case 2: host_backlog_request(ui, game, renderer); break;
        case 3: host_back_request(ui, game, renderer); break;
        case 4: (void)host_save_slot(ui, game, renderer, value); break;
        case 5: (void)host_load_slot(ui, game, renderer, value); break;
        case kLanguageCommand: (void)ui.set_language(game, renderer, value); break;
        case 7: press_release(t, ui::kPadConfirm); break;
        case 8: press_release(t, ui::kPadButton6); break;
        default: (void)persist_savedata(ui, game); break;
    }
}

// The worker's release of held input.
void release_held(TitleScreens& t) {
    HostInput& h = t.host;
    if (std::exchange(h.touch_latched, false)) t.ui->on_touch_up(*t.title->game, *t.title->renderer);
    if (std::exchange(h.secondary_latched, false)) pad(t, ui::kPadCancel, false);
    for (uint32_t b = 0; b < 2; ++b)
        if (h.scroll_latches[b]) pad(t, ui::kPadScrollUp + b, false);
    h.direction_latches = {};
    if (h.hold_skip) pad(t, ui::kPadHoldSkip, false);
    h.hub.clear();
    t.ui->input.left_stick = {0, 0};
    t.ui->input.right_stick_y = 0;
}

// The file on disk is exactly an image long, and every used slot of it decodes. It is
// read into a kept image, so that a check allocates and clears nothing.
void check_save_file(TitleScreens& t) {
    const auto& path = t.ui->save_data.image.file_path();
    if (!path) fault("save image", "no save file");
    savedata::SaveImage& image = *t.readback;
    const std::span<uint8_t> bytes = image.bytes();
    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (!file) fault("save file does not open", *path);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool longer = got == bytes.size() && std::fgetc(file) != EOF;
    std::fclose(file);
    if (got != bytes.size() || longer)
        fault("save file does not read back",
              fmt::format("{}: {}{} bytes, expected {}", *path, got, longer ? "+" : "", bytes.size()));
    for (int64_t n = 0; n < int64_t(image.layout().slot_count); ++n) {
        const auto record = image.slot_record(n);
        if (record && !game::decode_save_slot(*t.title->game, *record))
            fault("saved slot does not decode", std::to_string(n));
    }
}

// Where the screens stand: the screen (with a question's kind) over the ones under it,
// and the second title's page, its menu's state and item, its title's state.
std::string place_of(const TitleScreens& t) {
    const Ui& ui = *t.ui;
    std::string out(ui.screen.name());
    if (ui.screen.is<ui::Screen::Confirm>()) out += fmt::format(" {}", ui.screen.tag());
    for (const ui::Screen& under : ui.screen_stack) out += fmt::format(" < {}", under.name());
    if (t.variant == 2)
        out += fmt::format(" page {} menu {} item {} title {}", ui.orvain->page, ui.orvain->menu_state, ui.orvain->menu_cursor,
                           ui.orvain->title.state);
    return out;
}

// Whether the screens take the next key of a walk: the first title's when no fade or
// change is on its way, the second title's title in its opening (a key skips ahead),
// its two menus and the pages it opens itself. Over the second title's game, none
// says: it counts frames instead.
bool takes_input(const TitleScreens& t) {
    const Ui& ui = *t.ui;
    if (t.variant < 2) return !ui.is_input_blocked();
    const int32_t state = ui.orvain->title.state;
    return ui.screen.is<ui::Screen::Title>() &&
           (ui.orvain->title.in_opening() || state == kSecondTitleMainMenu || state == kSecondTitleExtrasMenu ||
            state == kSecondTitleLoadPage || state == kSecondTitleConf);
}

// Frames of the longest step until the screens take input, at least one.
void settle(TitleScreens& t) {
    int over_second_game = 0;
    for (int i = 0; i < kMaxSettleFrames; ++i) {
        run_frame(t, kSettleMs);
        if (t.variant == 2 && !t.ui->screen.is<ui::Screen::Title>()) {
            if (++over_second_game >= kSettleFramesOverSecondGame) return;
        } else if (takes_input(t)) {
            return;
        }
    }
}

// Ends the input's screens, keeping what the next input reuses. The screens load some of
// their parts on first use (the first title's gallery and thumbnails, the second title's
// pages and title), once per language: they are kept in the title's first language. An
// input that changed the language gets the first one back here; when its screens had
// the kept parts themselves rather than copies, the second title's page parts are bound
// again in it and the first title's sets loaded anew (without those loaded on first
// use), and the second title's title loads its set again when it opens. The save
// image's buffer and the drawing surfaces are kept too. Ended here rather than at the
// next input's start, an input frees what it made, so the fuzzer reruns for leaks only
// an input that kept more than it freed.
void leave(TitleScreens& t) {
    game::Game& game = *t.title->game;
    render::Renderer& renderer = *t.title->renderer;
    if (game.assets->language == t.language) {
        t.parts = std::move(t.ui->part_table);
        t.registry = std::move(t.ui->orvain->registry);
        t.title_parts = std::move(t.ui->orvain->title.textures);
    } else {
        if (!game.apply_language_change(renderer, t.language))
            fault("the title's first language does not come back", std::to_string(t.language));
        if (!t.parts_copied) {
            t.ui->orvain->registry.reload_all(game, renderer);
            t.registry = std::move(t.ui->orvain->registry);
            t.parts = ui::load_part_sets(game, renderer, false);
            t.title_parts.clear();
        }
    }
    if (t.variant == 2) t.surfaces.swap_with(*t.ui->orvain);
    t.spare_image.emplace(std::move(t.ui->save_data.image));
    t.ui.reset();
}

// Puts `from`'s bytes over `image`'s (an image of the same title and folder), copying
// only the pieces that differ: an input changes a few slots and settings of the image,
// if any, and a whole copy of its megabytes took a tenth of an input's time.
void restore_image(savedata::SaveImage& image, const savedata::SaveImage& from) {
    constexpr size_t kPiece = 16384;
    const std::span<uint8_t> to = image.bytes();
    const std::span<const uint8_t> bytes = from.bytes();
    if (&image.layout() != &from.layout() || to.size() != bytes.size() || image.file_path() != from.file_path()) {
        image = from;
        return;
    }
    for (size_t at = 0; at < to.size(); at += kPiece) {
        const size_t n = std::min(kPiece, to.size() - at);
        if (std::memcmp(to.data() + at, bytes.data() + at, n) != 0) std::memcpy(to.data() + at, bytes.data() + at, n);
    }
}

// Opens the screens anew on the game at the start of the walk's place and plays its keys.
// With `copy_parts` the screens get copies of the kept parts, which stay as they are.
void enter_start(TitleScreens& t, const Walk& walk, bool copy_parts) {
    game::Game& game = *t.title->game;
    render::Renderer& renderer = *t.title->renderer;
    // The save image starts blank: put over the last input's, whose buffer it reuses.
    savedata::SaveImage image = std::move(*t.spare_image);
    restore_image(image, walk.from == From::Title ? *t.played : *t.blank);
    t.host = HostInput{};
    // What the last input's screens left running on the game is theirs to end (new screens
    // know of none): the held skip, a rewind, the modes the panel set.
    game.skip = false;
    game.skip_stopped = false;
    game.rewinding = false;
    game.orvain_rewinding = false;
    game.steps_per_frame = 1;
    game.auto_mode = game.saved_auto = false;
    game.skip_mode = game.saved_skip_mode = false;
    // Every input starts on no save file, whatever an earlier one wrote.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(t.save_dir.path(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    if (ec) fault("the save folder cannot be emptied", ec.message());
    const bool from_game = walk.from == From::SceneStart || walk.from == From::Message;
    game.load_snapshot(renderer, walk.from == From::Message ? t.message : from_game ? t.stage : t.opened, true);
    t.parts_copied = copy_parts;
    t.ui = Ui::create(game, copy_parts ? ui::PartSetTable(t.parts) : std::move(t.parts), std::move(image));
    if (copy_parts) {
        t.ui->orvain->registry = t.registry;
        t.ui->orvain->title.textures = t.title_parts;
    } else {
        t.ui->orvain->registry = std::move(t.registry);
        t.ui->orvain->title.textures = std::move(t.title_parts);
    }
    if (t.variant == 2) t.surfaces.swap_with(*t.ui->orvain);
    if (from_game)
        t.ui->enter_game_screen();
    else
        t.ui->enter_first_screen(game, renderer, true);
    settle(t);
    for (uint32_t key : walk.keys) {
        press_release(t, key);
        settle(t);
    }
    run_frame(t, kSettleMs);
    if (game.fatal_error) fault("a start's walk failed", *game.fatal_error);
    if (const std::string place = place_of(t); place != walk.reaches)
        fault("a start's walk ends elsewhere",
              fmt::format("{}: {} instead of {} (can save {}, wait {}, scene {}, pc {}, rewinding {}, auto {}, skip {})",
                          walk.name, place, walk.reaches, game.can_save_now(), int(game.wait.kind), game.scene_index,
                          game.pc, game.rewinding, game.auto_mode, game.skip_mode));
}

TitleScreens& prepare(unsigned variant) {
    if (g_titles[variant]) {
        set_title_variant(TitleVariant(variant));
        return *g_titles[variant];
    }
    auto t = std::make_unique<TitleScreens>();
    t->variant = variant;
    t->title = &fuzz::title_game(variant);
    set_savedata_root(t->save_dir.path() / "savedata000");
    game::Game& game = *t->title->game;
    t->opened = game.capture_snapshot(game.pc, {});
    game.enter_scene(t->title->sample->facts.stage_scene, std::nullopt);
    t->stage = game.capture_snapshot(game.pc, {});
    // The picture is composed at the smallest scale the renderer takes: the software
    // device draws every pixel of it.
    t->title->renderer->set_render_scale(0.5f);
    t->language = game.assets->language;
    t->parts = ui::load_part_sets(game, *t->title->renderer, false);
    t->blank = savedata::SaveImage::load();
    t->played = t->blank;
    if (variant < 2)
        std::ranges::copy(testing::prologue_played_image().bytes(), t->played->bytes().begin());
    else
        t->played->set_i16(t->played->layout().global_vars_offset + 2 * kSecondTitleStartedWord, 1);
    t->readback = t->blank;
    t->spare_image = t->blank;
    // The message scene runs until it stands at a message that can be saved.
    game.enter_scene(t->title->sample->facts.message_scene, std::nullopt);
    t->ui = Ui::create(game, t->parts, *t->blank);
    t->ui->enter_game_screen();
    for (int i = 0; i < kMaxMessageFrames && !game.can_save_now(); ++i) run_frame(*t, kSettleMs);
    auto message = game.saveable_snapshot();
    if (!message || game.fatal_error) fault("the message scene reaches no message", game.fatal_error.value_or("no save point"));
    t->message = std::move(*message);
    t->ui.reset();
    t->walks = variant == 2 ? &kSecondTitleWalks : &kFirstTitleWalks;
    g_titles[variant] = std::move(t);
    return *g_titles[variant];
}

// Whether the events hold the host's command that sets the language. Such an input's
// screens get copies of the kept parts, so that they stay in the first language without
// being bound again (a change through the configuration's own item, rarer, binds them
// again: see `leave`).
bool asks_for_language(const uint8_t* data, size_t size) {
    for (size_t at = 0, n = 0; at + kEventBytes <= size && n < kMaxEvents; at += kEventBytes, ++n)
        if (data[at] % 16 == kCommandEvent && data[at + 1] % 10 == kLanguageCommand) return true;
    return false;
}

void play(TitleScreens& t, const uint8_t* data, size_t size, bool compose) {
    game::Game& game = *t.title->game;
    int frames = 0;
    const uint64_t writes = savedata_write_count();
    for (size_t at = 0, n = 0; at + kEventBytes <= size && n < kMaxEvents; at += kEventBytes, ++n) {
        const uint8_t kind = data[at], code = data[at + 1], hi = data[at + 2], lo = data[at + 3];
        const int32_t device = 1 + code % 4;
        switch (kind % 16) {
            case 0: pad(t, code % 23, (hi & 1) != 0); break;
            case 1: pointer(t, 0, 1, value_of(hi, lo, -200, 2200), value_of(lo, hi, -200, 1300)); break;
            case 2: pointer(t, code % 3, 0, value_of(hi, lo, -200, 2200), value_of(lo, hi, -200, 1300)); break;
            case 3: pointer(t, code % 3, 2 + (code >> 7), value_of(hi, lo, -200, 2200), value_of(lo, hi, -200, 1300)); break;
            case 4: wheel(t, value_of(hi, lo, -8, 8), (code & 1) != 0); break;
            case 5:
                t.host.hub.set_button(uint64_t(device), hi % ui::kControllerButtons, (lo & 1) != 0);
                poll_sticks(t, 0.0f);
                break;
            case 6: {
                const float v = value_of(hi, lo, -2, 2);
                const float a = std::isfinite(v) ? v : 0.0f;
                const uint32_t axis = (code >> 2) % 6;
                if (axis < 2)
                    t.host.hub.set_left_stick_axis(uint64_t(device), axis, axis == 1 ? -a : a);
                else if (axis < 4)
                    t.host.hub.set_right_stick_axis(uint64_t(device), axis - 2, axis == 3 ? -a : a);
                else
                    t.host.hub.set_button(uint64_t(device), axis == 4 ? ui::kPadL2 : ui::kPadR2, a >= 0.5f);
                poll_sticks(t, 0.0f);
                break;
            }
            case 7:
                t.host.hub.remove_device(uint64_t(device));
                poll_sticks(t, 0.0f);
                break;
            case kCommandEvent: command(t, code, int32_t(int16_t(uint16_t(hi) << 8 | lo))); break;
            case 9: release_held(t); break;
            default: {
                // Frames of a step the worker allows: above 0 and at most 100 ms.
                static constexpr float kSteps[8] = {kFrameMs, kFrameMs, kFrameMs, 33.333332f, 100.0f, 1.0f, 0.001f, 7.0f};
                const int count = std::min(1 + code % 8, kMaxFrames - frames);
                for (int i = 0; i < count; ++i) run_frame(t, kSteps[hi % 8]);
                frames += count;
                break;
            }
        }
        if (game.fatal_error) fault("the game faulted", *game.fatal_error);
    }
    draw(t, compose);
    if (game.fatal_error) fault("the frame faulted", *game.fatal_error);
    if (savedata_write_count() != writes) check_save_file(t);
}

}  // namespace

OSTREL_FUZZ_INITIALIZE(prepare)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned start = data[0] & ~kComposeBit;
    TitleScreens& t = prepare(start % 3);
    set_savedata_root(t.save_dir.path() / "savedata000");
    enter_start(t, (*t.walks)[(start / 3) % t.walks->size()], asks_for_language(data + 1, size - 1));
    play(t, data + 1, size - 1, (data[0] & kComposeBit) != 0);
    leave(t);
    return 0;
}
