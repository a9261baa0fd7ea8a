/*
 * Reads the headers of an MP4 file into flat per-sample tables, then serves single samples from
 * the open file. parse_mp4() steps over the top-level boxes until it meets moov, loads that box
 * whole and passes it down through parse_moov(), parse_trak() and parse_stbl(), where the compact
 * tables are expanded. Sizes and counts are checked against the enclosing box or the file before
 * they are used. movie_open_mp4() moves the result and the file descriptor into a SharedMp4, which
 * the video and sound cursors share. Each cursor walks its own track by sample number, and the
 * reads are serialised by the reader's mutex.
 */
#include "movie/mp4.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "base/bytes.hpp"

namespace ostrel::movie {

namespace {

// A 32-bit size followed by a 32-bit type. The size counts the header itself.
constexpr size_t kBoxHeader = 8;
constexpr size_t kVisualEntryFields = 78;  // bytes of a visual sample entry before its child boxes
constexpr size_t kAudioEntryFields = 28;   // bytes of an audio sample entry before its child boxes
constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;

// The payload is a view into the loaded moov buffer, so a box must not outlive that buffer. What
// the track keeps is copied out.
struct Box {
    uint32_t type = 0;
    Bytes payload;
};

// Used for error messages: bytes outside printable ASCII become '?', so a damaged type cannot
// garble the text.
std::string type_text(uint32_t t) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((t >> (24 - 8 * i)) & 0xff);
        s[size_t(i)] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    return s;
}

// The child boxes of a payload, each checked to lie inside it.
Result<std::vector<Box>> children(Bytes data) {
    std::vector<Box> out;
    size_t pos = 0;
    while (pos < data.size()) {
        // Leftover bytes too few for a header are an error, not padding to ignore.
        if (data.size() - pos < kBoxHeader) return fail("mp4 box header truncated");
        uint64_t size = load_u32be(data.data() + pos);
        const uint32_t type = load_u32be(data.data() + pos + 4);
        size_t header = kBoxHeader;
        // A size of 1 says that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            if (data.size() - pos < 16) return fail("mp4 box header truncated");
            size = load_u64be(data.data() + pos + 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of its parent.
            size = data.size() - pos;
        }
        // A size below the header length would wrap the subtraction below. Refusing it also
        // guarantees that pos moves forward, so the loop ends.
        if (size < header || !range_ok(data.size(), pos, size))
            return fail("mp4 box {} size {} exceeds its parent", type_text(type), size);
        out.push_back({type, data.subspan(pos + header, size_t(size) - header)});
        pos += size_t(size);
    }
    return out;
}

// Returns the first match, or null. The pointer leads into the vector, so callers keep the vector
// in a named variable while they use it.
const Box* find(const std::vector<Box>& boxes, uint32_t type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

// A full box's version; the reader stands after version and flags.
Result<uint8_t> full_box(ByteReader& r) {
    const uint8_t version = TRY(r.u8());
    TRY(r.skip(3));
    return version;
}

// Checks that `count` entries of `entry_size` bytes fit in what is left of the box.
Result<void> entries_fit(const ByteReader& r, uint64_t count, uint64_t entry_size, const char* box) {
    // Dividing avoids the overflow that multiplying count by entry_size could cause: 100 bytes
    // left hold at most 12 entries of 8. Callers check before they size a table, so a huge count
    // fails without a huge allocation.
    if (count > r.remaining() / entry_size) return fail("mp4 {} entry count {} exceeds its box", box, count);
    return {};
}

Result<AvcEntry> parse_avc_entry(Bytes payload) {
    AvcEntry e;
    if (payload.size() < kVisualEntryFields) return fail("mp4 avc1 entry truncated");
    // The length check above covers these two fixed offsets as well.
    e.width = load_u16be(payload.data() + 24);
    e.height = load_u16be(payload.data() + 26);
    const auto kids = TRY(children(payload.subspan(kVisualEntryFields)));
    const Box* avcc = find(kids, fourcc("avcC"));
    // An entry without avcC is still returned with its size, but has_config is not set.
    if (!avcc) return e;
    ByteReader r(avcc->payload, Endian::Big, "mp4 avcC truncated");
    TRY(r.skip(4));  // version, profile, compatibility, level
    // The length-size field is the low two bits; the byte's other bits are reserved ones.
    e.length_size_minus_one = TRY(r.u8()) & 0x03;
    // The count is in the low five bits: 0xe1 means one parameter set.
    const uint8_t sps_count = TRY(r.u8()) & 0x1f;
    for (uint8_t i = 0; i < sps_count; ++i) {
        const uint16_t n = TRY(r.u16());
        const Bytes b = TRY(r.bytes(n));
        e.sps.emplace_back(b.begin(), b.end());
    }
    // Unlike the count before it, this one uses the whole byte.
    const uint8_t pps_count = TRY(r.u8());
    for (uint8_t i = 0; i < pps_count; ++i) {
        const uint16_t n = TRY(r.u16());
        const Bytes b = TRY(r.bytes(n));
        e.pps.emplace_back(b.begin(), b.end());
    }
    e.has_config = true;
    return e;
}

// An MPEG-4 descriptor length: up to four bytes of seven bits each.
Result<uint32_t> descriptor_length(ByteReader& r) {
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = TRY(r.u8());
        // Each byte adds seven lower bits, and a set top bit announces another byte: 0x81 0x05
        // gives (1 << 7) | 5 = 133. Four bytes make 28 bits at most, so the value cannot overflow.
        len = (len << 7) | (b & 0x7f);
        if (!(b & 0x80)) return len;
    }
    return len;
}

// Walks three nested descriptors: the elementary stream, its decoder configuration and the
// decoder-specific bytes. An unexpected tag yields an empty result, whereas data that ends too
// early is an error.
Result<std::optional<AacConfig>> parse_esds(Bytes payload) {
    ByteReader r(payload, Endian::Big, "mp4 esds truncated");
    TRY(full_box(r));
    if (TRY(r.u8()) != kEsDescriptorTag) return std::optional<AacConfig>();
    TRY(descriptor_length(r));
    TRY(r.skip(2));  // ES_ID
    const uint8_t flags = TRY(r.u8());
    if (flags & 0x80) TRY(r.skip(2));                  // depends-on ES_ID
    // The inner read takes the length byte, the outer skip passes over that many characters.
    if (flags & 0x40) TRY(r.skip(TRY(r.u8())));        // URL
    if (flags & 0x20) TRY(r.skip(2));                  // OCR ES_ID
    if (TRY(r.u8()) != kDecoderConfigTag) return std::optional<AacConfig>();
    TRY(descriptor_length(r));
    TRY(r.skip(13));  // object type, stream type, buffer size, bit rates
    // Testing for the end first makes a descriptor without specific bytes count as having no
    // configuration instead of as truncated.
    if (r.remaining() == 0 || TRY(r.u8()) != kDecoderSpecificTag) return std::optional<AacConfig>();
    const uint32_t len = TRY(descriptor_length(r));
    // The three fields below take 13 bits, hence two bytes.
    if (len < 2) return fail("mp4 AAC configuration truncated");
    const Bytes asc = TRY(r.bytes(len));
    AacConfig c;
    // The bits are 5 of object type, 4 of frequency index and 4 of channel configuration. For 0x12
    // 0x10 that gives 2, then (2 << 1) | 0 = 4, then 2.
    c.object_type = asc[0] >> 3;
    c.frequency_index = uint8_t(((asc[0] & 7) << 1) | (asc[1] >> 7));
    c.channel_config = (asc[1] >> 3) & 0x0f;
    return std::optional<AacConfig>(c);
}

Result<void> parse_stsd(Bytes payload, Mp4Track& t) {
    ByteReader r(payload, Endian::Big, "mp4 stsd truncated");
    TRY(full_box(r));
    const uint32_t count = TRY(r.u32());
    // An entry is itself a box, so it takes at least a header. The count serves for this check
    // alone; the entries are found by walking the payload.
    TRY(entries_fit(r, count, kBoxHeader, "stsd"));
    const auto entries = TRY(children(payload.subspan(r.pos())));
    for (const Box& e : entries) {
        // The first entry of each kind wins, and later ones are not parsed.
        if (e.type == fourcc("avc1") && !t.avc) t.avc = TRY(parse_avc_entry(e.payload));
        if (e.type == fourcc("mp4a") && !t.mp4a) {
            Mp4aEntry a;
            // An entry too short to hold child boxes still marks the track as mp4a, without a
            // configuration.
            if (e.payload.size() >= kAudioEntryFields) {
                const auto kids = TRY(children(e.payload.subspan(kAudioEntryFields)));
                if (const Box* esds = find(kids, fourcc("esds"))) a.config = TRY(parse_esds(esds->payload));
            }
            t.mp4a = a;
        }
    }
    return {};
}

// The tables in their stored, run-length form. They are gathered first because the boxes may come
// in any order, and expanding them needs the sample count from stsz.
struct SampleTables {
    std::vector<std::pair<uint32_t, uint32_t>> stts;  // count, delta
    std::vector<std::pair<uint32_t, int32_t>> ctts;   // count, offset
    std::vector<std::array<uint32_t, 2>> stsc;        // first chunk, samples per chunk
    std::vector<uint64_t> chunk_offsets;
    uint32_t uniform_size = 0;
    uint32_t sample_count = 0;
    std::vector<uint32_t> sizes;
};

// Works in two stages: the loop collects the tables, then the code after it expands them to one
// entry per sample. Offsets, sizes, times and sync flags all end up with sample_count entries and
// share one index.
Result<void> parse_stbl(Bytes payload, Mp4Track& t, uint64_t file_length) {
    SampleTables s;
    bool have_stsz = false;
    for (const Box& b : TRY(children(payload))) {
        ByteReader r(b.payload, Endian::Big, "mp4 sample table truncated");
        switch (b.type) {
        case fourcc("stsd"):
            TRY(parse_stsd(b.payload, t));
            break;
        case fourcc("stts"): {
            TRY(full_box(r));
            const uint32_t n = TRY(r.u32());
            TRY(entries_fit(r, n, 8, "stts"));
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t count = TRY(r.u32());
                const uint32_t delta = TRY(r.u32());
                s.stts.emplace_back(count, delta);
            }
            break;
        }
        case fourcc("ctts"): {
            TRY(full_box(r));
            const uint32_t n = TRY(r.u32());
            TRY(entries_fit(r, n, 8, "ctts"));
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t count = TRY(r.u32());
                const int32_t offset = TRY(r.i32());
                s.ctts.emplace_back(count, offset);
            }
            // Set by the presence of the box, even if its table is empty.
            t.has_composition_offsets = true;
            break;
        }
        case fourcc("stss"): {
            TRY(full_box(r));
            const uint32_t n = TRY(r.u32());
            TRY(entries_fit(r, n, 4, "stss"));
            std::vector<uint32_t> sync(n);
            for (uint32_t& v : sync) v = TRY(r.u32());
            // An empty table is kept as a table: it then means that no sample is a sync sample,
            // while a missing box means that all are.
            t.sync_samples = std::move(sync);
            break;
        }
        case fourcc("stsz"): {
            TRY(full_box(r));
            s.uniform_size = TRY(r.u32());
            s.sample_count = TRY(r.u32());
            // The cap comes before any per-sample allocation, since a uniform size lets a few
            // bytes claim billions of samples.
            if (s.sample_count > kMaxMp4Samples) return fail("mp4 track holds {} samples, more than {}", s.sample_count, kMaxMp4Samples);
            // A uniform size of 0 means that the sizes are listed one by one.
            if (s.uniform_size == 0) {
                TRY(entries_fit(r, s.sample_count, 4, "stsz"));
                s.sizes.resize(s.sample_count);
                for (uint32_t& v : s.sizes) v = TRY(r.u32());
            }
            have_stsz = true;
            break;
        }
        case fourcc("stsc"): {
            TRY(full_box(r));
            const uint32_t n = TRY(r.u32());
            TRY(entries_fit(r, n, 12, "stsc"));
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t first = TRY(r.u32()), per = TRY(r.u32());
                // Skips the sample description index.
                TRY(r.skip(4));
                // Runs are stored in chunk order; the placement walk relies on it.
                if (!s.stsc.empty() && first < s.stsc.back()[0])
                    return fail("mp4 stsc entry {} starts at chunk {}, before the previous entry", i + 1, first);
                s.stsc.push_back({first, per});
            }
            break;
        }
        case fourcc("stco"):
        case fourcc("co64"): {
            TRY(full_box(r));
            const uint32_t n = TRY(r.u32());
            const bool wide = b.type == fourcc("co64");
            TRY(entries_fit(r, n, wide ? 8 : 4, wide ? "co64" : "stco"));
            s.chunk_offsets.resize(n);
            for (uint64_t& v : s.chunk_offsets) v = wide ? TRY(r.u64()) : TRY(r.u32());
            break;
        }
        default:
            break;
        }
    }
    // Without stsz the track keeps its sample entries but gets no samples.
    if (!have_stsz) return {};
    const uint32_t n = s.sample_count;
    // Samples of one size cost no table bytes, so their count is bounded by the file.
    if (s.uniform_size != 0 && uint64_t(s.uniform_size) * n > file_length)
        return fail("mp4 track {} holds {} samples of {} bytes, more than the file", t.id, n, s.uniform_size);
    if (s.uniform_size != 0) s.sizes.assign(n, s.uniform_size);

    // Byte ranges: chunk by chunk, each chunk's samples back to back. The chunk table
    // and the sample-to-chunk runs are walked together once, so the work grows with
    // the tables and the sample count, never with their product.
    t.offsets.resize(n);
    uint32_t sample = 0;
    size_t run = 0;  // the runs before `run` start at or before the current chunk
    uint32_t per = 0;
    // Stops at whichever ends first, the chunks or the samples. Placements beyond the last sample
    // are ignored.
    for (size_t chunk = 0; chunk < s.chunk_offsets.size() && sample < n; ++chunk) {
        // Chunk numbers in the runs start at 1, hence chunk + 1. With runs {1, 3} and {3, 2} and
        // four chunks, chunks 1 and 2 take three samples each and chunks 3 and 4 two each, ten in
        // all. Chunks before the first run get none, as per is still 0.
        for (; run < s.stsc.size() && s.stsc[run][0] <= chunk + 1; ++run) per = s.stsc[run][1];
        uint64_t at = s.chunk_offsets[chunk];
        for (uint32_t k = 0; k < per && sample < n; ++k, ++sample) {
            // Because each range is checked first, the sum below stays within the file length and
            // cannot wrap.
            if (!range_ok(file_length, at, s.sizes[sample]))
                return fail("mp4 sample {} of track {} lies outside the file", sample + 1, t.id);
            t.offsets[sample] = at;
            at += s.sizes[sample];
        }
    }
    // Too few placements would leave samples with an offset of 0 that points at the file's start,
    // so the track is refused.
    if (sample < n) return fail("mp4 track {} places {} of {} samples", t.id, sample, n);
    // Moved only now because the walk above still reads the sizes.
    t.sizes = std::move(s.sizes);

    // Times: the tables are expanded only as far as there are samples.
    t.decode_times.assign(n, 0);
    t.durations.assign(n, 0);
    t.composition_offsets.assign(n, 0);
    uint64_t time = 0;
    sample = 0;
    // Runs {2, 100} and {1, 50} give decode times 0, 100, 200 and durations 100, 100, 50.
    for (const auto& [count, delta] : s.stts)
        for (uint32_t k = 0; k < count && sample < n; ++k, ++sample) {
            t.decode_times[sample] = time;
            t.durations[sample] = delta;
            time += delta;
        }
    // Samples the table does not cover share the time at which it ended and keep a duration of 0.
    for (; sample < n; ++sample) t.decode_times[sample] = time;
    sample = 0;
    for (const auto& [count, offset] : s.ctts)
        for (uint32_t k = 0; k < count && sample < n; ++k, ++sample) t.composition_offsets[sample] = offset;
    // Without a sync table each sample counts as a sync sample. Otherwise the flags start at 0 and
    // the table sets them.
    t.sync.assign(n, t.sync_samples ? 0 : 1);
    // The listed numbers start at 1. A 0 is treated as 1, and numbers beyond the last sample are
    // ignored.
    if (t.sync_samples)
        for (uint32_t number : *t.sync_samples)
            if (std::max(number, 1u) <= n) t.sync[std::max(number, 1u) - 1] = 1;
    return {};
}

