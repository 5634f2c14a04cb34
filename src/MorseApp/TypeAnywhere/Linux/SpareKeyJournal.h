#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrune {

// The spare key codes typing has lent to characters on one X display, written down in the
// runtime folder before each is lent. A remapped key code belongs to the whole X session and
// outlives the process: a run that ends without giving them back (a crash, a kill) leaves this
// file, and the next start undoes what it names. One file per display, mode 0600, replaced
// whole. Main thread.
class SpareKeyJournal {
public:
    // A key code and the keysym lent to it.
    using Lent = std::vector<std::pair<std::uint8_t, std::uint32_t>>;

    // The journal of `display` (the environment's when empty) in `folder` (the runtime folder,
    // $XDG_RUNTIME_DIR, when empty).
    explicit SpareKeyJournal(QByteArray display, QString folder = QString());

    const QString& path() const { return m_path; }
    // Writes `lent` in place of what was written; false when it could not be written.
    bool write(const Lent& lent) const;
    // What a run left written; empty when nothing (or nothing readable) is there.
    Lent read() const;
    // Nothing is lent any more.
    void clear() const;

private:
    QString m_path;
};

} // namespace kestrune
