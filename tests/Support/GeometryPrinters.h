#pragma once

#include <QRect>

#include <ostream>

// Readable failure messages for frames. In the global namespace, where QRect is, for gtest to
// find it.

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " × " << r.height() << ")";
}
