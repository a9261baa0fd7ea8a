/*
 * Pins down the numbers, names, equality, default buttons and screen groups of the Screen type,
 * mostly from tables of cases. Each table row builds screens by value and compares what their
 * methods return, so the tests need no game or renderer. Confirm questions are built through one
 * helper, since their payload takes four fields that not every kind uses.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/model/screen.hpp"

namespace ostrel::ui {
namespace {

// Unused fields default to 0, so a case names just the ones its kind needs. The result converts to
// a Screen where one is expected.
ConfirmAction question(uint32_t kind, uint64_t value = 0, int32_t first = 0, int32_t second = 0) {
    return {kind, value, first, second};
}

TEST(Screen, EveryScreenHasItsIndexTagAndDocumentName) {
    struct Case {
        Screen screen;
        size_t index;
        uint32_t tag;
        const char* name;
    };
    // In these rows the tag is the index plus 12, except for questions, whose tag is their kind.
    // DeleteSlot thus has index 14 but tag 11, below the first plain screen's 12. SaveLoad keeps
    // one index and tag for both modes, and its flag picks the name.
    const Case cases[] = {
        {Screen::Intro{}, 0, 12, "intro"},
        {Screen::Title{}, 1, 13, "title"},
        {Screen::Game{}, 2, 14, "game"},
        {Screen::Menu{}, 3, 15, "menu"},
        {Screen::SaveLoad{0, true}, 4, 16, "save"},
        {Screen::SaveLoad{3, false}, 4, 16, "load"},
        {Screen::Config{}, 5, 17, "config"},
        {Screen::Backlog{2}, 6, 18, "backlog"},
        {Screen::Flowchart{true}, 7, 19, "flowchart"},
        {Screen::Gallery{}, 8, 20, "gallery"},
        {Screen::Music{}, 9, 21, "music"},
        {Screen::Movies{}, 10, 22, "movies"},
        {Screen::MoviePlay{}, 11, 23, "movie_play"},
        {Screen::Endings{}, 12, 24, "endings"},
        {Screen::CgView{1, 2}, 13, 25, "cg_view"},
        {question(ConfirmAction::ReturnToTitle), 14, 0, "confirm"},
        {question(ConfirmAction::DeleteSlot, 4), 14, 11, "confirm"},
        {Screen::OrvainUi{}, 15, 27, "orvain_ui"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.screen.index(), c.index) << c.name;
        EXPECT_EQ(c.screen.tag(), c.tag) << c.name;
        EXPECT_EQ(c.screen.name(), c.name);
    }
    // A default-constructed screen is the title, not the alternative with index 0, which is the
    // intro.
    EXPECT_EQ(Screen{}.name(), "title");
}

// Which fields count depends on the question's kind: a flowchart jump (3) compares its row and
// target, a rewind (4) ignores all three fields. Game has index 2 and still differs from the
// question of kind 2.
TEST(Screen, EqualityComparesEachScreensPayload) {
    struct Case {
        const char* name;
        Screen a, b;
        bool equal;
    };
    const Case cases[] = {
        {"two titles", Screen::Title{}, Screen::Title{}, true},
        {"title and intro", Screen::Title{}, Screen::Intro{}, false},
        {"save and load of one row", Screen::SaveLoad{5, true}, Screen::SaveLoad{5, false}, false},
        {"save screens of two rows", Screen::SaveLoad{5, true}, Screen::SaveLoad{6, true}, false},
        {"same save screen", Screen::SaveLoad{5, true}, Screen::SaveLoad{5, true}, true},
        {"backlog scrolls", Screen::Backlog{1}, Screen::Backlog{2}, false},
        {"flowchart replay", Screen::Flowchart{true}, Screen::Flowchart{false}, false},
        {"cg group", Screen::CgView{1, 2}, Screen::CgView{0, 2}, false},
        {"cg image", Screen::CgView{1, 2}, Screen::CgView{1, 3}, false},
        {"same cg", Screen::CgView{1, 2}, Screen::CgView{1, 2}, true},
        {"confirm kinds", question(1, 5), question(2, 5), false},
        {"overwrite of two slots", question(1, 5), question(1, 6), false},
        {"delete of two slots", question(11, 5), question(11, 6), false},
        {"ending rows", question(7, 3), question(7, 4), false},
        {"flowchart jumps", question(3, 9, 1, 2), question(3, 9, 1, 3), false},
        {"flowchart rows", question(3, 9, 1, 2), question(3, 8, 1, 2), false},
        {"same flowchart jump", question(3, 9, 1, 2), question(3, 9, 1, 2), true},
        {"rewind ignores stray fields", question(4, 1, 2, 3), question(4), true},
        {"load ignores jump fields", question(2, 5, 1), question(2, 5, 7), true},
        {"game and confirm 2", Screen::Game{}, question(2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // The swapped comparison makes sure that the order of the operands does not matter.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
}

TEST(Screen, QuestionsOpenOnTheirDefaultButton) {
    // 0 is Yes, 1 is No.
    const std::vector<uint64_t> want{0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    // The vector is indexed by kind, so it needs an entry for each kind below kKinds. For example,
    // kind 0 opens on Yes and kind 11 on No.
    for (uint32_t kind = 0; kind < ConfirmAction::kKinds; ++kind)
        EXPECT_EQ(question(kind).default_button(), want[kind]) << "kind " << kind;
}

TEST(Screen, FadingAndExtrasScreens) {
    // The order matters: the extras check below splits this list at position 5, where Gallery
    // stands.
    const std::vector<Screen> fading{Screen::Menu{},    Screen::SaveLoad{}, Screen::Config{}, Screen::Backlog{},
                                     Screen::Flowchart{}, Screen::Gallery{},  Screen::Music{},  Screen::Movies{},
                                     Screen::Endings{}};
    // Together with the nine above, these seven cover the indices 0 to 15, with kind 6 standing
    // for the questions.
    const std::vector<Screen> still{Screen::Intro{},     Screen::Title{},  Screen::Game{}, Screen::MoviePlay{},
                                    Screen::CgView{},    question(6),      Screen::OrvainUi{}};
    for (const Screen& s : fading) EXPECT_TRUE(s.fades()) << s.name();
    for (const Screen& s : still) EXPECT_FALSE(s.fades()) << s.name();
    // The last four fading screens are the extras.
    for (size_t i = 0; i < fading.size(); ++i) EXPECT_EQ(fading[i].is_extras(), i >= 5) << fading[i].name();
    for (const Screen& s : still) EXPECT_FALSE(s.is_extras()) << s.name();
}

}  // namespace
}  // namespace ostrel::ui
