#include "ui/extras/endings/endings.hpp"

#include "base/error.hpp"
#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"

namespace ostrel::ui {
namespace {

// Each row's message is its scene number + this.
constexpr uint64_t kMessageOffset = 471;
constexpr int32_t kRowScenes[kEndingRows] = {1011, 1022, 1023, 1000, 1001, 1002, 1003, 1004, 1005,
                                             1006, 1007, 1008, 1009, 1010, 1012, 1013, 1014, 1015,
                                             1016, 1017, 1018, 1019, 1020, 1021, 1024};

constexpr std::array<EndingRow, kEndingRows> build_rows() {
    std::array<EndingRow, kEndingRows> rows{};
    for (size_t i = 0; i < kEndingRows; ++i) rows[i] = {kRowScenes[i], uint64_t(kRowScenes[i]) + kMessageOffset};
    return rows;
}
constexpr std::array<EndingRow, kEndingRows> kEndingsRows = build_rows();

// Each ending's bit in the game's endings bit set.
constexpr uint64_t kEndingBits[kEndings] = {14,  300, 309, 187, 31,  316, 317, 92,  94,  138, 151, 319,
                                            170, 171, 190, 321, 257, 328, 283, 285, 288, 291, 304, 308};
// Ending 16 was recorded under a second bit as well.
constexpr uint64_t kEndingWithSecondBit = 16, kSecondBit = 250;
// "All endings" needs the set to reach its highest bit.
constexpr size_t kWordsForAll = 6;

// ---- the endings screen's items: the three main endings, then a grid of eight columns
constexpr float kMainX[] = {720, 1200, 1680}, kMainY = 128, kMainSize = 112;
constexpr float kEndingsGridX = 384, kEndingsGridY = 680, kEndingsGridStepX = 180, kEndingsGridStepY = 96, kGridSize = 88;
constexpr size_t kEndingsGridColumns = 8, kEndingsMainEndings = 3;
constexpr HitTarget kAllEndings{1702, 894, 112, 112, UiAction::with_u64(UiAction::Ending, kEndings)};

}  // namespace

const EndingRow& ending_row(uint64_t row) {
    OSTREL_CHECK(row < kEndingRows, "ending row {}", row);
    return kEndingsRows[row];
}

std::optional<uint64_t> ending_row_of_scene(int32_t scene) {
    for (size_t i = 0; i < kEndingRows; ++i)
        if (kEndingsRows[i].scene == scene) return i;
    return std::nullopt;
}

bool ending_seen(const game::Game& game, uint64_t n) {
    OSTREL_CHECK(n <= kEndings, "ending {}", n);
    if (game::second_title(game)) return false;
    // The all-endings entry: every ending seen, by the same rule as each one.
    if (n == kEndings) return game::ending_bits(game).size() >= kWordsForAll && all_endings_seen(game);
    return game::bitset_test(game::ending_bits(game), kEndingBits[n]) ||
           (n == kEndingWithSecondBit && game::bitset_test(game::ending_bits(game), kSecondBit));
}

bool all_endings_seen(const game::Game& game) {
    for (uint64_t n = 0; n < kEndings; ++n)
        if (!ending_seen(game, n)) return false;
    return true;
}

// An unseen ending keeps its position with an empty rectangle, so focus indices stay.
void ExtrasScreen::append_endings_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const {
    for (uint64_t n = 0; n < kEndings; ++n) {
        HitTarget t{0, 0, 0, 0, UiAction::with_u64(UiAction::Ending, n)};
        if (ending_seen(game, n)) {
            if (n < kEndingsMainEndings) {
                t.x = kMainX[n], t.y = kMainY, t.width = t.height = kMainSize;
            } else {
                const uint64_t j = n - kEndingsMainEndings;
                t.x = kEndingsGridX + kEndingsGridStepX * float(j % kEndingsGridColumns);
                t.y = kEndingsGridY + kEndingsGridStepY * float(j / kEndingsGridColumns);
                t.width = t.height = kGridSize;
            }
        }
        targets.push_back(t);
    }
    if (all_endings_seen(game)) targets.push_back(kAllEndings);
    append_extras_tab_column(targets);
}

}  // namespace ostrel::ui
