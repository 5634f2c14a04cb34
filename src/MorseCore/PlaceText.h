#pragma once

#include <QString>

namespace kestrune {

// What the place in front offers to Copy Text, Copy Morse and Clear. Main thread only.
class PlaceText {
public:
    virtual ~PlaceText() = default;

    virtual QString copyableText() const = 0;
    virtual QString copyableMorse() const = 0;
    virtual bool canClear() const = 0;
    virtual void clear() = 0;
};

} // namespace kestrune
