#pragma once

#include "MorseApp/Kit/ShareAccess.h"

#include <QDateTime>
#include <QString>

#include <expected>
#include <functional>

namespace kestrune {

// Why a share's folder was not made.
enum class ShareFolderError {
    noParents,  // the folders above the root cannot be made
    notMade,    // the root or the share's folder was refused (`errorNumber` says why)
    notOurs,    // the root is a symbolic link, not a folder, or not the user's own
    notPrivate, // the root's mode cannot be set to 0700
};

struct ShareFolderFailure {
    ShareFolderError error = ShareFolderError::notMade;
    QString path; // the folder it concerns
    int errorNumber = 0;

    friend bool operator==(const ShareFolderFailure&, const ShareFolderFailure&) = default;
};

// A share's folder, held by this process while the share is made: a lock file in it that the
// kernel lets go of however the process ends, so that a later start tells the unfinished share of
// a run that no longer runs from one that a running instance still writes. Move-only; any
// thread, one owner at a time.
class ShareFolder {
public:
    ShareFolder() = default;
    ShareFolder(QString path, int lock);
    ShareFolder(ShareFolder&& other) noexcept;
    ShareFolder& operator=(ShareFolder&& other) noexcept;
    ShareFolder(const ShareFolder&) = delete;
    ShareFolder& operator=(const ShareFolder&) = delete;
    ~ShareFolder();

    const QString& path() const { return m_path; }
    // Lets go of the folder, which is finished or gone: from now on only its age clears it.
    void release();

private:
    QString m_path;
    int m_lock = -1;
};

// Where shared files are made and what they are called: one folder of its own per share under a
// root private to the user (mode 0700, never the world-writable /tmp), the file in it named after
// the subject. Folders of finished shares stay for the picker until a later launch clears the
// old ones. Any thread; instances share nothing but the file system.
class ShareFiles {
public:
    using Now = std::function<QDateTime()>;

    // The lock file in each share folder while its share is made.
    static constexpr const char* lockName = ".lock";

    // Linux caps a file name at 255 bytes; names stay below this before their ending.
    static constexpr int maxNameBytes = 240;
    static constexpr int maxNameCharacters = 80;

    explicit ShareFiles(QString root, Now now = {});

    // The user's cache folder plus "Kestrune-Share".
    static QString standardRoot();

    const QString& root() const { return m_root; }

    // Makes root / a new upper-case UUID (mode 0700), making the root too when it is missing,
    // and holds it (its lock is taken before it shows under its name). Refuses a root that is a
    // symbolic link, not a folder or not the user's own.
    std::expected<ShareFolder, ShareFolderFailure> folder() const;

    // The subject's name made safe for a file: separators, controls, format characters and line
    // separators become spaces, runs of spaces one, no leading dots, at most 80 characters and
    // fewer than 240 bytes, "Tape" when nothing is left; then the kind's ending.
    static QString fileName(const QString& name, ShareKind kind);

    // Deletes every entry of the root last modified before now minus `seconds`. Symbolic links
    // are removed as links, never followed; failures are skipped silently.
    void removeOld(double seconds) const;

    // Deletes every share folder whose lock no process holds any more: the unfinished shares of
    // runs that ended without finishing them (killed, crashed). A folder without a lock (a
    // finished share) is left to removeOld. Links are never followed; failures are skipped.
    void removeAbandoned() const;

    // Deletes a share's folder with what is in it, without following links; failures ignored.
    static void remove(const QString& folder);

private:
    QString m_root;
    Now m_now;
};

} // namespace kestrune
