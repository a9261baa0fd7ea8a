/*
 * Reads three per-track lists out of a title-tables document, each by its own function with no
 * shared state. All follow one path: an absent key gives none, the list's shape is checked, then
 * each row is checked before it is converted, and the first bad row ends the read with an error
 * naming it. The row index is the track number throughout, so no row may be skipped or moved.
 */
#include "assets/music_tables.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// An integer of the file within [lo, hi] (hi not negative); a large unsigned one is not
// read as a negative.
bool integer_in(const nlohmann::json& v, int64_t lo, int64_t hi) {
    // The lower bound is not tested here, which holds as long as lo is not above zero. Read as
    // signed, 18446744073709551615 would become -1 and pass for a message number.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(hi);
    return v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
}

}  // namespace

Result<std::optional<MusicLoopWindows>> music_loop_windows_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("music_loop_windows");
    if (it == doc.end()) return std::nullopt;
    if (!it->is_array()) return fail("music_loop_windows is not a list");
    // A shorter list is accepted here, unlike in the two readers below, which want the exact row
    // count.
    if (it->size() > kMusicLoopWindowRows)
        return fail("music_loop_windows has more than {} rows", kMusicLoopWindowRows);
    const auto position = [](const nlohmann::json& v) {
        // Fractions are refused, even 48000.0. An unsigned value too large for 64 signed bits
        // turns negative when read and fails the first bound.
        return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= int64_t(UINT32_MAX);
    };
    MusicLoopWindows rows(it->size());
    for (size_t r = 0; r < it->size(); ++r) {
        const nlohmann::json& row = (*it)[r];
        // The row keeps its place as an empty optional, so later tracks do not shift.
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

Result<std::optional<MusicCredits>> music_credits_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("music_credits");
    if (it == doc.end()) return std::nullopt;
    if (!it->is_array() || it->size() != kMusicLoopWindowRows)
        return fail("music_credits is not a list of {} rows", kMusicLoopWindowRows);
    // Negative numbers must pass, since they mark a line the track lacks.
    const auto message = [](const nlohmann::json& v) { return integer_in(v, INT32_MIN, INT32_MAX); };
    MusicCredits rows(it->size());
    for (size_t r = 0; r < it->size(); ++r) {
        const nlohmann::json& row = (*it)[r];
        // The whole row is checked before any of it is copied, so the narrowing below loses
        // nothing.
        if (!row.is_array() || row.size() != kMusicCreditLines || !std::ranges::all_of(row, message))
            return fail("music_credits row {} is not four 32-bit message numbers", r);
        for (size_t k = 0; k < kMusicCreditLines; ++k) rows[r][k] = int32_t(row[k].get<int64_t>());
    }
    return rows;
}

Result<std::optional<MusicLengths>> music_lengths_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("music_lengths");
    if (it == doc.end()) return std::nullopt;
    if (!it->is_array() || it->size() != kMusicLoopWindowRows)
        return fail("music_lengths is not a list of {} rows", kMusicLoopWindowRows);
    MusicLengths rows(it->size());
    for (size_t r = 0; r < it->size(); ++r) {
        const nlohmann::json& v = (*it)[r];
        // Zero is accepted as a length, so a user of the value must not divide by it unchecked.
        if (!integer_in(v, 0, UINT32_MAX))
            return fail("music_lengths row {} is not a 32-bit sample count", r);
        rows[r] = uint32_t(v.get<int64_t>());
    }
    return rows;
}

}  // namespace ostrel
