#pragma once
// A resumable game position: where the script stands, the script variables (never the
// global G variables), the stage as one SavedLayer per layer slot, the message lines,
// the sound that plays, the delayed sound effects, an optional open choice and a few
// display values. Save slots, the backlog, rewinding and the rebuild after a device
// loss all keep positions in this form. The variables and the layer records are shared
// with other positions until written (each write copies what it changes), so a copy is
// cheap and still independent; a copy owns its own parent chain.

#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "game/model/var_slots.hpp"
#include "stage/layer_table.hpp"

namespace ostrel::game {

class Game;

// A looping sound effect that plays at capture.
struct SavedLoop {
    std::string name;
    uint32_t channel = 0;
    float volume = 0;  // the channel's recorded volume percentage / 100
    bool operator==(const SavedLoop&) const = default;
};

// A delayed sound-effect command, with the frames it still has to wait.
struct SavedSeCommand {
    std::optional<std::string> name;
    int32_t channel = 0;
    int32_t time_ms = -1;  // -1: absent
    int32_t option_bit_plus_one = 0;
    int16_t frames_left = 0;
    int16_t pan = 0, target_pan = 0;
    uint8_t loop = 0;
    uint8_t kind = 0;
    int8_t volume = 0, target_volume = 0;
    bool operator==(const SavedSeCommand&) const = default;
};

// An open text-list choice to reopen on resume.
struct SavedChoice {
    std::string target;
    std::vector<std::pair<int32_t, std::string>> options;
    bool operator==(const SavedChoice&) const = default;
};

// An optional value with the 32-bit presence flag the saved form keeps beside it.
template <typename T>
struct Flagged {
    uint32_t flag = 0;
    T value{};
    bool present() const { return flag != 0; }
    bool operator==(const Flagged&) const = default;
};

using Rgb = std::array<float, 3>;

struct SavedClip {
    std::array<float, 4> rect{};
    float soft_width = 0;
    bool operator==(const SavedClip&) const = default;
};

// A bound motion: its id, the binding's 16-bit value (the clock in whole milliseconds,
// as the layer record keeps it), its kind (the binding's flags) and the clock itself,
// which runs past the 16-bit value and keeps its fraction for the frame rounding of the
// display block's opacity.
struct SavedMotion {
    static constexpr uint8_t kFinished = 1, kPaused = 2;  // bits of `kind`
    uint32_t id = 0;
    uint32_t value = 0;
    uint8_t kind = 0;
    float time_ms = 0;
    bool operator==(const SavedMotion&) const = default;
};

// One shake record. The first title keeps its two quake slots here; the second title
// keeps its sway in slot 0 (delay and count copies, kind = start mode + 1 or 0 when
// idle, then start amplitudes x and y, start period and ramp) and leaves slot 1 zero.
struct SavedShake {
    int16_t delay = 0;
    int16_t duration = 0;
    uint8_t kind = 0;
    std::array<int16_t, 6> words{};  // amp x, amp y, p0..p3
    bool operator==(const SavedShake&) const = default;
};

// One layer slot. A default-made SavedLayer is an empty slot.
struct SavedLayer {
    bool empty = true;
    std::optional<uint64_t> group_parent;
    std::optional<uint64_t> base_parent;
    std::optional<std::string> name;  // absent when the layer shows a colour
    Flagged<Rgb> fill;
    std::array<uint32_t, 2> stage_words{};
    uint32_t layer_kind = 0;
    int32_t noise_variant = 0;
    Flagged<Rgb> tint;
    Flagged<SavedClip> clip;
    Flagged<float> brightness;
    Flagged<float> contrast;
    Flagged<int32_t> blend;
    Flagged<Rgb> colour_mul;
    uint64_t stage_extra = 0;
    Flagged<SavedMotion> motion;
    std::optional<std::array<float, 2>> size_override;
    std::optional<std::array<float, 2>> origin;
    float x = 0, y = 0, scale_x = 1, scale_y = 1, alpha = 1;
    float rotation = 0;
    int32_t priority = 0;
    std::array<SavedShake, 2> shake{};
    int32_t grade_preset = 0;
    std::pair<int16_t, int16_t> offset{};
    uint16_t fade_saved = 0;
    uint64_t fade = 0;
    int16_t clip_angle = 0;
    uint8_t group_alpha_only = 0;
    uint8_t tail_byte = 0;
    uint8_t blend_code = 0;
    uint8_t shader_kind = 0;
    uint8_t clip_shape = 0;

    bool operator==(const SavedLayer&) const = default;
};

// The layer records of a position. Positions taken while the stage did not change
// share one list; editing a list copies it first, so every position stays whole.
class SavedLayerList {
public:
    SavedLayerList() = default;
    SavedLayerList(std::vector<SavedLayer> layers)
        : layers_(std::make_shared<std::vector<SavedLayer>>(std::move(layers))) {}
    SavedLayerList(std::initializer_list<SavedLayer> layers) : SavedLayerList(std::vector<SavedLayer>(layers)) {}

