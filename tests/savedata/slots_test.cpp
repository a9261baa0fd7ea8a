/*
 * Checks the save slots of a game image: the time stamp format, the record that holds one save,
 * and the slot operations of SaveImage. Sizes, offsets and slot counts come from save_layout() for
 * the running title, so a ScopedTitleVariant has to be in place before a record is built. Records
 * go from SaveSlotRecord::build through write_slot into the image and come back through
 * slot_record. On the first title, update_latest_slot stores the index of the newest save in the
 * image, so it must run again after slots change and before latest_slot is asked.
 */
#include "savedata/slots.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "savedata/layout.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::savedata {
namespace {

using testing::ScopedTitleVariant;

// 2024-02-29 13:05:09 as seconds since 1970.
constexpr uint64_t kLeapDay = 1'709'211'909;

// Sets TZ for the scope and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The old value is copied into a string, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; localtime_r, for one, is not required to do so by
        // itself.
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set. The destructor then removes the variable, which brings back the
    // system's default zone.
    std::optional<std::string> previous_;
};

std::vector<uint8_t> main_blob_of(uint8_t fill) { return std::vector<uint8_t>(save_layout().main_blob_size, fill); }

// A record of the running title saved at `seconds`.
std::vector<uint8_t> record_at(uint64_t seconds, uint8_t fill = 0x11) {
    return SaveSlotRecord::build(main_blob_of(fill), std::nullopt, seconds);
}

