#include "MorseApp/Settings/SettingsWindowController.h"

#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseWidgets/ControlFocus.h"
#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/ReturnKey.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Kit/WindowPlacement.h"
#include "MorseApp/Settings/SettingsSymbols.h"
#include "MorseApp/Settings/SettingsView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

// One tab of the bar: its picture over its label; the chosen one sits on a plate. Tab reaches it
// and the arrows go along the bar, choosing as they go; Space or Return chooses it. The ring shows
// only where the keyboard put the focus: a click shows none.
class TabButton final : public QAbstractButton, public DrawsText {
public:
    TabButton(const QString& label, QIcon icon, int iconSide, QWidget* parent)
        : QAbstractButton(parent)
        , m_iconSide(iconSide) {
        setText(label);
        setIcon(std::move(icon));
        setAccessibleName(label);
        setCheckable(true);
        // Like a toolbar item: a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setFont(TypeScale::caption());
        setFixedSize(SettingsWindowController::tabWidth, SettingsWindowController::tabHeight);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!ReturnKey::clicks(*this, *event)) {
            QAbstractButton::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        // The window's activation or a closed menu gives back the focus as it was, ring or none.
        switch (event->reason()) {
        case Qt::MouseFocusReason:
            m_ringed = false;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break;
        default:
            m_ringed = true;
        }
        QAbstractButton::focusInEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (m_ringed) {
            m_ringed = false;
            update();
        }
        QAbstractButton::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click is emitted here; the arrows and Space click too.
        m_clicking = true;
        QAbstractButton::mouseReleaseEvent(event);
        m_clicking = false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            Painting::plateBackground(painter, frame, 6);
            Painting::plateBorder(painter, frame, 6);
        } else if (isDown()) {
            painter.fillPath(Painting::continuousRect(frame, 6), Theme::hairline());
        }
        const QRect picture((width() - m_iconSide) / 2, 7 + (20 - m_iconSide) / 2, m_iconSide,
                            m_iconSide);
        icon().paint(&painter, picture);
        painter.setPen(isChecked() ? Theme::accent() : Theme::ink());
        painter.setFont(font());
        painter.drawText(labelRoom(), Qt::AlignHCenter | Qt::AlignTop, text());
        if (hasFocus() && m_ringed) {
            FocusRing::paint(painter, QRectF(rect()), 6);
        }
    }

public:
    // Whether the click being handled is the mouse's.
    bool clickedByMouse() const { return m_clicking; }

    std::vector<DrawnText> texts() const override {
        return {DrawnText::placed(text(), font(), QRectF(labelRoom()),
                                  Qt::AlignHCenter | Qt::AlignTop)};
    }

private:
    // Under the picture.
    QRect labelRoom() const { return {0, 31, width(), height() - 33}; }

    int m_iconSide;
    bool m_ringed = false;
    bool m_clicking = false;
};

// The bar the tabs sit on, a hairline under it.
class TabBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
};

} // namespace

QString SettingsWindowController::label(Tab tab) {
    switch (tab) {
    case Tab::general:
        return QStringLiteral("General");
    case Tab::typeAnywhere:
        return QStringLiteral("Type Anywhere");
    }
    return {};
}

