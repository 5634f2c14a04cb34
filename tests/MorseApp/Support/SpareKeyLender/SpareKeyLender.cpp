// Types one character no Latin layout has into the display in DISPLAY, which lends it a spare key
// code, writes "lent" (or "failed") and waits to be killed, serving no events: the key is not
// given back on time. Its one argument is the folder of the spare key journal.

#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include <QCoreApplication>

#include <csignal>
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
    // Its test kills it, or dies and takes it along (the death signal its starter set); at the
    // latest it ends when a test run would have given up on it.
    std::signal(SIGALRM, [](int) {
        constexpr char said[] = "SpareKeyLender: not ended by its test within 600 s\n";
        (void)!::write(STDERR_FILENO, said, sizeof said - 1);
        _exit(3);
    });
    ::alarm(600);
    for (;;) {
        ::pause();
    }
}
