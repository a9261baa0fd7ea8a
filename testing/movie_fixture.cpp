/*
 * Turns a fixture spec into the bytes of an MP4 file: libx264 encodes the pictures, FFmpeg's AAC
 * encoder an optional sine tone, and write_mp4 lays out the tracks. Both encoders take the same
 * path: open the codec, copy its parameter sets out of extradata, then send frames one at a time
 * and drain the finished packets into the track's samples. The codec has to be open before
 * extradata or frame_size is read, and a null frame at the end releases packets still held back.
 * Failed setup or a refused frame throws std::runtime_error.
 */
#include "testing/movie_fixture.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "testing/mp4_writer.hpp"

namespace ostrel::testing {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("movie fixture: ") + what);
}

// NAL units of an Annex-B stream (start codes removed).
std::vector<std::vector<uint8_t>> split_annexb(const uint8_t* p, size_t n) {
    std::vector<std::vector<uint8_t>> units;
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start != SIZE_MAX) {
                // Zeros before a start code belong to no unit; a four-byte start code leaves one.
                // In 00 00 00 01 67 aa 00 00 00 01 68 the second match is at index 7, and dropping
                // the zero at index 6 gives the units {67 aa} and {68}.
                size_t end = i;
                while (end > start && p[end - 1] == 0) --end;
                units.emplace_back(p + start, p + end);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < n) units.emplace_back(p + start, p + n);
    return units;
}

// Owns the three FFmpeg objects of one encoder. FFmpeg's free functions accept null pointers, so a
// check that throws halfway through setup still releases whatever was allocated by then.
struct Codec {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Codec() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// Hands each finished packet to `take`, which must copy the bytes because the packet is
// unreferenced right after. The loop ends on a nonzero result, which is also how the encoder asks
// for more input or reports the end of the stream.
template <typename Take>
void drain(Codec& c, Take take) {
    while (avcodec_receive_packet(c.ctx, c.packet) == 0) {
        take(c.packet);
        av_packet_unref(c.packet);
    }
}

// Converts RGB rows into the frame's 4:2:0 planes, each chroma sample the mean of its four
// pixels.
void movie_fixture_paint_frame(AVFrame* frame, const std::vector<uint8_t>& rgb) {
    const int w = frame->width, h = frame->height;
    const auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    // Rows are addressed through linesize, since FFmpeg may pad them beyond the picture width.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame->data[0][size_t(y) * size_t(frame->linesize[0]) + size_t(x)] = rgb_to_yuv601(at(x, y))[0];
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            std::array<int, 3> sum{};
            for (int k = 0; k < 4; ++k) {
                const auto c = at(2 * x + k % 2, 2 * y + k / 2);
                for (size_t i = 0; i < 3; ++i) sum[i] += c[i];
            }
            // Averaging happens in RGB with integer division, so reds of 10, 11, 11 and 11 give 43
            // / 4 = 10.
            const auto yuv = rgb_to_yuv601({uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)});
            frame->data[1][size_t(y) * size_t(frame->linesize[1]) + size_t(x)] = yuv[1];
            frame->data[2][size_t(y) * size_t(frame->linesize[2]) + size_t(x)] = yuv[2];
        }
}

