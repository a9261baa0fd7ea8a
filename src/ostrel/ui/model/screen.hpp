#pragma once
// The screens of the first title (and the second title's whole screen layer as one
// screen), the questions of the confirmation screen, and the focus record the screen
// stack keeps for each stacked screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ui/model/confirm_action.hpp"

namespace ostrel::ui {

// A screen value: the variant says which screen, and a few carry a payload. The order
// of the alternatives is the screen index.
class Screen {
public:
    struct Intro {};
    struct Title {};
    struct Game {};
    struct Menu {};
    struct SaveLoad {
        uint64_t first_row = 0;  // position in the slot order of the first slot shown
        bool save = false;       // true save, false load
    };
    struct Config {};
    struct Backlog {
        uint64_t scroll = 0;  // filed pages back from the newest (0 the newest)
    };
    struct Flowchart {
        bool replay = false;  // opened from the extras to replay a node
    };
    struct Gallery {};
    struct Music {};
    struct Movies {};
    struct MoviePlay {};
    struct Endings {};
    struct CgView {
        uint64_t group = 0;
        uint64_t image = 0;  // index within the group
    };
    using Confirm = ConfirmAction;
    struct OrvainUi {};

    using Value = std::variant<Intro, Title, Game, Menu, SaveLoad, Config, Backlog, Flowchart, Gallery, Music,
                               Movies, MoviePlay, Endings, CgView, Confirm, OrvainUi>;

    // Tags of the screens that are not a confirmation: 12 + index.
    static constexpr uint32_t kFirstScreenTag = 12;

    Screen() : value_(Title{}) {}
    template <class T>
        requires std::is_constructible_v<Value, T>
    Screen(T v) : value_(std::move(v)) {}

    // The position of the screen in the list above (a confirmation is 14).
    size_t index() const { return value_.index(); }
    // The stored tag: the question's kind for a confirmation, else 12 + index.
    uint32_t tag() const;
    // The screen's name in the engine-state document ("save" or "load" by the mode).
    std::string_view name() const;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value_);
    }
    const Value& value() const { return value_; }

    // One of the menu's sub-screens that fade in and out: menu, save/load,
    // configuration, backlog, flowchart and the extras screens.
    bool fades() const;
    // Gallery, music room, movies and endings.
    bool is_extras() const;

    // Equal screens, and equal payloads where the screen has one.
    bool operator==(const Screen& o) const;

private:
    Value value_;
};

// The focused item of a screen: its position in the screen's list of interactive
// items, when present.
struct SavedFocus {
    bool present = false;
    uint64_t index = 0;

    static SavedFocus at(uint64_t i) { return {true, i}; }
    bool operator==(const SavedFocus&) const = default;
};

// A confirmation screen that is closing, its close animation and its answer.
struct ClosingDialog {
    std::optional<Screen> screen;
    std::array<float, 2> anim{};
    bool answer = false;  // Yes: the confirmation's action runs once it has closed
};

}  // namespace ostrel::ui
