/*
 * Writes small sound archives in memory, opens them and checks what comes back, down to the exact
 * error text. The lookup tests share one sample archive, whose order of sounds fixes the indices
 * they use. The failure tests start from well-formed bytes, then overwrite a field or cut the data
 * short and expect the matching message. The last tests call the reference table, FWAR and FWSD
 * readers directly.
 */
#include "audio/bfsar.hpp"

#include <gtest/gtest.h>

#include "audio_test_util.hpp"
#include "testing/byte_writer.hpp"
#include "testing/sound_archive_writer.hpp"

namespace ostrel::audio {
namespace {

using namespace ostrel::testing;

// Each inner vector is one channel, not one frame: {{1, 2}, {3, 4}} has the frames (1, 3) and (2,
// 4).
WaveParams pcm16_wave(std::vector<std::vector<int16_t>> channels, uint32_t rate = 32000) {
    WaveParams w;
    w.encoding = WaveEncoding::Pcm16;
    w.rate = rate;
    w.channels = std::move(channels);
    return w;
}

// Two wave sounds ("se_click" stereo, "Voice01" mono looped) and two streams.
SoundArchiveParams sample_params() {
    SoundArchiveParams params;
    WaveParams click = pcm16_wave({{1000, -2000, 3000}, {-4000, 5000, -6000}}, 44100);
    WaveParams voice = pcm16_wave({{16384, 16384, 16384, 16384}});
    voice.loop = true;
    voice.loop_start = 1;
    // The order matters: waves come before streams, so se_click is sound 0, Voice01 is 1, BGM_01
    // is 2 and BGM_02 is 3. The tests below use these numbers as indices and in item ids.
    params.waves = {{"se_click", click, 127}, {"Voice01", voice, 100}};
    params.streams = {{"BGM_01", "stream/BGM_01.opus", std::pair<uint32_t, uint32_t>{1000, 5000}, 127},
                    {"BGM_02", "stream/BGM_02.opus", std::pair<uint32_t, uint32_t>{0, 0}, 64}};
    return params;
}

// Keeps the bytes beside the archive because the archive holds a view into them. Moving the struct
// keeps the vector's heap buffer and so the view; a copy's archive would still read the first
// struct's bytes.
struct OpenedArchive {
    std::vector<uint8_t> bytes;
    SoundArchive archive;
};

OpenedArchive open_written(const SoundArchiveParams& params) {
    OpenedArchive o{write_sound_archive(params), {}};
    auto a = open_sound_archive(nullptr, o.bytes);
    // EXPECT is used because ASSERT needs a function returning void. The message is built on
    // failure alone, so error() is not read from a good result.
    EXPECT_TRUE(a.has_value()) << fmt::format("{:#}", a.error());
    if (a) o.archive = std::move(*a);
    return o;
}

// Name keys are stored in lower case and lookups ignore case, so SE_CLICK finds se_click. In
// 0x01000001 the top byte marks a sound and the low part is index 1.
TEST(SoundArchive, WaveSoundsDecodeByNameAndItemId) {
    auto o = open_written(sample_params());
    const SoundArchive& a = o.archive;
    EXPECT_EQ(a.name_map.size(), 4u);
    EXPECT_EQ(a.name_map.at("voice01"), 0x01000001u);

    auto click = a.load_sound_by_name("SE_CLICK");
    ASSERT_TRUE(click.has_value()) << fmt::format("{:#}", click.error());
    EXPECT_EQ(click->rate, 44100u);
    EXPECT_FALSE(click->mono_source);
    EXPECT_FALSE(click->loop.has_value());
    ASSERT_EQ(click->frames.size(), 3u);
    EXPECT_EQ(click->frames[1], (StereoFrame{-2000 / 32768.0f, 5000 / 32768.0f}));

    auto voice = a.decode_wave_sound(0x01000001);
    ASSERT_TRUE(voice.has_value()) << fmt::format("{:#}", voice.error());
    EXPECT_TRUE(voice->mono_source);
    EXPECT_EQ(voice->loop, (std::pair<uint64_t, uint64_t>{1, 4}));
    // A mono wave goes to both sides at 0.7071: 16384 / 32768 = 0.5, and 0.5 x 0.70710677 =
    // 0.35355338. The 100 given to Voice01 does not show in the frames.
    EXPECT_FLOAT_EQ(voice->frames[0].left, 0.35355338f);
    EXPECT_FLOAT_EQ(voice->frames[0].right, 0.35355338f);
}

TEST(SoundArchive, StreamSoundInfo) {
    auto o = open_written(sample_params());
    auto bgm1 = o.archive.stream_sound_info(2);
    ASSERT_TRUE(bgm1.has_value()) << fmt::format("{:#}", bgm1.error());
    EXPECT_EQ(bgm1->path, "stream/BGM_01.opus");
    EXPECT_EQ(bgm1->loop, (std::pair<uint32_t, uint32_t>{1000, 5000}));
    EXPECT_FLOAT_EQ(bgm1->volume, 1.0f);
    // Loop 0..0 is no loop.
    auto bgm2 = o.archive.stream_sound_info(3);
    ASSERT_TRUE(bgm2.has_value());
    EXPECT_FALSE(bgm2->loop.has_value());
    EXPECT_FLOAT_EQ(bgm2->volume, 64.0f / 127.0f);
}

// The extra wave lands after the other two and before the streams, at index 2. Its name equals
// se_click once lowered, so the later sound takes over that key from index 0.
TEST(SoundArchive, LaterLeafOfTheSameNameWins) {
    SoundArchiveParams params = sample_params();
    params.waves.push_back({"SE_CLICK", pcm16_wave({{1}}), 127});
    auto o = open_written(params);
    EXPECT_EQ(o.archive.name_map.at("se_click"), sound_item_id(2));
}

TEST(SoundArchive, LookupErrors) {
    auto o = open_written(sample_params());
    SoundArchive a = o.archive;
    auto msg = [](const auto& r) { return r.has_value() ? std::string("ok") : fmt::format("{:#}", r.error()); };

    EXPECT_EQ(msg(a.stream_sound_info(9)), "bad sound index");
    EXPECT_EQ(msg(a.stream_sound_info(0)), "sound 0 is not a stream sound");
    EXPECT_EQ(msg(a.decode_wave_sound(0x02000001)), "item 0x2000001 is not a sound");
    EXPECT_EQ(msg(a.decode_wave_sound(0x01000002)), "item 0x1000002 is not a wave sound");
    EXPECT_EQ(msg(a.decode_wave_sound(0x01000009)), "bad sound index");
    EXPECT_EQ(msg(a.load_sound_by_name("Missing_One")), "sound Missing_One not found");
    EXPECT_EQ(msg(a.internal_file(2)), "file 2 is external");
    EXPECT_EQ(msg(a.internal_file(7)), "bad file id");

    SoundArchive no_warc = a;
    no_warc.wave_archive_table.clear();
    // The name resolves; the failure comes from deeper down and gets the sound's name as a prefix.
    // Decoding by item id gives the bare message.
    EXPECT_EQ(msg(no_warc.load_sound_by_name("Se_Click")), "sound Se_Click: bad warc");

    // A stream whose file is internal.
    SoundArchive internal_stream = a;
    // Sound 2 refers to file 2, so giving that entry the offset of file 0 makes the stream point
    // at a file stored inside the archive.
    internal_stream.file_table[2] = internal_stream.file_table[0];
    EXPECT_EQ(msg(internal_stream.stream_sound_info(2)), "stream file is not external");

    // A path that runs to the end of the bytes without a NUL, and one past the end.
    uint64_t path_at = *a.file_table[2] + 12;
    SoundArchive cut = a;
    cut.bytes = cut.bytes.first(path_at + 3);
    EXPECT_EQ(msg(cut.stream_sound_info(2)), "bad path");
    cut.bytes = a.bytes.first(path_at);
    EXPECT_EQ(msg(cut.stream_sound_info(2)), "bad path");

    // The internal location of file 0 (the wave sound set): data offset and size.
    uint64_t location = *a.file_table[0] + 12;
    // `a` views o.bytes, so the patches below reach it without reopening. The saved copy has the
    // same length, and assigning it back reuses the buffer, which keeps that view valid.
    std::vector<uint8_t> saved = o.bytes;
    ByteWriter(o.bytes).u32_at(location + 4, 0xFFFFFFFF);
    EXPECT_EQ(msg(a.internal_file(0)), "file 0 not stored in archive");
    o.bytes = saved;
    ByteWriter(o.bytes).u32_at(location + 8, 0x7FFFFFFF);
    EXPECT_EQ(msg(a.decode_wave_sound(0x01000000)), "file out of range");
}

TEST(SoundArchive, OpenErrors) {
    const std::vector<uint8_t> good = write_sound_archive(sample_params());
    auto blocks = bfsar_read_block_table(good, "FSAR");
    ASSERT_TRUE(blocks.has_value());
    const uint64_t strg = blocks->at(kBlockStrg).offset, info_body = blocks->at(kBlockInfo).offset + 8;
    const uint64_t string_table = strg + 8 + 16;

    // Block table entries start at byte 20 and take 12 bytes, so 20, 32 and 44 are the type fields
    // of STRG, INFO and FILE, and a length of 38 ends halfway through the second. INFO references
    // take 8 bytes, type first and offset at +4: table 0x2103 is at 3 x 8 = 24 and 0x2106 at 6 x 8
    // = 48. The first string entry follows a 4-byte count, with its offset at +4 and its length at
    // +8. Offsets are signed, so -0x100000 points before the start.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* error;
    } cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "expected FSAR"},
        {"short header", [](auto& b) { b.resize(17); }, "bfsar: out of range"},
        {"table cut inside the second entry", [](auto& b) { b.resize(20 + 12 + 6); }, "bfsar: out of range"},
        {"no STRG", [](auto& b) { ByteWriter(b).u16_at(20, 0x7777); }, "no STRG"},
        {"no INFO", [](auto& b) { ByteWriter(b).u16_at(32, 0x7777); }, "no INFO"},
        {"no FILE", [](auto& b) { ByteWriter(b).u16_at(44, 0x7777); }, "no FILE"},
        {"string past the end", [&](auto& b) { ByteWriter(b).u32_at(string_table + 4 + 8, 0x10000000); }, "bad string"},
        {"string before the start", [&](auto& b) { ByteWriter(b).u32_at(string_table + 4 + 4, uint32_t(-0x100000)); },
         "bad string"},
        {"no file table", [&](auto& b) { ByteWriter(b).u16_at(info_body + 48, 0x9999); }, "INFO table 2106 missing"},
        {"no wave archive table", [&](auto& b) { ByteWriter(b).u16_at(info_body + 24, 0x9999); }, "INFO table 2103 missing"},
        {"sound table out of range", [&](auto& b) { ByteWriter(b).u32_at(info_body + 4, 0x7FFFFFF0); }, "bfsar: out of range"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        c.patch(b);
        auto r = open_sound_archive(nullptr, b);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(fmt::format("{:#}", r.error()), c.error) << c.what;
    }