Mp4TrackSpec encode_video(const MovieFixtureSpec& spec) {
    Codec c;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    check(codec, "no H.264 encoder");
    c.ctx = avcodec_alloc_context3(codec);
    c.ctx->width = int(spec.width);
    c.ctx->height = int(spec.height);
    c.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    c.ctx->time_base = {1, int(spec.fps)};
    c.ctx->framerate = {int(spec.fps), 1};
    c.ctx->gop_size = int(spec.keyframe_interval);
    // Without B-frames, packets come out in display order, so the track needs no composition
    // offsets.
    c.ctx->max_b_frames = 0;
    c.ctx->thread_count = 1;
    // Puts SPS and PPS into extradata, where they are picked up below for the avcC record.
    c.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c.ctx->priv_data, "preset", "ultrafast", 0);
    // A colour change would otherwise trigger an extra keyframe; with this off, keyframes follow
    // gop_size.
    av_opt_set(c.ctx->priv_data, "x264-params", "scenecut=0", 0);
    check(avcodec_open2(c.ctx, codec, nullptr) == 0, "cannot open the H.264 encoder");
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    c.frame->format = c.ctx->pix_fmt;
    c.frame->width = c.ctx->width;
    c.frame->height = c.ctx->height;
    check(av_frame_get_buffer(c.frame, 0) == 0, "frame buffer");

    Mp4TrackSpec t;
    t.id = 1;
    t.handler = mp4_fourcc("vide");
    t.entry_type = mp4_fourcc("avc1");
    // Together with the delta of 1000 per sample this makes a picture last 1 / fps: at 30 fps,
    // 1000 / 30000 s.
    t.timescale = spec.fps * 1000;
    t.width = uint16_t(spec.width);
    t.height = uint16_t(spec.height);
    // The low five bits of a NAL unit's first byte are its type: 7 is an SPS, 8 a PPS.
    for (auto& unit : split_annexb(c.ctx->extradata, size_t(c.ctx->extradata_size))) {
        if ((unit[0] & 0x1f) == 7) t.sps.push_back(unit);
        if ((unit[0] & 0x1f) == 8) t.pps.push_back(unit);
    }
    // Must hold a list before `take` dereferences it; its presence also makes the writer emit an
    // stss box.
    t.sync.emplace();
    auto take = [&](AVPacket* p) {
        std::vector<uint8_t> sample;
        for (auto& unit : split_annexb(p->data, size_t(p->size))) {
            const uint32_t n = uint32_t(unit.size());
            // MP4 samples carry a big-endian length before each unit instead of a start code; a
            // 300-byte unit gets 00 00 01 2c. Four bytes match the spec's default
            // length_size_minus_one of 3.
            for (int k = 3; k >= 0; --k) sample.push_back(uint8_t(n >> (8 * k)));
            sample.insert(sample.end(), unit.begin(), unit.end());
        }
        t.samples.push_back(std::move(sample));
        t.deltas.push_back(1000);
        // Runs after the sample was pushed, so the size is already its 1-based number.
        if (p->flags & AV_PKT_FLAG_KEY) t.sync->push_back(uint32_t(t.samples.size()));
    };
    std::vector<uint8_t> rgb;
    for (uint32_t f = 0; f < spec.frames; ++f) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own copy before it is overwritten.
        check(av_frame_make_writable(c.frame) == 0, "frame writable");
        if (spec.paint) {
            // Cleared for each picture, so pixels that paint leaves alone are black rather than
            // left over from the previous one.
            rgb.assign(size_t(spec.width) * spec.height * 3, 0);
            spec.paint(f, spec.width, spec.height, rgb);
            movie_fixture_paint_frame(c.frame, rgb);
            c.frame->pts = f;
            check(avcodec_send_frame(c.ctx, c.frame) == 0, "encoding a picture");
            drain(c, take);
            continue;
        }
        // Stays below colours.size() because f < frames. With 30 frames and two colours, frame 14
        // gives 28 / 30 = 0 and frame 15 gives 1. At least one colour is required here.
        const size_t segment = size_t(f) * spec.colours.size() / spec.frames;
        const auto yuv = rgb_to_yuv601(spec.colours[segment]);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? c.frame->height : c.frame->height / 2;
            const int cols = plane == 0 ? c.frame->width : c.frame->width / 2;
            for (int r = 0; r < rows; ++r)
                std::memset(c.frame->data[plane] + size_t(r) * size_t(c.frame->linesize[plane]), yuv[size_t(plane)],
                            size_t(cols));
        }
        c.frame->pts = f;
        check(avcodec_send_frame(c.ctx, c.frame) == 0, "encoding a picture");
        drain(c, take);
    }
    avcodec_send_frame(c.ctx, nullptr);
    drain(c, take);
    return t;
}

