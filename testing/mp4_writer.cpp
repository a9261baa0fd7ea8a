/*
 * Serialises track specs into one MP4 byte vector, in the order ftyp, mdat, moov. Sample bytes go
 * out first and their file positions are recorded, so the chunk offset tables in moov can be
 * written with final values. Box nesting follows C++ scopes: a BoxScope starts a box where it is
 * declared and fills in its size when it is destroyed. Optional tables appear only when the spec
 * holds them.
 */
#include "testing/mp4_writer.hpp"

#include <numeric>

#include "testing/byte_writer.hpp"

namespace ostrel::testing {

namespace {

// Opens a box; close() patches its size.
struct BoxScope {
    // The writer is held by reference and must outlive the scope. The size counts from `start`, so
    // it includes the 8-byte header; inner boxes are destroyed first, so an outer size covers them
    // complete.
    ByteWriter& w;
    size_t start;
    BoxScope(ByteWriter& writer, uint32_t type) : w(writer), start(writer.size()) {
        w.u32(0);
        w.u32(type);
    }
    ~BoxScope() { w.u32_at(start, uint32_t(w.size() - start)); }
};

// Version in the top byte, flags all zero: version 1 is written as 0x01000000.
void full(ByteWriter& w, uint8_t version = 0) { w.u32(uint32_t(version) << 24); }

// The length is a single byte whose top bit would mean that another length byte follows, so a body
// has to stay below 128 bytes.
void descriptor(ByteWriter& w, uint8_t tag, const std::vector<uint8_t>& body) {
    w.u8(tag);
    w.u8(uint8_t(body.size()));
    w.bytes(body);
}

void sample_entry(ByteWriter& w, const Mp4TrackSpec& t) {
    BoxScope entry(w, t.entry_type);
    if (t.handler == mp4_fourcc("soun")) {
        w.u32(0); w.u16(0); w.u16(1);  // reserved, data reference index
        w.u32(0); w.u32(0);
        w.u16(t.channels); w.u16(16); w.u16(0); w.u16(0);
        // A 16.16 fixed-point rate, which leaves room for rates up to 65535 Hz.
        w.u32(t.sample_rate << 16);
        if (!t.asc.empty()) {
            BoxScope esds(w, mp4_fourcc("esds"));
            full(w);
            // Descriptors nest as tag 3 around tag 4 around tag 5 and are built from the inside,
            // because each length precedes its body. A 2-byte asc makes `dec` 13 + 2 + 2 = 17
            // bytes and `es` 5 + 17 = 22.
            std::vector<uint8_t> dsi;
            std::vector<uint8_t> dec = {0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            dec.push_back(5);
            dec.push_back(uint8_t(t.asc.size()));
            dec.insert(dec.end(), t.asc.begin(), t.asc.end());
            std::vector<uint8_t> es = {0, 1, 0, 4, uint8_t(dec.size())};
            es.insert(es.end(), dec.begin(), dec.end());
            descriptor(w, 3, es);
        }
        return;
    }
    w.u32(0); w.u16(0); w.u16(1);
    for (int i = 0; i < 4; ++i) w.u32(0);
    w.u16(t.width); w.u16(t.height);
    w.u32(0x00480000); w.u32(0x00480000); w.u32(0); w.u16(1);
    for (int i = 0; i < 32; ++i) w.u8(0);
    w.u16(0x18); w.u16(0xffff);
    if (t.avcc && t.entry_type == mp4_fourcc("avc1")) {
        BoxScope avcc(w, mp4_fourcc("avcC"));
        w.u8(1); w.u8(0x64); w.u8(0); w.u8(0x28);
        // Only the low two bits of this byte and the low five of the next hold values; the bits
        // above are reserved ones. Length field 3 gives 0xff, and one SPS gives 0xe1.
        w.u8(uint8_t(0xfc | t.length_size_minus_one));
        w.u8(uint8_t(0xe0 | t.sps.size()));
        for (const auto& s : t.sps) { w.u16(uint16_t(s.size())); w.bytes(s); }
        w.u8(uint8_t(t.pps.size()));
        for (const auto& p : t.pps) { w.u16(uint16_t(p.size())); w.bytes(p); }
    }
}

void track(ByteWriter& w, const Mp4TrackSpec& t, const std::vector<uint64_t>& offsets) {
    const size_t n = t.samples.size();
    // Deltas must be empty or match the samples in number: stts below announces n entries but
    // writes one per delta.
    std::vector<uint32_t> deltas = t.deltas.empty() ? std::vector<uint32_t>(n, 1) : t.deltas;
    const uint64_t duration = t.duration.value_or(std::accumulate(deltas.begin(), deltas.end(), uint64_t(0)));
    BoxScope trak(w, mp4_fourcc("trak"));
    {
        BoxScope tkhd(w, mp4_fourcc("tkhd"));
        full(w);
        w.u32(0); w.u32(0); w.u32(t.id); w.u32(0); w.u32(uint32_t(duration));
        for (int i = 0; i < 15; ++i) w.u32(0);
    }
    if (t.edits) {
        BoxScope edts(w, mp4_fourcc("edts"));
        BoxScope elst(w, mp4_fourcc("elst"));
        // Version 1 has 64-bit durations and media times. Each edit starts at media time 0 and
        // plays at rate 1.0, which is 0x00010000 in 16.16.
        full(w, 1);
        w.u32(uint32_t(t.edits->size()));
        for (uint64_t d : *t.edits) { w.u64(d); w.u64(0); w.u32(0x00010000); }
    }
    BoxScope mdia(w, mp4_fourcc("mdia"));
    {
        BoxScope mdhd(w, mp4_fourcc("mdhd"));
        full(w, 1);
        w.u64(0); w.u64(0); w.u32(t.timescale); w.u64(duration); w.u32(0);
    }
    {
        BoxScope hdlr(w, mp4_fourcc("hdlr"));
        full(w);
        w.u32(0); w.u32(t.handler); w.u32(0); w.u32(0); w.u32(0); w.u8(0);
    }
    // minf and stbl, like mdia above, stay open to the end of the function, so the tables below
    // land inside them. The braced blocks close their boxes before the next one starts.
    BoxScope minf(w, mp4_fourcc("minf"));
    BoxScope stbl(w, mp4_fourcc("stbl"));
    {
        BoxScope stsd(w, mp4_fourcc("stsd"));
        full(w);
        w.u32(1);
        sample_entry(w, t);
    }
    {
        BoxScope stts(w, mp4_fourcc("stts"));
        full(w);
        w.u32(uint32_t(n));
        for (uint32_t d : deltas) { w.u32(1); w.u32(d); }
    }
    if (!t.composition_offsets.empty()) {
        BoxScope ctts(w, mp4_fourcc("ctts"));
        // Version 1 makes the offsets signed, so negative ones can be stored.
        full(w, 1);
        w.u32(uint32_t(t.composition_offsets.size()));
        for (int32_t o : t.composition_offsets) { w.u32(1); w.i32(o); }
    }
    if (t.sync) {
        BoxScope stss(w, mp4_fourcc("stss"));
        full(w);
        w.u32(uint32_t(t.sync->size()));
        for (uint32_t s : *t.sync) w.u32(s);
    }
    {
        BoxScope stsz(w, mp4_fourcc("stsz"));
        full(w);
        // A common size of 0 tells readers that a size per sample follows.
        w.u32(0); w.u32(uint32_t(n));
        for (const auto& s : t.samples) w.u32(uint32_t(s.size()));
    }
    std::vector<uint64_t> chunk_offsets = offsets;
    {
        BoxScope stsc(w, mp4_fourcc("stsc"));
        full(w);
        if (!t.chunk_lengths) {
            // One entry from chunk 1 on, one sample per chunk, so the sample offsets serve
            // directly as chunk offsets.
            w.u32(1); w.u32(1); w.u32(1); w.u32(1);
        } else {
            // An empty chunk points at the file's start, where no sample lies.
            chunk_offsets.clear();
            w.u32(uint32_t(t.chunk_lengths->size()));
            size_t first = 0;
            for (size_t c = 0; c < t.chunk_lengths->size(); ++c) {
                const uint32_t len = (*t.chunk_lengths)[c];
                w.u32(uint32_t(c + 1)); w.u32(len); w.u32(1);
                // Lengths {2, 0, 1} over sample offsets {100, 110, 130} give chunk offsets {100,
                // 0, 130}. A non-empty chunk must start at an existing sample, so the lengths
                // before it have to add up to less than n.
                chunk_offsets.push_back(len > 0 ? offsets[first] : 0);
                first += len;
            }
        }
    }
    BoxScope stco(w, t.co64 ? mp4_fourcc("co64") : mp4_fourcc("stco"));
    full(w);
    w.u32(uint32_t(chunk_offsets.size()));
    // stco keeps only 32 bits of an offset; positions from 4 GiB on need co64.
    for (uint64_t o : chunk_offsets) t.co64 ? w.u64(o) : w.u32(uint32_t(o));
}

}  // namespace

std::vector<uint8_t> write_mp4(const std::vector<Mp4TrackSpec>& tracks, uint32_t movie_timescale) {
    std::vector<uint8_t> out;
    ByteWriter w(out, Endian::Big);
    {
        BoxScope ftyp(w, mp4_fourcc("ftyp"));
        w.u32(mp4_fourcc("isom")); w.u32(0x200); w.u32(mp4_fourcc("isom")); w.u32(mp4_fourcc("avc1"));
    }
    std::vector<std::vector<uint64_t>> offsets(tracks.size());
    {
        BoxScope mdat(w, mp4_fourcc("mdat"));
        for (size_t k = 0; k < tracks.size(); ++k)
            for (const auto& s : tracks[k].samples) {
                // Absolute file position, taken before the bytes are appended. ftyp takes 24 bytes
                // and the mdat header 8, so the first sample lies at 32.
                offsets[k].push_back(w.size());
                w.bytes(s);
            }
    }
    {
        BoxScope moov(w, mp4_fourcc("moov"));
        {
            BoxScope mvhd(w, mp4_fourcc("mvhd"));
            full(w);
            w.u32(0); w.u32(0); w.u32(movie_timescale); w.u32(0);
            for (int i = 0; i < 20; ++i) w.u32(0);
        }
        for (size_t k = 0; k < tracks.size(); ++k) track(w, tracks[k], offsets[k]);
    }
    return out;
}

}  // namespace ostrel::testing
