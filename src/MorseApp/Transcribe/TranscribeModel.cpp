/*
 * Turns a typed message into Morse and tells whether a transcript holds anything but separators.
 * The message is read piece by piece, and each step extends the shown pieces and the plain string
 * together, so both carry the same separators and the same "?" marks. A small table local to the
 * call keeps the written forms of codes already met.
 */
#include "MorseApp/Transcribe/TranscribeModel.h"

#include "MorseCore/MorseString.h"

#include <QSet>

#include <unordered_map>

namespace kestrune {

MessageMorse MessageMorse::of(const QString& text) {
    MessageMorse message;
    message.text = text;
    // A piece and the separator before it for each character at most, and about six units of
    // text for the two: a long message grows its lists once.
    message.pieces.reserve(2 * text.size(), 6 * text.size());
    message.ascii.reserve(6 * text.size());
    // A message has few distinct codes: each is written once.
    struct Written {
        QString shown;
        QString ascii;
    };
    std::unordered_map<MorseCode, Written, MorseCodeHash> written;
    QSet<QString> uncoded;
    const QString wordBreak = QStringLiteral(" / ");
    const QString pieceBreak = QStringLiteral(" ");
    const QString noCode = QStringLiteral("?");
    bool first = true;
    TextMorse::eachPiece(text, [&](TextMorse::Piece&& piece, bool startsWord) {
        // The gap goes before a piece, not after it, so neither result ends in a separator: "ET A"
        // gives ". - / .-" in the plain string.
        if (!first) {
            const QString& gap = startsWord ? wordBreak : pieceBreak;
            message.pieces.append(gap, TranscriptPiece::Kind::space, std::nullopt);
            message.ascii += gap;
        }
        first = false;
        if (piece.kind == TextMorse::Piece::Kind::uncoded) {
            message.pieces.append(noCode, TranscriptPiece::Kind::unknown, std::nullopt);
            message.ascii += noCode;
            if (!uncoded.contains(piece.character)) {
                // The set takes its copy before the character is moved into the list; after the
                // move the string could no longer be relied on.
                uncoded.insert(piece.character);
                message.uncoded.append(std::move(piece.character));
            }
            return;
        }
        // Reached only for pieces with a code, so a message of nothing but uncoded characters
        // shows "?" marks yet has no Morse to play or copy.
        message.hasMorse = true;
        auto code = written.find(piece.code);
        if (code == written.end()) {
            code =
                written
                    .emplace(piece.code, Written{MorseString::of(piece.code), codeText(piece.code)})
                    .first;
        }
        message.pieces.append(code->second.shown, TranscriptPiece::Kind::sure, piece.code);
        message.ascii += code->second.ascii;
    });
    return message;
}

// A "?" counts as content, since its kind is unknown and not space.
bool TranscribeModel::isEmpty() const {
    for (qsizetype k = 0; k < transcript.size(); ++k) {
        if (transcript.kind(k) != TranscriptPiece::Kind::space) {
            return false;
        }
    }
    return true;
}

QString TranscribeModel::text() const {
    return transcript.text();
}

} // namespace kestrune