Result<Mp4Track> parse_trak(Bytes payload, uint64_t file_length) {
    Mp4Track t;
    const auto kids = TRY(children(payload));
    if (const Box* tkhd = find(kids, fourcc("tkhd"))) {
        ByteReader r(tkhd->payload, Endian::Big, "mp4 tkhd truncated");
        const uint8_t v = TRY(full_box(r));
        // Passes the creation and modification times, which take 64 bits each in version 1 and 32
        // otherwise.
        TRY(r.skip(v == 1 ? 16 : 8));
        t.id = TRY(r.u32());
    }
    // Declared outside the branch because elst below points into it. When edts is missing it stays
    // empty and the search finds nothing.
    std::vector<Box> edits;
    if (const Box* edts = find(kids, fourcc("edts"))) edits = TRY(children(edts->payload));
    if (const Box* elst = find(edits, fourcc("elst"))) {
        ByteReader r(elst->payload, Endian::Big, "mp4 elst truncated");
        const uint8_t v = TRY(full_box(r));
        const uint32_t n = TRY(r.u32());
        // An entry is a duration, a media time and a 4-byte rate: 8 + 8 + 4 bytes in version 1,
        // else 4 + 4 + 4.
        TRY(entries_fit(r, n, v == 1 ? 20 : 12, "elst"));
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t d = v == 1 ? TRY(r.u64()) : TRY(r.u32());
            TRY(r.skip(v == 1 ? 12 : 8));
            // The sum stops at the largest 64-bit value instead of wrapping round to a short
            // duration.
            sum = d > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max() : sum + d;
        }
        t.edit_duration = sum;
    }
    const Box* mdia = find(kids, fourcc("mdia"));
    // A track without media is returned as it stands, with no samples, and does not fail the
    // movie.
    if (!mdia) return t;
    const auto media = TRY(children(mdia->payload));
    if (const Box* mdhd = find(media, fourcc("mdhd"))) {
        ByteReader r(mdhd->payload, Endian::Big, "mp4 mdhd truncated");
        const uint8_t v = TRY(full_box(r));
        TRY(r.skip(v == 1 ? 16 : 8));
        t.timescale = TRY(r.u32());
        t.duration = v == 1 ? TRY(r.u64()) : TRY(r.u32());
    }
    if (const Box* hdlr = find(media, fourcc("hdlr"))) {
        ByteReader r(hdlr->payload, Endian::Big, "mp4 hdlr truncated");
        TRY(full_box(r));
        // Skips the reserved word in front of the handler type.
        TRY(r.skip(4));
        t.handler = TRY(r.u32());
    }
    std::vector<Box> media_info;
    if (const Box* minf = find(media, fourcc("minf"))) media_info = TRY(children(minf->payload));
    if (const Box* stbl = find(media_info, fourcc("stbl"))) TRY(parse_stbl(stbl->payload, t, file_length));
    return t;
}

