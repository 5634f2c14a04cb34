/*
 * Builds and runs the window that explains what Type Anywhere needs, shows whether access is
 * granted and offers a field to try it in. The constructor lays out the widgets once; after that,
 * changes in trust, tap failure or the tried text go through update(), which builds a fresh model
 * and calls display() only if it differs from the last. A reason for being unavailable, fixed at
 * construction, overrides the access state on screen. The owner hears of activation and closing
 * through two optional callbacks.
 */
#include "MorseApp/TypeAnywhere/Views/AnywherePermissionWindow.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/TypeAnywhere/TextFieldPoster.h"
#include "MorseApp/TypeAnywhere/Views/AnywhereScene.h"
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"
#include "MorseApp/TypeAnywhere/Views/TryField.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The colour goes into the label's own palette, so it holds whatever palette the window has.
// Labels wrap unless the caller turns that off, as the heading does.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

} // namespace

// An empty optional means there is nothing to tell, and no box appears. Otherwise the box is modal
// and the call returns only once the user has dismissed it.
void tellInstructions(const std::optional<QString>& instructions) {
    if (instructions) {
        QMessageBox::information(nullptr, QStringLiteral("Accessibility"), *instructions);
    }
}

QString AnywherePermissionWindow::explanation() {
    return QStringLiteral(
        "Type Anywhere listens for the key you hold and types each character into the app in "
        "front. It needs an X11 session to listen and type, and the accessibility bus to check "
        "where it types before it erases. Kestrune keeps nothing you type.");
}

// The switch has no default, so a compiler can warn when a new Access value lacks its text. The
// empty string after it is reached only by a value outside the enumerators.
QString AnywherePermissionWindow::statusText(Access access) {
    switch (access) {
    case Access::waiting:
        return QStringLiteral("Waiting for access");
    case Access::granted:
        return QStringLiteral("Access granted");
    case Access::tapFailed:
        return QStringLiteral("Access is on, but the session still refuses to pass on the key. "
                              "Allow Kestrune to read input devices too.");
    }
    return {};
}

// m_granted starts from the monitor's present answer, since the signal connected below tells only
// of later changes.
AnywherePermissionWindow::AnywherePermissionWindow(PermissionMonitor& monitor,
                                                   SettingsOpener opener,
                                                   std::optional<QString> unavailable,
                                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint)
    , m_monitor(monitor)
    , m_opener(std::move(opener))
    , m_unavailable(std::move(unavailable))
    , m_granted(monitor.isTrusted()) {
    setWindowTitle(QStringLiteral("Type Anywhere"));
    setPalette(Theme::lightPalette());
    setAutoFillBackground(true);
    setFixedWidth(windowWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 18);
    column->setSpacing(16);

    // What Type Anywhere needs, and where the session stands.
    auto* first = new Plate(8, this);
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(14, 14, 14, 14);
    firstColumn->setSpacing(14);
    firstColumn->addWidget(new AnywhereScene(printedPill(QStringLiteral("HI")), first));
    auto* heading = textLabel(title(), TypeScale::title(), Theme::label(), first);
    heading->setWordWrap(false);
    firstColumn->addWidget(heading);
    firstColumn->addWidget(
        textLabel(explanation(), TypeScale::body(), Theme::secondaryLabel(), first));
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(7);
    m_statusMark = new QLabel(first);
    m_statusMark->setFont(TypeScale::bodyEmphasis());
    statusRow->addWidget(m_statusMark, 0, Qt::AlignTop);
    m_status = textLabel(QString(), TypeScale::body(), Theme::label(), first);
    statusRow->addWidget(m_status, 1);
    m_openSettings = new QPushButton(QStringLiteral("Open Accessibility Settings"), first);
    connect(m_openSettings, &QPushButton::clicked, this,
            [this] { tellInstructions(m_opener.openAccessibility()); });
    statusRow->addWidget(m_openSettings, 0, Qt::AlignTop);
    firstColumn->addLayout(statusRow);
    // This row is a widget rather than a bare layout because a layout cannot be hidden: display()
    // hides the widget, and its stretch and button give up their space with it.
    m_inputMonitoringRow = new QWidget(first);
    auto* inputRow = new QHBoxLayout(m_inputMonitoringRow);
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->addStretch();
    m_openInputMonitoring = new QPushButton(QStringLiteral("Open Input Settings"), first);
    connect(m_openInputMonitoring, &QPushButton::clicked, this,
            [this] { tellInstructions(m_opener.openInputMonitoring()); });
    inputRow->addWidget(m_openInputMonitoring);
    firstColumn->addWidget(m_inputMonitoringRow);
    column->addWidget(first);

    // The try field.
    m_trySection = new Plate(8, this);
    auto* tryColumn = new QVBoxLayout(m_trySection);
    tryColumn->setContentsMargins(14, 11, 14, 11);
    tryColumn->setSpacing(8);
    m_tryLine = textLabel(QString(), TypeScale::body(), Theme::label(), m_trySection);
    tryColumn->addWidget(m_tryLine);
    m_field = new TryField(m_trySection);
    // Posts sent to this poster edit m_field through the adapter, and the resulting textChanged
    // signal leads back to update().
    m_poster = std::make_shared<TextFieldPoster>(std::make_shared<LineEditText>(m_field));
    tryColumn->addWidget(m_field);
    m_thenLine = textLabel(QString(), TypeScale::caption(), Theme::secondaryLabel(), m_trySection);
    tryColumn->addWidget(m_thenLine);
    column->addWidget(m_trySection);
    connect(m_field, &QLineEdit::textChanged, this, [this] { update(); });

    auto* doneRow = new QHBoxLayout();
    doneRow->addStretch();
    m_done = new InkButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QWidget::close);
    // A plain window has no default button of its own: Return presses Done.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut. Both
        // click the button, so they close the window by the same path as the mouse.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, m_done, &QPushButton::click);
    }
    doneRow->addWidget(m_done);
    column->addLayout(doneRow);

    // With this window as the context object, the connection ends when the window is destroyed, so
    // the lambda cannot run on a dead window.
    connect(&m_monitor, &PermissionMonitor::isTrustedChanged, this, [this](bool trusted) {
        m_granted = trusted;
        update();
    });
    // A default model could equal the first real one, for instance while access is awaited and the
    // field is empty. update() would then skip display() and the labels would stay blank.
    m_model.keyName = QStringLiteral("\n"); // anything the first update() replaces
    update();
}