// The cases sit on calendar edges: 2000 is a leap year and 2100 is not, so the second after
// 2100-02-28 23:59:59 falls on 1 March. The third case adds 11:54:50 to 13:05:09, which makes
// 24:59:59 and so 00:59:59 on the next day. The text drops the seconds without rounding.
TEST(SaveTimestamp, ConvertsBothWays) {
    struct Case {
        uint64_t seconds;
        SaveTimestamp stamp;
        const char* text;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}, "1970/01/01 00:00"},
        {kLeapDay, {2024, 2, 29, 13, 5, 9}, "2024/02/29 13:05"},
        {kLeapDay + 11 * 3600 + 54 * 60 + 50, {2024, 3, 1, 0, 59, 59}, "2024/03/01 00:59"},
        {951'782'400, {2000, 2, 29, 0, 0, 0}, "2000/02/29 00:00"},
        {4'107'542'399, {2100, 2, 28, 23, 59, 59}, "2100/02/28 23:59"},
        {4'107'542'400, {2100, 3, 1, 0, 0, 0}, "2100/03/01 00:00"},
        {1'704'067'199, {2023, 12, 31, 23, 59, 59}, "2023/12/31 23:59"},
        {253'402'300'799, {9999, 12, 31, 23, 59, 59}, "9999/12/31 23:59"},
    };
    for (const auto& c : cases) {
        SaveTimestamp t = SaveTimestamp::from_unix_seconds(c.seconds);
        EXPECT_EQ(t, c.stamp) << c.seconds;
        EXPECT_EQ(t.to_unix_seconds(), int64_t(c.seconds)) << c.seconds;
        EXPECT_EQ(civil_from_unix_seconds(c.seconds), c.text);
    }
    // Five-digit years keep every digit in the text.
    EXPECT_EQ(civil_from_unix_seconds(253'402'300'800), "10000/01/01 00:00");

    std::mt19937_64 rng(5);
    for (int i = 0; i < 20'000; ++i) {
        // The modulus is the first second of year 10000, so the random times stay within
        // four-digit years.
        uint64_t s = rng() % 253'402'300'800;
        ASSERT_EQ(SaveTimestamp::from_unix_seconds(s).to_unix_seconds(), int64_t(s)) << s;
    }
}

// A stamp takes seven bytes: the year as a word with the low byte first (2024 is 0x07E8), then
// month, day, hour, minute and second. The two 0xEE bytes in front must survive the write.
TEST(SaveTimestamp, StoredBytesAndTimesBefore1970) {
    std::vector<uint8_t> bytes(9, 0xEE);
    SaveTimestamp::from_unix_seconds(kLeapDay).write(std::span<uint8_t>(bytes).subspan(2));
    EXPECT_EQ(bytes, std::vector<uint8_t>({0xEE, 0xEE, 0xE8, 0x07, 2, 29, 13, 5, 9}));
    EXPECT_EQ(SaveTimestamp::to_unix_seconds(bytes, 2), int64_t(kLeapDay));

    // Times before 1970 give 0 instead of a negative number. So does a zeroed stamp, whose month 0
    // and day 0 are no calendar date.
    for (SaveTimestamp before :
         {SaveTimestamp{1969, 12, 31, 23, 59, 59}, SaveTimestamp{0, 0, 0, 0, 0, 0}, SaveTimestamp{1, 1, 1, 0, 0, 0}}) {
        EXPECT_EQ(before.to_unix_seconds(), 0);
    }
    EXPECT_EQ((SaveTimestamp{1970, 1, 1, 0, 0, 1}).to_unix_seconds(), 1);
    // From offset 3 there are six bytes left, one too few for a stamp.
    EXPECT_THROW(SaveTimestamp::to_unix_seconds(bytes, 3), InternalError);
}

// local_wall_clock_seconds returns what the local clock shows, counted as though it were UTC. The
// stamp therefore holds local time, and reading it back needs no zone.
TEST(SaveTimestamp, LocalWallClockUnderTimeZones) {
    // 2024-02-29 04:05:09 UTC is 13:05:09 in Tokyo.
    const int64_t utc = int64_t(kLeapDay) - 9 * 3600;
    // POSIX zone strings reverse the sign: JST-9 is nine hours ahead of UTC, EST5EDT five behind.
    // The M rules give the daylight saving dates, second Sunday in March to first Sunday in
    // November, so no zone database is needed.
    struct Case {
        const char* tz;
        int64_t moment;
        uint64_t wall;
    } cases[] = {
        {"UTC0", int64_t(kLeapDay), kLeapDay},
        {"JST-9", utc, kLeapDay},
        // New York: standard time in February, daylight saving time in July.
        {"EST5EDT,M3.2.0,M11.1.0", int64_t(kLeapDay) + 5 * 3600, kLeapDay},
        {"EST5EDT,M3.2.0,M11.1.0", 1'720'000'000, 1'720'000'000 - 4 * 3600},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        uint64_t wall = local_wall_clock_seconds(c.moment);
        EXPECT_EQ(wall, c.wall) << c.tz;
        ScopedTitleVariant title(1);
        std::vector<uint8_t> record = record_at(wall);
        auto stamp = SaveTimestamp::read(std::span<const uint8_t>(record).subspan(save_layout().timestamp_offset));
        // Three cases share this wall time; the July one is checked through its seconds below.
        if (c.wall == kLeapDay) {
            EXPECT_EQ(stamp, (SaveTimestamp{2024, 2, 29, 13, 5, 9})) << c.tz;
        }
        EXPECT_EQ(SaveTimestamp::to_unix_seconds(record, save_layout().timestamp_offset), int64_t(wall)) << c.tz;
    }
    // Under UTC0 the wall clock agrees with time(), so the two can be compared. Five seconds leave
    // room for a slow run.
    ScopedTimeZone zone("UTC0");
    uint64_t before = uint64_t(std::time(nullptr));
    uint64_t now = local_wall_clock_now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
}

TEST(SaveSlotRecord, BuildPlacesHeaderBlobsAndTimestamp) {
    for (TitleVariant variant : {0, 1, 2}) {
        ScopedTitleVariant title(variant);
        const SaveLayout& l = save_layout();
        std::vector<uint8_t> main = main_blob_of(0xA1);
        // The second blob is passed with the main blob's length, but the record takes
        // second_blob_size bytes of it.
        std::vector<uint8_t> second(l.main_blob_size, 0xB2);
        std::vector<uint8_t> r = SaveSlotRecord::build(main, second, kLeapDay);
        ASSERT_EQ(r.size(), l.slot_record_size);
        const int16_t tag = variant == 2 ? 1000 : variant == 1 ? 1010 : 1030;
        EXPECT_EQ(int16_t(r[0] | (r[1] << 8)), tag);
        EXPECT_EQ(r[2], 1);
        EXPECT_EQ(r[3], 0);
        // Byte 4 tells whether a second blob was given; the record built without one has 0 there.
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4, r.begin() + 8), std::vector<uint8_t>({1, 0, 0, 0}));
        EXPECT_EQ(std::count(r.begin() + 8, r.begin() + 8 + l.main_blob_size, 0xA1), l.main_blob_size);
        const size_t second_end = l.second_blob_offset + l.second_blob_size;
        EXPECT_EQ(std::count(r.begin() + l.second_blob_offset, r.begin() + second_end, 0xB2), l.second_blob_size);
        EXPECT_TRUE(
            std::all_of(r.begin() + second_end, r.begin() + l.timestamp_offset, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(SaveTimestamp::to_unix_seconds(r, l.timestamp_offset), int64_t(kLeapDay));
        EXPECT_TRUE(std::all_of(r.begin() + l.timestamp_offset + 7, r.end(), [](uint8_t b) { return b == 0; }));

        auto blob = SaveSlotRecord::main_blob(r);
        ASSERT_TRUE(blob.has_value());
        // Comparing addresses shows that main_blob returns a view into the record, behind its
        // 8-byte header, so the record must outlive it.
        EXPECT_EQ(blob->data(), r.data() + 8);
        EXPECT_EQ(blob->size(), l.main_blob_size);

        std::vector<uint8_t> without = SaveSlotRecord::build(main, std::nullopt, 0);
        EXPECT_EQ(without[4], 0);
        EXPECT_TRUE(std::all_of(without.begin() + l.second_blob_offset, without.begin() + l.timestamp_offset,
                                [](uint8_t b) { return b == 0; }));

        // A blob one byte short throws, unlike a bad slot number, which write_slot reports through
        // its result.
        EXPECT_THROW(SaveSlotRecord::build(std::vector<uint8_t>(l.main_blob_size - 1), std::nullopt, 0), InternalError);
        EXPECT_THROW(SaveSlotRecord::build(main, std::vector<uint8_t>(l.second_blob_size - 1), 0), InternalError);
    }
}

// Variant 0 accepts its own tag 1030 and also 1010, the tag of variant 1, but variant 1 does not
// accept 1030. Variant 2 takes 1000. A fitting tag is not enough: with the in-use byte at 0 the
// record is refused.
TEST(SaveSlotRecord, FamilyTagsAcceptedPerEdition) {
    struct Case {
        TitleVariant variant;
        int16_t tag;
        uint8_t in_use;
        bool accepted;
    } cases[] = {
        {0, 1030, 1, true},  {0, 1010, 1, true},  {0, 1000, 1, false}, {0, 1030, 0, false},
        {1, 1010, 1, true},  {1, 1030, 1, false}, {1, 1000, 1, false}, {2, 1000, 1, true},
        {2, 1010, 1, false}, {2, 1000, 0, false}, {2, 0, 1, false},
    };
    for (const auto& c : cases) {
        ScopedTitleVariant title(c.variant);
        // Starts from a valid record and changes its first three bytes, so a refusal can come from
        // the tag or the in-use byte alone.
        std::vector<uint8_t> r = record_at(kLeapDay);
        r[0] = uint8_t(c.tag & 0xFF);
        r[1] = uint8_t(uint16_t(c.tag) >> 8);
        r[2] = c.in_use;
        EXPECT_EQ(SaveSlotRecord::main_blob(r).has_value(), c.accepted) << int(c.variant) << " " << c.tag;
    }
    ScopedTitleVariant title(0);
    // The bytes 0x06, 0x04 make 0x0406, or 1030, which variant 0 accepts, and the in-use byte is
    // 1. The refusal is therefore due to the length.
    EXPECT_FALSE(SaveSlotRecord::main_blob(std::vector<uint8_t>{0x06, 0x04, 1}).has_value());
}

TEST(SaveImageSlots, WriteReadClearAndRangeChecks) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        const SaveLayout& l = save_layout();
        SaveImage image = testing::patterned_image(1);
        const int64_t last = l.slot_count - 1;
        for (int64_t n : {int64_t(0), last}) {
            image.set_u16(l.slot_offset(n), 0);  // unused whatever the pattern says
            EXPECT_FALSE(image.slot_record(n).has_value());
        }
        // Copied after the two tags were zeroed, so the later comparison shows the effect of
        // write_slot alone.
        std::vector<uint8_t> before(image.bytes().begin(), image.bytes().end());
        std::vector<uint8_t> r = record_at(kLeapDay, 0x77);
        ASSERT_TRUE(image.write_slot(last, r).has_value());
        auto got = image.slot_record(last);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(std::equal(got->begin(), got->end(), r.begin(), r.end()));
        // Only the record's bytes changed; the tail of the stride is kept.
        const uint64_t at = l.slot_offset(last);
        for (uint64_t i = 0; i < before.size(); ++i) {
            if (i >= at && i < at + l.slot_record_size) continue;
            ASSERT_EQ(image.bytes()[i], before[i]) << i;
        }

        // Cut to 32 bits, 1 << 40 would become 0, a valid slot. It shows that the range check sees
        // the full 64-bit number.
        for (int64_t bad : {int64_t(-1), int64_t(l.slot_count), int64_t(1) << 40}) {
            auto w = image.write_slot(bad, r);
            ASSERT_FALSE(w.has_value());
            EXPECT_EQ(w.error().chain(), fmt::format("save slot {} out of range (0..{})", bad, l.slot_count - 1));
            EXPECT_FALSE(image.clear_slot(bad).has_value());
            EXPECT_FALSE(image.slot_record(bad).has_value());
        }
        EXPECT_THROW((void)image.write_slot(0, std::vector<uint8_t>(l.slot_record_size - 1)), InternalError);

        ASSERT_TRUE(image.clear_slot(last).has_value());
        EXPECT_FALSE(image.slot_record(last).has_value());
        // Clearing wipes the first four bytes, which hold the tag and the in-use byte, and the
        // seven time bytes. That is enough for slot_record to refuse the slot, while the old blob
        // stays in the image.
        auto rec = image.bytes().subspan(at, l.slot_record_size);
        EXPECT_TRUE(std::all_of(rec.begin(), rec.begin() + 4, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(rec.begin() + l.timestamp_offset, rec.begin() + l.timestamp_offset + 7,
                                [](uint8_t b) { return b == 0; }));
        // The rest of the record stays.
        EXPECT_EQ(rec[8], 0x77);
    }
}

// Slots 100 to 138 hold the 39 automatic saves, newest first, and 139 holds the quick save, which
// the shifting must not reach.
TEST(SaveImageSlots, FortyAutomaticSavesKeepTheNewest39) {
    ScopedTitleVariant title(1);
    SaveImage image = SaveImage::new_blank();
    std::vector<uint8_t> quick = record_at(5, 0xEE);
    ASSERT_TRUE(image.write_slot(139, quick).has_value());
    for (uint8_t save = 1; save <= 40; ++save) {
        // The shift has to come before the write: it moves the older saves up by one and drops the
        // one in slot 138. Writing slot 100 first would overwrite the previous save before it had
        // moved.
        image.shift_auto_saves();
        ASSERT_TRUE(image.write_slot(100, record_at(1000 + save, save)).has_value());
    }
    for (int n = 100; n <= 138; ++n) {
        auto r = image.slot_record(n);
        ASSERT_TRUE(r.has_value()) << n;
        // Byte 8 is the first blob byte and carries the number of the save. Slot 100 gives 140 -
        // 100 = 40 and slot 138 gives 2, so save 1 has dropped out.
        EXPECT_EQ((*r)[8], uint8_t(140 - n)) << n;  // save 40 in 100 ... save 2 in 138
    }
    EXPECT_TRUE(std::equal(quick.begin(), quick.end(), image.slot_record(139)->begin()));
    EXPECT_FALSE(image.slot_record(99).has_value());

    // Selects another title inside the first guard's scope; locals are destroyed in reverse order,
    // so this guard ends first. For this title the shift must leave the image unchanged.
    ScopedTitleVariant second(2);
    SaveImage other = testing::patterned_image(4);
    std::vector<uint8_t> before(other.bytes().begin(), other.bytes().end());
    other.shift_auto_saves();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), other.bytes().begin()));
}