// Child boxes may come in any order, and types other than these two are skipped. An error in one
// track fails the whole movie.
Result<Mp4Movie> parse_moov(Bytes payload, uint64_t file_length) {
    Mp4Movie m;
    for (const Box& b : TRY(children(payload))) {
        if (b.type == fourcc("mvhd")) {
            ByteReader r(b.payload, Endian::Big, "mp4 mvhd truncated");
            const uint8_t v = TRY(full_box(r));
            TRY(r.skip(v == 1 ? 16 : 8));
            m.timescale = TRY(r.u32());
        } else if (b.type == fourcc("trak")) {
            // Checked before the track is parsed, so the work stays bounded as well as the list.
            if (m.tracks.size() >= kMaxMp4Tracks) return fail("mp4 movie holds more than {} tracks", kMaxMp4Tracks);
            m.tracks.push_back(TRY(parse_trak(b.payload, file_length)));
        }
    }
    return m;
}

}  // namespace

// Gives the first track in file order, or null. The pointer leads into tracks and is invalid once
// the movie is moved or changed.
const Mp4Track* Mp4Movie::track_by_handler(uint32_t handler) const {
    for (const Mp4Track& t : tracks)
        if (t.handler == handler) return &t;
    return nullptr;
}

const Mp4Track* Mp4Movie::track_by_id(uint32_t id) const {
    for (const Mp4Track& t : tracks)
        if (t.id == id) return &t;
    return nullptr;
}

