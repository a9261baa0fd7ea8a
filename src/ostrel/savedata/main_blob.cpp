/*
 * Builds the blank main blob of each title, gives checked views into a blob, and translates
 * between flag codes or sound names and their stored form. The code tables drive the flag part: a
 * code's position in its list decides which word, byte or bit of the blob holds it. They are
 * expanded and indexed once per title, and a blob picks its table by its own layout, not by the
 * running title. Sound names are looked up through a per-thread index, with a plain search behind
 * it.
 */
#include "savedata/main_blob.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/bytes.hpp"
#include "base/error.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/display_block.hpp"

namespace ostrel::savedata {
namespace {

// The two display blocks lie back to back, with no gap between them.
static_assert(kFirstTitleMainBlob.display_second == kFirstTitleMainBlob.display_first + kFirstTitleDisplayBlock.size);
static_assert(kSecondTitleMainBlob.display_second ==
              kSecondTitleMainBlob.display_first + kSecondTitleDisplayBlock.size);
static_assert(kFirstTitleMainBlob.sound_records + kSoundRecordCount * kSoundRecordSize <= kFirstTitleMainBlob.size);
// The text field is the last thing in the second title's blob.
static_assert(kSecondTitleMainBlob.text + kBlobTextField == kSecondTitleMainBlob.size);

// Blank values.
constexpr int16_t kNoMusic = -1;
constexpr int16_t kSecondTitleBlankMusicVolume = 255;
constexpr int16_t kNoCode = -1;
constexpr uint8_t kBlankSeVolume = 100;
constexpr int32_t kNoVoice = -1;

// A table written as single codes and inclusive runs {a, b}.
struct Run {
    int16_t first, last;
    // Left implicit so that a bare 22 can stand in a list beside {0, 8}.
    Run(int16_t v) : first(v), last(v) {}  // NOLINT: single codes read as one-code runs
    Run(int16_t a, int16_t b) : first(a), last(b) {}
};

std::vector<int16_t> expand(std::initializer_list<Run> runs) {
    std::vector<int16_t> out;
    // The counter is wider than the codes, so a run ending at 32767 would still stop. {{0, 8}, 22}
    // expands to ten codes: 0 to 8, then 22.
    for (const Run& r : runs)
        for (int32_t c = r.first; c <= r.last; ++c) out.push_back(int16_t(c));
    return out;
}

// The order of the codes is part of the save format: inserting or moving one shifts the storage of
// those after it. Code 22 is the tenth value here, so it sits in bytes 18 and 19 of the value
// variables.
FlagCodeTables first_title_tables() {
    return FlagCodeTables{
        .values = expand({{0, 8}, 22, 991, 985, 954, 966, 965, 964, {931, 939}, {859, 869}, 110, 1122}),
        .bits = expand({998, 997, 996, 994, 993, 991, 992, 988, 987, 986, 984, 822, 1103, 1104, 929, 983, 975, 460,
                        {54, 74}, 1118, 1123, 28}),
        .bytes = expand({298, 1100, 989, 982, 963, 962, 1101, 981, {799, 821}, {823, 858}, {870, 880}, 23, {50, 53},
                         {75, 81}, {24, 27}, {31, 33}, {1105, 1108}, {1110, 1113}, 1109, 100, 101, 1098, {201, 272},
                         199, 200, 995, {600, 687}, 1120, 1121}),
    };
}

// A code may stand more than once. Here 10 is value 13 and also bytes 4 and 79; when read, the
// last of them, byte 79, decides.
FlagCodeTables second_title_tables() {
    return FlagCodeTables{
        .values = expand({{0, 9}, 991, 985, 954, 10, 1122, 966, 965, 964, {931, 939}, {161, 168}}),
        .bits = expand({998, 997, 996, 994, 993, 991, 992, 988, 987, 986, 984, 822, 1104, 929, 983, 975, 500}),
        .bytes = expand({298, 1100, 989, 982, 10, 963, 962, 1101, 981, {799, 821}, {823, 869}, {10, 18}, {20, 23},
                         31, 32, {1105, 1109}, {24, 26}, 1103, {51, 69}, 80, 98, 100, 101, 33, 102, 103, {105, 107},
                         104, {110, 122}, {130, 149}, {151, 158}, 170, 171, 180, 1098, 190, 191, {201, 223},
                         {231, 253}, {261, 283}, {291, 297}, {299, 313}, {321, 336}, 199, 200, 995, 459}),
    };
}

// Fills the derived fields of `t` from its three lists.
FlagCodeTables indexed(FlagCodeTables t) {
    for (const auto* list : {&t.values, &t.bytes, &t.bits})
        for (int16_t code : *list) t.max_code = std::max(t.max_code, code);
    // Maps a code to its place in `distinct`, -1 while it has not been met. The largest code sets
    // the size, so each code that passes the check below has an entry.
    std::vector<int32_t> place_of(size_t(t.max_code) + 1, -1);
    const auto places = [&](const std::vector<int16_t>& list) {
        std::vector<uint16_t> out;
        out.reserve(list.size());
        for (int16_t code : list) {
            OSTREL_CHECK(code >= 0, "flag code {} is negative", code);
            // A reference, so the place given to a new code is remembered for the later lists as
            // well.
            int32_t& place = place_of[size_t(code)];
            if (place < 0) {
                place = int32_t(t.distinct.size());
                t.distinct.push_back(code);
            }
            out.push_back(uint16_t(place));
        }
        return out;
    };
    // The three calls share `distinct` and place_of, so their order fixes the order of the
    // distinct codes. In the first title 991 gets place 10 from the values, and the bits list then
    // reuses that place.
    t.value_places = places(t.values);
    t.byte_places = places(t.bytes);
    t.bit_places = places(t.bits);
    return t;
}

}  // namespace

const MainBlobLayout& main_blob_layout() { return main_blob_layout_for(is_second_title()); }

const FlagCodeTables& flag_code_tables_for(bool second_title) {
    static const FlagCodeTables first = indexed(first_title_tables());
    static const FlagCodeTables second = indexed(second_title_tables());
    return second_title ? second : first;
}

const FlagCodeTables& flag_code_tables() { return flag_code_tables_for(is_second_title()); }

MainBlob::MainBlob(const MainBlobLayout& layout) : layout_(&layout), bytes_(layout.size, 0) {}

MainBlob::MainBlob(const MainBlobLayout& layout, std::span<const uint8_t> bytes)
    : layout_(&layout), bytes_(bytes.begin(), bytes.end()) {}

// Takes over the caller's buffer instead of copying it.
MainBlob::MainBlob(const MainBlobLayout& layout, std::vector<uint8_t>&& bytes)
    : layout_(&layout), bytes_(std::move(bytes)) {}

const MainBlob& MainBlob::blank_of_title() {
    // Built once per title: every slot encoding starts from a copy.
    static const MainBlob first = build_blank(false);
    static const MainBlob second = build_blank(true);
    return is_second_title() ? second : first;
}

MainBlob MainBlob::blank() { return blank_of_title(); }

// A view into the shared blank, which lives as long as the program; it belongs to the title
// running at the time of the call.
std::span<const uint8_t> MainBlob::blank_bytes() { return blank_of_title().bytes(); }

MainBlob MainBlob::build_blank(bool second_title) {
    // Taken from the argument, since blank_of_title builds both titles' blanks on its first call.
    const MainBlobLayout& l = main_blob_layout_for(second_title);
    MainBlob b(l);
    b.set_i16(l.music_number, kNoMusic);
    if (l.second_title) b.set_i16(l.music_volume, kSecondTitleBlankMusicVolume);
    for (uint32_t c = 0; c < kSeChannelCount; ++c) {
        // Codes are two bytes per channel, volumes one.
        b.set_i16(l.se_codes + 2 * c, kNoCode);
        b.set_u8(l.se_volumes + c, kBlankSeVolume);
    }
    for (uint32_t n = 0; n < kSoundRecordCount; ++n) {
        b.set_i16(b.sound_record(n, SoundRecordField::name_code), kNoCode);
        b.set_i32(b.sound_record(n, SoundRecordField::first_value), -1);
        for (uint32_t f : {SoundRecordField::byte_a, SoundRecordField::byte_b, SoundRecordField::flag})
            b.set_u8(b.sound_record(n, f), 0xFF);
        b.set_i16(b.sound_record(n, SoundRecordField::word_a), -1);
        b.set_i16(b.sound_record(n, SoundRecordField::word_b), -1);
    }
    // Must be the blank of the same title as the blob: DisplayStateBlock::blank() would follow the
    // running title, and the two block sizes differ.
    const DisplayStateBlock& display = DisplayStateBlock::blank_for(second_title);
    // Both display blocks of a blank blob start out identical.
    std::ranges::copy(display.bytes(), b.span(l.display_first, uint32_t(display.bytes().size())).begin());
    std::ranges::copy(display.bytes(), b.span(l.display_second, uint32_t(display.bytes().size())).begin());
    b.set_i32(l.voice_id, kNoVoice);
    return b;
}

std::optional<MainBlob> MainBlob::from_bytes(std::span<const uint8_t> bytes) {
    const MainBlobLayout& l = main_blob_layout();
    if (bytes.size() != l.size) return std::nullopt;
    return MainBlob(l, bytes);
}

std::optional<MainBlob> MainBlob::from_bytes(std::vector<uint8_t>&& bytes) {
    const MainBlobLayout& l = main_blob_layout();
    // On a wrong size this returns before the move, so the caller's vector keeps its bytes.
    if (bytes.size() != l.size) return std::nullopt;
    return MainBlob(l, std::move(bytes));
}

std::span<const uint8_t> MainBlob::span(uint32_t at, uint32_t size) const {
    return std::span<const uint8_t>(bytes_).subspan(place(at, size), size);
}

// Writes through the view go straight into the blob, and the view must not outlive it.
std::span<uint8_t> MainBlob::span(uint32_t at, uint32_t size) {
    return std::span<uint8_t>(bytes_).subspan(place(at, size), size);
}

// Gives an offset into the blob, ready for the accessors. Just the field's first byte is held
// against the record size; the caller must know the field's width.
uint32_t MainBlob::sound_record(uint32_t n, uint32_t field) const {
    OSTREL_CHECK(n < kSoundRecordCount && field < kSoundRecordSize, "sound record {} field {} out of range", n, field);
    return layout_->sound_records + n * kSoundRecordSize + field;
}

// Gives one pair for each distinct code, in the order of the table's `distinct` list.
std::vector<std::pair<int16_t, int16_t>> MainBlob::read_code_values() const {
    const FlagCodeTables& t = flag_code_tables_for(layout_->second_title);
    std::vector<int16_t> values(t.distinct.size());
    read_code_values(values);
    std::vector<std::pair<int16_t, int16_t>> out(t.distinct.size());
    for (size_t k = 0; k < out.size(); ++k) out[k] = {t.distinct[k], values[k]};
    return out;
}

// `out` needs exactly one element per distinct code. Each distinct code comes from at least one of
// the three lists, so every element is written and the caller need not clear it first.
void MainBlob::read_code_values(std::span<int16_t> out) const {
    const FlagCodeTables& t = flag_code_tables_for(layout_->second_title);
    OSTREL_CHECK(out.size() == t.distinct.size(), "{} code values asked of a table of {} codes", out.size(),
                 t.distinct.size());
    // Written in table order, so a later table's value stays.
    const auto values = span(layout_->value_variables, uint32_t(2 * t.values.size()));
    for (size_t i = 0; i < t.values.size(); ++i) out[t.value_places[i]] = int16_t(load_u16le(values.data() + 2 * i));
    const auto bytes = span(layout_->byte_variables, uint32_t(t.bytes.size()));
    // Bytes are unsigned: a stored 200 reads as 200, not as a negative number.
    for (size_t i = 0; i < t.bytes.size(); ++i) out[t.byte_places[i]] = int16_t(bytes[i]);
    // Rounded up to whole bytes: the second title's 17 bits take 3 bytes.
    const auto bits = span(layout_->bit_variables, uint32_t((t.bits.size() + 7) / 8));
    // Bits count from the lowest of each byte: code 822 is number 11 in both titles, so it is bit
    // 3 of byte 1.
    for (size_t i = 0; i < t.bits.size(); ++i) out[t.bit_places[i]] = int16_t((bits[i / 8] >> (i % 8)) & 1);
}

// Sets the bit of a code and cannot clear it. Returns false, with the blob unchanged, when the
// code is not in the bits list, even if it is a value or byte code. For a code that is also a
// value, such as 991, the stored value stays as it was, but read_code_values then reports the bit.
bool MainBlob::set_code_bit(int16_t code) {
    const FlagCodeTables& t = flag_code_tables_for(layout_->second_title);
    const auto it = std::ranges::find(t.bits, code);
    if (it == t.bits.end()) return false;
    const auto j = uint32_t(it - t.bits.begin());
    const uint32_t at = layout_->bit_variables + j / 8;
    // The OR keeps the byte's other seven bits: code 991 is number 5, so it adds 0x20 to byte 0.
    set_u8(at, uint8_t(u8(at) | (1u << (j % 8))));
    return true;
}

std::optional<int16_t> sound_name_code(std::span<const std::string> table, std::string_view name) {
    // Handled apart because back() below needs at least one character; an empty name matches the
    // first empty entry.
    if (name.empty()) {
        for (size_t i = 0; i < table.size() && i <= size_t(INT16_MAX); ++i)
            if (table[i].empty()) return int16_t(i);
        return std::nullopt;
    }
    // The names of a table share their lengths and first letters and differ at the end:
    // the last letter rules out most before the whole comparison.
    const char last = ascii::to_lower(name.back());
    // Stops at entry 32767, the largest code an int16 can hold; the first match wins.
    for (size_t i = 0; i < table.size() && i <= size_t(INT16_MAX); ++i) {
        const std::string& entry = table[i];
        // The size test comes first and also ensures that the entry is not empty when back() is
        // called.
        if (entry.size() == name.size() && ascii::to_lower(entry.back()) == last && ascii::iequals(entry, name))
            return int16_t(i);
    }
    return std::nullopt;
}

namespace {

// Together with std::equal_to<> this lets the map be searched by a string_view, without building a
// std::string for each lookup.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The first code of every name of one table, by its lower-case form.
struct SoundNameIndex {
    // Address and size identify the indexed table. The strings are not owned, and a change made to
    // them in place does not show in these two fields.
    const std::string* table = nullptr;
    size_t size = 0;
    std::unordered_map<std::string, int16_t, NameHash, std::equal_to<>> codes;

