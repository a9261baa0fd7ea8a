// The archive's entries and their items, as the title's data gives them.
#include <array>

#include "game/screen_face.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/archive/archive.hpp"

namespace ostrel::ui {
namespace {

using Item = OrvainArchiveItem;

// Builds the archive's tables at compile time and answers lookups on them. Each item is packed
// with up to five unlock flags, the items are grouped into one array per entry, and the arrays are
// gathered into a table of spans that the compiler checks before the program can build. At run
// time callers take that table, pass an item's flags back to learn whether they are all set, and
// translate between entry numbers and object numbers. Nothing here is changed after compilation,
// so calls need no order.
constexpr Item item(int16_t value, int16_t thumb, int16_t line, int16_t style, int16_t seen,
                    std::array<int16_t, 5> flags) {
    return {value, thumb, line, style, seen, flags};
}
// Pads unused places with -1, which ends the list when the flags are tested: f(72, 128) gives {72,
// 128, -1, -1, -1}. Flags must be packed to the left, since a -1 hides whatever follows it. Flag 0
// is a real flag, not a blank.
constexpr std::array<int16_t, 5> f(int16_t a, int16_t b = -1, int16_t c = -1, int16_t d = -1, int16_t e = -1) {
    return {a, b, c, d, e};
}

constexpr std::array<Item, 5> kEntry1{item(200, 0, 214, 8, 0, f(0)), item(201, 1, 215, 9, 1, f(1)),
                                      item(202, 2, 216, 9, 3, f(3)), item(204, 4, 217, 9, 4, f(4)),
                                      item(205, 5, 218, 4, 5, f(5))};
// All four items test flag 5, so they pass or fail together, while their seen values 6 to 9 stay
// distinct.
constexpr std::array<Item, 4> kEntry2{item(206, 6, 219, 5, 6, f(5)), item(207, 7, 220, 5, 7, f(5)),
                                      item(208, 8, 221, 5, 8, f(5)), item(209, 9, 222, 5, 9, f(5))};
constexpr std::array<Item, 3> kEntry3{item(210, 10, 223, 0, 11, f(11)), item(212, 12, 224, 0, 13, f(13)),
                                      item(214, 14, 225, 0, 14, f(14))};
constexpr std::array<Item, 1> kEntry4{item(215, 15, 226, 1, 15, f(15))};
constexpr std::array<Item, 4> kEntry5{item(216, 16, 227, 5, 16, f(16)), item(217, 17, 228, 4, 17, f(17)),
                                      item(218, 18, 229, 6, 18, f(18)), item(219, 19, 230, 6, 19, f(19))};
constexpr std::array<Item, 5> kEntry6{item(220, 20, 231, 2, 21, f(21)), item(225, 22, 232, 2, 23, f(23)),
                                      item(227, 24, 233, 2, 26, f(26)), item(230, 27, 234, 2, 28, f(28)),
                                      item(221, 29, 235, 2, 31, f(31))};
constexpr std::array<Item, 9> kEntry7{item(232, 32, 236, 2, 32, f(32)), item(240, 33, 237, 2, 34, f(34)),
                                      item(242, 35, 238, 2, 35, f(35)), item(243, 36, 239, 2, 38, f(38)),
                                      item(246, 39, 240, 2, 39, f(39)), item(247, 40, 241, 2, 42, f(42)),
                                      item(235, 43, 242, 2, 43, f(43)), item(236, 44, 243, 2, 45, f(45)),
                                      item(238, 46, 244, 2, 47, f(47))};
constexpr std::array<Item, 6> kEntry8{item(248, 48, 245, 7, 48, f(48)), item(249, 49, 246, 5, 50, f(50)),
                                      item(251, 51, 247, 0, 51, f(51)), item(252, 52, 248, 1, 53, f(53)),
                                      item(254, 54, 249, 4, 55, f(55)), item(256, 56, 250, 7, 56, f(56))};
constexpr std::array<Item, 4> kEntry9{item(257, 57, 251, 3, 57, f(57)), item(259, 58, 252, 1, 60, f(60)),
                                      item(261, 60, 253, 1, 64, f(64)), item(265, 64, 254, 7, 65, f(64))};
constexpr std::array<Item, 5> kEntry10{item(266, 65, 255, 6, 66, f(66)), item(267, 66, 256, 3, 68, f(68)),
                                       item(269, 68, 257, 5, 69, f(69)), item(270, 69, 258, 1, 71, f(71)),
                                       item(272, 71, 259, 4, 72, f(71))};
constexpr std::array<Item, 1> kEntry11{item(273, 72, 260, 2, 73, f(71))};
constexpr std::array<Item, 5> kEntry12{item(274, 73, 261, 4, 74, f(74)), item(275, 74, 262, 4, 76, f(76)),
                                       item(277, 76, 263, 7, 78, f(78)), item(279, 78, 264, 1, 81, f(81)),
                                       item(282, 81, 265, 0, 83, f(83))};
// Items with two flags need both: the one with value 331 passes only when 72 and 128 are set.
constexpr std::array<Item, 6> kEntry13{item(329, 128, 266, 4, 129, f(72)), item(330, 129, 267, 4, 130, f(72)),
                                       item(331, 130, 268, 4, 131, f(72, 128)),
                                       item(332, 131, 269, 4, 132, f(72, 128)),
                                       item(333, 132, 270, 4, 133, f(72, 206)),
                                       item(334, 133, 271, 4, 134, f(72, 206))};
constexpr std::array<Item, 5> kEntry14{item(284, 83, 272, 4, 84, f(84)), item(285, 84, 273, 7, 87, f(87)),
                                       item(288, 87, 274, 7, 88, f(88)), item(289, 88, 275, 4, 90, f(90)),
                                       item(291, 90, 276, 3, 92, f(92))};
constexpr std::array<Item, 4> kEntry15{item(293, 92, 277, 1, 95, f(95)), item(296, 95, 278, 1, 98, f(98)),
                                       item(299, 98, 279, 9, 99, f(99)), item(300, 99, 280, 9, 101, f(101))};
constexpr std::array<Item, 2> kEntry16{item(302, 101, 281, 2, 110, f(110)), item(317, 110, 282, 2, 119, f(119))};
constexpr std::array<Item, 1> kEntry17{item(320, 119, 283, 3, 127, f(127))};
constexpr std::array<Item, 1> kEntry18{item(336, 134, 284, 7, 136, f(128))};
// Uses all five places, so the flag list has no closing -1 and the test ends by running out of
// flags.
constexpr std::array<Item, 1> kEntry19{item(1058, 135, 285, 7, 206, f(6, 7, 8, 9, 136))};
constexpr std::array<Item, 1> kEntry20{item(328, 127, 286, 8, 128, f(128))};

// Entry 1 sits at index 0 here, whereas kEntryObjects is indexed by the entry number itself. The
// spans point into the constexpr arrays above and own nothing.
constexpr std::array<std::span<const Item>, OrvainArchive::kEntries> kEntries{
    kEntry1,  kEntry2,  kEntry3,  kEntry4,  kEntry5,  kEntry6,  kEntry7,  kEntry8,  kEntry9,  kEntry10,
    kEntry11, kEntry12, kEntry13, kEntry14, kEntry15, kEntry16, kEntry17, kEntry18, kEntry19, kEntry20};

// The drawing cuts thumbnails 0..135 and icon cells 0..9 by these numbers unchecked.
constexpr bool table_in_range() {
    size_t items = 0;
    for (const auto& entry : kEntries) {
        // An array left out of kEntries would leave an empty span at the end, which is refused
        // here.
        if (entry.empty() || entry.size() > size_t(OrvainArchive::kMaxItems)) return false;
        for (const Item& i : entry) {
            if (i.thumb_index < 0 || i.thumb_index > 135 || i.style < 0 || i.style > 9) return false;
            ++items;
        }
    }
    // The total catches an item dropped or doubled by mistake; adding one on purpose means
    // changing 73 as well.
    return items == 73;
}
static_assert(table_in_range(), "archive items out of the drawing's ranges");

// Entry n's object for n = 0 (the back button) .. 20.
constexpr std::array<int32_t, OrvainArchive::kEntries + 1> kEntryObjects{
    325, 333, 331, 329, 327, 326, 328, 330, 332, 334, 342, 340, 338, 336, 335, 337, 339, 341, 343, 344, 345};

}  // namespace

// The view refers to static data, so callers may keep it for the whole run.
std::span<const std::span<const OrvainArchiveItem>, OrvainArchive::kEntries> orvain_archive_entries() {
    return kEntries;
}

bool orvain_archive_flags_set(const game::Game& game, const std::array<int16_t, 5>& flags) {
    for (const int16_t flag : flags) {
        // The first negative ends the list with success, so a list that starts with -1 needs no
        // flag at all.
        if (flag < 0) return true;
        // The upper bound is tested first, so orvain_unlock_flag is only asked about 0 to 255; a
        // larger number counts as not set.
        if (flag > 255 || !orvain_unlock_flag(game, uint32_t(flag))) return false;
    }
    return true;
}

// Both ends are valid because the table has one place more than there are entries: 0 gives 325, 20
// gives 345, and 21 or -1 gives -1.
int32_t orvain_archive_entry_object(int32_t entry) {
    return entry >= 0 && entry <= OrvainArchive::kEntries ? kEntryObjects[size_t(entry)] : -1;
}

// Searches because the numbers follow no simple order: object 326 is entry 5, and 333 is entry 1.
// Each object occurs once, so the first match is the only one. A result of 0 is the back button,
// not a failure.
int32_t orvain_archive_object_entry(int32_t object) {
    for (size_t e = 0; e < kEntryObjects.size(); ++e)
        if (kEntryObjects[e] == object) return int32_t(e);
    return -1;
}

}  // namespace ostrel::ui