// Reads just the box headers on the way to moov, so media data stored ahead of it is skipped
// without being loaded. The first moov ends the search.
Result<Mp4Movie> parse_mp4(ReadAt read, uint64_t file_length) {
    uint64_t pos = 0;
    while (pos < file_length) {
        if (file_length - pos < kBoxHeader) return fail("mp4 box header truncated");
        uint8_t head[16];
        TRY(read(pos, std::span<uint8_t>(head, kBoxHeader)));
        uint64_t size = load_u32be(head);
        const uint32_t type = load_u32be(head + 4);
        uint64_t header = kBoxHeader;
        if (size == 1) {
            if (file_length - pos < 16) return fail("mp4 box header truncated");
            // The second half of the header is read only when it exists; a plain 8-byte box may be
            // the last thing in the file.
            TRY(read(pos + kBoxHeader, std::span<uint8_t>(head + kBoxHeader, 8)));
            size = load_u64be(head + kBoxHeader);
            header = 16;
        } else if (size == 0) {
            size = file_length - pos;
        }
        // As in children(), the lower bound keeps the subtraction below from wrapping and makes
        // pos advance.
        if (size < header || !range_ok(file_length, pos, size))
            return fail("mp4 box {} size {} exceeds the file", type_text(type), size);
        if (type == fourcc("moov")) {
            // Limits the allocation that follows, whatever size the box claims.
            if (size - header > kMaxMoovBytes) return fail("mp4 moov box of {} bytes is too large", size);
            // The boxes are views into this buffer, so it has to live until parse_moov() has
            // returned.
            std::vector<uint8_t> moov(size_t(size - header));
            TRY(read(pos + header, moov));
            return parse_moov(moov, file_length);
        }
        pos += size;
    }
    return fail("mp4 moov box missing");
}

