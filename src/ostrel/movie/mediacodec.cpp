/*
 * Turns compressed input buffers into laid-out pictures behind the index-based buffer calls of
 * MediaCodec. The shared base class keeps the protocol state, while its two subclasses supply the
 * decoding: one through libavcodec, one by making pictures up. Decoding runs synchronously inside
 * queue_input_buffer(): decode() passes pictures to emit(), which appends them to a ready queue,
 * and dequeue_output_buffer() moves them from there into a map of held buffers until they are
 * released. A client has to call configure(), then start(), before input is accepted. Each codec
 * keeps the fault set that was installed when it was created.
 */
#include "movie/mediacodec.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace ostrel::movie {

namespace {

// The platform's catch-all failure status.
constexpr int32_t kMediaErrorUnknown = -10000;
// Bytes of one input buffer unless a fault says otherwise.
constexpr size_t kDefaultInputCapacity = 1 << 20;
// Chroma of a made-up picture: no colour.
constexpr uint8_t kNeutralChroma = 128;

// Guards the pointer below, not the set behind it: that is const, and codecs share ownership of
// it.
std::mutex faults_mutex;
std::shared_ptr<const MediaCodecFaults> installed_faults;

// Gives a default set when none is installed, so callers can dereference the result without a null
// check.
std::shared_ptr<const MediaCodecFaults> current_faults() {
    std::lock_guard lock(faults_mutex);
    return installed_faults ? installed_faults : std::make_shared<const MediaCodecFaults>();
}

// One decoded picture in plain planar form.
struct Picture {
    // Both sizes are even: the producers clear the low bit, because the chroma planes hold half
    // the columns and half the rows.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> y, u, v;  // rows of width, width / 2, width / 2 bytes
    uint64_t time_us = 0;
};

// Codec state shared by the real and the scripted codec: configuration, one input
// buffer, and a queue of laid-out outputs handed out by index.
class CodecBase : public MediaCodec {
public:
    // The parameter is moved into faults_ first, so the capacity is read through the member and
    // not through the emptied parameter.
    CodecBase(std::shared_ptr<const MediaCodecFaults> faults, bool hardware)
        : faults_(std::move(faults)), hardware_(hardware),
          capacity_(faults_->input_capacity ? faults_->input_capacity : kDefaultInputCapacity),
          // The decoder reads a little past the end of its input: zero padding behind it.
          input_(capacity_ + AV_INPUT_BUFFER_PADDING_SIZE) {}

    // Nothing is stored until the checks have passed, so a refused format leaves the codec
    // unconfigured and start() fails.
    int32_t configure(const MediaFormat& format) override {
        if (faults_->configure_fails) return kMediaErrorUnknown;
        // A format without a mime compares unequal to the string as well and is refused.
        if (format.get_string("mime") != std::string(kAvcMime)) return kMediaErrorUnknown;
        // The test is for the key being present, not for its value: a "color-format" of 0 is
        // refused too.
        if (hardware_ && faults_->hardware_refuses_color_format && format.get_int32("color-format"))
            return kMediaErrorUnknown;
        const auto w = format.get_int32("width"), h = format.get_int32("height");
        // Signed values are checked before the casts below, where -1 would become a width of
        // 4294967295.
        if (!w || !h || *w <= 0 || *h <= 0) return kMediaErrorUnknown;
        width_ = uint32_t(*w);
        height_ = uint32_t(*h);
        configured_ = true;
        return 0;
    }

    // Needs a successful configure(). The input and queue calls refuse work until the decoder has
    // opened here.
    int32_t start() override {
        if (!configured_) return kMediaErrorUnknown;
        if (!open_decoder()) return kMediaErrorUnknown;
        started_ = true;
        return 0;
    }

    // Closes the input side alone. The decoder stays allocated until destruction, and pictures
    // already queued can still be dequeued.
    void stop() override { started_ = false; }

