/*
 * Answers questions about a screen value from the alternative its variant holds: the stored tag,
 * the name, whether it fades and whether it equals another. A payload is looked at only where it
 * changes the answer. A confirmation carries its own kind, so a screen's tag and equality hand
 * over to the action there.
 */
#include "ui/model/screen.hpp"

namespace ostrel::ui {

// A kind without a case here starts on button 1, and so would one added later.
uint64_t ConfirmAction::default_button() const {
    switch (kind) {
        case ReturnToTitle:
        case LoadSlot:
        case FlowchartJump:
        case ReplayReturnToTitle:
            return 0;
        default:
            return 1;
    }
}

// Compares just the payload that the kind uses, so leftover values in other fields do not make two
// actions differ. Two ReturnToTitle actions are equal whatever their value.
bool ConfirmAction::operator==(const ConfirmAction& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case OverwriteSlot:
        case LoadSlot:
        case ReplayEnding:
        case DeleteSlot:
            return value == o.value;
        case FlowchartJump:
            return first_jump == o.first_jump && second_jump == o.second_jump && value == o.value;
        default:
            return true;
    }
}

// A save or load screen has index 4 and gives 16; a confirmation of kind 3 gives 3, not 12 + 14 =
// 26.
uint32_t Screen::tag() const {
    if (const Confirm* c = get_if<Confirm>()) return c->kind;
    return kFirstScreenTag + static_cast<uint32_t>(index());
}

std::string_view Screen::name() const {
    // There is no catch-all overload, so an alternative added without a name does not compile.
    struct Names {
        std::string_view operator()(const Intro&) const { return "intro"; }
        std::string_view operator()(const Title&) const { return "title"; }
        std::string_view operator()(const Game&) const { return "game"; }
        std::string_view operator()(const Menu&) const { return "menu"; }
        std::string_view operator()(const SaveLoad& s) const { return s.save ? "save" : "load"; }
        std::string_view operator()(const Config&) const { return "config"; }
        std::string_view operator()(const Backlog&) const { return "backlog"; }
        std::string_view operator()(const Flowchart&) const { return "flowchart"; }
        std::string_view operator()(const Gallery&) const { return "gallery"; }
        std::string_view operator()(const Music&) const { return "music"; }
        std::string_view operator()(const Movies&) const { return "movies"; }
        std::string_view operator()(const MoviePlay&) const { return "movie_play"; }
        std::string_view operator()(const Endings&) const { return "endings"; }
        std::string_view operator()(const CgView&) const { return "cg_view"; }
        std::string_view operator()(const Confirm&) const { return "confirm"; }
        std::string_view operator()(const OrvainUi&) const { return "orvain_ui"; }
    };
    return std::visit(Names{}, value_);
}

bool Screen::fades() const {
    return is<Menu>() || is<SaveLoad>() || is<Config>() || is<Backlog>() || is<Flowchart>() || is_extras();
}

bool Screen::is_extras() const { return is<Gallery>() || is<Music>() || is<Movies>() || is<Endings>(); }

bool Screen::operator==(const Screen& o) const {
    // Past this test both hold the same alternative, so the get_if results on o below are not
    // null.
    if (index() != o.index()) return false;
    if (const SaveLoad* a = get_if<SaveLoad>()) {
        const SaveLoad* b = o.get_if<SaveLoad>();
        return a->save == b->save && a->first_row == b->first_row;
    }
    if (const Backlog* a = get_if<Backlog>()) return a->scroll == o.get_if<Backlog>()->scroll;
    if (const Flowchart* a = get_if<Flowchart>()) return a->replay == o.get_if<Flowchart>()->replay;
    if (const CgView* a = get_if<CgView>()) {
        const CgView* b = o.get_if<CgView>();
        return a->group == b->group && a->image == b->image;
    }
    if (const Confirm* a = get_if<Confirm>()) return *a == *o.get_if<Confirm>();
    return true;
}

}  // namespace ostrel::ui
