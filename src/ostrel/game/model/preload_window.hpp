#pragma once
// What the look-ahead preloader keeps between steps: the scene's commands reduced to
// the few it reads, with their arguments parsed (once per scene), and the inputs of the
// last walk, so a step that changed none of them (a wait) asks for nothing again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grade/grade.hpp"

namespace ostrel::vm {
struct ParsedScene;
}

namespace ostrel::game {

struct PreloadStep {
    enum class Kind : uint8_t {
        None,       // not read by the preloader
        Message,    // counts toward the three-message window
        Show,       // STCH/SCH2: `name` on `layer`, grade taken from layer `source`
        Clear,      // STCC
        Grade,      // STEC with preset `number`
        Levels,     // SNX2 (brightness) or SNX3 (contrast) set to `level`
        Offer,      // FADS
        Sound,      // SEPL/SEAC: `name`; `always` when a skip still asks for it
        Motion,     // STMA with motion `number`
    };
    Kind kind = Kind::None;
    bool decoded = false;       // decoded on the first walk that reaches the command
    bool always = false;        // Sound: asked for under skip too
    bool contrast = false;      // Levels: SNX3
    int32_t layer = -1;         // the command's first number, -1 without it
    int32_t number = 0;         // Grade: preset; Motion: motion id
    std::optional<int32_t> source;  // Show: the layer whose grade the picture takes
    float level = 1.0f;         // Levels
    std::string name;           // Show: the picture (graded variant when the table has it); Sound
};

// One layer as the walk sees it.
struct PreloadLayer {
    int32_t slot = 0;
    std::string_view name;
    int32_t grade = 0;
    float brightness = 1.0f, contrast = 1.0f;
};

// One request the walk makes.
struct PreloadRequest {
    enum class Kind : uint8_t { Prefetch, Graded, Sound };
    Kind kind = Kind::Prefetch;
    std::string_view name;
    grade::GradeRequest grade;
    bool operator==(const PreloadRequest&) const = default;
};

// Names a walk makes (the pictures motions switch layers to), each at a fixed address
// until the next clear, so the walk's layers and requests can view them. The strings'
// places are kept from walk to walk.
class PreloadNames {
public:
    std::string_view add(std::string name) {
        if (used_ == names_.size()) names_.push_back(std::make_unique<std::string>());
        std::string& slot = *names_[used_++];
        slot = std::move(name);
        return slot;
    }
    void clear() { used_ = 0; }

private:
    std::vector<std::unique_ptr<std::string>> names_;
    size_t used_ = 0;
};

struct PreloadWindow {
    // The decoded commands of `scene`, by command index.
    std::shared_ptr<const vm::ParsedScene> scene;
    std::vector<PreloadStep> steps;

    // The inputs of the last walk: position, skip and the shown layers' pictures and grades.
    uint64_t last_pc = UINT64_MAX;
    bool last_skip = false;
    std::vector<std::pair<std::string, grade::GradeRequest>> last_layers;
    // The slots whose remembered input is not an empty slot's (no picture, the plain
    // grade), one bit each: a slot empty now compares by its bit, its entry unread.
    uint64_t last_layers_set = 0;

    // Storage reused by every walk.
    std::vector<PreloadLayer> layers;
    std::vector<PreloadRequest> requests;
    PreloadNames motion_names;
};

}  // namespace ostrel::game
