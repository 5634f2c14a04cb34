#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <map>

namespace kestrune {

// The shadows of a glass sheet widget (GlassSheet), both of them, drawn whole or stitched from
// those of a small sheet with the same corners: the corners copied, the straight middles
// stretched. Stitching is what a resize draws; at whole ratios it gives the pixels drawn whole.
// Each small sheet is drawn once per key and kept. Main thread only: the sheets on screen share
// mainThread(); anyone else keeps a cache of its own.
class SheetShadows {
public:
    // The exact values a small sheet is drawn for: a sheet's corner radius in points (one of a
    // handful of constants in a run) and the pixel ratio of its screen.
    struct Key {
        qreal cornerRadius = 0;
        qreal pixelRatio = 1;

        friend auto operator<=>(const Key&, const Key&) = default;
    };
    // More keys than a run meets; past it the kept sheets (a few dozen kB each) are drawn again.
    static constexpr std::size_t capacity = 16;

    // The shadows of a sheet widget of `size` (shadow margins included), drawn whole.
    static QImage drawn(QSize size, Key key);
    // The same, stitched; a sheet smaller than the small one is drawn whole.
    QImage stitched(QSize size, Key key);

    // The cache of the main thread.
    static SheetShadows& mainThread();

private:
    std::map<Key, QImage> m_smallSheets;
};

} // namespace kestrune
