// The stepped language change: the old frame is captured and shown over everything,
// the game, parts, messages and font change behind it, then the capture fades away.
#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/language_change.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {

static void language_step(Ui& ui, game::Game& game, render::Renderer& renderer);

namespace {

constexpr const char* kCoreLanguageChangeLog = "ostrel::ui";

constexpr float kStepMs = 16.666666f;
constexpr uint8_t kCaptureDone = 2, kLanguageChangeCaptureRequested = 1;
constexpr int32_t kCaptureStep = 1, kSwitchStep = 10, kLanguageChangeFadeStep = 15, kLastStep = 16;
// The captured old frame fades away over 15 frames.
constexpr float kCaptureFadeSpeed = 1.0f / 15.0f;

}  // namespace

bool switch_language(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t language) {
    // The save file keeps the language only once the game has it: a language whose text
    // cannot be read would otherwise stop every later start.
    game::apply_language_change(game, renderer, language);
    if (game::asset_store(game).language != language) return false;
    ui.save_data.image.set_language_setting(uint16_t(language));
    ui.english_layout = game::english_text(game);
    // The gallery's sets stay loaded when they were.
    ui.part_table = load_part_sets(game, renderer, ui.part_table.contains(kGalleryMarkerPart));
    ui.notice.system_messages.clear();
    ui.ui_font_set.reset();
    ui.ui_font_tried = false;
    if (game::second_title(game)) orvain_reload_language(ui, game, renderer);
    if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kCoreLanguageChangeLog, "{:#}", written.error());
    return true;
}

void step_language_change(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms) {
    ui.update_state.language_clock += dt_ms;
    while (ui.update_state.language_clock >= kStepMs) {
        ui.update_state.language_clock -= kStepMs;
        language_step(ui, game, renderer);
    }
}

static void language_step(Ui& ui, game::Game& game, render::Renderer& renderer) {
    LanguageChange& lc = ui.language_change;
    int32_t& input_block = ui.config_change_counters[1];
    const auto finish = [&lc] {
        lc.state = LanguageChange::kIdle;
        lc.pending.reset();
    };
    switch (lc.state) {
    case LanguageChange::kIdle:
        if (game::capture(game).state == kCaptureDone && input_block > 0) --input_block;
        return;
    case LanguageChange::kRequested: lc.state = LanguageChange::kRunning; return;
    default: break;
    }
    if (lc.counter == 0 && ui.save_data.image.language_setting() == lc.target) {
        finish();
        return;
    }
    if (lc.counter == 0 || lc.counter == kCaptureStep) {
        game::capture(game) = {kLanguageChangeCaptureRequested, 1.0f, 0.0f};
        lc.counter = kCaptureStep + 1;
    } else if (lc.counter == kSwitchStep) {
        if (switch_language(ui, game, renderer, lc.target)) {
            lc.counter = kSwitchStep + 1;
        } else {
            // The old language stays; the captured frame fades away at once.
            LOG_WARN(kCoreLanguageChangeLog, "language {} could not be taken; the language stays", lc.target);
            lc.counter = kLanguageChangeFadeStep;
        }
    } else if (lc.counter == kLanguageChangeFadeStep) {
        lc.counter = kLastStep;
        game::ScreenCapture& fade = game::capture(game);
        if (fade.state != kCaptureDone && fade.alpha > 0.0f) fade.fade_speed = kCaptureFadeSpeed;
    } else if (lc.counter == kLastStep) {
        if (game::capture(game).state == kCaptureDone) finish();
    } else {
        ++lc.counter;
    }
}

}  // namespace ostrel::ui