    // A missing table comes back as its type, which each caller words itself.
    for (const auto& [field, type] : {std::pair{0, 0x2100}, std::pair{24, 0x2103}, std::pair{48, 0x2106}}) {
        std::vector<uint8_t> patched = good;
        ByteWriter(patched).u16_at(info_body + field, 0x9999);
        auto failed = read_sound_archive(nullptr, patched);
        ASSERT_FALSE(failed.has_value()) << type;
        EXPECT_EQ(failed.error().missing_info_table, type);
        EXPECT_EQ(fmt::format("{:#}", open_sound_archive(nullptr, patched).error()),
                  fmt::format("INFO table {:x} missing", type));
    }
    // Four bytes are too short to reach the INFO tables, so the field stays 0 and a caller can
    // tell this failure from a missing table.
    EXPECT_EQ(read_sound_archive(nullptr, std::vector<uint8_t>(4, 0)).error().missing_info_table, 0);

    // A leaf whose string index is past the string count is skipped, not an error.
    std::vector<uint8_t> b = good;
    ByteWriter(b).u32_at(string_table, 3);  // four names, three strings: the fourth leaf is dropped
    auto r = open_sound_archive(nullptr, b);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->name_map.size(), 3u);
    EXPECT_FALSE(r->name_map.contains("bgm_02"));
}

