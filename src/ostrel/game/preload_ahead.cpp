// The look-ahead preloader: the pictures and sounds the next 240 commands (up to the
// third message line outside skip) will show, asked of the loader threads before the
// commands run. The commands are decoded once per scene, each step walks the decoded
// form, each picture is asked for once per walk, and a step whose inputs did not change
// since the last walk (the script waits) asks for nothing.

#include <algorithm>

#include <fmt/core.h>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "grade/grade.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;
using vm::CommandKind;

constexpr uint64_t kWindow = 240;

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// The picture STCH/SCH2 shows: its graded variant "{name}_{a9:02}_{a10:02}" when
// arguments 9 and 10 are not both 0 and the image table has that name.
std::optional<std::string> shown_picture(const assets::AssetStore& assets, const vm::ScriptCommand& cmd) {
    const auto arg = CommandArgs::get(cmd, 1);
    // Colour fills have no picture.
    if (!arg || equals_ignore_case(*arg, "white") || equals_ignore_case(*arg, "black")) return std::nullopt;
    std::string name(*arg);
    const auto a9 = CommandArgs::int_(cmd, 9), a10 = CommandArgs::int_(cmd, 10);
    if (a9 && a10 && (*a9 != 0 || *a10 != 0)) {
        std::string graded = fmt::format("{}_{:02}_{:02}", name, *a9, *a10);
        std::string upper = graded;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (assets.image_index_of(upper)) name = std::move(graded);
    }
    return name;
}

PreloadStep decode_step(const assets::AssetStore& assets, const vm::ScriptCommand& cmd) {
    using Kind = PreloadStep::Kind;
    PreloadStep step;
    if (cmd.kind == CommandKind::Message) {
        step.kind = Kind::Message;
        return step;
    }
    if (cmd.kind != CommandKind::Command || cmd.name.size() != 4) return step;
    step.layer = CommandArgs::int_or(cmd, 0, -1);
    switch (cmd.code) {
    case command_code("STCH"):
    case command_code("SCH2"):
        if (auto name = shown_picture(assets, cmd)) {
            step.kind = Kind::Show;
            step.name = std::move(*name);
            step.source = CommandArgs::int_(cmd, 18);
        }
        break;
    case command_code("STCC"):
        step.kind = Kind::Clear;
        break;
    case command_code("STEC"):
        if (const auto g = CommandArgs::int_(cmd, 1); g && *g < 83) {
            step.kind = Kind::Grade;
            step.number = *g;
        }
        break;
    case command_code("SNX2"):
    case command_code("SNX3"): {
        const auto v = CommandArgs::int_(cmd, 1);
        step.kind = Kind::Levels;
        step.contrast = cmd.code == command_code("SNX3");
        step.level = !v ? 1.0f : step.contrast ? 1.0f + float(*v) / 100.0f : 1.0f + float(*v) / 255.0f;
        break;
    }
    case command_code("FADS"):
        step.kind = Kind::Offer;
        break;
    case command_code("SEPL"):
        if (const auto name = CommandArgs::get(cmd, 2)) {
            step.kind = Kind::Sound;
            step.name = std::string(*name);
            step.always = CommandArgs::int_(cmd, 1) == 1;
        }
        break;
    case command_code("SEAC"):
        if (const auto name = CommandArgs::get(cmd, 1)) {
            step.kind = Kind::Sound;
            step.name = std::string(*name);
        }
        break;
    case command_code("STMA"):
        step.kind = Kind::Motion;
        step.number = CommandArgs::int_or(cmd, 1, 0);
        break;
    default:
        break;
    }
    return step;
}

// The layer's entry, in slot order (the order pictures are offered in).
PreloadLayer* find_layer(std::vector<PreloadLayer>& layers, int32_t slot) {
    const auto it = std::ranges::lower_bound(layers, slot, {}, &PreloadLayer::slot);
    return it != layers.end() && it->slot == slot ? &*it : nullptr;
}

PreloadLayer& put_layer(std::vector<PreloadLayer>& layers, int32_t slot) {
    const auto it = std::ranges::lower_bound(layers, slot, {}, &PreloadLayer::slot);
    PreloadLayer fresh;
    fresh.slot = slot;
    if (it != layers.end() && it->slot == slot) return *it = fresh;
    return *layers.insert(it, fresh);
}

// The graded picture a layer is offered as: none when its grade changes nothing.
std::optional<grade::GradeRequest> offered_grade(const PreloadLayer& l) {
    if (l.grade >= 2 && grade::grade_preset_lookup(uint32_t(l.grade))) return grade::GradeRequest{l.grade, l.brightness, l.contrast};
    if (l.brightness != 1.0f || l.contrast != 1.0f) return grade::GradeRequest{0, l.brightness, l.contrast};
    return std::nullopt;
}