    // Describes the size last taken from the output queue, or the configured one before that.
    // Stride and slice height appear as the faults give them, and are absent otherwise, while
    // emit() lays out with at least the picture size.
    std::unique_ptr<MediaFormat> output_format() override {
        auto f = std::make_unique<MediaFormat>();
        f->set_string("mime", "video/raw");
        f->set_int32("width", int32_t(width_));
        f->set_int32("height", int32_t(height_));
        f->set_int32("color-format", faults_->colour_format);
        if (faults_->stride) f->set_int32("stride", *faults_->stride);
        if (faults_->slice_height) f->set_int32("slice-height", *faults_->slice_height);
        f->set_int32("crop-left", faults_->crop_left.value_or(0));
        f->set_int32("crop-top", faults_->crop_top.value_or(0));
        // The right and bottom crop edges are inclusive: a width of 1920 gives 1919.
        f->set_int32("crop-right", faults_->crop_right.value_or(int32_t(width_) - 1));
        f->set_int32("crop-bottom", faults_->crop_bottom.value_or(int32_t(height_) - 1));
        return f;
    }

    // There is a single input buffer, index 0. It is unavailable while a client holds it, and for
    // good once the end of the stream was queued.
    int64_t dequeue_input_buffer(int64_t) override {
        return started_ && !input_held_ && !eos_queued_ && !faults_->no_input_buffer ? 0 : -1;
    }

    uint8_t* input_buffer(size_t index, size_t* size) override {
        if (index != 0 || !started_ || faults_->null_input_buffer) return nullptr;
        // The buffer counts as held from here, not from dequeue_input_buffer(), which reserves
        // nothing.
        input_held_ = true;
        *size = capacity_;
        return input_.data();
    }

    int32_t queue_input_buffer(size_t index, size_t offset, size_t size, uint64_t time_us, uint32_t flags) override {
        // The offset is checked first so that the subtraction cannot wrap. With a capacity of 100
        // and an offset of 60, a size of 50 is refused because 40 bytes remain.
        if (index != 0 || !started_ || offset > capacity_ || size > capacity_ - offset)
            return kMediaErrorUnknown;
        // An injected status returns before the hold is cleared, so a buffer obtained through
        // input_buffer() stays held and no further one is given out.
        if (faults_->queue_status != 0) return faults_->queue_status;
        input_held_ = false;
        const bool eos = flags & kBufferFlagEndOfStream;
        // Recorded ahead of decoding, so an input the decoder then fails on is in the list as
        // well. The list is shared with whoever installed the faults, hence the mutex that travels
        // with it.
        if (faults_->queued) {
            std::lock_guard lock(*faults_->queued_mutex);
            faults_->queued->push_back({size, time_us, flags});
        }
        // Pictures this input completes are in ready_ when decode() returns.
        if (!decode(std::span<const uint8_t>(input_.data() + offset, size), time_us, eos)) return kMediaErrorUnknown;
        if (eos) {
            eos_queued_ = true;
            // The marker is queued after decode() has flushed the last pictures, so a client that
            // reaches it has received them all. It carries no bytes and does not count as a
            // delivered picture.
            Output marker;
            marker.info.flags = kBufferFlagEndOfStream;
            ready_.push_back(std::move(marker));
        }
        return 0;
    }

    int64_t dequeue_output_buffer(BufferInfo& info, int64_t) override {
        // With a limit of 2, two pictures go out and each later call fails; a limit of 0 fails at
        // the first call. Format changes and the end marker do not count.
        if (hardware_ && faults_->hardware_fails_after && delivered_ >= *faults_->hardware_fails_after)
            return kMediaErrorUnknown;
        if (ready_.empty()) return kInfoTryAgainLater;
        Output out = std::move(ready_.front());
        ready_.pop_front();
        if (out.format_change) {
            // The new size takes effect when the entry is dequeued, not when it was queued, so
            // pictures waiting ahead of it still go out under the old size.
            width_ = out.width;
            height_ = out.height;
            return kInfoOutputFormatChanged;
        }
        info = out.info;
        if (out.info.size > 0) ++delivered_;
        // Indices keep rising and are not reused, so a released index cannot come to name a newer
        // picture.
        const size_t index = next_index_++;
        held_[index] = std::move(out);
        return int64_t(index);
    }

