// Types one character no Latin layout has into the display in DISPLAY, which lends it a spare key
// code, writes "lent" (or "failed") and waits to be killed, serving no events: the key is not
// given back on time. Its one argument is the folder of the spare key journal.

#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: SpareKeyLender <journal folder>\n");
        return 2;
    }
    kestrune::XTestKeyPosting posting(qgetenv("DISPLAY"), std::make_shared<kestrune::PostLedger>(),
                                      {}, QString::fromLocal8Bit(argv[1]));
    const bool lent = posting.post(
        kestrune::KeyEvent{kestrune::KeyEventPlan::textKey, true, QStringLiteral("\u0436")});
    std::printf(lent ? "lent\n" : "failed\n");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