// The walk's inputs from the layer table: each slot's picture (empty when it shows none)
// and grade request. Most slots hold no layer; one that holds none now is told apart
// from its last input by the window's bit for it.
static_assert(stage::kLayerSlots <= 64, "the remembered slots are one word's bits");
bool same_layer_inputs(const stage::LayerTable& table, PreloadWindow& w, bool remember) {
    std::vector<std::pair<std::string, grade::GradeRequest>>& last = w.last_layers;
    bool same = last.size() == table.records.size();
    if (remember) {
        last.resize(table.records.size());
        w.last_layers_set = 0;
    }
    for (size_t slot = 0; slot < table.records.size(); ++slot) {
        const auto& rec = table.records[slot];
        const uint64_t bit = uint64_t{1} << slot;
        if (!rec) {
            if (same && (w.last_layers_set & bit) != 0) same = false;
            if (remember) last[slot] = {};
            if (!same && !remember) return false;
            continue;
        }
        const std::string_view name = rec->image() ? std::string_view(rec->name) : std::string_view();
        const grade::GradeRequest& grade = rec->grade_request;
        if (same && (last[slot].first != name || !(last[slot].second == grade))) same = false;
        if (remember) {
            last[slot] = {std::string(name), grade};
            if (!name.empty() || !(grade == grade::GradeRequest{})) w.last_layers_set |= bit;
        }
        if (!same && !remember) return false;
    }
    return same;
}

}  // namespace

void Game::preload_ahead() {
    PreloadWindow& w = preload_window_;
    if (w.scene != scene) {
        w.scene = scene;
        w.steps.assign(scene->commands.size(), PreloadStep{});
        w.last_pc = UINT64_MAX;
    }
    const uint64_t end = std::min<uint64_t>(pc + kWindow, w.steps.size());
    if (pc >= end) return;

    // Nothing moved since the last walk: what it asked for is cached or loading. A load
    // the loader threads refused is asked for again.
    if (w.last_pc == pc && w.last_skip == skip && assets->refused_image_loads.empty() &&
        same_layer_inputs(layers, w, false))
        return;
    w.last_pc = pc;
    w.last_skip = skip;
    same_layer_inputs(layers, w, true);

    w.layers.clear();
    w.requests.clear();
    w.motion_names.clear();
    for (size_t slot = 0; slot < layers.records.size(); ++slot) {
        const auto& rec = layers.records[slot];
        if (!rec || !rec->image() || rec->name.empty()) continue;
        w.layers.push_back({int32_t(slot), rec->name, rec->grade_request.preset, rec->grade_request.brightness,
                            rec->grade_request.contrast});
    }
    const auto ask = [&](PreloadRequest r) {
        if (std::ranges::find(w.requests, r) == w.requests.end()) w.requests.push_back(r);
    };
    const auto offer_all = [&] {
        for (const PreloadLayer& l : w.layers)
            if (const auto g = offered_grade(l)) ask({PreloadRequest::Kind::Graded, l.name, *g});
    };

    using Kind = PreloadStep::Kind;
    size_t messages = 0;
    for (uint64_t i = pc; i < end; ++i) {
        PreloadStep& step = w.steps[i];
        if (!step.decoded) {
            step = decode_step(*assets, scene->commands[i]);
            step.decoded = true;
        }
        switch (step.kind) {
        case Kind::None:
            break;
        case Kind::Message:
            if (++messages == 3 && !skip) i = end - 1;
            break;
        case Kind::Show: {
            ask({PreloadRequest::Kind::Prefetch, step.name, {}});
            PreloadLayer& l = put_layer(w.layers, step.layer);
            l.name = step.name;
            if (step.source && *step.source >= 0 && size_t(*step.source) < layers.records.size() &&
                layers.records[size_t(*step.source)]) {
                const grade::GradeRequest& g = layers.records[size_t(*step.source)]->grade_request;
                l.grade = g.preset;
                l.brightness = g.brightness;
                l.contrast = g.contrast;
            }
            break;
        }
        case Kind::Clear:
            if (step.layer < 0)
                w.layers.clear();
            else if (PreloadLayer* l = find_layer(w.layers, step.layer))
                w.layers.erase(w.layers.begin() + (l - w.layers.data()));
            break;
        case Kind::Grade:
            if (PreloadLayer* l = find_layer(w.layers, step.layer)) l->grade = step.number;
            break;
        case Kind::Levels:
            if (PreloadLayer* l = find_layer(w.layers, step.layer)) (step.contrast ? l->contrast : l->brightness) = step.level;
            break;
        case Kind::Offer:
            offer_all();
            break;
        case Kind::Sound:
            if (!skip || step.always) ask({PreloadRequest::Kind::Sound, step.name, {}});
            break;
        case Kind::Motion: {
            // The picture a motion switches the layer to, as the motion starts.
            PreloadLayer* l = find_layer(w.layers, step.layer);
            if (step.number < 1 || !motion.has_keys(step.number) || !l) break;
            motion::MotionState start{uint32_t(step.number), 0, false, false};
            const motion::MotionSample sample = motion.advance_all(start, motion::MotionSample{}, 0);
            if (std::optional<std::string> name = motion_image_name(l->name, sample)) {
                l->name = w.motion_names.add(std::move(*name));
                ask({PreloadRequest::Kind::Prefetch, l->name, {}});
            }
            break;
        }
        }
    }
    offer_all();

    for (const PreloadRequest& r : w.requests) {
        switch (r.kind) {
        case PreloadRequest::Kind::Prefetch:
            assets->prefetch_image(r.name);
            break;
        case PreloadRequest::Kind::Graded:
            assets->request_image(r.name, r.grade);
            break;
        case PreloadRequest::Kind::Sound:
            assets->request_stream_sound(r.name);
            break;
        }
    }
}

}  // namespace ostrel::game
