/*
 * Sets up the platform's AVC decoder, collects its pictures and runs the thread that does both. A
 * picture's planes are copied out of the codec buffer, converted to RGBA in a pooled frame and
 * sent down the frame channel. A hardware failure, at set-up or during feeding, leads to a
 * software decoder. Movies are stopped through a shared epoch: a thread keeps the value it started
 * with, and once the counter moves on, its conversions are refused and its waits for channel room
 * end.
 */
#include "movie/decoder.hpp"

#include <algorithm>
#include <atomic>
#include <shared_mutex>
#include <utility>

#include "base/log.hpp"
#include "movie/codec_thread.hpp"

namespace ostrel::movie {

namespace {

constexpr const char* kLogPlatform = "ostrel::movie::decoder::platform";
constexpr const char* kLogDecoder = "ostrel::movie::decoder";
constexpr int32_t kMinConfigureSize = 16;
constexpr int64_t kDrainWaitUs = 10'000;
// Empty polls (10 ms each) before the end of stream is given up.
constexpr int kDrainRetries = 200;

// `last` records only configuration failures. A codec that does not exist leaves it alone, so the
// caller can still report the more telling error from another name.
Result<MediaCodecDecoder> try_software_name(const CodecParams& params, std::string_view name,
                                            std::optional<Error>& last) {
    auto codec = media_codec_create_by_name(name);
    if (!codec) return fail("no codec");
    auto decoder = mediacodec_configure(params, std::move(codec), false);
    if (!decoder) last = decoder.error();
    return decoder;
}

// The counter only rises, so a stopped movie stays stopped even when newer ones start.
std::atomic<uint64_t> decoding_epoch{0};

// The stop of the current epoch, replaced by a fresh one as the epoch is raised.
struct EpochStop {
    // Guards `source` and keeps it in step with decoding_epoch: both change under this lock.
    std::mutex mutex;
    std::stop_source source;
};
EpochStop& epoch_stop() {
    // Never destroyed: decoder threads may still end during process exit.
    static auto* stop = new EpochStop;
    return *stop;
}

// Raises the epoch; the stop of the epoch it ends is handed back to be requested.
std::stop_source end_epoch() {
    EpochStop& e = epoch_stop();
    std::lock_guard lock(e.mutex);
    decoding_epoch.fetch_add(1, std::memory_order_acq_rel);
    // The old source is returned rather than stopped here, so callbacks of the stop run after the
    // lock is released.
    return std::exchange(e.source, std::stop_source());
}

// A picture is converted under a shared hold and only while its movie's epoch is
// current; stop_movie_decoding raises the epoch under the exclusive hold, so after it
// no conversion is running or can begin.
std::shared_timed_mutex& conversion_gate() {
    // Never destroyed: decoder threads may still end during process exit.
    static auto* gate = new std::shared_timed_mutex;
    return *gate;
}

// Converts the held planes into `frame` unless the movie's decoding was stopped.
bool convert_picture(const FrameSink& sink, const MediaCodecDecoder& d, MovieFrame& frame) {
    std::shared_lock hold(conversion_gate());
    // Tested inside the hold. Tested before it, a stop could complete between the test and the
    // conversion, which would then run after stop_movie_decoding had returned.
    if (movie_decoding_stopped(sink.epoch)) return false;
    yuv420_to_rgba(sink.planes, d.crop_width, d.crop_height, frame);
    return true;
}

}  // namespace

uint64_t movie_decoding_epoch() { return decoding_epoch.load(std::memory_order_acquire); }

bool movie_decoding_stopped(uint64_t epoch) { return movie_decoding_epoch() != epoch; }

std::stop_token movie_decoding_stop(uint64_t epoch) {
    EpochStop& e = epoch_stop();
    // Under the lock the epoch test and the token belong together; without it a movie of an ended
    // epoch could get the token of the next one.
    std::lock_guard lock(e.mutex);
    if (!movie_decoding_stopped(epoch)) return e.source.get_token();
    std::stop_source ended;
    ended.request_stop();
    return ended.get_token();
}

Result<void> stop_movie_decoding(std::chrono::milliseconds deadline) {
    std::unique_lock hold(conversion_gate(), std::defer_lock);
    // When the lock is gained it is kept until return, so the epoch rises with no conversion
    // running. On a timeout the epoch is raised without it and the caller gets an error, but
    // threads still see the stop.
    const bool held = hold.try_lock_for(deadline);
    // Raised either way: a conversion still running ends its thread after it. The stop
    // wakes the decoders that wait for room in a frame channel nobody reads.
    end_epoch().request_stop();
    if (!held) return fail("a movie picture conversion still ran after {} ms", deadline.count());
    return {};
}

MovieFrame MovieFramePool::take() {
    std::lock_guard lock(mutex_);
    // An empty pool is no failure: the caller gets a blank frame for the conversion to fill.
    if (buffers_.empty()) return {};
    MovieFrame f = std::move(buffers_.back());
    buffers_.pop_back();
    return f;
}

void MovieFramePool::give_back(MovieFrame frame) {
    std::lock_guard lock(mutex_);
    if (buffers_.size() < kFramePoolLimit) buffers_.push_back(std::move(frame));
}

size_t MovieFramePool::idle() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

PictureGeometry MediaCodecDecoder::geometry() const {
    // The values are positional, so their order has to follow PictureGeometry.
    return {crop_x, crop_y, crop_width, crop_height, stride, slice_height, colour_format, hardware};
}

// Having no hardware codec leads to software without a warning; only one that exists but fails to
// configure or start is logged.
Result<MediaCodecDecoder> mediacodec_create_hardware(const CodecParams& params) {
    if (auto codec = media_codec_create_by_type(kAvcMime)) {
        auto decoder = mediacodec_configure(params, std::move(codec), true);
        if (decoder) return decoder;
        LOG_WARN(kLogPlatform, "AMediaCodec hardware decoder init failed, trying software fallback: {:#}",
                 decoder.error());
    }
    return mediacodec_create_software(params);
}

Result<MediaCodecDecoder> mediacodec_create_software(const CodecParams& params) {
    std::optional<Error> last;
    // The names are tried in order and the first that starts wins. If the first fails to configure
    // and the second does not exist, the first one's error is reported.
    for (std::string_view name : {kSoftwareCodecC2, kSoftwareCodecOmx}) {
        auto decoder = try_software_name(params, name, last);
        if (decoder) return decoder;
    }
    if (last) return fail(std::move(*last));
    return fail("AMediaCodec software decoder unavailable ({} / {})", kSoftwareCodecC2, kSoftwareCodecOmx);
}

// Takes over the codec: on success it moves into the returned decoder, on failure it is destroyed
// with the parameter.
Result<MediaCodecDecoder> mediacodec_configure(const CodecParams& params, std::unique_ptr<MediaCodec> codec,
                                               bool hardware) {
    // The upper clamp comes first so that the cast cannot turn negative: 4,000,000,000 becomes
    // 2147483647 and 0 becomes 16. These values only configure the codec; the decoder below starts
    // from the unclamped size.
    const int32_t width = std::max<int32_t>(int32_t(std::min<uint32_t>(params.width, INT32_MAX)), kMinConfigureSize);
    const int32_t height = std::max<int32_t>(int32_t(std::min<uint32_t>(params.height, INT32_MAX)), kMinConfigureSize);
    auto format = media_format_new();
    if (!format) return fail("AMediaFormat_new failed");
    format->set_string("mime", std::string(kAvcMime));
    format->set_int32("width", width);
    format->set_int32("height", height);
    format->set_int32("color-format", kColorYuv420Flexible);
    int32_t status = codec->configure(*format);
    format.reset();
    if (status != 0) {
        // Some decoders refuse the colour format: try once without it.
        auto plain = media_format_new();
        // Without a second format object, `status` keeps the first refusal and is reported below.
        if (plain) {
            plain->set_string("mime", std::string(kAvcMime));
            plain->set_int32("width", width);
            plain->set_int32("height", height);
            status = codec->configure(*plain);
        }
    }
    if (status != 0) return fail("AMediaCodec_configure failed: {}", status);
    status = codec->start();
    if (status != 0) return fail("AMediaCodec_start failed: {}", status);
    MediaCodecDecoder d;
    d.codec = std::move(codec);
    d.timescale = params.timescale == 0 ? 1 : params.timescale;
    // Starting values for whatever the codec's output format leaves out; they have to be set
    // before that format is read.
    d.width = d.crop_width = d.stride = params.width;
    d.height = d.crop_height = d.slice_height = params.height;
    d.hardware = hardware;
    mediacodec_read_output_format(d);
    return d;
}

// Called after start, on a format change and while the colour format is unsettled. Without a
// format the previous geometry stands; a missing width or height keeps its old value, while
// stride, slice height and crop are worked out afresh.
void mediacodec_read_output_format(MediaCodecDecoder& d) {
    auto format = d.codec->output_format();
    if (!format) return;
    if (auto w = format->get_int32("width"); w && *w > 0) d.width = uint32_t(*w);
    if (auto h = format->get_int32("height"); h && *h > 0) d.height = uint32_t(*h);
    const auto stride = format->get_int32("stride");
    // A stride below the width cannot hold a row and is replaced by it: for width 320, a stride of
    // 384 is kept but 0 becomes 320. Slice height follows the same rule against the height.
    d.stride = stride && *stride > 0 && uint32_t(*stride) >= d.width ? uint32_t(*stride) : d.width;
    const auto slice = format->get_int32("slice-height");
    d.slice_height = slice && *slice > 0 && uint32_t(*slice) >= d.height ? uint32_t(*slice) : d.height;
    if (auto c = format->get_int32("color-format")) {
        d.colour_format = *c;
        d.colour_format_known = true;
    }
    const auto left = format->get_int32("crop-left"), top = format->get_int32("crop-top");
    const auto right = format->get_int32("crop-right"), bottom = format->get_int32("crop-bottom");
    const int64_t l = left && *left >= 0 ? *left : 0;
    const int64_t t = top && *top >= 0 ? *top : 0;
    d.crop_x = 0;
    d.crop_y = 0;
    d.crop_width = d.width;
    d.crop_height = d.height;
    // Right and bottom are inclusive, hence the + 1 below. An absent, negative or reversed edge
    // leaves the full picture set above.
    if (right && bottom && *right >= 0 && *bottom >= 0 && *right >= l && *bottom >= t) {
        const int64_t stride64 = d.stride, slice64 = d.slice_height;
        // Origin and size are made even because 4:2:0 chroma has one sample per 2x2 pixels, and
        // are held within the stride. With stride 384, left 3 and right 322, x is 2 and the width
        // min(382, 320) = 320.
        const int64_t x = std::min(std::max<int64_t>(stride64 - 2, 0), l & ~int64_t(1));
        const int64_t w = std::min(std::max<int64_t>(stride64 - x, 0), int64_t(*right) - l + 1) & ~int64_t(1);
        const int64_t y = std::min(std::max<int64_t>(slice64 - 2, 0), t & ~int64_t(1));
        const int64_t h = std::min(std::max<int64_t>(slice64 - y, 0), int64_t(*bottom) - t + 1) & ~int64_t(1);
        // A one-pixel crop rounds down to 0, and the full picture is then used.
        if (w != 0 && h != 0) {
            d.crop_x = uint32_t(x);
            d.crop_y = uint32_t(y);
            d.crop_width = uint32_t(w);
            d.crop_height = uint32_t(h);
        }
    }
}

// Without `wait` this returns once nothing is ready. With it, it goes on until the end-of-stream
// flag or 200 empty polls in a row, about 2 s; anything else the codec returns restarts that
// count.
Result<void> mediacodec_drain_outputs(MediaCodecDecoder& d, FrameSink& sink, bool wait) {
    const int64_t timeout = wait ? kDrainWaitUs : 0;
    int empty_polls = 0;
    for (;;) {
        BufferInfo info;
        const int64_t index = d.codec->dequeue_output_buffer(info, timeout);
        if (index == kInfoOutputBuffersChanged) {
            empty_polls = 0;
            continue;
        }
        if (index == kInfoOutputFormatChanged) {
            empty_polls = 0;
            // The buffers that follow use the new layout, so it has to be read before the next
            // picture is taken.
            mediacodec_read_output_format(d);
            continue;
        }
        if (index == kInfoTryAgainLater) {
            if (!wait) return {};
            if (++empty_polls >= kDrainRetries) {
                LOG_WARN(kLogPlatform, "AMediaCodec drain_outputs timed out waiting for EOS after {} retries",
                         kDrainRetries);
                // Running out of polls counts as success, so the pictures already delivered do not
                // cause a second decoding in software.
                return {};
            }
            continue;
        }
        if (index < 0) return fail("AMediaCodec_dequeueOutputBuffer failed: {}", index);
        empty_polls = 0;
        // The flexible format names no single plane layout, so the format is read again until the
        // codec gives a concrete one.
        if (!d.colour_format_known || d.colour_format == 0 || d.colour_format == kColorYuv420Flexible)
            mediacodec_read_output_format(d);
        size_t size = 0;
        const uint8_t* buffer = d.codec->output_buffer(size_t(index), &size);
        std::optional<Error> broken;
        bool have_planes = false;
        // A buffer without data, such as a bare end-of-stream marker, yields no picture but still
        // passes through the release and the flag test below.
        if (d.crop_width != 0 && d.crop_height != 0 && info.size > 0 && buffer &&
            uint64_t(std::max(info.offset, 0)) < size) {
            auto taken = extract_planes(d.geometry(), std::span<const uint8_t>(buffer, size), info.offset, info.size,
                                        sink.planes);
            if (taken)
                have_planes = true;
            else
                broken = std::move(taken.error());
        }
        // After the consumer has closed, buffers are still dequeued and released, but nothing more
        // is converted or sent.
        if (have_planes && !sink.consumer_closed) {
            // Only pictures whose planes were extracted use up the skip count.
            if (sink.skip != 0) {
                --sink.skip;
            } else if (d.crop_width != kMovieWidth || d.crop_height != kMovieHeight) {
                // Every picture of such a movie is dropped: one warning says so.
                if (!std::exchange(sink.wrong_size_warned, true))
                    LOG_WARN(kLogDecoder, "movie frame is {}x{}, expected {}x{}", d.crop_width, d.crop_height,
                             kMovieWidth, kMovieHeight);
            } else if (MovieFrame frame = sink.pool->take(); !convert_picture(sink, d, frame)) {
                LOG_DEBUG(kLogDecoder, "movie decoding was stopped");
                sink.consumer_closed = true;
            } else {
                ++sink.delivered;
                // Can block until the channel has room, which holds decoding back to the
                // consumer's pace; sink.stop ends that wait.
                const SendStatus sent = sink.frames.send(std::move(frame), sink.stop);
                if (sent == SendStatus::Disconnected) {
                    LOG_DEBUG(kLogDecoder, "movie consumer closed the frame channel");
                    sink.consumer_closed = true;
                } else if (sent != SendStatus::Ok) {
                    LOG_DEBUG(kLogDecoder, "movie decoding was stopped while nobody took its pictures");
                    sink.consumer_closed = true;
                }
            }
        }
        // Reached on the failure path too: an extraction error waits in `broken` so that the codec
        // gets its buffer back first. Nothing here reads the buffer after this; the conversion
        // used the extracted planes.
        d.codec->release_output_buffer(size_t(index), false);
        if (broken) return fail(std::move(*broken));
        if (info.flags & kBufferFlagEndOfStream) return {};
    }
}

void mediacodec_release(std::unique_ptr<MediaCodec>& codec) {
    // Accepts an already released codec, which happens at the thread's end when no software
    // decoder could be created.
    if (!codec) return;
    codec->stop();
    codec.reset();
}

void platform_decoder_thread_main(CodecJob job) {
    auto created = job.create(job.params);
    if (!created) {
        job.started.try_send({false, std::move(created.error())});
        return;
    }
    MediaCodecDecoder decoder = std::move(*created);
    job.started.try_send({true, Error()});
    // Drops this thread's sender, since the only report has been made.
    job.started = {};
    FrameSink sink{std::move(job.frames), {}, job.pool, job.skip, 0, false, false, job.epoch,
                   movie_decoding_stop(job.epoch)};
    Result<void> fed = feed_avc_samples(decoder, job.cursor, job.config, sink);
    // Only hardware failures are retried. A stop or a departed consumer normally returns success
    // from the feed, so it does not start a second decoder.
    if (!fed && decoder.hardware) {
        LOG_WARN(kLogDecoder, "{} hardware decoding failed, decoding in software: {:#}", kCodecBackendName,
                 fed.error());
        // The failed codec is let go before the software one is requested, so the two do not exist
        // at once.
        mediacodec_release(decoder.codec);
        auto software = mediacodec_create_software(job.params);
        if (!software) {
            fed = fail(std::move(software.error()));
        } else {
            decoder = std::move(*software);
            // key_sample counts from 0 and the cursor from 1, so key sample 0 restarts at 1.
            job.cursor.next = job.key_sample + 1;
            // Decoding starts over at the key sample, so pictures already sent come out again and
            // must be dropped with the original skip: 30 delivered and a skip of 2 give 32.
            // `delivered` is cleared only after this sum.
            sink.skip = sink.delivered + job.skip;
            sink.delivered = 0;
            fed = feed_avc_samples(decoder, job.cursor, job.config, sink);
        }
    }
    // After the start report, errors reach only the log; the consumer just sees the frames end
    // when `sink` and its sender are destroyed on return.
    if (!fed) LOG_WARN(kLogDecoder, "{}: {:#}", kCodecBackendName, fed.error());
    mediacodec_release(decoder.codec);
}

}  // namespace ostrel::movie
