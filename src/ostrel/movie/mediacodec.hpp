#pragma once
// The platform media codec layer: the calls the movie decoder makes, shaped like the
// Android NDK media codec (create by type or by name, configure, start, input and
// output buffers, output format keys), implemented over libavcodec's H.264 decoder.
// The decoder created by type counts as the hardware decoder; the two software names
// map to the same decoder. Faults can be injected for the fallback paths, and a
// scripted codec makes pictures from its inputs for tests that feed made-up samples.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::movie {

inline constexpr std::string_view kCodecBackendName = "Android AMediaCodec";
inline constexpr std::string_view kAvcMime = "video/avc";
inline constexpr std::string_view kSoftwareCodecC2 = "c2.android.avc.decoder";
inline constexpr std::string_view kSoftwareCodecOmx = "OMX.google.h264.decoder";

// dequeue_output_buffer's answers other than an index.
inline constexpr int64_t kInfoTryAgainLater = -1;
inline constexpr int64_t kInfoOutputFormatChanged = -2;
inline constexpr int64_t kInfoOutputBuffersChanged = -3;
// The end-of-stream bit of a buffer's flags.
inline constexpr uint32_t kBufferFlagEndOfStream = 4;

class MediaFormat {
public:
    void set_string(std::string key, std::string value) { strings_[std::move(key)] = std::move(value); }
    void set_int32(std::string key, int32_t value) { ints_[std::move(key)] = value; }
    std::optional<int32_t> get_int32(const std::string& key) const;
    std::optional<std::string> get_string(const std::string& key) const;

private:
    std::map<std::string, std::string> strings_;
    std::map<std::string, int32_t> ints_;
};

struct BufferInfo {
    int32_t offset = 0;
    int32_t size = 0;
    int64_t presentation_time_us = 0;
    uint32_t flags = 0;
};

class MediaCodec {
public:
    virtual ~MediaCodec() = default;
    // Status 0 on success.
    virtual int32_t configure(const MediaFormat& format) = 0;
    virtual int32_t start() = 0;
    virtual void stop() = 0;
    // The current output format, or null.
    virtual std::unique_ptr<MediaFormat> output_format() = 0;
    // An input buffer index, or a negative value when none is free.
    virtual int64_t dequeue_input_buffer(int64_t timeout_us) = 0;
    virtual uint8_t* input_buffer(size_t index, size_t* size) = 0;
    virtual int32_t queue_input_buffer(size_t index, size_t offset, size_t size, uint64_t time_us, uint32_t flags) = 0;
    // An output buffer index or one of the kInfo answers; other negatives are errors.
    virtual int64_t dequeue_output_buffer(BufferInfo& info, int64_t timeout_us) = 0;
    virtual const uint8_t* output_buffer(size_t index, size_t* size) = 0;
    virtual void release_output_buffer(size_t index, bool render) = 0;
};

// Null when there is no such codec.
std::unique_ptr<MediaCodec> media_codec_create_by_type(std::string_view mime);
std::unique_ptr<MediaCodec> media_codec_create_by_name(std::string_view name);
// Null when a format cannot be made.
std::unique_ptr<MediaFormat> media_format_new();

// One input buffer queued into a scripted codec.
struct QueuedInput {
    size_t size = 0;
    uint64_t time_us = 0;
    uint32_t flags = 0;
};

// Faults of the codec layer, for tests. A codec reads them when it is created.
struct MediaCodecFaults {
    bool no_codec_by_type = false;              // create by type gives null
    std::vector<std::string> missing_names;     // create by name gives null for these
    bool hardware_refuses_color_format = false; // the by-type codec refuses "color-format"
    bool configure_fails = false;               // every configure fails (status -10000)
    bool format_new_fails = false;
    // The by-type codec's output fails after this many pictures.
    std::optional<uint64_t> hardware_fails_after;
    // Output layout: colour format 19 (planar) or 21 (semi-planar), padding and crop keys.
    int32_t colour_format = 19;
    std::optional<int32_t> stride, slice_height, crop_left, crop_top, crop_right, crop_bottom;
    size_t input_capacity = 0;  // bytes of one input buffer; 0: the default
    bool no_input_buffer = false;    // dequeue_input_buffer never gives one
    bool null_input_buffer = false;  // input_buffer gives null
    int32_t queue_status = 0;        // queue_input_buffer's status when not 0
    // Pictures are made up instead of decoded: one per non-empty input, its luma the
    // input's last byte, chroma 128, of the configured size.
    bool scripted = false;
    // Every input queued into a scripted codec, when set.
    std::shared_ptr<std::vector<QueuedInput>> queued;
    std::shared_ptr<std::mutex> queued_mutex = std::make_shared<std::mutex>();
};

// Installs the faults for codecs created from now on (null: none).
void set_media_codec_faults(std::shared_ptr<const MediaCodecFaults> faults);

}  // namespace ostrel::movie
