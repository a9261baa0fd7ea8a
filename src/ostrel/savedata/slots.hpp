#pragma once
// Save slot records and their timestamps. A record is a small header (family tag,
// in-use, second-blob flag), the main blob of the saved position, an optional second
// blob for a nested position, and the local wall-clock time of the save. The slot-level
// operations on the image (write, clear, rotation, newest save) are SaveImage members
// (savedata/layout.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel::savedata {

// 7 bytes of local wall-clock time, no time zone stored.
struct SaveTimestamp {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;

    static constexpr size_t kSize = 7;

    // From seconds since 1970-01-01 00:00 of the proleptic Gregorian calendar.
    static SaveTimestamp from_unix_seconds(uint64_t seconds);
    // The stored timestamp of a record at `offset` back to seconds; 0 for any time at or
    // before 1970-01-01 00:00. Reading past the record is an internal error.
    static int64_t to_unix_seconds(std::span<const uint8_t> record, size_t offset);
    int64_t to_unix_seconds() const;

    void write(std::span<uint8_t> out) const;
    static SaveTimestamp read(std::span<const uint8_t> in);

    bool operator==(const SaveTimestamp&) const = default;
};

// "YYYY/MM/DD hh:mm" of seconds since 1970 (the year in at least four digits).
std::string civil_from_unix_seconds(uint64_t seconds);
// The decimal digits of that text in order (year, month, day, hour, minute), as many
// as fit in `out`, without allocating; returns how many were written.
size_t civil_digits_from_unix_seconds(uint64_t seconds, std::span<uint8_t> out);

// The local wall-clock time of a moment, counted in seconds since 1970 as if it were
// universal time: what a snapshot stores as its save time.
uint64_t local_wall_clock_seconds(int64_t unix_seconds);
uint64_t local_wall_clock_now();

struct SaveSlotRecord {
    // A record of the running title: the main blob (exactly the main blob size), an
    // optional second blob (at least the second blob size; its first bytes are kept)
    // and the save time. Wrong blob sizes are internal errors of the caller.
    static std::vector<uint8_t> build(std::span<const uint8_t> main_blob,
                                      std::optional<std::span<const uint8_t>> second_blob, uint64_t save_seconds);
    // The main blob of a record this title accepts; none for another title's or
    // edition's record and for a record not in use.
    static std::optional<std::span<const uint8_t>> main_blob(std::span<const uint8_t> record);
    // The nested position of an accepted record whose second-blob flag is above 0: a
    // blank main blob with the stored bytes over its start and an empty text (the
    // nested position never carries one). None otherwise. (savedata/slot_codec.cpp)
    static std::optional<std::vector<uint8_t>> second_blob(std::span<const uint8_t> record);
    // The family tag this engine writes: 1000 second title, 1010 multi-language
    // edition, 1030 Japanese edition.
    static int16_t family_tag();
};

}  // namespace ostrel::savedata
