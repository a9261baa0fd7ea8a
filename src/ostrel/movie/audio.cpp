/*
 * Turns a movie's AAC track into one in-memory run of stereo float frames. The MP4 is opened and
 * its codec description handed to a libavcodec decoder; then each sample is sent as a packet and
 * the frames it yields are appended straight away. After the last sample the decoder is flushed
 * and the result cut to the edit length. A set cancel flag or a stopped epoch is noticed before
 * opening and before each sample, and discards what was decoded so far.
 */
#include "movie/audio.hpp"

#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include "movie/decoder.hpp"
#include "movie/mp4.hpp"

namespace ostrel::movie {

namespace {

// Sampling frequencies by the AudioSpecificConfig's frequency index.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the three libavcodec objects. The free calls accept null pointers, so an open that fails
// halfway still cleans up. It is passed by reference, because a copy would free the same objects
// again.
struct AacDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~AacDecoder() {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

// A rate of 0 means the container named none; the caller checks the context's rate after this
// returns, when the decoder may have set it from `extra`.
Result<void> open_decoder(AacDecoder& d, const std::vector<uint8_t>& extra, int rate) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) return fail("no AAC decoder");
    d.context = avcodec_alloc_context3(codec);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.context || !d.packet || !d.frame) return fail("out of memory");
    d.context->thread_count = 1;
    d.context->sample_rate = rate;
    if (!extra.empty()) {
        // The context frees this block itself, so it has to come from FFmpeg's allocator. The
        // zeroed padding covers reads past the end and is left out of extradata_size.
        d.context->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d.context->extradata) return fail("out of memory");
        std::copy(extra.begin(), extra.end(), d.context->extradata);
        d.context->extradata_size = int(extra.size());
    }
    if (const int rc = avcodec_open2(d.context, codec, nullptr); rc < 0) return fail("{}", av_error_text(rc));
    return {};
}

// Appends the frames of every decoded buffer now ready.
Result<void> take_frames(AacDecoder& d, std::vector<audio::StereoFrame>& out, uint64_t ceiling) {
    for (;;) {
        const int rc = avcodec_receive_frame(d.context, d.frame);
        // EAGAIN means the decoder wants another packet, EOF that a flush is complete; both end
        // the call normally.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return fail(Error(av_error_text(rc)).add_context("decoding AAC"));
        // Planar float keeps one array per channel, which the casts below depend on.
        if (d.frame->format != AV_SAMPLE_FMT_FLTP) return fail("unexpected AAC sample format");
        const int channels = d.frame->ch_layout.nb_channels;
        if (channels != 1 && channels != 2) return fail("unsupported AAC channel count {}", channels);
        const size_t n = size_t(d.frame->nb_samples);
        // Tested before anything is appended, so the vector stays within the ceiling: at 48000 Hz
        // that is 48000 * 3600 = 172,800,000 frames.
        if (out.size() + n > ceiling)
            return fail("movie sound longer than {} s", kMaxMovieAudioSeconds);
        const float* left = reinterpret_cast<const float*>(d.frame->extended_data[0]);
        // Mono gives index 0, so both sides read the same plane; stereo gives index 1.
        const float* right = reinterpret_cast<const float*>(d.frame->extended_data[channels - 1]);
        for (size_t i = 0; i < n; ++i) out.push_back({left[i], right[i]});
        av_frame_unref(d.frame);
    }
}

}  // namespace

MovieAudio movie_decode_aac_track(const std::string& path, const std::atomic<bool>& cancel, uint64_t epoch) {
    // The engine's stop ends this thread as it ends the codec threads: at the next packet.
    auto given_up = [&] { return cancel.load() || movie_decoding_stopped(epoch); };
    if (given_up()) return NoSound{};
    auto opened = movie_open_mp4(path);
    if (!opened) return std::move(opened.error());
    if (!opened->sound) return NoSound{};
    const Mp4Movie& movie = opened->reader->movie();
    const Mp4Track& track = *movie.track_by_id(opened->sound->track_id);
    if (!track.mp4a) return Error("no mp4a atom");
    // The codec description: the rebuilt AudioSpecificConfig and the rate it names.
    std::vector<uint8_t> extra;
    int config_rate = 0;
    if (const auto& config = track.mp4a->config) {
        extra = audio_specific_config(*config);
        // Index 4 gives 44100. An index beyond the table leaves 0, and the decoder then has to
        // supply the rate.
        if (config->frequency_index < std::size(kAacRates)) config_rate = kAacRates[config->frequency_index];
    }

    AacDecoder d;
    if (auto opened_decoder = open_decoder(d, extra, config_rate); !opened_decoder)
        return std::move(opened_decoder.error()).add_context("creating the AAC decoder");
    if (d.context->sample_rate <= 0) return Error("AAC sample rate missing");
    const uint32_t rate = uint32_t(d.context->sample_rate);
    const uint64_t ceiling = uint64_t(rate) * kMaxMovieAudioSeconds;

    audio::DecodedSound sound;
    sound.rate = rate;
    TrackSampleCursor cursor = *opened->sound;
    for (;;) {
        if (given_up()) return NoSound{};
        auto sample = mp4_read_sample_locked(cursor);
        if (!sample) return std::move(sample.error());
        if (!*sample) break;
        // The decoder reads a little past a packet's end: zero padding behind it.
        std::vector<uint8_t>& bytes = (*sample)->bytes;
        const size_t size = bytes.size();
        bytes.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
        // Taken after the resize, which may have moved the bytes; the packet size excludes the
        // padding.
        d.packet->data = bytes.data();
        d.packet->size = int(size);
        const int rc = avcodec_send_packet(d.context, d.packet);
        d.packet->data = nullptr;
        d.packet->size = 0;
        if (rc < 0) return Error(av_error_text(rc)).add_context("decoding AAC");
        // Emptying the decoder after every packet keeps the next send from being refused with
        // EAGAIN, which would count as an error here.
        if (auto taken = take_frames(d, sound.frames, ceiling); !taken) return std::move(taken.error());
    }
    // A null packet starts the flush and brings out frames the decoder still holds back.
    avcodec_send_packet(d.context, nullptr);
    if (auto taken = take_frames(d, sound.frames, ceiling); !taken) return std::move(taken.error());

    if (track.edit_duration && *track.edit_duration > 0) {
        const double timescale = movie.timescale == 0 ? 1.0 : double(movie.timescale);
        // The edit length counts in movie timescale units: 2500 at timescale 1000 is 2.5 s, or
        // 110250 frames at 44100 Hz. Shorter sound is not padded.
        const double allowed = std::round(double(*track.edit_duration) / timescale * double(rate));
        // The negated test also catches NaN, and the upper bound keeps the conversion to uint64_t
        // in range.
        const uint64_t limit = !(allowed > 0) ? 0
                               : allowed >= double(std::numeric_limits<uint64_t>::max())
                                   ? std::numeric_limits<uint64_t>::max()
                                   : uint64_t(allowed);
        if (sound.frames.size() > limit) sound.frames.resize(size_t(limit));
    }
    if (sound.frames.empty()) return NoSound{};
    return sound;
}

}  // namespace ostrel::movie
