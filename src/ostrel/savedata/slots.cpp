/*
 * Packs a saved position into a fixed-size slot record, unpacks it, and manages those records
 * inside the save image. A position goes through build, which stamps it with a time, then
 * write_slot copies the record into the image; slot_record and main_blob lead back out. Timestamps
 * carry wall-clock fields without a zone, so local time is first folded into a seconds count and
 * then split by the same calendar arithmetic as universal time. Writing, clearing and shifting
 * slots leave the stored newest-save position alone, so update_latest_slot has to run after them
 * for it to match.
 */
#include "savedata/slots.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "base/bytes.hpp"
#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"

namespace ostrel::savedata {
namespace {

constexpr size_t kTagOffset = 0;
constexpr size_t kInUseOffset = 2;
// The reader in slot_codec.cpp has its own constant for this offset; the two must stay equal.
constexpr size_t kSlotsSecondBlobFlagOffset = 4;

struct Civil {
    uint64_t year;
    uint32_t month, day, hour, minute, second;
};

// Days-from-civil inverse over the proleptic Gregorian calendar, months counted from March.
Civil civil_from_seconds(uint64_t seconds) {
    // The added days move day 0 from 1970-01-01 to 0000-03-01. With years starting in March, the
    // leap day falls at the end of a year and needs no special case.
    uint64_t days = seconds / 86'400 + 719'468;
    uint64_t era = days / 146'097;
    uint64_t doe = days % 146'097;
    // Takes out the leap days gathered so far within the 400-year era, so that dividing by 365
    // gives the year. For 1970-01-01, doe is 135080 and yoe is 369.
    uint64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
    uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March repeat a 153-day pattern every five months, which this integer formula
    // follows. Day 306 gives mp 10, which is January, day 1.
    uint64_t mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970.
    c.year = yoe + 400 * era + (c.month <= 2 ? 1 : 0);
    uint64_t rest = seconds % 86'400;
    c.hour = static_cast<uint32_t>(rest / 3'600);
    c.minute = static_cast<uint32_t>(rest / 60 % 60);
    c.second = static_cast<uint32_t>(rest % 60);
    return c;
}

uint16_t u16_in(std::span<const uint8_t> record, size_t offset) {
    OSTREL_CHECK(range_ok(record.size(), offset, 2), "save record of {} bytes read at {}", record.size(), offset);
    return load_u16le(record.data() + offset);
}

}  // namespace

// The year keeps its low 16 bits only, as the stored field is two bytes wide.
SaveTimestamp SaveTimestamp::from_unix_seconds(uint64_t seconds) {
    Civil c = civil_from_seconds(seconds);
    return SaveTimestamp{
        .year = static_cast<uint16_t>(c.year & 0xFFFF),
        .month = static_cast<uint8_t>(c.month),
        .day = static_cast<uint8_t>(c.day),
        .hour = static_cast<uint8_t>(c.hour),
        .minute = static_cast<uint8_t>(c.minute),
        .second = static_cast<uint8_t>(c.second),
    };
}

int64_t SaveTimestamp::to_unix_seconds() const {
    int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    // Floor division matters here: a zeroed timestamp has month 0 and so y = -1, which must land
    // in era -1 with yoe 399, not in era 0 with a negative year.
    int64_t era = div_euclid<int64_t>(y, 400);
    int64_t yoe = y - 400 * era;
    int64_t mp = month > 2 ? int64_t(month) - 3 : int64_t(month) + 9;
    int64_t doy = (153 * mp + 2) / 5 + int64_t(day) - 1;
    int64_t days = 146'097 * era + 365 * yoe + yoe / 4 - yoe / 100 + doy - 719'468;
    int64_t result = 86'400 * days + 3'600 * int64_t(hour) + 60 * int64_t(minute) + int64_t(second);
    // A cleared slot's all-zero timestamp comes out far below 1970 and ends up as 0 here.
    return result <= 0 ? 0 : result;
}

int64_t SaveTimestamp::to_unix_seconds(std::span<const uint8_t> record, size_t offset) {
    OSTREL_CHECK(range_ok(record.size(), offset, kSize), "save record of {} bytes has no timestamp at {}",
                 record.size(), offset);
    return read(record.subspan(offset, kSize)).to_unix_seconds();
}

void SaveTimestamp::write(std::span<uint8_t> out) const {
    OSTREL_CHECK(out.size() >= kSize, "timestamp needs {} bytes, got {}", kSize, out.size());
    out[0] = static_cast<uint8_t>(year & 0xFF);
    out[1] = static_cast<uint8_t>(year >> 8);
    out[2] = month;
    out[3] = day;
    out[4] = hour;
    out[5] = minute;
    out[6] = second;
}

SaveTimestamp SaveTimestamp::read(std::span<const uint8_t> in) {
    OSTREL_CHECK(in.size() >= kSize, "timestamp needs {} bytes, got {}", kSize, in.size());
    // Positional initialisation: the byte order in the record relies on the member order of
    // SaveTimestamp.
    return SaveTimestamp{load_u16le(in.data()), in[2], in[3], in[4], in[5], in[6]};
}

namespace {

// "YYYY/MM/DD hh:mm" into a buffer long enough for any year of 64-bit seconds.
using CivilText = std::array<char, 32>;
size_t civil_text(uint64_t seconds, CivilText& out) {
    const Civil c = civil_from_seconds(seconds);
    const auto written = fmt::format_to_n(out.data(), out.size(), "{:04}/{:02}/{:02} {:02}:{:02}", c.year, c.month,
                                          c.day, c.hour, c.minute);
    // format_to_n reports the length the full text would have had, so it is capped at what the
    // buffer holds.
    return std::min(size_t(written.size), out.size());
}

}  // namespace

std::string civil_from_unix_seconds(uint64_t seconds) {
    CivilText text;
    return std::string(text.data(), civil_text(seconds, text));
}

size_t civil_digits_from_unix_seconds(uint64_t seconds, std::span<uint8_t> out) {
    CivilText text;
    const size_t length = civil_text(seconds, text);
    size_t n = 0;
    for (size_t i = 0; i < length && n < out.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9') out[n++] = uint8_t(text[i] - '0');
    return n;
}

uint64_t local_wall_clock_seconds(int64_t unix_seconds) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm local {};
    // Without a local conversion the moment itself serves as wall-clock time, with negative values
    // raised to 0.
    if (::localtime_r(&t, &local) == nullptr) return unix_seconds < 0 ? 0 : uint64_t(unix_seconds);
    // The zone offset of that moment (daylight saving included) turns universal time
    // into the wall-clock reading.
    int64_t wall = unix_seconds + static_cast<int64_t>(local.tm_gmtoff);
    return wall < 0 ? 0 : uint64_t(wall);
}

uint64_t local_wall_clock_now() { return local_wall_clock_seconds(static_cast<int64_t>(::time(nullptr))); }

int16_t SaveSlotRecord::family_tag() {
    if (is_second_title()) return kFamilyTagSecondTitle;
    return is_multi_language_edition() ? kFamilyTagMultiLanguage : kFamilyTagJapanese;
}

std::vector<uint8_t> SaveSlotRecord::build(std::span<const uint8_t> main_blob,
                                           std::optional<std::span<const uint8_t>> second_blob, uint64_t save_seconds) {
    const SaveLayout& l = save_layout();
    OSTREL_CHECK(main_blob.size() == l.main_blob_size, "main blob of {} bytes, expected {}", main_blob.size(),
                 l.main_blob_size);
    // Zero filling settles everything not written below: the high bytes of the in-use and flag
    // fields, the gaps between parts, and the second blob's area when there is none.
    std::vector<uint8_t> record(l.slot_record_size, 0);
    uint16_t tag = static_cast<uint16_t>(family_tag());
    record[kTagOffset] = static_cast<uint8_t>(tag & 0xFF);
    record[kTagOffset + 1] = static_cast<uint8_t>(tag >> 8);
    record[kInUseOffset] = 1;
    std::copy(main_blob.begin(), main_blob.end(), record.begin() + l.main_blob_offset);
    if (second_blob) {
        OSTREL_CHECK(second_blob->size() >= l.second_blob_size, "second blob of {} bytes, expected at least {}",
                     second_blob->size(), l.second_blob_size);
        record[kSlotsSecondBlobFlagOffset] = 1;
        std::copy_n(second_blob->begin(), l.second_blob_size, record.begin() + l.second_blob_offset);
    }
    SaveTimestamp::from_unix_seconds(save_seconds)
        .write(std::span<uint8_t>(record).subspan(l.timestamp_offset, SaveTimestamp::kSize));
    return record;
}

// The result is a view into the record, so the record must outlive it. A record under 4 bytes
// yields none, whereas one with an accepted header but too short for its blob fails the check.
std::optional<std::span<const uint8_t>> SaveSlotRecord::main_blob(std::span<const uint8_t> record) {
    if (record.size() < 4) return std::nullopt;
    int16_t tag = static_cast<int16_t>(u16_in(record, kTagOffset));
    bool accepted;
    if (is_second_title())
        accepted = tag == kFamilyTagSecondTitle;
    else if (is_multi_language_edition())
        accepted = tag == kFamilyTagMultiLanguage;
    else  // the Japanese edition also reads the multi-language edition's records
        accepted = tag == kFamilyTagJapanese || tag == kFamilyTagMultiLanguage;
    if (!accepted || u16_in(record, kInUseOffset) == 0) return std::nullopt;
    const SaveLayout& l = save_layout();
    OSTREL_CHECK(range_ok(record.size(), l.main_blob_offset, l.main_blob_size), "save record of {} bytes too short",
                 record.size());
    return record.subspan(l.main_blob_offset, l.main_blob_size);
}

// Slot operations of the image.

Result<void> SaveImage::check_slot(int64_t n) const {
    if (n < 0 || n >= int64_t(layout_->slot_count))
        return fail("save slot {} out of range (0..{})", n, layout_->slot_count - 1);
    return {};
}

// Any nonzero tag counts, so a slot can be used here while main_blob still refuses its record as
// another edition's.
bool SaveImage::slot_used(int64_t n) const {
    if (!check_slot(n)) return false;
    uint64_t base = layout_->slot_offset(uint64_t(n));
    return u16_at(base + kTagOffset) != 0 && u16_at(base + kInUseOffset) != 0;
}

std::optional<std::span<const uint8_t>> SaveImage::slot_record(int64_t n) const {
    if (!slot_used(n)) return std::nullopt;
    return bytes().subspan(layout_->slot_offset(uint64_t(n)), layout_->slot_record_size);
}

Result<void> SaveImage::write_slot(int64_t n, std::span<const uint8_t> record) {
    TRY(check_slot(n));
    OSTREL_CHECK(record.size() == layout_->slot_record_size, "save record of {} bytes, expected {}", record.size(),
                 layout_->slot_record_size);
    std::copy(record.begin(), record.end(), bytes_.begin() + layout_->slot_offset(uint64_t(n)));
    return {};
}

// Only the tag, the in-use field and the timestamp are zeroed. The blobs and the second-blob flag
// keep their old bytes, but main_blob, and second_blob through it, reject the record from then on.
Result<void> SaveImage::clear_slot(int64_t n) {
    TRY(check_slot(n));
    uint64_t base = layout_->slot_offset(uint64_t(n));
    std::fill_n(bytes_.begin() + base, 4, uint8_t(0));
    std::fill_n(bytes_.begin() + base + layout_->timestamp_offset, SaveTimestamp::kSize, uint8_t(0));
    return {};
}

// Frees the first automatic slot for a new save, though its old record also stays there until
// overwritten. With three slots from 10, record 11 goes to 12, then 10 to 11, and the old 12 is
// lost. The loop test compares k + 1 so that it also ends when the first slot is 0 and k wraps
// around.
void SaveImage::shift_auto_saves() {
    const SaveLayout& l = *layout_;
    if (l.second_title) return;
    // From the top down, so that every record moves before it is overwritten.
    for (uint32_t k = l.first_auto_slot + l.auto_slot_count - 2; k + 1 > l.first_auto_slot; --k) {
        auto from = bytes_.begin() + l.slot_offset(k);
        std::copy(from, from + l.slot_record_size, bytes_.begin() + l.slot_offset(k + 1));
    }
}

void SaveImage::update_latest_slot() {
    const SaveLayout& l = *layout_;
    int32_t newest = 0;
    // Starting below 0 lets a used slot whose time reads as 0 still be chosen. With no used slot
    // the result stays slot 0.
    int64_t newest_seconds = -1;
    for (uint32_t n = 0; n < l.latest_slot_candidates; ++n) {
        if (!slot_used(n)) continue;
        int64_t s =
            SaveTimestamp::to_unix_seconds(bytes().subspan(l.slot_offset(n), l.slot_record_size), l.timestamp_offset);
        if (s > newest_seconds) {  // equal seconds keep the lower slot
            newest_seconds = s;
            newest = int32_t(n);
        }
    }
    if (l.second_title) {
        // The second title stores page and row, 20 rows to a page: slot 47 becomes page 2, row 7.
        set_i16(l.latest_slot_offset, int16_t(newest / 20));
        set_i16(l.latest_slot_offset + 2, int16_t(newest % 20));
    } else {
        set_i16(l.latest_slot_offset, int16_t(newest));
    }
}

LatestSlot SaveImage::latest_slot() const {
    const SaveLayout& l = *layout_;
    // The second title continues from its automatic slot, whatever page and row say.
    int32_t index = l.second_title ? int32_t(l.first_auto_slot) : i16_at(l.latest_slot_offset);
    // A negative stored index is passed back as it is, marked as having no save.
    if (index < 0) return LatestSlot{false, index};
    return LatestSlot{slot_used(index), index};
}

// The clamps keep damaged or foreign values within 6 pages of 20 rows. The first title has no
// pages and gets the default PageRow.
PageRow SaveImage::last_save_page_row() const {
    const SaveLayout& l = *layout_;
    if (!l.second_title) return PageRow{};
    return PageRow{std::clamp<int16_t>(i16_at(l.latest_slot_offset), 0, 5),
                   std::clamp<int16_t>(i16_at(l.latest_slot_offset + 2), 0, 19)};
}

}  // namespace ostrel::savedata