TEST(SoundArchive, ReferenceTableAbsentEntries) {
    // A 4-byte count, then three 8-byte entries with the type at +0 and the offset at +4. An
    // absent entry keeps its place as nullopt, so positions in the result still match those in the
    // data.
    std::vector<uint8_t> b(4 + 3 * 8, 0);
    ByteWriter(b).u32_at(0, 3);
    ByteWriter(b).u16_at(4, 0x2200);
    ByteWriter(b).u32_at(8, 0x40);
    ByteWriter(b).u16_at(12, 0);  // type 0
    ByteWriter(b).u32_at(16, 0x10);
    ByteWriter(b).u16_at(20, 0x2200);
    ByteWriter(b).u32_at(24, 0xFFFFFFFF);  // offset -1
    auto t = bfsar_read_reference_table(b, 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, (ReferenceTable{0x40, std::nullopt, std::nullopt}));
    // 27 bytes are left where the count asks for 4 + 3 x 8 = 28. The two reads after it also miss
    // by one byte: a u16 at 26 and an i32 at 24.
    b.resize(b.size() - 1);
    EXPECT_EQ(bfsar_read_reference_table(b, 0).error().message(), "bfsar: out of range");
    EXPECT_EQ(bfsar_read_u16(b, b.size() - 1).error().message(), "bfsar: out of range");
    EXPECT_EQ(bfsar_read_i32(b, b.size() - 3).error().message(), "bfsar: out of range");
}

