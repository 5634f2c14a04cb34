#pragma once

#include <QString>
#include <QStringView>

namespace kestrune {

// Scores a transcript against the expected text by edit distance over user-perceived characters
// (grapheme clusters), ignoring case and runs of whitespace. Pure; any thread.
class TranscriptAccuracy {
public:
    TranscriptAccuracy() = delete;

    struct Score {
        qsizetype errors = 0;
        qsizetype length = 0; // characters of the normalised expected text

        // 0 for an empty expected text; never below 0, however many the errors.
        double accuracy() const;
        friend bool operator==(const Score&, const Score&) = default;
    };

    // Upper-cased, split at whitespace with empty pieces dropped, joined with single spaces.
    static QString normalized(QStringView text);

    // With `body`, the expected text is matched against the best-fitting stretch of the
    // transcript, so that extra text before and after it costs nothing.
    static Score score(QStringView transcript, QStringView expected, bool body);
};

} // namespace kestrune
