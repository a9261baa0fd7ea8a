/*
 * Keeps one table of entry names in four languages and serves it in two ways: as the name on a
 * list plate, found by turning a part number into an entry number, and as the first half of each
 * item's title line. Both read the same rows, so a plate and the titles under it agree.
 */
#include "testing/sample_orvain_archive_texts.hpp"

#include <array>

#include <fmt/format.h>

#include "ui/orvain/archive/archive.hpp"

namespace ostrel::testing {
namespace {

using Texts = std::array<const char*, 4>;  // ja, en, zc, zt

// Row e belongs to entry e + 1 and to element e of ui::orvain_archive_entries(), so the order must
// match that list and every entry there needs a row here.
constexpr std::array<Texts, 20> kEntryNames{{
    {"トーマ", "Toma", "托马", "托馬"},
    {"ミラ", "Mira", "米拉", "米拉"},
    {"時計師", "The Clockmaker", "钟表匠", "鐘錶匠"},
    {"灯台守", "The Lighthouse Keeper", "灯塔看守", "燈塔看守"},
    {"パン屋", "The Baker", "面包师", "麵包師"},
    {"漁師たち", "The Fishers", "渔夫们", "漁夫們"},
    {"港の子どもたち", "The Harbour Children", "港口的孩子们", "港口的孩子們"},
    {"船長", "The Captain", "船长", "船長"},
    {"郵便屋", "The Postman", "邮差", "郵差"},
    {"花屋", "The Florist", "花店老板", "花店老闆"},
    {"司書", "The Librarian", "图书管理员", "圖書管理員"},
    {"鐘つき", "The Bell Ringer", "敲钟人", "敲鐘人"},
    {"町の人々", "The Townsfolk", "镇上的人们", "鎮上的人們"},
    {"旅の画家", "The Travelling Painter", "旅行画家", "旅行畫家"},
    {"宿の女将", "The Innkeeper", "旅店老板娘", "旅店老闆娘"},
    {"市場の商人", "The Market Trader", "市场商人", "市場商人"},
    {"古い記録", "Old Records", "旧日记录", "舊日記錄"},
    {"渡り鳥", "The Migrating Birds", "候鸟", "候鳥"},
    {"時計塔の鐘", "The Tower Bell", "钟楼的钟", "鐘樓的鐘"},
    {"港の歴史", "The Harbour's History", "港口的历史", "港口的歷史"},
}};

// What an entry's items tell, by their place in its list.
constexpr std::array<Texts, 9> kTopics{{
    {"はじめての出会い", "First meeting", "初次相遇", "初次相遇"},
    {"朝の習慣", "A morning habit", "早晨的习惯", "早晨的習慣"},
    {"小さな秘密", "A small secret", "小小的秘密", "小小的秘密"},
    {"好きなもの", "Favourite things", "喜欢的东西", "喜歡的東西"},
    {"港での一日", "A day at the harbour", "港口的一天", "港口的一天"},
    {"古い写真", "An old photograph", "旧照片", "舊照片"},
    {"雨の日", "A rainy day", "下雨天", "下雨天"},
    {"鐘の音", "The sound of the bell", "钟声", "鐘聲"},
    {"夜の約束", "A promise at night", "夜晚的约定", "夜晚的約定"},
}};

// The list's plates: part 4254 + k names entries 1..12 (k = entry - 1), 4266..4268
// entries 14..16; 4253 is shared by the townsfolk's entries (13, 18, 19), 4269 by the
// records (17, 20).
constexpr uint32_t kSharedPlate = 4253, kFirstPlate = 4254, kLastPlate = 4269;

}  // namespace

// An entry or language out of range gives an empty string, not null, so the result can always be
// made into a std::string.
const char* orvain_archive_entry_name(int32_t entry, size_t language) {
    return entry >= 1 && size_t(entry) <= kEntryNames.size() && language < 4 ? kEntryNames[size_t(entry - 1)][language]
                                                                             : "";
}

std::string orvain_archive_plate_name(uint32_t part, size_t language) {
    // Tested first because 4253 lies below kFirstPlate and would otherwise come back empty.
    if (part == kSharedPlate) return orvain_archive_entry_name(13, language);
    if (part < kFirstPlate || part > kLastPlate) return {};
    const uint32_t k = part - kFirstPlate;
    // The step to k + 2 skips entry 13, which has the shared plate: 4265 gives k = 11 and entry
    // 12, 4266 gives k = 12 and entry 14, 4269 gives k = 15 and entry 17.
    return orvain_archive_entry_name(k < 12 ? int32_t(k) + 1 : int32_t(k) + 2, language);
}

void add_orvain_archive_lines(std::vector<std::vector<std::string>>& languages) {
    const auto entries = ui::orvain_archive_entries();
    for (size_t e = 0; e < entries.size(); ++e)
        for (size_t i = 0; i < entries[e].size(); ++i) {
            const size_t line = size_t(entries[e][i].title_line);
            for (size_t l = 0; l < languages.size() && l < 4; ++l) {
                std::vector<std::string>& lines = languages[l];
                // Only a line still holding its placeholder, such as "M12" at index 12, is filled.
                // When two items share a line the first one wins, and a second call changes
                // nothing.
                if (line >= lines.size() || lines[line] != fmt::format("M{}", line)) continue;
                const char* colon = l == 1 ? ": " : "：";
                // Topics repeat after nine items; the first entry's second item reads "Toma: A
                // morning habit" in English.
                lines[line] = fmt::format("{}{}{}", kEntryNames[e][l], colon, kTopics[i % kTopics.size()][l]);
            }
        }
}

}  // namespace ostrel::testing