TEST(SoundArchive, WaveArchiveAndSetErrors) {
    std::vector<uint8_t> wave = write_fwav(pcm16_wave({{1, 2, 3}}));
    std::vector<uint8_t> fwar = write_fwar({wave});
    // One wave id and three sounds: sound 0 uses wave id 0, sound 1 has no notes, and sound 2 asks
    // for wave id 5, which a list of one does not have.
    std::vector<uint8_t> fwsd = write_fwsd({{kWaveArchiveItem, 0}}, {{0}, {}, {5}});
    auto msg = [](const auto& r) { return r.has_value() ? std::string("ok") : fmt::format("{:#}", r.error()); };

    EXPECT_EQ(msg(fwar_wave_bytes(wave, 0)), "expected FWAR");
    EXPECT_EQ(msg(fwar_wave_bytes(fwar, 0)), "ok");
    EXPECT_EQ(msg(fwar_wave_bytes(fwar, 1)), "wave index out of range");
    {
        auto b = fwar;
        ByteWriter(b).u16_at(20, 0x1234);
        EXPECT_EQ(msg(fwar_wave_bytes(b, 0)), "FWAR INFO missing");
        b = fwar;
        ByteWriter(b).u16_at(32, 0x1234);
        EXPECT_EQ(msg(fwar_wave_bytes(b, 0)), "FWAR FILE missing");
        b = fwar;
        auto blocks = *bfsar_read_block_table(b, "FWAR");
        // Past the block header (8) and the count (4), the first entry holds its size at +8.
        ByteWriter(b).u32_at(blocks.at(kBlockSetInfo).offset + 8 + 4 + 8, 0x1000000);  // size of wave 0
        EXPECT_EQ(msg(fwar_wave_bytes(b, 0)), "FWAV out of range");
    }

    EXPECT_EQ(*fwsd_wave_id(fwsd, 0), (std::pair<uint32_t, uint32_t>{kWaveArchiveItem, 0}));
    EXPECT_EQ(msg(fwsd_wave_id(fwsd, 1)), "FWSD sound without notes");
    EXPECT_EQ(msg(fwsd_wave_id(fwsd, 2)), "FWSD wave id out of range");
    EXPECT_EQ(msg(fwsd_wave_id(fwsd, 3)), "FWSD sound index out of range");
    auto b = fwsd;
    ByteWriter(b).u16_at(20, 0x1234);
    EXPECT_EQ(msg(fwsd_wave_id(b, 0)), "FWSD INFO missing");
}

}  // namespace
}  // namespace ostrel::audio