Result<Mp4Movie> parse_mp4(std::span<const uint8_t> file) {
    return parse_mp4(
        [file](uint64_t offset, std::span<uint8_t> out) -> Result<void> {
            if (!range_ok(file.size(), offset, out.size())) return fail("unexpected end of file");
            // An empty read may come with null pointers, which memcpy must not be given.
            if (!out.empty()) std::memcpy(out.data(), file.data() + offset, out.size());
            return {};
        },
        file.size());
}

// Presentation times in the track's timescale, listed in decode order. A decode time of 100 with
// an offset of 200 gives 300, so with reordered pictures the list need not be ascending. Negative
// offsets can take a time below 0.
std::vector<int64_t> movie_sample_times(const Mp4Track& track) {
    std::vector<int64_t> times(track.sample_count());
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = int64_t(track.decode_times[i]) + int64_t(track.composition_offsets[i]);
    return times;
}

// Whole frames per second, rounded down: 300 samples over 300300 ticks at 30000 per second last
// 10010 ms, and 300000 / 10010 gives 29. A zero timescale, a duration under a millisecond or a
// rate below 1 falls back to 30. The 128-bit arithmetic keeps a large duration from overflowing
// when multiplied by a million.
float video_frame_rate(const Mp4Track& track) {
    if (track.timescale == 0) return 30.0f;
    const unsigned __int128 micros = (unsigned __int128)track.duration * 1'000'000 / track.timescale;
    const unsigned __int128 millis = micros / 1000;
    if (millis == 0) return 30.0f;
    const unsigned __int128 rate = (unsigned __int128)track.sample_count() * 1000 / millis;
    return rate == 0 ? 30.0f : float(uint64_t(rate));
}

