#include "MorseApp/Transcribe/TranscribeModel.h"

#include "MorseCore/MorseString.h"

#include <algorithm>

namespace kestrune {

MessageMorse MessageMorse::of(const QString& text) {
    const std::vector<TextMorse::Word> words = TextMorse::words(text);
    MessageMorse message;
    message.text = text;
    message.pieces = piecesOf(words);
    for (QString& character : TextMorse::uncoded(words)) {
        message.uncoded.append(std::move(character));
    }
    message.hasMorse = TextMorse::hasCode(words);
    message.ascii = TextMorse::string(words, u".", u"-");
    return message;
}

std::vector<TranscriptPiece> MessageMorse::piecesOf(const std::vector<TextMorse::Word>& words) {
    std::vector<TranscriptPiece> result;
    // Each piece and the space before it: a long message grows the list once.
    std::size_t count = 0;
    for (const TextMorse::Word& word : words) {
        count += 2 * word.size();
    }
    result.reserve(count);
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (w > 0) {
            result.push_back(TranscriptPiece::makeSpace(QStringLiteral(" / ")));
        }
        const TextMorse::Word& word = words[w];
        for (std::size_t p = 0; p < word.size(); ++p) {
            if (p > 0) {
                result.push_back(TranscriptPiece::makeSpace(QStringLiteral(" ")));
            }
            const TextMorse::Piece& piece = word[p];
            if (piece.kind == TextMorse::Piece::Kind::code) {
                result.push_back(
                    {MorseString::of(piece.code), TranscriptPiece::Kind::sure, piece.code});
            } else {
                result.push_back({QStringLiteral("?"), TranscriptPiece::Kind::unknown, {}});
            }
        }
    }
    return result;
}

bool TranscribeModel::isEmpty() const {
    return std::ranges::all_of(transcript, [](const TranscriptPiece& piece) {
        return piece.kind == TranscriptPiece::Kind::space;
    });
}

QString TranscribeModel::text() const {
    QString joined;
    for (const TranscriptPiece& piece : transcript) {
        joined += piece.text;
    }
    return joined;
}

} // namespace kestrune
