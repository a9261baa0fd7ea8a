#pragma once
// The MP4 container reader of the movies: the box parser (movie and track headers,
// sample descriptions, sample tables) and the per-sample byte ranges and times it
// yields. Every size, count and offset is checked against its box and the file; the
// sample tables are expanded once, bounded by the track's sample count.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/query_ref.hpp"

namespace ostrel::movie {

// Most samples one track may hold (about 9 hours of 30 fps video).
inline constexpr uint32_t kMaxMp4Samples = 1u << 20;
// Most bytes of the movie box, the only box read whole.
inline constexpr uint64_t kMaxMoovBytes = 64ull << 20;
// Most tracks of one movie.
inline constexpr size_t kMaxMp4Tracks = 64;

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The AVC sample entry with its decoder configuration record.
struct AvcEntry {
    uint16_t width = 0, height = 0;
    bool has_config = false;
    uint8_t length_size_minus_one = 3;
    std::vector<std::vector<uint8_t>> sps, pps;
};

// The three fields of an AAC AudioSpecificConfig the decoder is given.
struct AacConfig {
    uint8_t object_type = 0, frequency_index = 0, channel_config = 0;
};

struct Mp4aEntry {
    std::optional<AacConfig> config;
};

struct Mp4Track {
    uint32_t id = 0;
    uint32_t handler = 0;  // fourcc: "vide", "soun", ...
    uint32_t timescale = 0;
    uint64_t duration = 0;  // in timescale units
    std::optional<AvcEntry> avc;
    std::optional<Mp4aEntry> mp4a;
    // Sum of the edit list's segment durations (movie timescale), when there is one.
    std::optional<uint64_t> edit_duration;
    // Sync samples as stored (1-based); none when the track has no sync-sample table.
    std::optional<std::vector<uint32_t>> sync_samples;
    bool has_composition_offsets = false;
    // Per sample, in decode order.
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> decode_times;
    std::vector<uint32_t> durations;
    std::vector<int32_t> composition_offsets;
    std::vector<uint8_t> sync;  // 1 for a sync sample (every sample without a sync table)

    uint32_t sample_count() const { return uint32_t(sizes.size()); }
};

struct Mp4Movie {
    uint32_t timescale = 0;
    std::vector<Mp4Track> tracks;

    const Mp4Track* track_by_handler(uint32_t handler) const;
    const Mp4Track* track_by_id(uint32_t id) const;
};

// Reads `bytes.size()` bytes at `offset` exactly, or fails; called only while the parse runs.
using ReadAt = QueryRef<Result<void>(uint64_t offset, std::span<uint8_t> bytes)>;

// Parses the headers of a file of `file_length` bytes. Errors name the broken box.
Result<Mp4Movie> parse_mp4(ReadAt read, uint64_t file_length);
Result<Mp4Movie> parse_mp4(std::span<const uint8_t> file);

// Composition time (decode time + offset) of every sample, in decode order.
std::vector<int64_t> movie_sample_times(const Mp4Track& track);

// Whole frames per second: sample count x 1000 / the duration in whole milliseconds;
// 30 when that is 0 or the timescale is 0.
float video_frame_rate(const Mp4Track& track);

// The 2-byte AudioSpecificConfig rebuilt from the entry's three fields.
std::vector<uint8_t> audio_specific_config(const AacConfig& c);

}  // namespace ostrel::movie

namespace ostrel::movie {

// ---- the opened movie file, shared by the cursors of one opening

// One sample as read through a cursor.
struct Mp4Sample {
    std::vector<uint8_t> bytes;
    uint64_t decode_time = 0;
    uint32_t duration = 0;
    int32_t rendering_offset = 0;
    bool sync = false;
};

// The open file and its parsed headers, behind one lock.
class SharedMp4 {
public:
    SharedMp4(int fd, uint64_t length, Mp4Movie movie);
    ~SharedMp4();
    SharedMp4(const SharedMp4&) = delete;
    SharedMp4& operator=(const SharedMp4&) = delete;

    const Mp4Movie& movie() const { return movie_; }
    // Reads sample `number` (1-based) of a track with the lock held.
    Result<Mp4Sample> read_sample(uint32_t track_id, uint32_t number);

private:
    std::mutex mutex_;
    int fd_;
    uint64_t length_;
    Mp4Movie movie_;
};

struct TrackSampleCursor {
    std::shared_ptr<SharedMp4> reader;
    uint32_t track_id = 0;
    uint32_t next = 1;  // 1-based
    uint32_t last = 0;  // the track's sample count
};

struct OpenedMp4 {
    std::shared_ptr<SharedMp4> reader;
    TrackSampleCursor video;
    std::optional<TrackSampleCursor> sound;
};

// Opens a movie: "opening {}" around the system error, "reading the MP4 headers" around
// a parse failure, "no video track" without a "vide" track.
Result<OpenedMp4> movie_open_mp4(const std::string& path);

// A cursor on a track at its first sample; "missing mp4 track".
Result<TrackSampleCursor> mp4_track_by_id(const std::shared_ptr<SharedMp4>& reader, uint32_t track_id);

// The cursor's next sample and a step on, or none at the end. Errors are wrapped in
// "reading sample {} of track {}".
Result<std::optional<Mp4Sample>> mp4_read_sample_locked(TrackSampleCursor& cursor);

}  // namespace ostrel::movie