    // The pointer stays valid until this index is released, since adding or erasing other map
    // entries does not move this one. An unknown index gives null and leaves *size untouched. The
    // end marker has size 0, and its pointer may be null.
    const uint8_t* output_buffer(size_t index, size_t* size) override {
        auto it = held_.find(index);
        if (it == held_.end()) return nullptr;
        *size = it->second.bytes.size();
        return it->second.bytes.data();
    }

    // Frees the picture's bytes. Releasing an unknown index does nothing, and the render flag is
    // ignored.
    void release_output_buffer(size_t index, bool) override { held_.erase(index); }

protected:
    // Called by start(), once configure() has set the size.
    virtual bool open_decoder() = 0;
    // Decodes one input; pictures go to emit(). False on a decoder failure.
    virtual bool decode(std::span<const uint8_t> data, uint64_t time_us, bool eos) = 0;

    // Lays a picture out as the configured colour format and padding ask.
    void emit(const Picture& p) {
        // The first picture is preceded by a format change even if its size equals the configured
        // one, because announced_ starts false.
        if (p.width != width_ || p.height != height_ || !announced_) {
            Output change;
            change.format_change = true;
            change.width = p.width;
            change.height = p.height;
            ready_.push_back(std::move(change));
            announced_ = true;
        }
        const size_t w = p.width, h = p.height;
        // A missing or negative stride counts as 0 and is then raised to the picture width, so the
        // row copies below stay inside the buffer. For a width of 1920, a stride of 2048 is used
        // as it is and one of 100 becomes 1920. The slice height is treated likewise.
        const size_t stride = std::max<size_t>(size_t(std::max(faults_->stride.value_or(0), 0)), w);
        const size_t slice = std::max<size_t>(size_t(std::max(faults_->slice_height.value_or(0), 0)), h);
        // Any format other than 21 is laid out as three planes.
        const bool planar = faults_->colour_format != 21;
        Output out;
        // Padding is zero. At stride 1920 and slice height 1088, luma takes 2088960 bytes and
        // chroma 1044480 in either layout.
        out.bytes.assign(stride * slice + (planar ? 2 * (stride / 2) * (slice / 2) : stride * (slice / 2)), 0);
        for (size_t r = 0; r < h; ++r) std::memcpy(out.bytes.data() + r * stride, p.y.data() + r * w, w);
        uint8_t* chroma = out.bytes.data() + stride * slice;
        for (size_t r = 0; r < h / 2; ++r)
            for (size_t j = 0; j < w / 2; ++j) {
                const uint8_t u = p.u[r * (w / 2) + j], v = p.v[r * (w / 2) + j];
                if (planar) {
                    chroma[r * (stride / 2) + j] = u;
                    // The V plane begins after slice / 2 rows of U, counting the padding rows: 544
                    // * 960 = 522240 bytes in for stride 1920 and slice height 1088.
                    chroma[(slice / 2) * (stride / 2) + r * (stride / 2) + j] = v;
                } else {
                    // Semi-planar chroma shares one plane with full-stride rows, U before V in
                    // each pair.
                    chroma[r * stride + 2 * j] = u;
                    chroma[r * stride + 2 * j + 1] = v;
                }
            }
        // The size covers the padding too, so a reader has to apply stride, slice height and crop.
        out.info.size = int32_t(out.bytes.size());
        out.info.presentation_time_us = int64_t(p.time_us);
        ready_.push_back(std::move(out));
    }

