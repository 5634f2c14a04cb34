#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace kestrune {

// A copy of Kestrune installed as a self-contained folder: `<root>/<version folder>/bin/kestrune`
// with `<root>/current` a symbolic link to the version folder in use. Only such a copy updates
// itself; a build tree or a distribution's package does not.
struct InstallLayout {
    QString root;
    QString current; // the version folder's name
    // From the running executable's path, as started (through `current`) or resolved.
    static std::optional<InstallLayout> find(const QString& executablePath);
    friend bool operator==(const InstallLayout&, const InstallLayout&) = default;
};

enum class InstallError {
    damaged,     // not a readable tar.xz, or no bin/kestrune in it
    unsafeEntry, // a path leaving the folder, a link pointing out, a device or a hard link
    cannotWrite, // the disk is full, or the folder cannot be written
};

// Unpacks a verified package (its bytes, never the file again) into a new version folder beside
// the current one and switches `current` to it with one rename. On any failure the new folder is
// removed and `current` is untouched. Any thread; the caller runs it off the main thread.
struct PackageInstaller {
    static std::expected<QString, InstallError>
    install(const InstallLayout& layout, const QString& version, const QByteArray& package);
    // The executable that `current` names, for a relaunch.
    static QString currentExecutable(const InstallLayout& layout);
    static QString describe(InstallError error);
};

} // namespace kestrune