Mp4TrackSpec encode_audio(const MovieFixtureSpec& spec) {
    Codec c;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    check(codec, "no AAC encoder");
    c.ctx = avcodec_alloc_context3(codec);
    c.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.ctx->sample_rate = int(spec.sample_rate);
    av_channel_layout_default(&c.ctx->ch_layout, int(spec.channels));
    c.ctx->bit_rate = 96000;
    c.ctx->thread_count = 1;
    c.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c.ctx, codec, nullptr) == 0, "cannot open the AAC encoder");
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    c.frame->format = c.ctx->sample_fmt;
    // The encoder sets frame_size when it opens, and the buffer allocated below is sized from
    // nb_samples.
    c.frame->nb_samples = c.ctx->frame_size;
    c.frame->sample_rate = c.ctx->sample_rate;
    av_channel_layout_copy(&c.frame->ch_layout, &c.ctx->ch_layout);
    check(av_frame_get_buffer(c.frame, 0) == 0, "audio buffer");

    Mp4TrackSpec t;
    t.id = 2;
    t.handler = mp4_fourcc("soun");
    t.entry_type = mp4_fourcc("mp4a");
    t.timescale = spec.sample_rate;
    t.channels = uint16_t(spec.channels);
    t.sample_rate = spec.sample_rate;
    t.asc.assign(c.ctx->extradata, c.ctx->extradata + c.ctx->extradata_size);
    // An empty list leaves t.edits unset, so no edit box is written at all.
    if (!spec.edits.empty()) t.edits = spec.edits;
    auto take = [&](AVPacket* p) {
        t.samples.emplace_back(p->data, p->data + p->size);
        // The timescale is the sample rate, so a duration is simply a count of samples per
        // channel.
        t.deltas.push_back(uint32_t(c.ctx->frame_size));
    };
    // The sound covers the pictures' length, rounded up to whole frames: 30 pictures at 30 fps and
    // 48000 Hz need 48000 samples, which takes 47 frames of 1024.
    const uint64_t total = uint64_t(spec.frames) * spec.sample_rate / spec.fps;
    for (uint64_t at = 0; at < total; at += uint64_t(c.ctx->frame_size)) {
        check(av_frame_make_writable(c.frame) == 0, "audio writable");
        for (int ch = 0; ch < int(spec.channels); ++ch) {
            // The format is planar, one plane per channel. The phase comes from the absolute
            // position at + i, so the sine runs on without a jump between frames.
            float* s = reinterpret_cast<float*>(c.frame->data[ch]);
            for (int i = 0; i < c.ctx->frame_size; ++i)
                s[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * spec.tone_hz * double(at + uint64_t(i)) /
                                             double(spec.sample_rate)));
        }
        c.frame->pts = int64_t(at);
        check(avcodec_send_frame(c.ctx, c.frame) == 0, "encoding sound");
        drain(c, take);
    }
    avcodec_send_frame(c.ctx, nullptr);
    drain(c, take);
    return t;
}

}  // namespace

// Black gives {16, 128, 128} and white {235, 128, 128}. The default red {200, 30, 30} gives 85.42,
// 102.80 and 202.67, rounded to {85, 103, 203}.
std::array<uint8_t, 3> rgb_to_yuv601(std::array<uint8_t, 3> rgb) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    auto clamp = [](double v) { return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0), 255.0))); };
    return {clamp(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
            clamp(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
            clamp(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

std::vector<uint8_t> encode_fixture_movie(const MovieFixtureSpec& spec) {
    std::vector<Mp4TrackSpec> tracks{encode_video(spec)};
    if (spec.channels > 0) tracks.push_back(encode_audio(spec));
    // The timescale of 1000 is the unit in which spec.edits is given.
    return write_mp4(tracks, 1000);
}

}  // namespace ostrel::testing
