/*
 * Counts the edits between two texts after reducing both to upper-case grapheme clusters with
 * single spaces between words. The edit-distance table is filled two rows at a time, with a row
 * for each transcript character and a column for each expected one. The body mode uses the same
 * table but lets a match start and end at any row.
 */
#include "MorseCore/TranscriptAccuracy.h"

#include "MorseCore/Graphemes.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

// The grapheme clusters of a text, in order.
std::vector<QString> characters(const QString& text) {
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    std::vector<QString> clusters;
    // Needs at least one bound, even for an empty text, or the unsigned subtraction wraps. Three
    // bounds make two clusters.
    clusters.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        clusters.push_back(text.mid(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return clusters;
}

} // namespace

double TranscriptAccuracy::Score::accuracy() const {
    if (length == 0) {
        return 0;
    }
    // 5 errors over 4 characters would give -0.25, which is held at 0.
    return std::max(1 - static_cast<double>(errors) / static_cast<double>(length), 0.0);
}

QString TranscriptAccuracy::normalized(QStringView text) {
    QStringList pieces;
    QString piece;
    for (const QString& cluster : characters(text.toString().toUpper())) {
        if (!isWhitespace(cluster)) {
            piece += cluster;
        } else if (!piece.isEmpty()) {
            pieces.append(std::exchange(piece, QString()));
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces.join(u' ');
}

TranscriptAccuracy::Score TranscriptAccuracy::score(QStringView transcript, QStringView expected,
                                                    bool body) {
    // Canonically equivalent spellings ("é" as one code point or as "e" and an accent) are the
    // same character.
    const auto comparable = [](QStringView text) {
        std::vector<QString> clusters = characters(normalized(text));
        for (QString& cluster : clusters) {
            cluster = cluster.normalized(QString::NormalizationForm_C);
        }
        return clusters;
    };
    const std::vector<QString> a = comparable(transcript);
    const std::vector<QString> b = comparable(expected);
    const auto length = static_cast<qsizetype>(b.size());
    if (b.empty()) {
        return {body ? 0 : static_cast<qsizetype>(a.size()), 0};
    }

    // One row per character of the transcript; only the row above is needed.
    std::vector<qsizetype> above(b.size() + 1);
    std::iota(above.begin(), above.end(), qsizetype{0});
    std::vector<qsizetype> row(b.size() + 1);
    qsizetype best = above.back();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Zero lets a match begin at any transcript character for free; otherwise each skipped one
        // costs 1.
        row[0] = body ? 0 : static_cast<qsizetype>(i + 1);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = above[j - 1] + (a[i] == b[j - 1] ? 0 : 1);
            // The left cell stands for a missing expected character, the one above for an extra
            // transcript character.
            row[j] = std::min({row[j - 1] + 1, above[j] + 1, substitution});
        }
        // A match may end at any row: "XXSOSYY" against "SOS" costs 0 here, but 4 without `body`.
        best = std::min(best, row.back());
        std::swap(above, row);
    }
    return {body ? best : above.back(), length};
}

} // namespace kestrune
