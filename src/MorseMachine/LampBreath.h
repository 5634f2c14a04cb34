#pragma once

namespace kestrune {

// The resting lamp's breath as the machine page draws it: a raised cosine from `low` up to `high`
// and back over `period` seconds, shown in steps of an equal share of its swing, `steps` each way,
// so that its slow turns take few steps. Times are the page's own clock, in seconds.
struct LampBreath {
    double low = 0.2;
    double high = 0.38;
    double period = 4.2;
    int steps = 6;

    // Finite, 0 <= low < high <= 1, a period of 0.5 to 60 s and 1 to 60 steps each way.
    bool isValid() const;
    // The lamp's level at `t`.
    double levelAt(double t) const;
    // The time of the first step after `t`: the times at which the level has moved by a whole
    // share of the swing since the last low.
    double stepAfter(double t) const;

    friend bool operator==(const LampBreath&, const LampBreath&) = default;
};

} // namespace kestrune