// The reverse of the unpacking in parse_esds(): object type 2, frequency index 4 and channel
// configuration 2 give 0x12 0x10.
std::vector<uint8_t> audio_specific_config(const AacConfig& c) {
    return {uint8_t((c.object_type << 3) | (c.frequency_index >> 1)),
            uint8_t(((c.frequency_index & 1) << 7) | (c.channel_config << 3))};
}

}  // namespace ostrel::movie

// ---- the opened movie file

namespace ostrel::movie {

namespace {

// pread() may return fewer bytes than asked, so it is repeated until the span is full. It leaves
// the descriptor's own position alone.
Result<void> read_exact(int fd, uint64_t offset, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0) {
            // A signal interrupted the call before it read anything; the same range is asked for
            // again.
            if (errno == EINTR) continue;
            return fail("{}", std::strerror(errno));
        }
        // The file ended before the range did, for instance because it was shortened after its
        // length was measured.
        if (n == 0) return fail("unexpected end of file");
        done += size_t(n);
    }
    return {};
}

}  // namespace

// Takes ownership of the descriptor, which the destructor closes.
SharedMp4::SharedMp4(int fd, uint64_t length, Mp4Movie movie) : fd_(fd), length_(length), movie_(std::move(movie)) {}

SharedMp4::~SharedMp4() {
    if (fd_ >= 0) ::close(fd_);
}