    // Members are initialised in declaration order: capacity_ is computed from faults_, and input_
    // from capacity_. Reordering them would read values not yet set.
    std::shared_ptr<const MediaCodecFaults> faults_;
    bool hardware_;
    uint32_t width_ = 0, height_ = 0;

private:
    struct Output {
        std::vector<uint8_t> bytes;
        BufferInfo info;
        bool format_change = false;
        uint32_t width = 0, height = 0;
    };
    size_t capacity_;
    std::vector<uint8_t> input_;
    bool configured_ = false, started_ = false, input_held_ = false, eos_queued_ = false, announced_ = false;
    std::deque<Output> ready_;
    std::map<size_t, Output> held_;
    size_t next_index_ = 0;
    uint64_t delivered_ = 0;
};

// libavcodec's H.264 decoder behind a parser, so that input buffers may split or join
// access units as the codec's clients do.
class AvcodecCodec final : public CodecBase {
public:
    using CodecBase::CodecBase;
    // These calls accept null, so a codec that was never started, or whose open_decoder() failed
    // halfway, is destroyed the same way.
    ~AvcodecCodec() override {
        av_parser_close(parser_);
        avcodec_free_context(&context_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
    }

protected:
    // On failure, whatever was allocated is left to the destructor.
    bool open_decoder() override {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (!codec) return false;
        context_ = avcodec_alloc_context3(codec);
        parser_ = av_parser_init(AV_CODEC_ID_H264);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!context_ || !parser_ || !packet_ || !frame_) return false;
        // With more threads libavcodec may decode frames in parallel, which holds pictures back by
        // a frame for each extra thread.
        context_->thread_count = 1;
        return avcodec_open2(context_, codec, nullptr) == 0;
    }