TEST(SaveImageSlots, NewestSaveFirstTitle) {
    ScopedTitleVariant title(0);
    SaveImage image = SaveImage::new_blank();
    // Without a save the stored index is 0, which is also a real slot number. latest_slot
    // therefore has to look at the slot itself to report it as unused.
    image.update_latest_slot();
    EXPECT_EQ(image.i16_at(5662), 0);
    EXPECT_FALSE(image.latest_slot().used);

    ASSERT_TRUE(image.write_slot(7, record_at(kLeapDay)).has_value());
    ASSERT_TRUE(image.write_slot(3, record_at(kLeapDay)).has_value());
    // An automatic save one second older, so it loses. Automatic slots do compete here: slot 138
    // wins below by being one second newer.
    ASSERT_TRUE(image.write_slot(120, record_at(kLeapDay - 1)).has_value());
    ASSERT_TRUE(image.write_slot(139, record_at(kLeapDay + 100)).has_value());  // the quick slot never counts
    image.update_latest_slot();
    EXPECT_EQ(image.i16_at(5662), 3);  // equal times: the lower slot
    EXPECT_EQ(image.latest_slot().used, true);
    EXPECT_EQ(image.latest_slot().index, 3);

    ASSERT_TRUE(image.write_slot(138, record_at(kLeapDay + 1)).has_value());
    image.update_latest_slot();
    EXPECT_EQ(image.latest_slot().index, 138);
    ASSERT_TRUE(image.clear_slot(138).has_value());
    EXPECT_FALSE(image.latest_slot().used);  // the stored index names a cleared slot
    // latest_slot does not search for a replacement; the stored index stays as it was until this
    // call scans the slots again.
    image.update_latest_slot();
    EXPECT_EQ(image.latest_slot().index, 3);

    // The index is a signed word, so these are -32768 and -1. latest_slot hands the number back as
    // stored and marks it unused instead of clamping it.
    for (uint16_t stored : {uint16_t(0x8000), uint16_t(0xFFFF)}) {
        image.set_u16(5662, stored);
        EXPECT_FALSE(image.latest_slot().used);
        EXPECT_EQ(image.latest_slot().index, int16_t(stored));
    }
    // One past slot 139, so there is no record to look at.
    image.set_i16(5662, 140);
    EXPECT_FALSE(image.latest_slot().used);
}

