/*
 * Turns a compressed bundle into one contiguous blob plus segments that map virtual addresses onto
 * it, then reads fixed tables through that mapping. Parsing checks structure only: a bundle of an
 * unsupported build still parses and fails later, when a table reader asks for its layout. Table
 * reads go through bytes_at, so each address comes from the matched build's row. Image names and
 * line-break tables must be present, while other missing entries get a placeholder value.
 */
#include "format/exe_bundle.hpp"

#include <algorithm>
#include <cstring>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "format/nx.hpp"

namespace ostrel::format {
namespace {
// 4 bytes of magic, 32 of build identifier, 4 of segment count.
constexpr size_t kHeaderSize = 40;
// An 8-byte address and a 4-byte length, followed directly by the body.
constexpr size_t kSegmentHead = 12;

// Rows are positional, so their values must stay in the field order of KnownBuild. The last value
// repeats the row's own index, and read_exe_tables passes it on as build_index.
constexpr std::array<KnownBuild, 3> kBuilds = {{
    {{0x94, 0xb2, 0x79, 0x16, 0xce, 0xab, 0x93, 0x06},
     0x5E4ABC, 0x473790, 14744, 0x3568D0, 557, 0x3549FC, 549,
     0x661A10, 0x3B5640, 0x39DC40, 0x36E838, 71905, 24192, 24193,
     0x3D4B2A, 0x3D7844, 0},
    {{0xd1, 0x0d, 0x23, 0x9a, 0xad, 0xe1, 0xd5, 0x26},
     0x4CF9EC, 0x35F0B8, 14744, 0x23761C, 557, 0x235744, 549,
     0x54C940, 0x296388, 0x27E988, 0x24F580, 71905, 24192, 24193,
     0x2B58FC, 0x2B8614, 1},
    {{0x59, 0x88, 0x64, 0x36, 0xb3, 0x29, 0x25, 0x0b},
     0x4049A0, 0x2F1068, 10821, 0x262FC8, 51, 0x2623E0, 249,
     0x45A770, 0x27E5D0, 0x276300, 0x265D58, 28141, 8372, 8373,
     0x28E22A, 0x290F44, 2},
}};
}  // namespace

const std::array<KnownBuild, 3>& known_builds() { return kBuilds; }

std::string format_id_bytes(std::span<const uint8_t> bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("{:02x}", bytes[i]);
    }
    out += "]";
    return out;
}

Result<KnownBuild> ExeBundle::known_build(std::span<const uint8_t> id) {
    // An identifier shorter than the 8 compared bytes matches nothing; the error message below
    // clamps its prefix for the same reason.
    if (id.size() >= 8) {
        for (const KnownBuild& b : kBuilds)
            if (std::memcmp(id.data(), b.id_prefix.data(), 8) == 0) return b;
    }
    return fail("unsupported executable build {}; this reimplementation targets {}, {} and {}",
                format_id_bytes(id.first(std::min<size_t>(id.size(), 8))), format_id_bytes(kBuilds[0].id_prefix),
                format_id_bytes(kBuilds[1].id_prefix), format_id_bytes(kBuilds[2].id_prefix));
}

// The span points into `blob`, so it is valid only while the blob is neither changed nor
// destroyed.
std::optional<std::span<const uint8_t>> ExeBundle::bytes_at(uint64_t address, uint64_t size) const {
    for (const BundleSegment& s : segments) {
        if (s.address > address) continue;
        const uint64_t rel = address - s.address;
        // With a segment at 0x1000 of length 0x100, a request for 0x20 bytes at 0x10F0 has rel
        // 0xF0 and would end at 0x110, so it is skipped. Bytes are not joined across segments,
        // even adjacent ones.
        if (!range_ok(s.length, rel, size)) continue;
        // Segments are built from the blob, but check anyway: the fields are public.
        if (!range_ok(blob.size(), s.blob_offset, s.length)) return std::nullopt;
        return std::span<const uint8_t>(blob).subspan(size_t(s.blob_offset + rel), size_t(size));
    }
    return std::nullopt;
}

Result<ExeBundle> read_exe_table_bundle(std::span<const uint8_t> bytes) {
    auto inflated = inflate_stream(bytes, DeflateWrapper::Zlib);
    if (!inflated) return fail(std::move(inflated.error()).add_context("inflating the executable tables"));
    const std::vector<uint8_t>& data = *inflated;
    // The length test must precede memcmp, and the header test keeps the fixed-offset reads and
    // the size subtractions below from running past the data.
    if (data.size() < 4 || std::memcmp(data.data(), "OXT0", 4) != 0 || data.size() < kHeaderSize)
        return fail("not an executable table bundle");

    ExeBundle bundle;
    std::memcpy(bundle.build_id.data(), data.data() + 4, 32);
    const uint32_t count = load_u32le(data.data() + 36);
    size_t pos = kHeaderSize;
    // Each segment needs at least its head, so the count cannot outgrow the data.
    bundle.segments.reserve(std::min<size_t>(count, (data.size() - pos) / kSegmentHead));
    // The bodies together cannot exceed this, so the blob does not reallocate while it is filled.
    bundle.blob.reserve(data.size() - pos);
    for (uint32_t i = 0; i < count; ++i) {
        if (data.size() - pos < kSegmentHead) return fail("truncated bundle");
        const uint64_t address = load_u64le(data.data() + pos);
        const uint64_t length = load_u32le(data.data() + pos + 8);
        // The head check above keeps this subtraction from wrapping. Together they hold pos at or
        // below data.size() for the next round.
        if (length > data.size() - pos - kSegmentHead) return fail("truncated bundle");
        // The blob's size is the body's offset only until the insert below, so the segment has to
        // be recorded first.
        bundle.segments.push_back({bundle.blob.size(), address, length});
        const auto body = data.begin() + ptrdiff_t(pos + kSegmentHead);
        bundle.blob.insert(bundle.blob.end(), body, body + ptrdiff_t(length));
        pos += kSegmentHead + size_t(length);
    }
    return bundle;
}

