// The stage fade's transition start, bringing layer images up to date after a grade
// change, and the noise layer's textures.

#include "base/ascii.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/staging/image_seen.hpp"
#include "game/model/text_helpers.hpp"
#include "stage/image_adapter.hpp"

namespace ostrel::game {
namespace {

using vm::CommandArgs;

// Transition kinds: 1 keeps (holds) the old frame; 2 may wipe through a rule image.
constexpr int32_t kHoldKind = 1, kRuleKind = 2;
// The window rule: 1 keeps the message window, 2 keeps it only for a fade that runs.
constexpr int32_t kKeepWindow = 1, kKeepWindowWhileFading = 2;
constexpr int32_t kDefaultRuleSoftness = 64;
// After a transition that is held or skipped the script waits this long.
constexpr float kHeldTransitionDelayMs = 29.166666f;
constexpr uint8_t kTransitionRunning = 0, kTransitionHeld = 1, kTransitionNone = 2;
constexpr uint8_t kStageFadeStarted = 1;
constexpr std::string_view kNoiseParts = "NOISE_PARTS";

}  // namespace

// Clears the change flags, settles the message window, brings the layers up to date, and only then
// replaces the running transition. The result is one of three states: running, held or none. Only
// a running one makes the script wait on the transition itself.
void Game::start_stage_transition(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    const int32_t kind = CommandArgs::int_or(cmd, 0, kHoldKind);
    const int32_t duration = CommandArgs::int_or(cmd, 1, 0);
    const int32_t rule_variant = CommandArgs::int_or(cmd, 2, 0);
    // Kept optional because absence has a meaning: the second title treats a missing rule, or -1,
    // like rule 2.
    const auto window_rule = CommandArgs::int_(cmd, 3);
    const int32_t softness = CommandArgs::int_or(cmd, 4, kDefaultRuleSoftness);

    vars.set(var_names::kStageChangedSinceTransition, 0);
    vars.set(var_names::kImageChangedSinceTransition, 0);
    vars.set(var_names::kTransitionClearedFlag, 0);
    if (window_rule == kKeepWindow) {
        vars.set(var_names::kWindowClosed, 1);
    } else if (window_rule == kKeepWindowWhileFading ||
               (second_title() && (!window_rule || *window_rule == -1))) {
        if (duration >= 2 && message.window_fade_rate == 0.0f) vars.set(var_names::kWindowClosed, 1);
    }

    // Must come before the backlog point and the captured display state, so that the pending layer
    // changes are committed when those are taken.
    reload_layer_images(renderer);
    reload_layers = false;
    record_backlog_point(kBacklogStage);
    display_state = capture_display_state();
    if (second_title())
        layers.rule_soft = softness >= 1 && softness <= 254 ? float(softness) : float(kDefaultRuleSoftness);

    // A kind-1 transition holds only after an earlier one chose a rule variant.
    const int32_t old_variant = transition_variant;
    // A number below 1 forgets the variant even while skipping, but a new one is taken only at
    // normal speed. It is stored from 0, so argument 3 is kept as 2 and loads RULE_03.
    if (rule_variant < 1) transition_variant = -1;
    else if (!fast_forward && !skip && !skip_mode) transition_variant = rule_variant - 1;

    // Skipping prevents a transition from running, but fast forward does not.
    const bool runs = kind != kHoldKind && duration > 0 && !skip;
    if (runs) {
        stage::SharedTexture rule;
        if (kind == kRuleKind && transition_variant >= 0) {
            const grade::GradeRequest raw{0, 1.0f, 1.0f, true};
            // If the rule image cannot be had, the transition still runs, with a null rule.
            if (auto image = assets->texture(renderer, fmt::format("RULE_{:02}", transition_variant + 1), raw))
                rule = image->texture;
        }
        if (fast_forward || rewinding) capture_old_frame = true;
        transition.release();
        transition = TransitionState{std::move(rule), float(duration), 0.0f, kTransitionRunning};
        wait = WaitState::of(WaitKind::Transition);
    } else {
        // Tests the variant from before this command. A kind-1 command that brings the first
        // variant is therefore not held itself, but the next kind-1 command at normal speed is.
        const bool holds = kind == kHoldKind && !rewinding && !fast_forward && old_variant >= 0;
        transition.release();
        transition = TransitionState{nullptr, 1.0f, 0.0f, holds ? kTransitionHeld : kTransitionNone};
        if (!rewinding && !fast_forward) delay_ms = kHeldTransitionDelayMs;
    }
    if (!rewinding && !fast_forward) {
        stage_fade_phase = kStageFadeStarted;
        stage_fade_delay = 0;
    }
}

void Game::reload_layer_images(render::Renderer& renderer) {
    finish_layer_image_reloads(renderer, request_layer_image_reloads());
}

// Gathers the layers marked for a new grade, then requests all their images before
// finish_layer_image_reloads asks for the first texture. The flags stay set until that second
// step, so the returned list has to be passed on to it.
std::vector<LayerImageReload> Game::request_layer_image_reloads() {
    std::vector<LayerImageReload> reloads;
    for (size_t slot = 0; slot < stage::kLayerSlots; ++slot) {
        const auto& r = layers.records[slot];
        if (r && r->regrade_pending) reloads.push_back({r->name, r->grade_request, slot});
    }
    for (const LayerImageReload& e : reloads) assets->request_image(e.name, e.grade);
    return reloads;
}

void Game::finish_layer_image_reloads(render::Renderer& renderer, const std::vector<LayerImageReload>& reloads) {
    for (const LayerImageReload& e : reloads) {
        auto texture = assets->texture(renderer, e.name, e.grade);
        auto& r = layers.records[e.slot];
        // The two steps can be called apart, so the slot may have been emptied since the request.
        if (!r) continue;
        // Cleared even when no texture came back: the layer then keeps its old content and is not
        // requested again on the next reload.
        r->regrade_pending = false;
        if (texture) r->content = stage::shared_stage_image(texture);
    }
    // Runs after the new content is in place, and also when nothing needed a reload. The marking
    // that follows covers every used layer, not just the reloaded ones.
    layers.commit_pending();
    if (second_title()) {
        for (const auto& r : layers.records)
            if (r) mark_image_seen(r->name);
    }
}

// Stores the two noise textures as a pair or not at all. After a failed load the member stays
// empty, so the next call tries again.
void Game::load_noise_textures(render::Renderer& renderer) {
    if (layers.noise_textures) return;
    auto parts = assets->load_part_set(renderer, kNoiseParts);
    if (!parts) return;
    stage::SharedTexture first, second;
    for (const auto& [name, texture] : *parts) {
        // The first part of each name wins if the set holds duplicates.
        if (!first && name == "noisehd0") first = texture;
        if (!second && name == "noisehd1") second = texture;
    }
    if (first && second) layers.noise_textures = std::pair{std::move(first), std::move(second)};
}

}  // namespace ostrel::game
