#include "MorseApp/Kit/TapTarget.h"
#include "MorseApp/Kit/QuietButton.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using namespace kestrune;

namespace {

// How many times the action had run after a held key's press, after its repeats and after its
// release.
using Runs = std::array<int, 3>;

// A held key as the widget gets it: the press, three repeated presses marked as repeats (each
// after a marked release where the X server sends those), then the release.
Runs hold(QWidget& widget, const int& runs, Qt::Key key, bool repeatReleases) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    const auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
        QCoreApplication::sendEvent(&widget, &event);
    };
    Runs seen{};
    send(QEvent::KeyPress, false);
    seen[0] = runs;
    for (int k = 0; k < 3; ++k) {
        if (repeatReleases) {
            send(QEvent::KeyRelease, true);
        }
        send(QEvent::KeyPress, true);
    }
    seen[1] = runs;
    send(QEvent::KeyRelease, false);
    seen[2] = runs;
    return seen;
}

} // namespace

// A held key acts once, whichever of the kit's controls has the focus: Space at its release, as
// Qt's buttons do, Return at its press; a repeat never acts again.
TEST(HeldKey, ActsOnceSpaceAtItsReleaseAndReturnAtItsPress) {
    struct Control {
        const char* name;
        std::function<std::unique_ptr<QWidget>(int&)> make;
    };
    const std::array<Control, 2> controls{{
        {"a drawn control",
         [](int& runs) {
             auto target = std::make_unique<TapTarget>();
             target->setTapTarget(true, false, [&runs] { ++runs; });
             target->setTabStop(true);
             return std::unique_ptr<QWidget>(std::move(target));
         }},
        {"a quiet button",
         [](int& runs) {
             auto button = std::make_unique<QuietButton>(QStringLiteral("Copy"));
             QObject::connect(button.get(), &QAbstractButton::clicked, [&runs] { ++runs; });
             return std::unique_ptr<QWidget>(std::move(button));
         }},
    }};
    struct Case {
        Qt::Key key;
        bool repeatReleases;
        Runs expected;
    };
    const std::array<Case, 4> cases{{
        {Qt::Key_Space, false, {0, 0, 1}},
        {Qt::Key_Space, true, {0, 0, 1}},
        {Qt::Key_Return, false, {1, 1, 1}},
        {Qt::Key_Return, true, {1, 1, 1}},
    }};
    for (const Control& control : controls) {
        for (const Case& c : cases) {
            int runs = 0;
            const std::unique_ptr<QWidget> widget = control.make(runs);
            EXPECT_EQ(hold(*widget, runs, c.key, c.repeatReleases), c.expected)
                << control.name << ", " << (c.key == Qt::Key_Space ? "Space" : "Return")
                << (c.repeatReleases ? ", repeats after releases" : ", repeats as presses");
        }
    }
}