    // The parser gathers bytes across calls and hands out a unit once it has seen where it ends,
    // so one input may yield no picture or several.
    bool decode(std::span<const uint8_t> data, uint64_t time_us, bool eos) override {
        const uint8_t* p = data.data();
        size_t left = data.size();
        while (left > 0) {
            uint8_t* out = nullptr;
            int out_size = 0;
            const int used = av_parser_parse2(parser_, context_, &out, &out_size, p, int(left), int64_t(time_us),
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) return false;
            p += used;
            left -= size_t(used);
            if (out_size > 0 && !send(out, out_size)) return false;
        }
        if (!eos) return true;
        uint8_t* out = nullptr;
        int out_size = 0;
        // Empty input makes the parser give up the last unit, which it was still holding because
        // no following one had marked its end.
        av_parser_parse2(parser_, context_, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (out_size > 0 && !send(out, out_size)) return false;
        // A null packet starts draining: receive() then collects the pictures the decoder held
        // back for reordering.
        if (avcodec_send_packet(context_, nullptr) < 0) return false;
        return receive();
    }

private:
    bool send(uint8_t* data, int size) {
        packet_->data = data;
        packet_->size = size;
        // The parser's time belongs to the input in which this unit began, which may be earlier
        // than the input that completed it.
        packet_->pts = parser_->pts;
        const int rc = avcodec_send_packet(context_, packet_);
        // The packet merely borrowed the parser's bytes, so the pointer is dropped as soon as they
        // are sent.
        packet_->data = nullptr;
        packet_->size = 0;
        // A broken packet is skipped as a platform decoder conceals it.
        if (rc < 0 && rc != AVERROR_INVALIDDATA) return false;
        // Emptying the decoder after each packet keeps it ready for the next. Otherwise
        // avcodec_send_packet() could answer EAGAIN, which counts as a failure above.
        return receive();
    }

    bool receive() {
        for (;;) {
            const int rc = avcodec_receive_frame(context_, frame_);
            // EAGAIN means more input is needed, EOF that draining is complete; neither is an
            // error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // Frames in other pixel formats are dropped without an error.
            if (frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P) {
                Picture pic;
                // Odd sizes lose their last column or row: 1081 becomes 1080.
                pic.width = uint32_t(frame_->width) & ~1u;
                pic.height = uint32_t(frame_->height) & ~1u;
                const size_t w = pic.width, h = pic.height;
                pic.y.resize(w * h);
                pic.u.resize((w / 2) * (h / 2));
                pic.v.resize((w / 2) * (h / 2));
                // Copied row by row, since libavcodec's rows are usually padded beyond the picture
                // width.
                for (size_t r = 0; r < h; ++r)
                    std::memcpy(pic.y.data() + r * w, frame_->data[0] + r * size_t(frame_->linesize[0]), w);
                for (size_t r = 0; r < h / 2; ++r) {
                    std::memcpy(pic.u.data() + r * (w / 2), frame_->data[1] + r * size_t(frame_->linesize[1]), w / 2);
                    std::memcpy(pic.v.data() + r * (w / 2), frame_->data[2] + r * size_t(frame_->linesize[2]), w / 2);
                }
                const int64_t pts = frame_->best_effort_timestamp;
                // A missing or negative timestamp becomes 0, as the picture's time is unsigned.
                pic.time_us = pts == AV_NOPTS_VALUE || pts < 0 ? 0 : uint64_t(pts);
                emit(pic);
            }
            av_frame_unref(frame_);
        }
    }

    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// Made-up pictures: one per non-empty input, its luma the input's last byte.
class ScriptedCodec final : public CodecBase {
public:
    using CodecBase::CodecBase;

protected:
    bool open_decoder() override { return true; }
    bool decode(std::span<const uint8_t> data, uint64_t time_us, bool) override {
        // A bare end-of-stream input makes no picture and still succeeds.
        if (data.empty()) return true;
        Picture p;
        p.width = width_ & ~1u;
        p.height = height_ & ~1u;
        p.y.assign(size_t(p.width) * p.height, data.back());
        p.u.assign(size_t(p.width / 2) * (p.height / 2), kNeutralChroma);
        p.v = p.u;
        p.time_us = time_us;
        emit(p);
        return true;
    }
};

// The hardware flag selects which injected faults apply; the decoding itself is the same either
// way.
std::unique_ptr<MediaCodec> make_codec(std::shared_ptr<const MediaCodecFaults> faults, bool hardware) {
    if (faults->scripted) return std::make_unique<ScriptedCodec>(std::move(faults), hardware);
    return std::make_unique<AvcodecCodec>(std::move(faults), hardware);
}

}  // namespace

// An absent key gives nullopt, which differs from a stored 0. Strings and integers live in
// separate maps, so a key set as a string is not found here.
std::optional<int32_t> MediaFormat::get_int32(const std::string& key) const {
    auto it = ints_.find(key);
    return it == ints_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> MediaFormat::get_string(const std::string& key) const {
    auto it = strings_.find(key);
    return it == strings_.end() ? std::nullopt : std::optional(it->second);
}

std::unique_ptr<MediaCodec> media_codec_create_by_type(std::string_view mime) {
    auto faults = current_faults();
    if (faults->no_codec_by_type || mime != kAvcMime) return nullptr;
    return make_codec(std::move(faults), true);
}

// Names other than the two software ones give null, as does a known name listed as missing.
std::unique_ptr<MediaCodec> media_codec_create_by_name(std::string_view name) {
    auto faults = current_faults();
    if (name != kSoftwareCodecC2 && name != kSoftwareCodecOmx) return nullptr;
    if (std::find(faults->missing_names.begin(), faults->missing_names.end(), name) != faults->missing_names.end())
        return nullptr;
    return make_codec(std::move(faults), false);
}

std::unique_ptr<MediaFormat> media_format_new() {
    if (current_faults()->format_new_fails) return nullptr;
    return std::make_unique<MediaFormat>();
}

// Codecs already created keep the set they hold; passing null brings back the defaults for later
// ones.
void set_media_codec_faults(std::shared_ptr<const MediaCodecFaults> faults) {
    std::lock_guard lock(faults_mutex);
    installed_faults = std::move(faults);
}

}  // namespace ostrel::movie