    void build(std::span<const std::string> names) {
        table = names.data();
        size = names.size();
        codes.clear();
        // try_emplace keeps the earlier code when two names differ only in case, as the plain
        // search does: "A", "b", "a" gives a = 0 and b = 1.
        for (size_t i = 0; i < names.size() && i <= size_t(INT16_MAX); ++i)
            codes.try_emplace(ascii::lower(names[i]), int16_t(i));
    }
};

}  // namespace

// Looks the lower-cased name up in a map of the table, checks the hit against the table itself,
// and falls back on sound_name_code when the map gives no answer.
std::optional<int16_t> sound_name_code_indexed(std::span<const std::string> table, std::string_view name) {
    // Names longer than this are searched for without the index.
    constexpr size_t kLongestIndexed = 64;
    // The key is built in a fixed buffer of 64 characters, which a longer name would overrun.
    if (name.size() > kLongestIndexed) return sound_name_code(table, name);
    std::array<char, kLongestIndexed> buffer;
    std::ranges::transform(name, buffer.begin(), ascii::to_lower);
    const std::string_view key(buffer.data(), name.size());
    // One index per thread, so no lock is needed. It covers one table at a time: a thread that
    // alternates between two tables rebuilds it at each change.
    thread_local SoundNameIndex index;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second attempt always rebuilds. It is reached when a hit no longer matches its
        // entry, which means the table's strings changed behind the same address and size.
        if (attempt > 0 || index.table != table.data() || index.size != table.size()) index.build(table);
        const auto it = index.codes.find(key);
        // A miss does not prove that the name is absent, as the index may be older than the
        // strings; the plain search below decides.
        if (it == index.codes.end()) break;
        if (ascii::iequals(table[size_t(it->second)], name)) return it->second;
    }
    return sound_name_code(table, name);
}

// The view points into the table's own string and is good only while that string is unchanged.
// Negative codes, such as the blank -1, give none; an empty entry gives an empty name, not none.
std::optional<std::string_view> sound_name_of(std::span<const std::string> table, int32_t code) {
    if (code < 0 || size_t(code) >= table.size()) return std::nullopt;
    return table[size_t(code)];
}

}  // namespace ostrel::savedata
