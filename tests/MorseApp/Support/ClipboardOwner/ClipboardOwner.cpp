// Another application's copy: puts its argument on the X clipboard as text, says "owned" once it
// holds the clipboard, and serves it until it is ended. Ended, it leaves the clipboard without an
// owner, as an application does that quits after copying.
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ClipboardOwner TEXT\n");
        return 2;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromLocal8Bit(argv[1]));
    QTimer owned;
    owned.callOnTimeout([&] {
        if (clipboard->ownsClipboard()) {
            owned.stop();
            std::printf("owned\n");
            std::fflush(stdout);
        }
    });
    owned.start(10);
    // Dies with its test, and at the latest when a test run would have given up on it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QTimer::singleShot(std::chrono::seconds(600), [] {
        std::fprintf(stderr, "ClipboardOwner: not ended by its test within 600 s\n");
        QCoreApplication::exit(3);
    });
    return app.exec();
}