    const std::vector<SavedLayer>& list() const { return layers_ ? *layers_ : kNone; }
    operator const std::vector<SavedLayer>&() const { return list(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const SavedLayer* data() const { return list().data(); }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }
    const SavedLayer& operator[](size_t i) const { return list()[i]; }
    SavedLayer& operator[](size_t i) { return own()[i]; }
    void resize(size_t n) { own().resize(n); }
    // Holds the very list `other` holds (no copy between them).
    bool shares_with(const SavedLayerList& other) const { return layers_ && layers_ == other.layers_; }

    bool operator==(const SavedLayerList& other) const { return layers_ == other.layers_ || list() == other.list(); }
    friend bool operator==(const SavedLayerList& a, const std::vector<SavedLayer>& b) { return a.list() == b; }

private:
    std::vector<SavedLayer>& own() {
        if (!layers_ || layers_.use_count() > 1)
            layers_ = std::make_shared<std::vector<SavedLayer>>(list());
        // Made above or by the constructor without const, and owned by this list alone.
        return const_cast<std::vector<SavedLayer>&>(*layers_);
    }
    static inline const std::vector<SavedLayer> kNone;
    std::shared_ptr<const std::vector<SavedLayer>> layers_;
};

// The message reference of a position: block position and level.
struct SavedReadMark {
    uint64_t position = 0;
    uint8_t level = 0;
    bool operator==(const SavedReadMark&) const = default;
};

struct GameSnapshot {
    std::optional<SavedReadMark> read_mark;
    std::string scene_name;
    SnapshotVars vars;  // shares storage with the game and other positions
    SavedLayerList layers;
    std::vector<std::string> message_lines;
    std::vector<SavedLoop> loops;
    std::string last_line_text;
    std::vector<stage::SlotMemo> slot_memos;
    std::string message_text;
    std::vector<int16_t> channel_volumes;
    std::vector<uint8_t> channel_loops;
    std::vector<int16_t> channel_pans;
    std::vector<SavedSeCommand> pending_se;
    std::optional<SavedChoice> choice;
    std::optional<std::vector<uint8_t>> display_state;
    std::optional<std::string> voice_name;
    uint64_t scene_index = 0;
    uint64_t pc = 0;
    int64_t timestamp = 0;
    std::unique_ptr<GameSnapshot> parent;
    uint32_t music_present = 0;
    int32_t music_id = 0;
    float music_volume = 0;
    uint8_t music_volume_recorded = 0;
    int16_t recorded_music_volume = 0;
    uint32_t format_tag = 1;
    uint16_t kind = 0;
    uint16_t voice_group = 0;
    uint8_t effect_request = 0;

    GameSnapshot() = default;
    GameSnapshot(GameSnapshot&&) noexcept = default;
    GameSnapshot& operator=(GameSnapshot&&) noexcept = default;
    // Deep: the parent chain is copied too.
    GameSnapshot(const GameSnapshot& other) { *this = other; }
    GameSnapshot& operator=(const GameSnapshot& other);

    // A deep copy without the parent chain.
    GameSnapshot without_parent() const;
    // The value of the first variable of `vars` named `name`.
    std::optional<int32_t> var(std::string_view name) const { return vars.get(name); }

    // Field by field, parents compared by value.
    bool operator==(const GameSnapshot& other) const;

    // The save file's main blob of this position (game/snapshot/slot_codec.cpp); none when the
    // scene is not in the scene table or the position has no command to store.
    std::optional<std::vector<uint8_t>> encode_blob(Game& game) const;
    // The position a main blob stores, saved at `save_seconds`; none for a blob of
    // another size, a scene not in the scene table or an offset past every command.
    static std::optional<GameSnapshot> decode_blob(Game& game, std::span<const uint8_t> blob, int64_t save_seconds);

private:
    // Every field but the parent, for the copy and the comparison.
    auto fields() const {
        return std::tie(read_mark, scene_name, vars, layers, message_lines, loops, last_line_text, slot_memos,
                        message_text, channel_volumes, channel_loops, channel_pans, pending_se, choice, display_state,
                        voice_name, scene_index, pc, timestamp, music_present, music_id, music_volume,
                        music_volume_recorded, recorded_music_volume, format_tag, kind, voice_group, effect_request);
    }
    auto fields() {
        return std::tie(read_mark, scene_name, vars, layers, message_lines, loops, last_line_text, slot_memos,
                        message_text, channel_volumes, channel_loops, channel_pans, pending_se, choice, display_state,
                        voice_name, scene_index, pc, timestamp, music_present, music_id, music_volume,
                        music_volume_recorded, recorded_music_volume, format_tag, kind, voice_group, effect_request);
    }
};

inline GameSnapshot& GameSnapshot::operator=(const GameSnapshot& other) {
    if (this == &other) return *this;
    fields() = other.fields();
    parent = other.parent ? std::make_unique<GameSnapshot>(*other.parent) : nullptr;
    return *this;
}

inline GameSnapshot GameSnapshot::without_parent() const {
    GameSnapshot c;
    c.fields() = fields();
    return c;
}

inline bool GameSnapshot::operator==(const GameSnapshot& other) const {
    if (fields() != other.fields()) return false;
    if (!parent || !other.parent) return !parent && !other.parent;
    return *parent == *other.parent;
}

}  // namespace ostrel::game
