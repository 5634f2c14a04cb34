#pragma once

#include <QString>

#include <cstddef>
#include <functional>

#include <sys/types.h>

namespace kestrune {

// "Save…" of a shared file: the bytes go to a hidden temporary file in the chosen folder
// ("." + a new UUID + "-" + the chosen name), which is renamed onto the chosen name only when
// whole, so the user's name holds either what was there before or the whole file. The temporary
// file is removed on every failure. A value; any thread.
class SaveCopy {
public:
    // The two steps that can fail, replaceable so that tests can make them fail.
    struct Steps {
        std::function<ssize_t(int fd, const char* data, std::size_t size)> write;
        std::function<int(const char* from, const char* to)> rename;
    };

    static Steps systemSteps();

    // A step left empty is the system's.
    explicit SaveCopy(Steps steps = {});

    // The temporary name for `target`, in the target's folder.
    static QString temporaryPath(const QString& target);

    // Copies `file` to `target`, replacing what is there. False when any step failed; then the
    // target is as it was and no temporary file is left.
    bool save(const QString& file, const QString& target) const;

private:
    Steps m_steps;
};

} // namespace kestrune
