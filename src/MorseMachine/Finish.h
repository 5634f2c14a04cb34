#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrune {

// One of the colours the machine can be shown in; identified by `id`, which the settings store
// and the page's finish command carry.
struct Finish {
    QString id;
    QString name;         // shown to the user
    std::uint32_t swatch; // 0xRRGGBB

    // Every finish in the order they are offered; the first is the default.
    static const std::vector<Finish>& all();
    static const Finish& silver() { return all().front(); }
    // Exact match on the identifier; none for any other text.
    static std::optional<Finish> named(QStringView id);

    // The swatch as an opaque sRGB colour, each byte over 255.
    QColor color() const;

    friend bool operator==(const Finish&, const Finish&) = default;
};

} // namespace kestrune
