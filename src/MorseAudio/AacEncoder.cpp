/*
 * Turns runs of float samples into AAC packets through libavcodec. open() sets up the codec and
 * one reusable frame; append() fills that frame across calls and sends it when full; flush() sends
 * the remainder and then drains. Both go through encode(), which hands the finished packets to the
 * sink. open() must have succeeded before samples are appended, and flush() comes last, since a
 * drained encoder takes no more frames.
 */
#include "MorseAudio/AacEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace kestrune {

namespace {

// Takes the first float format in the encoder's list, planar or interleaved; with no list or no
// match it falls back to planar, and avcodec_open2() then decides.
AVSampleFormat sampleFormat(const AVCodec* encoder) {
    if (encoder->sample_fmts == nullptr) {
        return AV_SAMPLE_FMT_FLTP;
    }
    for (const AVSampleFormat* format = encoder->sample_fmts; *format != AV_SAMPLE_FMT_NONE;
         ++format) {
        if (*format == AV_SAMPLE_FMT_FLTP || *format == AV_SAMPLE_FMT_FLT) {
            return *format;
        }
    }
    return AV_SAMPLE_FMT_FLTP;
}

} // namespace

// Each of these calls accepts a null pointer, so an encoder that was never opened, or failed
// partway, is released the same way.
AacEncoder::~AacEncoder() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
}

std::optional<AacEncoder::Fault> AacEncoder::open(bool globalHeader) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (encoder == nullptr) {
        return Fault::create;
    }
    m_codec = avcodec_alloc_context3(encoder);
    if (m_codec == nullptr) {
        return Fault::create;
    }
    // One channel: planar and interleaved float lay the samples out alike, so a chunk is copied
    // as it is, with no resampler in between.
    m_codec->sample_fmt = sampleFormat(encoder);
    m_codec->sample_rate = sampleRate;
    av_channel_layout_default(&m_codec->ch_layout, 1);
    m_codec->bit_rate = bitRate;
    // One tick is one sample, so timestamps are plain sample counts.
    m_codec->time_base = AVRational{1, sampleRate};
    if (globalHeader) {
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The fast coder encodes a keyed tone as well as the default one at this rate, in a quarter
    // of the time.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(m_codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return Fault::create;
    }

    // A codec that reports 0 sets no fixed frame size; 1024 samples are used then.
    m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_frame == nullptr || m_packet == nullptr) {
        return Fault::buffer;
    }
    m_frame->format = m_codec->sample_fmt;
    m_frame->sample_rate = m_codec->sample_rate;
    m_frame->nb_samples = m_frameSize;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 ||
        av_frame_get_buffer(m_frame, 0) < 0) {
        return Fault::buffer;
    }
    return std::nullopt;
}

std::optional<AacEncoder::Fault> AacEncoder::append(std::span<const float> samples,
                                                    const PacketSink& sink) {
    while (!samples.empty()) {
        // The encoder may still hold a reference to the last frame's buffer, so a new one is begun
        // only once the buffer is writable.
        if (m_filled == 0 && av_frame_make_writable(m_frame) < 0) {
            return Fault::buffer;
        }
        // With frames of 1024, a chunk of 2500 samples sends two frames and leaves 452 waiting for
        // the next call.
        const auto take = std::min<std::size_t>(samples.size(), m_frameSize - m_filled);
        std::memcpy(reinterpret_cast<float*>(m_frame->data[0]) + m_filled, samples.data(),
                    take * sizeof(float));
        m_filled += static_cast<int>(take);
        samples = samples.subspan(take);
        if (m_filled == m_frameSize) {
            if (const auto fault = sendFrame(sink)) {
                return fault;
            }
        }
    }
    return std::nullopt;
}

std::optional<AacEncoder::Fault> AacEncoder::flush(const PacketSink& sink) {
    if (m_filled > 0) {
        if (const auto fault = sendFrame(sink)) {
            return fault;
        }
    }
    // A null frame tells the encoder that input has ended, which releases the packets it still
    // holds.
    return encode(nullptr, sink);
}

std::optional<AacEncoder::Fault> AacEncoder::sendFrame(const PacketSink& sink) {
    m_frame->nb_samples = m_filled;
    m_frame->pts = m_pts;
    m_pts += m_filled;
    m_filled = 0;
    return encode(m_frame, sink);
}

std::optional<AacEncoder::Fault> AacEncoder::encode(const AVFrame* frame, const PacketSink& sink) {
    if (avcodec_send_frame(m_codec, frame) < 0) {
        return Fault::write;
    }
    for (;;) {
        const int received = avcodec_receive_packet(m_codec, m_packet);
        // Neither is a failure: the encoder wants more input, or it is fully drained.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return std::nullopt;
        }
        if (received < 0) {
            return Fault::write;
        }
        const bool written = sink(*m_packet);
        // Released before the result is checked, so a refused packet is let go too.
        av_packet_unref(m_packet);
        if (!written) {
            return Fault::write;
        }
    }
}

} // namespace kestrune