namespace {
float load_f32le(const uint8_t* p) {
    const uint32_t bits = load_u32le(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
}  // namespace

Result<ExeTables> read_exe_tables(const ExeBundle& bundle) {
    const KnownBuild build = TRY(bundle.build_layout());
    ExeTables tables;

    tables.images.reserve(size_t(build.image_count));
    for (uint64_t i = 0; i < build.image_count; ++i) {
        // The entire 32-byte slot must lie in one segment, however short the name is.
        const auto name = bundle.bytes_at(build.image_names + 32 * i, 32);
        if (!name) return fail("image name table out of range");
        ImageInfo info;
        // A name that fills its slot has no terminator; find then returns the end and all 32 bytes
        // are taken.
        const auto nul = std::find(name->begin(), name->end(), uint8_t(0));
        info.name = utf8::decode_lossy(name->first(size_t(nul - name->begin())));
        // Record fields whose bytes the bundle lacks read as 0.
        const uint64_t rec = build.image_records + 72 * i;
        // Each field is looked up separately, so a record only partly covered by segments still
        // yields the fields it has.
        const auto at = [&](uint64_t off, uint64_t n) { return bundle.bytes_at(rec + off, n); };
        if (auto p = at(44, 4)) info.size[0] = load_f32le(p->data());
        if (auto p = at(48, 4)) info.size[1] = load_f32le(p->data());
        if (auto p = at(52, 4)) info.center[0] = load_f32le(p->data());
        if (auto p = at(56, 4)) info.center[1] = load_f32le(p->data());
        if (auto p = at(65, 1)) {
            info.attr_bit0 = (*p)[0] & 1;
            info.attr_bit1 = ((*p)[0] >> 1) & 1;
        }
        if (auto p = at(67, 1)) {
            info.thumb_suffix = (*p)[0] & 1;
            info.language_dependent = ((*p)[0] >> 1) & 1;
        }
        if (auto p = at(68, 1)) info.character_index = (*p)[0];
        if (auto p = at(70, 2)) info.scale_code = load_u16le(p->data());
        tables.images.push_back(std::move(info));
    }

    tables.scene_ids.reserve(size_t(build.scene_id_count));
    for (uint64_t i = 0; i < build.scene_id_count; ++i) {
        const auto v = bundle.bytes_at(build.scene_ids + 2 * i, 2);
        // A missing entry keeps its slot, since index_of_id reports positions and dropping one
        // would shift those after it.
        tables.scene_ids.push_back(v ? load_u16le(v->data()) : uint16_t(0xFFFF));
    }

    // Records are indexed by their number, so a param_max of 557 needs 558 slots, 0 to 557. Record
    // 0 is loaded too, though record_by_number does not return it.
    tables.param_records.resize(size_t(build.param_max) + 1);
    for (uint64_t n = 0; n <= build.param_max; ++n)
        for (uint64_t k = 0; k < 10; ++k) {
            const auto v = bundle.bytes_at(build.param_records + 40 * n + 4 * k, 4);
            tables.param_records[n][k] = v ? load_u32le(v->data()) : 0;
        }

    tables.line_breaks = std::make_shared<const LineBreakTables>(TRY(read_line_break_tables(bundle)));
    tables.param_count = build.param_max;
    tables.build_index = uint8_t(build.build_index);
    return tables;
}

Result<LineBreakTables> read_line_break_tables(const ExeBundle& bundle) {
    const KnownBuild build = TRY(bundle.build_layout());
    const auto classes = bundle.bytes_at(build.line_break_classes, LineBreakTables::kClassTableBytes);
    if (!classes) return fail("line break classes");
    const auto pairs = bundle.bytes_at(build.line_break_pairs, LineBreakTables::kPairTableBytes);
    if (!pairs) return fail("line break pairs");
    return LineBreakTables::from_stored(classes->first<LineBreakTables::kClassTableBytes>(),
                                        pairs->first<LineBreakTables::kPairTableBytes>());
}

std::optional<size_t> ExeTables::index_of_id(uint32_t id) const {
    // An id of 0x00051234 is searched as 0x1234, because the table stores 16-bit entries.
    const uint16_t low = uint16_t(id & 0xFFFF);
    for (size_t i = 0; i < scene_ids.size(); ++i)
        if (scene_ids[i] == low) return i;
    return std::nullopt;
}

const ParamRecord* ExeTables::record_by_number(int32_t n) const {
    // The size test matters when param_count and param_records, both public, disagree.
    if (n < 1 || uint64_t(n) > param_count || size_t(n) >= param_records.size()) return nullptr;
    return &param_records[size_t(n)];
}

}  // namespace ostrel::format
