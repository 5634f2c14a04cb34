#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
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

// The version and build number a package carries at `path`, inside what its signature covers:
// scripts/package writes it, and the build and `cmake --install` lay it out the same way, so a
// build tree and an installed copy know their own build too. The feed's item says the same
// outside the signature, so only this copy can be trusted.
struct PackageBuild {
    static constexpr auto path = "share/kestrune/build.json";

    QString version; // ASCII letters, digits and "." only, as in the feed
    std::int64_t build = 0;

    // {"version": "<text>", "build": <whole number of 1 or more>}; none for anything else.
    static std::optional<PackageBuild> parse(const QByteArray& json);
    QByteArray json() const;
    friend bool operator==(const PackageBuild&, const PackageBuild&) = default;
};

enum class InstallError {
    damaged,      // not a readable tar.xz, or no bin/kestrune in it
    unsafeEntry,  // a path leaving the folder, a link pointing out, a device or a hard link
    cannotWrite,  // the disk is full, or the folder cannot be written
    notAnnounced, // its own build is missing, not newer than the running one, or not the feed's
};

// Unpacks a verified package (its bytes, never the file again) into a new version folder beside
// the current one and switches `current` to it with one rename. The package's own build must be
// the one its feed item announced and newer than `runningBuild`: an older package signed by the
// same key, offered as newer, is refused before anything is written. On any failure the new
// folder is removed and `current` is untouched. Any thread; the caller runs it off the main
// thread.
struct PackageInstaller {
    static std::expected<QString, InstallError> install(const InstallLayout& layout,
                                                        const PackageBuild& announced,
                                                        std::int64_t runningBuild,
                                                        const QByteArray& package);
    // The build a package carries, read without unpacking it; none when it has none or is not
    // a package.
    static std::optional<PackageBuild> packageBuild(const QByteArray& package);
    // Whether a package that carries `carried` may replace `runningBuild` as `announced`.
    static bool mayInstall(const std::optional<PackageBuild>& carried,
                           const PackageBuild& announced, std::int64_t runningBuild);
    // The executable that `current` names, for a relaunch.
    static QString currentExecutable(const InstallLayout& layout);
    static QString describe(InstallError error);
};

} // namespace kestrune
