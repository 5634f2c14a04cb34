/*
 * Stacks a centred picker above one screen's content and turns a picked index back into a LearnTab
 * for `onTab`. The constructor does all the wiring. The panel does not swap its content itself: a
 * pick is only reported, and the owner decides what to show next.
 */
#include "MorseApp/Learn/LearnPanel.h"

#include "MorseApp/Kit/PanelInsets.h"
#include "MorseWidgets/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

namespace kestrune {

namespace {

// Sets the picker's order: the titles, the starting index and the index handed to onChoose all go
// through this array, so index 2 is Progress in each of them.
constexpr std::array<LearnTab, 4> tabs{LearnTab::course, LearnTab::practice, LearnTab::progress,
                                       LearnTab::reference};

} // namespace

QString LearnPanel::title(LearnTab tab) {
    switch (tab) {
    case LearnTab::course:
        return QStringLiteral("Course");
    case LearnTab::practice:
        return QStringLiteral("Practice");
    case LearnTab::progress:
        return QStringLiteral("Progress");
    case LearnTab::reference:
        return QStringLiteral("Reference");
    }
    return {};
}

LearnPanel::LearnPanel(LearnTab tab, QWidget* content, bool bleeds, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_picker([] {
        QStringList titles;
        for (const LearnTab each : tabs) {
            titles.append(title(each));
        }
        return new SegmentedPicker(QStringLiteral("Learn"), titles);
    }())
    , m_content(content ? content : new QWidget) {
    const QMargins insets = panelInsets();
    auto* layout = new QVBoxLayout(this);
    // The sides stay at 0 here so that a bleeding screen can reach the edges; the holder below
    // adds the side insets for the others.
    layout->setContentsMargins(0, insets.top(), 0, insets.bottom());
    layout->setSpacing(spacing);

    auto* row = new QWidget(this);
    row->setFixedHeight(switchHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_picker, 0, Qt::AlignCenter);
    layout->addWidget(row);

    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(bleeds ? 0 : insets.left(), 0, bleeds ? 0 : insets.right(), 0);
    holderLayout->addWidget(m_content);
    layout->addWidget(holder, 1);

    m_picker->setSelected(static_cast<int>(std::ranges::find(tabs, tab) - tabs.begin()));
    // Set after setSelected(), so choosing the starting tab cannot reach onTab. An index outside 0
    // to 3, such as -1, is dropped before the cast to an unsigned type.
    m_picker->onChoose = [this](int index) {
        if (onTab && index >= 0 && index < static_cast<int>(tabs.size())) {
            onTab(tabs[static_cast<std::size_t>(index)]);
        }
    };
    // The screen's own controls come after the switch.
    setFocusProxy(m_picker);
}

} // namespace kestrune
