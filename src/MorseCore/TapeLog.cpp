#include "MorseCore/TapeLog.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

void TapeLog::advance(double to) {
    if (!std::isfinite(to)) {
        return;
    }
    if (!m_lastTime) {
        m_lastTime = to;
        return;
    }
    if (to <= *m_lastTime) {
        return;
    }
    const double end = m_keyDown ? to : std::min(m_runUntil, to);
    double feed = m_feed;
    if (*m_lastTime < end) {
        feed += (end - *m_lastTime) * speed;
    }
    // A time so far off that the paper would run past every number is ignored like one that
    // is not finite: an infinite feed would wipe the kept paper for good.
    if (!std::isfinite(feed)) {
        return;
    }
    m_feed = feed;
    m_lastTime = to;
    m_motorRunning = m_keyDown || m_runUntil > to;
    trim();
}

void TapeLog::trim() {
    const double cutoff = m_feed - keepLength;
    std::erase_if(m_marks,
                  [cutoff](const TapeMark& mark) { return mark.end && *mark.end < cutoff; });
    std::erase_if(m_glyphs, [cutoff](const TapeGlyph& glyph) { return glyph.at < cutoff; });
}

double TapeLog::markStart(double at) {
    advance(at);
    m_keyDown = true;
    m_motorRunning = true;
    m_marks.push_back({m_feed, std::nullopt});
    return m_feed;
}

double TapeLog::markEnd(double at) {
    advance(at);
    m_keyDown = false;
    // Without a usable time the run-on starts from the latest time the log knows.
    const std::optional<double> time = std::isfinite(at) ? std::optional(at) : m_lastTime;
    if (time) {
        m_runUntil = *time + runOn;
    }
    m_motorRunning = true;
    const auto open = std::find_if(m_marks.rbegin(), m_marks.rend(),
                                   [](const TapeMark& mark) { return !mark.end; });
    if (open != m_marks.rend()) {
        open->end = m_feed;
    }
    m_lastReleaseFeed = m_feed;
    return m_feed;
}

void TapeLog::addGlyph(const QString& text, double lower, double upper) {
    // Halves first, so that two large positions cannot overflow their sum.
    const double centre = lower / 2 + upper / 2;
    m_glyphs.push_back({text, std::isfinite(centre) ? centre : m_feed});
    trim();
}

void TapeLog::extendRun(double length, double at) {
    advance(at);
    if (m_keyDown || !m_lastReleaseFeed || !std::isfinite(length)) {
        return;
    }
    const double remaining = length - (m_feed - *m_lastReleaseFeed);
    if (remaining <= 0) {
        return;
    }
    const std::optional<double> now =
        std::isfinite(at) && (!m_lastTime || at > *m_lastTime) ? std::optional(at) : m_lastTime;
    if (!now) {
        return;
    }
    const double until = *now + remaining / speed;
    m_runUntil = std::max(m_runUntil, until);
    m_motorRunning = *now < m_runUntil;
}

void TapeLog::clear() {
    m_marks.clear();
    m_glyphs.clear();
}

} // namespace kestrune
