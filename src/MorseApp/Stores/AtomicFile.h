#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

namespace kestrune {

// Why a file operation failed. The file layer hands these on; the stores' owners and the stores'
// log lines make the words with describe().
enum class FileErrorKind {
    system,      // a call failed: open, write, sync, rename, mkdir...; errorNumber is its errno
    exists,      // the target of a move that may not replace is taken
    notCopied,   // the copy across file systems failed; errorNumber is the errno it left, or 0
    notTrashed,  // the desktop's trash refused the file; errorNumber is the errno it left, or 0
    readOnlyRun, // this run opened the data folder read-only and writes nothing
};

struct FileError {
    FileErrorKind kind = FileErrorKind::system;
    int errorNumber = 0;

    // A failed call's errno; EEXIST is the `exists` kind.
    static FileError fromErrno(int errorNumber);

    friend bool operator==(const FileError&, const FileError&) = default;
};

// The words for a log line or a notice: the platform's text for an errno ("No space left on
// device"), or a few words of ours for the kinds that carry none.
QString describe(const FileError& error);

// Writes bytes to a path, replacing the file whole or not at all. Stores take one so that tests
// can make a write fail; it is called from whatever thread the store writes on, so it must be
// safe to call from any thread.
using FileWriter = std::function<std::expected<void, FileError>(const QByteArray&, const QString&)>;

// The platform's file operations under RecordFile and the Library's trash. Every function is
// safe to call from any thread.
struct AtomicFile {
    // What every scratch file's name holds after the target's name, before its random part:
    // "<target>.kestrune-save-XXXXXX". No other program or user names a file so, so a sweep of
    // abandoned scratch files can never take someone else's.
    static constexpr const char* scratchMarker = ".kestrune-save-";
    static constexpr int scratchRandomLength = 6;

    // The default FileWriter: the bytes go to a scratch file beside the target, are synced to
    // disk and then renamed over it, so a crash leaves either the old file or the new one. A
    // file there keeps its permissions.
    static std::expected<void, FileError> write(const QByteArray& bytes, const QString& path);
    // A fresh scratch name for `path`, with the marker and six letters or digits.
    static QString scratchPath(const QString& path);

    // Moves a file to a path where nothing may be: fails with `exists` rather than replace what
    // is there. Falls back to a copy when the two sit on different file systems.
    static std::expected<void, FileError> moveWithoutReplacing(const QString& from,
                                                               const QString& to);

    // Creates the folder with its missing parents; an existing folder is no error.
    static std::expected<void, FileError> makeFolder(const QString& path);

    // Something is at the path, a dangling symbolic link included.
    static bool occupied(const QString& path);
};

} // namespace kestrune
