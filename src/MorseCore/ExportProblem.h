#pragma once

#include <QString>

#include <utility>

namespace kestrune {

// Why an export of a tape (image, sound or video) did not end in a file. The off-screen machine
// raises only `cannotRender`; the export flows raise the others and word them for the user.
struct ExportProblem {
    enum class Kind {
        cannotWrite,    // `message` is a whole sentence for the user
        cannotRender,   // the machine's picture could not be had
        cancelled,      // the user stopped it
        nothingToShare, // the tape is empty
    };

    Kind kind = Kind::cannotRender;
    QString message; // cannotWrite only

    static ExportProblem cannotWrite(QString message) {
        return {Kind::cannotWrite, std::move(message)};
    }
    static ExportProblem cannotRender() { return {Kind::cannotRender, {}}; }
    static ExportProblem cancelled() { return {Kind::cancelled, {}}; }
    static ExportProblem nothingToShare() { return {Kind::nothingToShare, {}}; }

    // By kind and text.
    friend bool operator==(const ExportProblem&, const ExportProblem&) = default;
};

} // namespace kestrune
