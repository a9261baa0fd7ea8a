/*
 * Builds bundles in layers: tables become segments at a build's addresses, segments become a
 * payload, and the payload is deflated. The build index picks both the identifier and the
 * addresses, so the two agree when a bundle comes from a fixture. Tests that need a mismatch or
 * odd segments can enter lower down, with the raw writer or the payload alone. The line-break
 * generators fill tables of fixed size and can be put into a fixture or left to the default.
 */
#include "testing/exe_bundle_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "format/exe_bundle.hpp"
#include "testing/byte_writer.hpp"
#include "testing/nx_writer.hpp"

namespace ostrel::testing {
std::vector<uint8_t> exe_bundle_payload(const std::array<uint8_t, 32>& build_id,
                                        const std::vector<BundleSegmentParams>& segments) {
    std::vector<uint8_t> out(40, 0);
    std::memcpy(out.data(), "OXT0", 4);
    std::memcpy(out.data() + 4, build_id.data(), build_id.size());
    ByteWriter w(out);
    // The count fills the last 4 of the 40 header bytes, after the 4-byte tag and the 32-byte
    // identifier. Segments follow without padding, each with 12 bytes of address and size: a
    // single one of 3600 bytes makes a payload of 3652.
    w.u32_at(36, uint32_t(segments.size()));
    for (const auto& s : segments) {
        w.u64(s.address);
        w.u32(uint32_t(s.bytes.size()));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    return out;
}

std::vector<uint8_t> write_exe_bundle_raw(const std::array<uint8_t, 32>& build_id,
                                          const std::vector<BundleSegmentParams>& segments) {
    return deflate_bytes(exe_bundle_payload(build_id, segments), format::DeflateWrapper::Zlib, 1);
}

std::array<uint8_t, 32> known_build_id(unsigned build_index) {
    const auto& b = format::known_builds().at(build_index);
    std::array<uint8_t, 32> id{};
    std::copy(b.id_prefix.begin(), b.id_prefix.end(), id.begin());
    // Bytes 8 to 19 become 0xA8 to 0xB3, and bytes 20 to 31 stay zero.
    for (size_t i = 8; i < 20; ++i) id[i] = uint8_t(0xA0 + i);
    return id;
}

std::vector<uint8_t> generated_line_break_classes() {
    std::vector<uint8_t> out(7944);
    for (size_t i = 0; i < 1986; ++i) {
        // An entry is a 16-bit first code point, the run's length less one, and the class. Each
        // run covers 16 of every 32 code points, so the other 16 belong to no entry. The last
        // start, 32 x 1985 = 63520, still fits in 16 bits.
        ByteWriter(out).u16_at(4 * i, uint16_t(32 * i));
        out[4 * i + 2] = 15;
        out[4 * i + 3] = uint8_t(i % 30);
    }
    return out;
}

std::vector<uint8_t> generated_line_break_pairs() {
    std::vector<uint8_t> out(3600);
    for (uint32_t r = 0; r < 30; ++r)
        for (uint32_t c = 0; c < 30; ++c) ByteWriter(out).u32_at(4 * (r * 30 + c), (r + 2 * c) % 4);
    return out;
}

namespace {

// The word tables' classes: 14 (the class of a code point outside every range) stands
// for ideographs and everything else; 39 is the space.
constexpr uint8_t kWordIdeograph = 14, kWordLetter = 1, kWordClosing = 2, kWordOpening = 3, kWordSpace = 39;
// The 7944 bytes of the table divided by 4 bytes an entry.
constexpr size_t kWordRangeCount = 1986;

uint8_t word_class_of(char32_t c) {
    if (c == U' ') return kWordSpace;
    // Punctuation has to be tested before the ASCII range below, which would otherwise class it as
    // letters. Digits and the remaining ASCII symbols do count as letters.
    if (std::u32string_view(U"!),.:;?]}、。，．！？）」』】…ー”’").find(c) != std::u32string_view::npos) return kWordClosing;
    if (std::u32string_view(U"([{（「『【“‘").find(c) != std::u32string_view::npos) return kWordOpening;
    if (c > U' ' && c < 0x7F) return kWordLetter;
    if (c >= 0xC0 && c < 0x250) return kWordLetter;  // accented Latin letters
    return kWordIdeograph;
}

}  // namespace

std::vector<uint8_t> word_line_break_classes() {
    // Runs of one class, at most 256 code points each, split further until the table's
    // 1986 entries are filled.
    struct Run {
        uint32_t first, last;
        uint8_t cls;
    };
    std::vector<Run> runs;
    // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop. The runs come out
    // in ascending order and without gaps.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const uint8_t cls = word_class_of(char32_t(c));
        // The limit of 256 is there because the table keeps a run's length less one in a single
        // byte.
        if (!runs.empty() && runs.back().cls == cls && runs.back().last + 1 == c && c - runs.back().first < 256)
            runs.back().last = c;
        else
            runs.push_back({c, c, cls});
    }
    if (runs.size() > kWordRangeCount) throw std::logic_error("word line-break classes need more ranges");
    // Halving the widest run changes no code point's class: 0..255 becomes 0..127 and 128..255.
    // With 65536 code points in fewer than 1986 runs, the widest always has at least two to split.
    while (runs.size() < kWordRangeCount) {
        auto widest = std::max_element(runs.begin(), runs.end(),
                                       [](const Run& a, const Run& b) { return a.last - a.first < b.last - b.first; });
        // A copy is needed because the next assignment shortens the run in place, and the second
        // half still needs the old end.
        const Run w = *widest;
        const uint32_t mid = w.first + (w.last - w.first) / 2;
        *widest = {w.first, mid, w.cls};
        runs.insert(widest + 1, Run{mid + 1, w.last, w.cls});
    }
    std::vector<uint8_t> out(4 * kWordRangeCount);
    for (size_t i = 0; i < runs.size(); ++i) {
        ByteWriter(out).u16_at(4 * i, uint16_t(runs[i].first));
        out[4 * i + 2] = uint8_t(runs[i].last - runs[i].first);
        out[4 * i + 3] = runs[i].cls;
    }
    return out;
}

std::vector<uint8_t> word_line_break_pairs() {
    // 0 breaks, 1 breaks only across spaces, 3 never breaks; a space at a line's start
    // (row 22) breaks like an ideograph.
    std::vector<uint8_t> out(3600);
    // Rows are the class before the gap and columns the class after it, 4 bytes a cell: letter
    // then letter is at 4 x (30 + 1) = 124.
    const auto set = [&](uint32_t before, uint32_t after, uint32_t v) { ByteWriter(out).u32_at(4 * (before * 30 + after), v); };
    for (uint32_t r = 0; r < 30; ++r)
        for (uint32_t c = 0; c < 30; ++c) {
            uint32_t v = 0;
            // The rule for closing and opening marks comes first, so a closing mark stays attached
            // even to an ideograph. Pairs that match neither rule keep 0.
            if (c == kWordClosing || r == kWordOpening) v = 3;
            else if ((r == kWordLetter || r == kWordClosing) && (c == kWordLetter || c == kWordOpening)) v = 1;
            set(r, c, v);
        }
    return out;
}

std::vector<BundleSegmentParams> exe_bundle_segments(const ExeBundleFixture& f) {
    const format::KnownBuild& b = format::known_builds().at(f.build_index);
    // The tables are sized by the build, not by the fixture, so this check keeps the copies below
    // inside them. param_max is the highest index, hence one more record than its value.
    if (f.images.size() > b.image_count || f.scene_ids.size() > b.scene_id_count || f.params.size() > b.param_max + 1)
        throw std::invalid_argument("more fixture rows than the build's tables hold");
    std::vector<BundleSegmentParams> segs;

    std::vector<uint8_t> names(size_t(32 * b.image_count)), records(size_t(72 * b.image_count));
    for (size_t i = 0; i < f.images.size(); ++i) {
        const BundleImage& im = f.images[i];
        if (im.name.size() > 32) throw std::invalid_argument("image name longer than 32 bytes");
        // Shorter names are padded with zeros; one of exactly 32 bytes fills its slot and has no
        // terminator.
        std::memcpy(names.data() + 32 * i, im.name.data(), im.name.size());
        const size_t r = 72 * i;
        ByteWriter record(records);
        // Floats are stored as their bit patterns, not converted to integers.
        record.u32_at(r + 44, std::bit_cast<uint32_t>(im.width));
        record.u32_at(r + 48, std::bit_cast<uint32_t>(im.height));
        record.u32_at(r + 52, std::bit_cast<uint32_t>(im.center_x));
        record.u32_at(r + 56, std::bit_cast<uint32_t>(im.center_y));
        records[r + 65] = im.byte65;
        records[r + 67] = im.byte67;
        records[r + 68] = im.byte68;
        record.u16_at(r + 70, im.scale_code);
    }
    segs.push_back({b.image_names, std::move(names)});
    segs.push_back({b.image_records, std::move(records)});

    std::vector<uint8_t> params(size_t(40 * (b.param_max + 1)));
    for (size_t n = 0; n < f.params.size(); ++n)
        for (size_t k = 0; k < 10; ++k) ByteWriter(params).u32_at(40 * n + 4 * k, f.params[n][k]);
    segs.push_back({b.param_records, std::move(params)});

    std::vector<uint8_t> ids(size_t(2 * b.scene_id_count));
    for (size_t i = 0; i < f.scene_ids.size(); ++i) ByteWriter(ids).u16_at(2 * i, f.scene_ids[i]);
    segs.push_back({b.scene_ids, std::move(ids)});

    if (f.motion) {
        // Without the flag these segments are left out altogether, so a bundle lacking motion
        // tables differs from one whose tables are zero.
        segs.push_back({b.motion_keys, std::vector<uint8_t>(size_t(64 * b.motion_key_count))});
        segs.push_back({b.motion_u32_a, std::vector<uint8_t>(size_t(4 * b.motion_u32_count))});
        segs.push_back({b.motion_u32_b, std::vector<uint8_t>(size_t(4 * b.motion_u32_count))});
        segs.push_back({b.motion_u64, std::vector<uint8_t>(size_t(8 * b.motion_u64_count))});
    }

    auto classes = f.line_break_classes.empty() ? generated_line_break_classes() : f.line_break_classes;
    auto pairs = f.line_break_pairs.empty() ? generated_line_break_pairs() : f.line_break_pairs;
    // The sizes are checked after the defaults are filled in, so an empty table is accepted and a
    // supplied one of the wrong length is refused.
    if (classes.size() != 7944 || pairs.size() != 3600) throw std::invalid_argument("line-break table sizes");
    segs.push_back({b.line_break_classes, std::move(classes)});
    segs.push_back({b.line_break_pairs, std::move(pairs)});
    return segs;
}

std::vector<uint8_t> write_exe_bundle(const ExeBundleFixture& fixture) {
    return write_exe_bundle_raw(known_build_id(fixture.build_index), exe_bundle_segments(fixture));
}

std::vector<uint8_t> write_exe_bundle_for_build(unsigned build_index) {
    // The image, parameter and scene tables are still written at full size, filled with zeros; the
    // motion tables are left out.
    ExeBundleFixture fixture;
    fixture.build_index = build_index;
    return write_exe_bundle(fixture);
}

}  // namespace ostrel::testing
