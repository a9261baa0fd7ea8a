/*
 * Builds a sound archive in memory from the inside out: samples are encoded into wave files, these
 * are gathered into one wave archive beside a wave sound set, and both are embedded in the outer
 * archive with its names and records. Every file type goes through the same block-file writer,
 * which adds the headers around finished bodies. Inside a body, references are reserved as zeros
 * and patched once their target's position is known. Most of the care lies in what an offset is
 * measured from: the body, a table or a record.
 */
#include "testing/sound_archive_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "testing/byte_writer.hpp"

namespace ostrel::testing {

namespace {

// A growing byte buffer. The plain writers append at the end, while the put_ methods overwrite
// bytes that must already have been written.
struct Buf {
    std::vector<uint8_t> b;
    size_t size() const { return b.size(); }
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { ByteWriter(b).u16(v); }
    void u32(uint32_t v) { ByteWriter(b).u32(v); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    // Takes 8 bytes: type, a zero half-word, then the offset. Patch positions elsewhere rely on
    // this size. The caller chooses what the offset is measured from.
    void ref(uint16_t type, int32_t offset) {
        u16(type);
        u16(0);
        i32(offset);
    }
    void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
    void align(size_t a) { ByteWriter(b).align(a); }
    void put_u32(size_t at, uint32_t v) { ByteWriter(b).u32_at(at, v); }
    void put_u16(size_t at, uint16_t v) { ByteWriter(b).u16_at(at, v); }
    void put_ref(size_t at, uint16_t type, int32_t offset) {
        put_u16(at, type);
        put_u16(at + 2, 0);
        put_u32(at + 4, uint32_t(offset));
    }
};

// A reference table of `count` entries at the end of `buf`; returns the table's offset.
size_t reserve_ref_table(Buf& buf, size_t count) {
    // Entry i lies at the returned offset + 4 + 8 * i, past the count. An entry nobody patches
    // keeps type 0 and offset 0.
    size_t at = buf.size();
    buf.u32(uint32_t(count));
    for (size_t i = 0; i < count; ++i) buf.ref(0, 0);
    return at;
}

int16_t adpcm_sample(int nibble, unsigned scale, int32_t c1, int32_t c2, int32_t s1, int32_t s2) {
    // Decodes one sample from the scaled nibble and the last two outputs, s1 being the newer.
    // Adding 1024 before the shift rounds to nearest: nibble 3, scale 4, c1 2048, c2 0 and s1 100
    // give 48 + 100 = 148. The sum is 64 bits wide because two 16-bit products together can pass
    // the 32-bit range.
    int64_t v = ((int64_t(nibble) * (int64_t(1) << scale)) * 2048 + int64_t(c1) * s1 + int64_t(c2) * s2 + 1024) >> 11;
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

// The fixed fields take 20 bytes when the magic has 4 characters, and each table row takes 12, so
// up to three blocks fit in the 0x40-byte header (20 + 3 * 12 = 56).
std::vector<uint8_t> write_block_file(std::string_view magic, const std::vector<BlockParams>& blocks) {
    Buf f;
    for (char c : magic) f.u8(uint8_t(c));
    f.u16(0xFEFF);
    f.u16(0x40);
    f.u32(0x00010000);
    f.u32(0);  // file size, patched below
    f.u16(uint16_t(blocks.size()));
    f.u16(0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        f.u16(blocks[i].kind);
        f.u16(0);
        f.u32(0);
        f.u32(0);
    }
    f.align(0x20);
    while (f.size() < 0x40) f.u8(0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        f.align(0x20);
        size_t at = f.size();
        for (char c : blocks[i].magic) f.u8(uint8_t(c));
        // The size counts the block's own 8-byte header but not the padding added before the next
        // block.
        f.u32(uint32_t(8 + blocks[i].body.size()));
        f.bytes(blocks[i].body);
        // Row i starts at 20 + 12 * i; its offset, counted from the start of the file, goes at +4
        // and its size at +8. With three blocks, row 2 starts at byte 44.
        f.put_u32(20 + 12 * i + 4, uint32_t(at));
        f.put_u32(20 + 12 * i + 8, uint32_t(8 + blocks[i].body.size()));
    }
    f.put_u32(12, uint32_t(f.size()));
    return f.b;
}

// A pair predicts (c1 * s1 + c2 * s2) / 2048 from the last two samples: (2048, 0) repeats the last
// one, and (3840, -1920) gives 1.875 * s1 - 0.9375 * s2.
std::array<int16_t, 16> default_adpcm_coefficients() {
    // Pairs (c1, c2) in 1/2048 units: silence, first order and a few second-order predictors.
    return {0, 0, 2048, 0, 3840, -1920, 3072, -1024, 3584, -1536, 1024, 0, 3968, -2016, 2560, -512};
}

// Tries all 96 combinations of 8 pairs and 12 scales for each frame and keeps the one with the
// smallest squared error. Prediction uses decoded samples, not the source, so that the encoder's
// history stays equal to the one a decoder will have.
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& samples, const std::array<int16_t, 16>& coefs) {
    std::vector<uint8_t> out;
    // The history starts at zero, matching the zero history fields that write_fwav stores.
    int32_t s1 = 0, s2 = 0;
    for (size_t start = 0; start < samples.size(); start += 14) {
        size_t n = std::min<size_t>(14, samples.size() - start);
        int64_t best_err = std::numeric_limits<int64_t>::max();
        std::array<uint8_t, 8> best{};
        int32_t best_s1 = 0, best_s2 = 0;
        for (unsigned pair = 0; pair < 8; ++pair) {
            for (unsigned scale = 0; scale < 12; ++scale) {
                int32_t c1 = coefs[2 * pair], c2 = coefs[2 * pair + 1];
                int32_t a = s1, b = s2;
                int64_t err = 0;
                std::array<uint8_t, 8> frame{};
                // The pair goes in the high half and the scale in the low half: pair 2 with scale
                // 5 gives 0x25.
                frame[0] = uint8_t((pair << 4) | scale);
                for (size_t i = 0; i < 14; ++i) {
                    // A short last frame aims at silence past the end, but those samples add no
                    // error. The output is still whole frames: 15 samples give 16 bytes.
                    int target = i < n ? samples[start + i] : 0;
                    double pred = (double(c1) * a + double(c2) * b) / 2048.0;
                    int guess = int(std::lround((target - pred) / double(1 << scale)));
                    int nib = std::clamp(guess, -8, 7);
                    int16_t v = adpcm_sample(nib, scale, c1, c2, a, b);
                    // Clamping and the decoder's rounding can leave a neighbour closer than the
                    // first guess. Both neighbours are taken from that first guess, since the list
                    // is built before nib changes.
                    for (int alt : {nib - 1, nib + 1}) {
                        if (alt < -8 || alt > 7) continue;
                        int16_t w = adpcm_sample(alt, scale, c1, c2, a, b);
                        if (std::abs(w - target) < std::abs(v - target)) {
                            v = w;
                            nib = alt;
                        }
                    }
                    if (i < n) err += int64_t(v - target) * (v - target);
                    // The first sample of each pair takes the high half of the byte. The mask
                    // keeps the low four bits of a negative value, so -1 becomes 0xF.
                    frame[1 + i / 2] |= uint8_t((nib & 0xF) << (i % 2 == 0 ? 4 : 0));
                    // The older sample must be saved before a is overwritten.
                    b = a;
                    a = v;
                }
                // Strictly less, so on a tie the earlier pair and scale stay.
                if (err < best_err) {
                    best_err = err;
                    best = frame;
                    best_s1 = a;
                    best_s2 = b;
                }
            }
        }
        out.insert(out.end(), best.begin(), best.end());
        // The next frame continues from the winning frame's decoded samples, not from those of the
        // last combination tried.
        s1 = best_s1;
        s2 = best_s2;
    }
    return out;
}

// The sample data is laid out first because the INFO records need each channel's offset in it. The
// length comes from channel 0 alone; a given frame_count changes the stored field, not the number
// of samples written.
std::vector<uint8_t> write_fwav(const WaveParams& wave) {
    const size_t channels = wave.channels.size();
    const uint32_t length = channels ? uint32_t(wave.channels[0].size()) : 0;
    const uint32_t frames = wave.frame_count.value_or(length);

    // DATA body: each channel's samples, aligned to 32 bytes.
    Buf data;
    std::vector<uint32_t> sample_offsets;
    for (const auto& ch : wave.channels) {
        data.align(0x20);
        sample_offsets.push_back(uint32_t(data.size()));
        switch (wave.encoding) {
            case WaveEncoding::Pcm8:
                for (int16_t s : ch) data.u8(uint8_t(s >> 8));
                break;
            case WaveEncoding::Pcm16:
                for (int16_t s : ch) data.u16(uint16_t(s));
                break;
            case WaveEncoding::Adpcm: data.bytes(adpcm_encode(ch, wave.coefficients)); break;
        }
    }

    // INFO body (offsets in the reader's terms are from the block start, body = +8).
    Buf info;
    info.u8(uint8_t(wave.encoding));
    info.u8(wave.loop ? 1 : 0);
    info.u16(0);
    info.u32(wave.rate);
    info.u32(wave.loop_start);
    info.u32(frames);
    info.u32(wave.loop_start);
    size_t table = reserve_ref_table(info, channels);
    std::vector<size_t> infos;
    for (size_t c = 0; c < channels; ++c) {
        infos.push_back(info.size());
        // The table entry counts from the table's start, the sample reference from the start of
        // the DATA body, and the coefficient reference, patched later, from the channel record
        // itself.
        info.put_ref(table + 4 + 8 * c, 0x7100, int32_t(info.size() - table));
        info.ref(0x1F00, int32_t(sample_offsets[c]));
        info.ref(wave.encoding == WaveEncoding::Adpcm ? 0x0300 : 0, 0);
        info.u32(0);
    }
    // The coefficient blocks follow all the channel records, so their positions are known only
    // now. Each channel gets its own copy of the same coefficients; infos[c] + 8 is the second
    // reference in its record.
    if (wave.encoding == WaveEncoding::Adpcm) {
        for (size_t c = 0; c < channels; ++c) {
            size_t at = info.size();
            info.put_ref(infos[c] + 8, 0x0300, int32_t(at - infos[c]));
            for (int16_t k : wave.coefficients) info.u16(uint16_t(k));
            info.u16(0);  // predictor/scale
            info.u16(0);  // history 1
            info.u16(0);  // history 2
            info.u16(0);
            info.u16(0);
            info.u16(0);
            info.u16(0);
        }
    }
    return write_block_file("FWAV", {{0x7000, "INFO", info.b}, {0x7001, "DATA", data.b}});
}

// Each INFO row is a reference and a size, 12 bytes, with the offset counted from the start of the
// FILE body. Waves of 100 and 50 bytes land at offsets 0 and 128, and the stored sizes leave out
// the padding.
std::vector<uint8_t> write_fwar(const std::vector<std::vector<uint8_t>>& waves) {
    Buf file;
    file.align(0x20);
    Buf info;
    info.u32(uint32_t(waves.size()));
    for (const auto& w : waves) {
        file.align(0x20);
        info.ref(0x1F00, int32_t(file.size()));
        info.u32(uint32_t(w.size()));
        file.bytes(w);
    }
    return write_block_file("FWAR", {{0x6800, "INFO", info.b}, {0x6801, "FILE", file.b}});
}

// Offsets nest: the two top tables count from the body, a sound record from the sound table, a
// note table from its sound record, and a note from its note table. Using the wrong base would
// still produce a well-formed file with misplaced targets.
std::vector<uint8_t> write_fwsd(const std::vector<std::pair<uint32_t, uint32_t>>& wave_ids,
                                const std::vector<std::vector<uint32_t>>& sound_notes) {
    Buf info;
    info.ref(0x0100, 0);  // wave id table
    info.ref(0x0101, 0);  // wave sound data table
    size_t ids = info.size();
    info.put_ref(0, 0x0100, int32_t(ids));
    info.u32(uint32_t(wave_ids.size()));
    for (auto [item, index] : wave_ids) {
        info.u32(item);
        info.u32(index);
    }
    size_t table = reserve_ref_table(info, sound_notes.size());
    info.put_ref(8, 0x0101, int32_t(table));
    for (size_t s = 0; s < sound_notes.size(); ++s) {
        size_t sound = info.size();
        info.put_ref(table + 4 + 8 * s, 0x4900, int32_t(sound - table));
        info.ref(0x4901, 0);  // wave sound info (not read)
        info.ref(0x0101, 0);  // track info table (not read)
        info.ref(0x0101, 0);  // note info table, patched below
        size_t notes = reserve_ref_table(info, sound_notes[s].size());
        // The note table is the third 8-byte reference of the record, hence + 16. It is written
        // even for a sound without notes, with a count of 0.
        info.put_ref(sound + 16, 0x0101, int32_t(notes - sound));
        for (size_t n = 0; n < sound_notes[s].size(); ++n) {
            info.put_ref(notes + 4 + 8 * n, 0x4902, int32_t(info.size() - notes));
            // This is a row in the wave id table, which in turn names the archive and the wave
            // within it.
            info.u32(sound_notes[s][n]);
            info.u32(0);
        }
    }
    return write_block_file("FWSD", {{0x6800, "INFO", info.b}, {0x6801, "FILE", {}}});
}

// Embedded files come first, since the INFO records need their offsets and sizes. Sound index and
// place in the wave set are separate numbers: they agree for the first waves but differ for placed
// ones.
std::vector<uint8_t> write_sound_archive(const SoundArchiveParams& params) {
    const size_t w = params.waves.size(), s = params.streams.size();
    // Every wave sound with its sound index; its place in this list is its place in the
    // wave sound set and the wave archive.
    std::vector<std::pair<uint32_t, const ArchiveWaveSound*>> all_waves;
    for (size_t k = 0; k < w; ++k) all_waves.push_back({uint32_t(k), &params.waves[k]});
    size_t sound_count = w + s;
    for (const ArchivePlacedWave& p : params.placed_waves) {
        // sound_count is the lowest index still free. With 2 waves and 1 stream, the first placed
        // wave needs index 3 or more; placing it at 5 raises the count to 6 and leaves 3 and 4
        // empty.
        if (p.index < sound_count) throw std::invalid_argument("placed wave sounds follow the others in rising order");
        all_waves.push_back({p.index, &p.sound});
        sound_count = size_t(p.index) + 1;
    }

    // FILE body: the wave sound set, then the wave archive.
    std::vector<std::pair<uint32_t, uint32_t>> wave_ids;
    std::vector<std::vector<uint32_t>> notes;
    std::vector<std::vector<uint8_t>> waves;
    // Sound k of the set has one note, which uses wave id row k, which points at wave k of the
    // archive, so one number serves at all three levels.
    for (size_t k = 0; k < all_waves.size(); ++k) {
        wave_ids.push_back({kWaveArchiveItem, uint32_t(k)});
        notes.push_back({uint32_t(k)});
        waves.push_back(write_fwav(all_waves[k].second->wave));
    }
    std::vector<uint8_t> fwsd = write_fwsd(wave_ids, notes);
    std::vector<uint8_t> fwar = write_fwar(waves);
    Buf file;
    file.align(0x20);
    file.u32(0);  // the files start a little into the body
    file.align(0x20);
    uint32_t fwsd_at = uint32_t(file.size());
    file.bytes(fwsd);
    file.align(0x20);
    uint32_t fwar_at = uint32_t(file.size());
    file.bytes(fwar);

    // STRG: the string table, then the tree with one inner node and a leaf per name.
    std::vector<std::pair<std::string, uint32_t>> names;  // with the sound index
    for (size_t k = 0; k < w; ++k) names.push_back({params.waves[k].name, uint32_t(k)});
    for (size_t k = 0; k < s; ++k) names.push_back({params.streams[k].name, uint32_t(w + k)});
    for (const ArchivePlacedWave& p : params.placed_waves) names.push_back({p.sound.name, p.index});
    Buf strg;
    // The two references take 16 bytes, so the string table starts right after them. The tree's
    // offset is patched once the strings are written and padded.
    strg.ref(0x2400, 16);
    strg.ref(0x2401, 0);
    size_t strings = strg.size();
    strg.u32(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        strg.u16(0x1F01);
        strg.u16(0);
        strg.u32(0);
        strg.u32(uint32_t(names[i].first.size() + 1));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // String offsets count from the string table, and the lengths include the closing zero.
        // For "a" and "bc" the count and two rows take 28 bytes, so the strings lie at 28 and 30.
        strg.put_u32(strings + 4 + 12 * i + 4, uint32_t(strg.size() - strings));
        for (char c : names[i].first) strg.u8(uint8_t(c));
        strg.u8(0);
    }
    strg.align(4);
    strg.put_ref(8, 0x2401, int32_t(strg.size()));
    strg.u32(0);  // root
    // One inner node plus the leaves, each 20 bytes. The inner node is node 0 and name i is node i
    // + 1.
    strg.u32(uint32_t(names.size() + 1));
    strg.u16(0);  // inner node
    strg.u16(0);
    strg.u32(1);
    strg.u32(2);
    strg.u32(0xFFFFFFFF);
    strg.u32(0xFFFFFFFF);
    for (size_t i = 0; i < names.size(); ++i) {
        strg.u16(1);
        strg.u16(0xFFFF);
        strg.u32(0xFFFFFFFF);
        strg.u32(0xFFFFFFFF);
        // The leaf gives the name's place in the string table and, separately, the sound it
        // belongs to. These two numbers differ once placed waves leave gaps.
        strg.u32(uint32_t(i));
        strg.u32(sound_item_id(names[i].second));
    }

    // INFO: eight table references, the tables, then the records.
    Buf info;
    const uint16_t types[8] = {0x2100, 0x2104, 0x2101, 0x2103, 0x2105, 0x2102, 0x2106, 0x220B};
    for (uint16_t t : types) info.ref(t, 0);
    // A single zero count serves as the empty table for all eight references. Slots 0, 3 and 6 are
    // then pointed at real tables; the other five keep it.
    size_t empty = info.size();
    info.u32(0);
    for (int k = 0; k < 8; ++k) info.put_ref(8 * k, types[k], int32_t(empty));
    // Sized by the highest index plus one, so gaps between placed waves have entries too, left as
    // zero references.
    size_t sound_table = reserve_ref_table(info, sound_count);
    info.put_ref(0, 0x2100, int32_t(sound_table));
    size_t warc_table = reserve_ref_table(info, 1);
    info.put_ref(8 * 3, 0x2103, int32_t(warc_table));
    size_t file_table = reserve_ref_table(info, 2 + s);
    info.put_ref(8 * 6, 0x2106, int32_t(file_table));

    // The sounds in index order: the first waves, the streams, the placed waves.
    std::vector<std::pair<size_t, size_t>> records;  // (sound index, stream k or wave k + s)
    // The second number tells the kinds apart: below s it is a stream, otherwise s plus the place
    // in the wave set. With 2 waves and 1 stream, the waves carry 1 and 2, the stream 0 and a
    // first placed wave 3.
    for (size_t k = 0; k < w; ++k) records.push_back({k, s + k});
    for (size_t k = 0; k < s; ++k) records.push_back({w + k, k});
    for (size_t k = w; k < all_waves.size(); ++k) records.push_back({all_waves[k].first, s + k});
    for (auto [i, which] : records) {
        size_t rec = info.size();
        info.put_ref(sound_table + 4 + 8 * i, 0x2200, int32_t(rec - sound_table));
        const bool stream = which < s;
        // Wraps around for a stream, so it is used only on the wave branches.
        const size_t in_set = which - s;  // the wave's place in the set, for a wave
        info.u32(stream ? uint32_t(2 + which) : 0);  // file id
        info.u32(0);                                 // player
        info.u8(stream ? params.streams[which].volume : all_waves[in_set].second->volume);
        info.u8(0);
        info.u16(0);
        // The detail part starts 0x20 bytes into the record, exactly the size of the fields up to
        // the end of the three zero words below. Adding a field before it means changing this
        // offset.
        info.ref(stream ? 0x2201 : 0x2202, 0x20);
        info.u32(0);
        info.u32(0);
        info.u32(0);
        if (!stream) {
            info.u32(uint32_t(in_set));  // index in the set
            info.u32(0);
            info.u32(0);
            info.u32(0);
        } else {
            size_t detail = info.size();
            for (int k = 0; k < 24; ++k) info.u8(0);
            const auto& loop = params.streams[which].loop;
            // Without a loop the reference stays zero and nothing follows it. With one, the loop
            // data starts 0x20 into the detail part: 24 zero bytes plus this 8-byte reference.
            info.ref(loop ? 0x220F : 0, loop ? 0x20 : 0);
            if (loop) {
                info.align(4);
                while (info.size() < detail + 0x20) info.u8(0);
                info.u32(12);
                info.u32(loop->first);
                info.u32(loop->second);
            }
        }
    }
    {
        size_t rec = info.size();
        info.put_ref(warc_table + 4, 0x2203, int32_t(rec - warc_table));
        info.u32(1);  // file id of the wave archive
        info.u32(0);
    }
    // Writes the record of an embedded file. The inner offset 12 skips the reference and the zero
    // word, and `at` counts from the start of the FILE body.
    auto internal = [&](size_t index, uint32_t at, size_t size) {
        size_t rec = info.size();
        info.put_ref(file_table + 4 + 8 * index, 0x2204, int32_t(rec - file_table));
        info.ref(0x220C, 12);
        info.u32(0);
        info.ref(0x1F00, int32_t(at));
        info.u32(uint32_t(size));
    };
    // These positions are the file ids used above: wave sounds name file 0 and the wave archive
    // record names file 1.
    internal(0, fwsd_at, fwsd.size());
    internal(1, fwar_at, fwar.size());
    for (size_t k = 0; k < s; ++k) {
        size_t rec = info.size();
        info.put_ref(file_table + 4 + 8 * (2 + k), 0x2204, int32_t(rec - file_table));
        info.ref(0x220D, 12);
        info.u32(0);
        // The path is stored inside the record, zero-terminated, then padded so that the next
        // record starts on a multiple of 4.
        for (char c : params.streams[k].path) info.u8(uint8_t(c));
        info.u8(0);
        info.align(4);
    }

    return write_block_file("FSAR", {{0x2000, "STRG", strg.b}, {0x2001, "INFO", info.b}, {0x2002, "FILE", file.b}});
}

// At amplitude 1 the peak is 32767; a larger one can leave the 16-bit range. A 1000 Hz tone at
// rate 32000 repeats every 32 samples and peaks at sample 8.
std::vector<int16_t> sine_wave(double frequency, uint32_t rate, size_t count, double amplitude) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate)));
    return out;
}

}  // namespace ostrel::testing
