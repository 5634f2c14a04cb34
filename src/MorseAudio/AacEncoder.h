#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kestrune {

// The AAC encoder of exported sound: 48 kHz, mono, 128 kbit/s, the fast coder. Samples arrive in
// chunks of any length and are cut into the encoder's frames; the last, shorter frame goes at
// flush. Each packet is handed to a sink in the encoder's time base (1/48,000 s); the first ones
// lie before 0 by the encoder's priming, which the container turns into an edit list. Everything
// it holds is released on destruction. One thread at a time.
class AacEncoder {
public:
    static constexpr int sampleRate = 48000;
    static constexpr std::int64_t bitRate = 128000; // bits per second

    enum class Fault {
        create, // the encoder could not be set up
        buffer, // a sample buffer could not be made
        write,  // encoding failed, or the sink refused a packet
    };

    // Takes a packet; false when it could not be written.
    using PacketSink = std::function<bool(AVPacket& packet)>;

    AacEncoder() = default;
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;
    ~AacEncoder();

    // `globalHeader` when the container keeps the codec's set-up out of the stream.
    std::optional<Fault> open(bool globalHeader);
    // The opened codec, whose parameters the container's stream copies.
    const AVCodecContext* context() const { return m_codec; }

    std::optional<Fault> append(std::span<const float> samples, const PacketSink& sink);
    // Sends the last frame and drains the encoder.
    std::optional<Fault> flush(const PacketSink& sink);

private:
    std::optional<Fault> sendFrame(const PacketSink& sink);
    std::optional<Fault> encode(const AVFrame* frame, const PacketSink& sink);

    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_frameSize = 0;
    int m_filled = 0;
    std::int64_t m_pts = 0;
};

} // namespace kestrune