SettingsWindowController::SettingsWindowController(Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , m_recorder(parts.recorder)
    , m_autosaveName(std::move(parts.autosaveName)) {
    // Closing only hides the window; its owner keeps it for the life of the process.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Always the light appearance, whatever the desktop's.
    setPalette(Theme::lightPalette());
    setAutoFillBackground(true);

    auto* bar = new TabBar(this);
    bar->setFixedHeight(barHeight);
    auto* tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(0, (barHeight - tabHeight) / 2, 0, (barHeight - tabHeight) / 2);
    tabs->setSpacing(2);
    tabs->addStretch(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The window is exactly as large as its shown page: a row shown or hidden resizes it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(bar);

    const QIcon gear =
        SettingsSymbols::icon(&SettingsSymbols::gear, QSizeF(iconSide, iconSide), Theme::ink());
    std::vector<std::tuple<Tab, QIcon, int>> made{{Tab::general, gear, iconSide}};
    const bool typeAnywhere = parts.typeAnywhere && parts.typeAnywhere->content;
    if (typeAnywhere) {
        made.emplace_back(Tab::typeAnywhere, parts.typeAnywhere->icon, typeAnywhereIconSide);
    }
    // The tabs are made before the pages: Tab goes through the bar first, then the shown page.
    std::vector<QAbstractButton*> buttons;
    for (auto& [tab, icon, side] : made) {
        auto* button = new TabButton(label(tab), icon, side, bar);
        tabs->addWidget(button);
        group->addButton(button);
        buttons.push_back(button);
        connect(button, &QAbstractButton::clicked, this, [this, button, tab = tab] {
            if (button->clickedByMouse()) {
                choose(tab);
            } else {
                select(tab);
            }
        });
    }
    tabs->addStretch(1);
    m_general = new SettingsView(parts.store, m_recorder, std::move(parts.keyNames), this);
    if (parts.updates) {
        m_general->showUpdates(*parts.updates);
    }
    std::vector<QWidget*> pages{m_general};
    if (typeAnywhere) {
        pages.push_back(parts.typeAnywhere->content);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Tab tab = std::get<Tab>(made[i]);
        QWidget* page = pages[i];
        page->setParent(this);
        column->addWidget(page);
        page->hide();
        m_entries.push_back({tab, buttons[i], page});
        m_shownTabs.push_back(tab);
    }

    // Ctrl+Tab and Ctrl+Page Down go to the next tab, with Shift or Page Up to the one before,
    // round the bar, wherever the focus is in the window.
    for (const auto& [key, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { selectNext(step); });
    }

    // A secondary window closes with Escape and Ctrl+W. Escape while a key is being recorded
    // only ends the recording, as the recorder does with it.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(key, this);
        const bool escape = key == QKeySequence(Qt::Key_Escape);
        connect(shortcut, &QShortcut::activated, this, [this, escape] {
            if (escape && m_recorder.recording()) {
                m_recorder.setRecording(std::nullopt);
                return;
            }
            close();
        });
    }

    ControlFocus::logFocusWithin(*this, keyingLog);

    select(Tab::general);
    // Centred on the screen until a frame is remembered, as the main window starts; opening
    // beside the main window moves it from there when it would hide the machine.
    WindowPlacement::centre(*this);
    restoreFrame();
}

SettingsWindowController::~SettingsWindowController() {
    // At quit the window goes without closing.
    if (isVisible()) {
        saveFrame();
    }
}

const SettingsWindowController::Entry* SettingsWindowController::entry(Tab tab) const {
    for (const Entry& each : m_entries) {
        if (each.tab == tab) {
            return &each;
        }
    }
    return nullptr;
}

QAbstractButton* SettingsWindowController::tabButton(Tab tab) const {
    const Entry* found = entry(tab);
    return found ? found->button : nullptr;
}

QWidget* SettingsWindowController::page(Tab tab) const {
    const Entry* found = entry(tab);
    return found ? found->page : nullptr;
}

void SettingsWindowController::choose(Tab tab) {
    const Entry* chosen = entry(tab);
    if (!chosen) {
        return;
    }
    // The focus on the tab left behind, or in the page that goes, moves to the clicked tab without
    // a ring: it neither stays ringed on the old tab nor walks the Tab chain from a hidden page.
    if (QWidget* focus = focusWidget();
        focus && focus != chosen->button && leavesWith(focus, tab)) {
        chosen->button->setFocus(Qt::MouseFocusReason);
    }
    select(tab);
}

bool SettingsWindowController::leavesWith(const QWidget* focus, Tab tab) const {
    return inAnotherPage(focus, tab) || std::ranges::any_of(m_entries, [focus](const Entry& each) {
               return each.button == focus;
           });
}

bool SettingsWindowController::inAnotherPage(const QWidget* focus, Tab tab) const {
    return std::ranges::any_of(m_entries, [focus, tab](const Entry& each) {
        return each.tab != tab && each.page->isAncestorOf(focus);
    });
}

void SettingsWindowController::select(Tab tab) {
    const Entry* chosen = entry(tab);
    if (!chosen) {
        return;
    }
    // A focus in a page that goes would walk the Tab chain to the next stop, the first tab: it
    // goes to the chosen page's first control instead, as when the window opens.
    QWidget* focus = focusWidget();
    const bool refocus = focus && inAnotherPage(focus, tab);
    if (refocus) {
        focus->clearFocus();
    }
    m_selected = tab;
    for (const Entry& each : m_entries) {
        each.page->setVisible(each.tab == tab);
    }
    chosen->button->setChecked(true);
    setWindowTitle(label(tab));
    // Fit now rather than on the next turn of the event loop, so a placement sees the size.
    if (layout()) {
        layout()->activate();
    }
    if (refocus && isActiveWindow()) {
        focusFirstControl();
    }
}

void SettingsWindowController::focusFirstControl() {
    const Entry* shown = entry(m_selected);
    if (!shown) {
        return;
    }
    for (QWidget* next = shown->page->nextInFocusChain(); next != shown->page;
         next = next->nextInFocusChain()) {
        if (shown->page->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

void SettingsWindowController::selectNext(int step) {
    const auto count = std::ssize(m_shownTabs);
    const auto at = std::ranges::find(m_shownTabs, m_selected) - m_shownTabs.begin();
    if (count < 2 || at == count) {
        return;
    }
    const auto next = ((at + step) % count + count) % count;
    const Tab tab = m_shownTabs[static_cast<std::size_t>(next)];
    // A control that had the focus hands it to the chosen tab, rather than along the chain from
    // a page that goes.
    if (QWidget* focus = focusWidget(); focus && focus != this) {
        entry(tab)->button->setFocus(Qt::TabFocusReason);
    }
    select(tab);
}

void SettingsWindowController::saveFrame() const {
    if (!m_shown || !m_autosaveName || m_autosaveName->isEmpty()) {
        return;
    }
    QSettings settings;
    settings.setValue(*m_autosaveName, saveGeometry());
}

void SettingsWindowController::restoreFrame() {
    if (!m_autosaveName || m_autosaveName->isEmpty()) {
        return;
    }
    const QSettings settings;
    const QByteArray frame = settings.value(*m_autosaveName).toByteArray();
    if (!frame.isEmpty()) {
        // A frame that does not read leaves the window where the system puts it.
        restoreGeometry(frame);
    }
}

void SettingsWindowController::changeEvent(QEvent* event) {
    // Activated with nothing focused, Qt would give the focus to the first Tab stop, the tab
    // bar: the shown page's first control takes it, as when the bar came after the page.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !focusWidget()) {
        focusFirstControl();
    }
    QWidget::changeEvent(event);
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
    m_recorder.setRecording(std::nullopt);
    saveFrame();
    event->accept();
}

void SettingsWindowController::hideEvent(QHideEvent* event) {
    // However the window goes, a capture started in it ends with it.
    m_recorder.setRecording(std::nullopt);
    QWidget::hideEvent(event);
}

void SettingsWindowController::showEvent(QShowEvent* event) {
    m_shown = true;
    QWidget::showEvent(event);
}

} // namespace kestrune
