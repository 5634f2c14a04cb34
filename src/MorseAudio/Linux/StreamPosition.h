#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kestrune {

// Where the sound server stands in our stream, as its timing reports and its requests tell it,
// and so where a change may be written. Frames of the stream at `rate`; times are monotonic
// nanoseconds.
//
// The server reads the stream ahead of what its sink plays: the sink keeps a buffer of its own.
// Whatever the server has read can only be taken back by rewinding its sink, which many servers
// and sinks cannot do (PipeWire's pulse server, Bluetooth sinks) and which a recording of a null
// sink's monitor does not hear either; so a change is written only where the server has not read.
// The output's loop thread.
class StreamPosition {
public:
    explicit StreamPosition(double rate)
        : m_rate(rate) {}

    // A timing report: the server had read `readFrames` of the stream, of which its sink held
    // `sinkFrames` unplayed, at `at`; `playing` while the stream was playing (not corked, starved
    // or prebuffering), when what plays runs on at the rate.
    void reported(std::int64_t readFrames, double sinkFrames, std::int64_t at, bool playing);
    // The server was heard from at `at`: a request for data, or a report.
    void heard(std::int64_t at) { m_heardAt = at; }
    // Nothing that was reported holds any more (the stream was started again or moved).
    void forget() { m_report.reset(); }

    // The stream played at the last report: what plays runs on.
    bool running() const { return m_report && m_report->running; }
    // The frame the sink plays at `now`; none before a report.
    std::optional<double> playing(std::int64_t now) const;
    // The server has not been heard from within `window` ns of `now` though its stream plays. A
    // server that plays asks for data every time its sink has taken a request's length; one that
    // stalls (its main thread starved, or the whole server stopped) asks for nothing, and a change
    // written then would reach it only after its sink had read past the change. A stream that does
    // not play (waiting for its sink, or for data) owes no request.
    bool stalled(std::int64_t now, std::int64_t window) const {
        return m_report && m_report->running && (!m_heardAt || now - *m_heardAt > window);
    }
    // The first frame from which a change written at `now` sounds whole: `lead` frames past what
    // plays (the lead covers the sink's buffer and the write's way to the server), and `margin`
    // past what the server had read at the last report, as a sink may hold more than it asked for
    // (one that was idle on a long buffer when the stream started). None before a report.
    std::optional<double> earliest(std::int64_t now, double lead, double margin) const {
        const auto at = playing(now);
        if (!at) {
            return std::nullopt;
        }
        return std::max(*at + lead, static_cast<double>(m_report->read) + margin);
    }

private:
    struct Report {
        std::int64_t read = 0; // the frames the server had read
        double playing = 0;    // the frame the sink played at `at`
        std::int64_t at = 0;
        bool running = false;
    };

    double m_rate;
    std::optional<Report> m_report;
    std::optional<std::int64_t> m_heardAt;
};

} // namespace kestrune