// Sample numbers start at 1, so 0 is refused along with numbers past the end. The lock is held for
// the whole read, which makes cursors on different threads take turns.
Result<Mp4Sample> SharedMp4::read_sample(uint32_t track_id, uint32_t number) {
    std::lock_guard lock(mutex_);
    const Mp4Track* t = movie_.track_by_id(track_id);
    if (!t) return fail("missing mp4 track");
    if (number == 0 || number > t->sample_count()) return fail("mp4 sample {} missing", number);
    const size_t i = number - 1;
    Mp4Sample s;
    if (!range_ok(length_, t->offsets[i], t->sizes[i])) return fail("mp4 sample {} lies outside the file", number);
    // The range check before this bounds the allocation by the file length.
    s.bytes.resize(t->sizes[i]);
    TRY(read_exact(fd_, t->offsets[i], s.bytes));
    s.decode_time = t->decode_times[i];
    s.duration = t->durations[i];
    s.rendering_offset = t->composition_offsets[i];
    s.sync = t->sync[i] != 0;
    return s;
}

Result<OpenedMp4> movie_open_mp4(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error(std::strerror(errno)).add_context(fmt::format("opening {}", path)));
    // Closes the descriptor on each early return until SharedMp4 takes it over.
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    // The end position is the file's length, against which the box and sample ranges are checked.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return fail("{}", std::strerror(errno));
    const uint64_t length = uint64_t(end);
    auto movie = parse_mp4([fd](uint64_t offset, std::span<uint8_t> out) { return read_exact(fd, offset, out); },
                           length);
    if (!movie) return fail(std::move(movie.error()).add_context("reading the MP4 headers"));
    const Mp4Track* video = movie->track_by_handler(fourcc("vide"));
    if (!video) return fail("no video track");
    // The ids are copied because the track pointers lead into the movie, which is moved away
    // below.
    const uint32_t video_id = video->id;
    const Mp4Track* sound = movie->track_by_handler(fourcc("soun"));
    const std::optional<uint32_t> sound_id = sound ? std::optional(sound->id) : std::nullopt;
    // The exchange hands the descriptor over and leaves -1 behind, so that it is not closed twice.
    auto shared = std::make_shared<SharedMp4>(std::exchange(closer.fd, -1), length, std::move(*movie));
    OpenedMp4 out{shared, TRY(mp4_track_by_id(shared, video_id)), std::nullopt};
    // Sound is optional, whereas a missing video track has already failed the opening.
    if (sound_id) out.sound = TRY(mp4_track_by_id(shared, *sound_id));
    return out;
}

// The cursor runs from sample 1 to the sample count inclusive. For an empty track that is 1 to 0,
// so its first read reports the end.
Result<TrackSampleCursor> mp4_track_by_id(const std::shared_ptr<SharedMp4>& reader, uint32_t track_id) {
    const Mp4Track* t = reader->movie().track_by_id(track_id);
    if (!t) return fail("missing mp4 track");
    return TrackSampleCursor{reader, track_id, 1, t->sample_count()};
}

// An empty optional marks the end of the track. The lock is the reader's and covers just the read,
// so a cursor belongs to one thread at a time.
Result<std::optional<Mp4Sample>> mp4_read_sample_locked(TrackSampleCursor& cursor) {
    if (cursor.next > cursor.last) return std::optional<Mp4Sample>();
    auto sample = cursor.reader->read_sample(cursor.track_id, cursor.next);
    if (!sample) return fail(std::move(sample.error()).add_context(
                             fmt::format("reading sample {} of track {}", cursor.next, cursor.track_id)));
    // Advanced after a successful read only, so a failed sample would be asked for again by the
    // next call.
    ++cursor.next;
    return std::optional<Mp4Sample>(std::move(*sample));
}

}  // namespace ostrel::movie
