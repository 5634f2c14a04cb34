// A receiving application for Type Anywhere's tests: one line edit with accessibility on, in a
// process of its own. It says "ready" once its window is active and then every text it holds,
// one line each. "--password" makes the field a password field.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    // Asking starts the accessibility bridge, which then joins the accessibility bus.
    QAccessible::isActive();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Receiver"));
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    QLineEdit& field = *edit;
    field.setAccessibleName(QStringLiteral("Receiver"));
    if (app.arguments().contains(QStringLiteral("--password"))) {
        field.setEchoMode(QLineEdit::Password);
    }
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text:%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    window.resize(300, 60);
    window.show();
    window.activateWindow();
    field.setFocus();
    QTimer ready;
    ready.callOnTimeout([&] {
        if (field.isActiveWindow() && field.hasFocus()) {
            ready.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        } else {
            window.activateWindow();
        }
    });
    ready.start(20);
    // Dies with its test, and at the latest when a test run would have given up on it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QTimer::singleShot(std::chrono::seconds(600), [] {
        std::fprintf(stderr, "AnywhereReceiver: not ended by its test within 600 s\n");
        QCoreApplication::exit(3);
    });
    return app.exec();
}
