#pragma once

#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace kestrune {

// One embossed mark, in centimetres of paper fed; `end` is none while the key is still down.
struct TapeMark {
    double start = 0;
    std::optional<double> end;

    friend bool operator==(const TapeMark&, const TapeMark&) = default;
};

// A printed letter and the position of its centre, in centimetres of paper fed.
struct TapeGlyph {
    QString text;
    double at = 0;

    friend bool operator==(const TapeGlyph&, const TapeGlyph&) = default;
};

// The machine's paper strip. Positions are centimetres of paper fed, not times: the paper moves
// only while the motor runs, which is while the key is down and for a short run-on after each
// release, so a long pause leaves only a short blank. A plain value with no clock: every
// operation that moves time takes the time (seconds) and advances the log to it first. Times
// that are not finite move nothing. One thread at a time.
class TapeLog {
public:
    static constexpr double speed = 4.6;       // cm/s while the motor runs
    static constexpr double keepLength = 60.0; // cm of paper kept behind the feed position
    // Exactly the time the paper needs to move 4.5875 cm (367/368 s).
    static constexpr double runOn = 0.9972826086956523;

    TapeLog() = default;

    // Moves the paper and the motor state up to the time. The first call only starts the clock;
    // a time not later than the last one changes nothing.
    void advance(double to);
    // Key down: opens a mark at the feed position, which it returns.
    double markStart(double at);
    // Key up: closes the newest open mark, starts the run-on and returns the feed position.
    double markEnd(double at);
    // Prints a letter centred on a span of paper. A span that is not finite prints it at the
    // feed position rather than at a place no trim would ever reach.
    void addGlyph(const QString& text, double lower, double upper);
    // Keeps the motor running until the paper has moved `length` cm past the last release; it
    // only ever lengthens the run-on. A length that is not finite is ignored: the motor would
    // never stop.
    void extendRun(double length, double at);
    // Removes the marks and letters; the paper, the motor and the times stay.
    void clear();

    const std::vector<TapeMark>& marks() const { return m_marks; }
    const std::vector<TapeGlyph>& glyphs() const { return m_glyphs; }
    double feed() const { return m_feed; }
    bool motorRunning() const { return m_motorRunning; }
    std::optional<double> lastTime() const { return m_lastTime; }
    bool keyDown() const { return m_keyDown; }
    double runUntil() const { return m_runUntil; }
    std::optional<double> lastReleaseFeed() const { return m_lastReleaseFeed; }

private:
    void trim();

    std::vector<TapeMark> m_marks;
    std::vector<TapeGlyph> m_glyphs;
    double m_feed = 0;
    bool m_motorRunning = false;
    std::optional<double> m_lastTime;
    bool m_keyDown = false;
    double m_runUntil = -std::numeric_limits<double>::infinity();
    std::optional<double> m_lastReleaseFeed;
};

} // namespace kestrune