TEST(SaveImageSlots, NewestSaveSecondTitle) {
    ScopedTitleVariant title(2);
    SaveImage image = SaveImage::new_blank();
    ASSERT_TRUE(image.write_slot(47, record_at(kLeapDay)).has_value());
    ASSERT_TRUE(image.write_slot(122, record_at(kLeapDay + 50)).has_value());  // automatic: not a candidate
    ASSERT_TRUE(image.write_slot(120, record_at(kLeapDay + 50)).has_value());  // quick: not a candidate
    image.update_latest_slot();
    // This title stores the newest manual save as a page and a row, with 20 rows to a page: slot
    // 47 is 2 * 20 + 7.
    EXPECT_EQ(image.i16_at(5528), 2);
    EXPECT_EQ(image.i16_at(5530), 7);
    EXPECT_EQ(image.last_save_page_row().page, 2);
    EXPECT_EQ(image.last_save_page_row().row, 7);
    // Continue always means the automatic slot, even with a newer manual save.
    EXPECT_EQ(image.latest_slot().index, 122);
    EXPECT_TRUE(image.latest_slot().used);
    // Slot 47 still holds a save, yet nothing is reported as used, because latest_slot looks at
    // slot 122 alone.
    ASSERT_TRUE(image.clear_slot(122).has_value());
    EXPECT_FALSE(image.latest_slot().used);

    // Stored values out of range are clamped when read: pages to 0..5 and rows to 0..19. That
    // spans slots 0 to 119, just below the quick slot 120.
    image.set_i16(5528, 9);
    image.set_i16(5530, -4);
    EXPECT_EQ(image.last_save_page_row().page, 5);
    EXPECT_EQ(image.last_save_page_row().row, 0);
    image.set_i16(5528, -1);
    image.set_i16(5530, 25);
    EXPECT_EQ(image.last_save_page_row().page, 0);
    EXPECT_EQ(image.last_save_page_row().row, 19);
}

}  // namespace
}  // namespace ostrel::savedata
