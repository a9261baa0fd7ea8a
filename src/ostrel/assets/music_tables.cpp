#include "assets/music_tables.hpp"

#include <nlohmann/json.hpp>

namespace ostrel {

Result<std::optional<MusicLoopWindows>> music_loop_windows_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("music_loop_windows");
    if (it == doc.end()) return std::nullopt;
    if (!it->is_array()) return fail("music_loop_windows is not a list");
    if (it->size() > kMusicLoopWindowRows)
        return fail("music_loop_windows has more than {} rows", kMusicLoopWindowRows);
    const auto position = [](const nlohmann::json& v) {
        return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= int64_t(UINT32_MAX);
    };
    MusicLoopWindows rows(it->size());
    for (size_t r = 0; r < it->size(); ++r) {
        const nlohmann::json& row = (*it)[r];
        if (row.is_null()) continue;
        if (!row.is_array() || row.size() != 2 || !position(row[0]) || !position(row[1]))
            return fail("music_loop_windows row {} is not null or a [start, end] pair of 32-bit sample positions", r);
        const MusicLoopWindow window{uint32_t(row[0].get<int64_t>()), uint32_t(row[1].get<int64_t>())};
        // The clock wraps back by end - start until it lies inside: an empty window
        // would never let it.
        if (window.end <= window.start)
            return fail("music_loop_windows row {} is not a loop window: its end {} is not above its start {}", r,
                        window.end, window.start);
        rows[r] = window;
    }
    return rows;
}

}  // namespace ostrel
