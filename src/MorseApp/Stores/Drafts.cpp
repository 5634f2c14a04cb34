/*
 * Turns the drafts into JSON and back. Writing leaves out what is absent; reading checks each
 * field and hands back the first error. Drafts::fromJson() is the lenient layer on top: it is
 * strict about the version but drops a single entry that fails, so one damaged draft does not take
 * the other with it.
 */
#include "MorseApp/Stores/Drafts.h"

#include <utility>

namespace kestrune {

nlohmann::json WriteDraft::toJson() const {
    nlohmann::json json = {{"text", text.toStdString()},
                           {"mode", mode.toStdString()},
                           {"keyed", keyed},
                           {"typed", typed}};
    // An absent tape leaves the key out, which fromJson() reads back as no tape.
    if (tape) {
        json["tape"] = tape->toJson();
    }
    return json;
}

Decoded<WriteDraft> WriteDraft::fromJson(const JsonReader& json) {
    if (auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    // Filled only after the reads have succeeded; an early return hands back the error and no
    // half-read draft.
    WriteDraft draft;
    auto text = json.string("text");
    if (!text) {
        return std::unexpected(text.error());
    }
    auto mode = json.string("mode");
    if (!mode) {
        return std::unexpected(mode.error());
    }
    const auto keyed = json.boolean("keyed");
    if (!keyed) {
        return std::unexpected(keyed.error());
    }
    const auto typed = json.boolean("typed");
    if (!typed) {
        return std::unexpected(typed.error());
    }
    const auto tape = json.optionalObject("tape");
    if (!tape) {
        return std::unexpected(tape.error());
    }
    // There are two levels here: the outer result holds a read error, the inner one is empty when
    // the entry has no tape.
    if (*tape) {
        auto read = SessionTape::fromJson(**tape);
        if (!read) {
            return std::unexpected(read.error());
        }
        draft.tape = *std::move(read);
    }
    draft.text = *std::move(text);
    draft.mode = *std::move(mode);
    draft.keyed = *keyed;
    draft.typed = *typed;
    return draft;
}

nlohmann::json TranscribeDraft::toJson() const {
    nlohmann::json json = {{"morse", morse.toStdString()}};
    if (text) {
        json["text"] = text->toStdString();
    }
    return json;
}

Decoded<TranscribeDraft> TranscribeDraft::fromJson(const JsonReader& json) {
    if (auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    auto morse = json.string("morse");
    if (!morse) {
        return std::unexpected(morse.error());
    }
    // A missing text is fine, but one that fails to read costs the whole entry.
    auto text = json.optionalString("text");
    if (!text) {
        return std::unexpected(text.error());
    }
    return TranscribeDraft{*std::move(morse), *std::move(text)};
}

nlohmann::json Drafts::toJson() const {
    // The version is written even with no drafts, since fromJson() refuses a file without it.
    nlohmann::json json = {{"version", fileVersion}};
    if (write) {
        json["write"] = write->toJson();
    }
    if (transcribe) {
        json["transcribe"] = transcribe->toJson();
    }
    return json;
}

std::expected<Drafts, Drafts::ReadError> Drafts::fromJson(const JsonReader& json) {
    if (auto refused = checkFileVersion(json, fileVersion)) {
        return std::unexpected(std::move(*refused));
    }
    Drafts drafts;
    if (const auto member = json.member("write"); member && json.has("write")) {
        // The error is dropped here; the draft simply stays empty.
        if (auto read = WriteDraft::fromJson(*member)) {
            drafts.write = *std::move(read);
        }
    }
    if (const auto member = json.member("transcribe"); member && json.has("transcribe")) {
        if (auto read = TranscribeDraft::fromJson(*member)) {
            drafts.transcribe = *std::move(read);
        }
    }
    return drafts;
}

QString Drafts::describe(const ReadError& error) {
    if (const auto* decode = std::get_if<DecodeError>(&error)) {
        return QString::fromStdString(decode->description());
    }
    // A file of version 2 gives "unknown version 2"; one without a version has no number to show.
    const auto& file = std::get<FileError>(error);
    return file.version ? QStringLiteral("unknown version %1").arg(*file.version)
                        : QStringLiteral("no version");
}

} // namespace kestrune
