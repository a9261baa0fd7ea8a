#include "testing/exe_bundle_writer.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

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
    for (size_t i = 8; i < 20; ++i) id[i] = uint8_t(0xA0 + i);
    return id;
}

std::vector<uint8_t> generated_line_break_classes() {
    std::vector<uint8_t> out(7944);
    for (size_t i = 0; i < 1986; ++i) {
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

std::vector<BundleSegmentParams> exe_bundle_segments(const ExeBundleFixture& f) {
    const format::KnownBuild& b = format::known_builds().at(f.build_index);
    if (f.images.size() > b.image_count || f.scene_ids.size() > b.scene_id_count || f.params.size() > b.param_max + 1)
        throw std::invalid_argument("more fixture rows than the build's tables hold");
    std::vector<BundleSegmentParams> segs;

    std::vector<uint8_t> names(size_t(32 * b.image_count)), records(size_t(72 * b.image_count));
    for (size_t i = 0; i < f.images.size(); ++i) {
        const BundleImage& im = f.images[i];
        if (im.name.size() > 32) throw std::invalid_argument("image name longer than 32 bytes");
        std::memcpy(names.data() + 32 * i, im.name.data(), im.name.size());
        const size_t r = 72 * i;
        ByteWriter record(records);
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
        segs.push_back({b.motion_keys, std::vector<uint8_t>(size_t(64 * b.motion_key_count))});
        segs.push_back({b.motion_u32_a, std::vector<uint8_t>(size_t(4 * b.motion_u32_count))});
        segs.push_back({b.motion_u32_b, std::vector<uint8_t>(size_t(4 * b.motion_u32_count))});
        segs.push_back({b.motion_u64, std::vector<uint8_t>(size_t(8 * b.motion_u64_count))});
    }

    auto classes = f.line_break_classes.empty() ? generated_line_break_classes() : f.line_break_classes;
    auto pairs = f.line_break_pairs.empty() ? generated_line_break_pairs() : f.line_break_pairs;
    if (classes.size() != 7944 || pairs.size() != 3600) throw std::invalid_argument("line-break table sizes");
    segs.push_back({b.line_break_classes, std::move(classes)});
    segs.push_back({b.line_break_pairs, std::move(pairs)});
    return segs;
}

std::vector<uint8_t> write_exe_bundle(const ExeBundleFixture& fixture) {
    return write_exe_bundle_raw(known_build_id(fixture.build_index), exe_bundle_segments(fixture));
}

std::vector<uint8_t> write_exe_bundle_for_build(unsigned build_index) {
    ExeBundleFixture fixture;
    fixture.build_index = build_index;
    return write_exe_bundle(fixture);
}

}  // namespace ostrel::testing