AnywherePermissionWindow::~AnywherePermissionWindow() = default;

// The failure is remembered even while access is missing, but it shows only once access is
// granted.
void AnywherePermissionWindow::setTapFailed(bool failed) {
    m_tapFailed = failed;
    update();
}

// Hides QWidget::update(), so a plain call in this class refreshes the model and does not ask for
// a repaint. keyName is read afresh here, so a new name reaches the texts at the next call.
void AnywherePermissionWindow::update() {
    Model next;
    // A tap failure counts only together with trust: trusted and failed gives tapFailed, trusted
    // alone gives granted, and failed without trust is still waiting.
    next.access = m_granted && m_tapFailed ? Access::tapFailed
                  : m_granted              ? Access::granted
                                           : Access::waiting;
    next.keyName = keyName;
    next.tried = m_field->text();
    if (next != m_model) {
        m_model = next;
        display(next);
    }
}

void AnywherePermissionWindow::display(const Model& model) {
    // Stricter than the access state: with m_unavailable set this is false even when the monitor
    // reports trust, which disables the try section and hides the line about other apps.
    const bool granted = model.access == Access::granted && !m_unavailable;
    if (m_unavailable) {
        m_statusMark->setText(QStringLiteral("!"));
        m_status->setText(*m_unavailable);
    } else {
        m_statusMark->setText(model.access == Access::granted     ? QStringLiteral("\u2713")
                              : model.access == Access::tapFailed ? QStringLiteral("!")
                                                                  : QStringLiteral("\u25CC"));
        m_status->setText(statusText(model.access));
    }
    QPalette mark = m_statusMark->palette();
    mark.setColor(QPalette::WindowText, granted ? Theme::accent() : Theme::secondaryLabel());
    m_statusMark->setPalette(mark);
    // Offered only while there is something to allow, and a session where allowing helps.
    m_openSettings->setVisible(!granted && !m_unavailable && !m_opener.settingsAddress.isEmpty());
    // After a tap failure granted is false too, so this row can appear along with the
    // accessibility button above it.
    m_inputMonitoringRow->setVisible(model.access == Access::tapFailed && !m_unavailable &&
                                     !m_opener.inputMonitoringAddress.isEmpty());
    m_trySection->setEnabled(granted);
    m_tryLine->setText(QStringLiteral("Try it here: hold ") + model.keyName +
                       QStringLiteral(" and key HI."));
    m_thenLine->setText(QStringLiteral("Then hold ") + model.keyName +
                        QStringLiteral(" in any app to type there."));
    m_thenLine->setVisible(granted);
    // The width is fixed, so this fits the height to the rows now shown and to the wrapped texts.
    adjustSize();
}

// Can be called again at any time: a window already visible is only brought to the front and
// activated.
void AnywherePermissionWindow::present() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    QWidget::show();
    raise();
    activateWindow();
}

void AnywherePermissionWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        const bool key = isActiveWindow();
        // Only a real change is passed on, so the owner hears each gain or loss once. m_wasKey is
        // set before the call, so an activation event arriving during the callback is compared
        // with the new state.
        if (key != m_wasKey) {
            m_wasKey = key;
            if (onKeyChange) {
                onKeyChange(key);
            }
        }
    }
    QWidget::changeEvent(event);
}

void AnywherePermissionWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (onClose) {
        // The owner may let the window go: it goes once this event is done.
        const auto close = onClose;
        // Running the local copy lets the callback clear or replace onClose without destroying the
        // function being executed.
        close();
    }
}

} // namespace kestrune
