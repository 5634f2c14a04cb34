/*
 * Builds the update rows once and afterwards only changes their state from a row model. Clicks
 * leave through the optional std::function members, and new state comes in through setModel.
 * LiveUpdatesSection closes that loop: it sends the clicks to an UpdatesModel and passes the rows
 * it publishes back to the view.
 */
#include "MorseApp/Settings/UpdatesSection.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Settings/FormSection.h"
#include "MorseApp/Settings/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

QString UpdatesSection::footer() {
    return QStringLiteral("Updates are signed and checked before they install.");
}

UpdatesSection::UpdatesSection(int width, QWidget* parent)
    : QWidget(parent) {
    m_section = new FormSection(QStringLiteral("Updates"), width, this);
    m_automatic = new SwitchButton(QStringLiteral("Check for updates automatically"));
    // setChecked does not emit clicked, so setModel can move the switch without calling
    // onAutomatic back.
    connect(m_automatic, &QAbstractButton::clicked, this, [this](bool on) {
        if (onAutomatic) {
            onAutomatic(on);
        }
    });
    m_section->addRow(QStringLiteral("Check for updates automatically"), m_automatic);

    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    // Stretch 1 gives the label the width the other children leave, which keeps them at the
    // trailing edge.
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    row->addSpacing(minimumGap);
    m_spinner = new QProgressBar;
    m_spinner->setRange(0, 0); // indeterminate
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(spinnerWidth);
    m_spinner->setAccessibleName(QStringLiteral("Checking for updates"));
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_checkNow = new QPushButton(QStringLiteral("Check Now"));
    m_checkNow->setFont(TypeScale::body());
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (onCheckNow) {
            onCheckNow();
        }
    });
    row->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    m_install = new InkButton(QStringLiteral("Install and Relaunch"));
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (onInstall) {
            onInstall();
        }
    });
    row->addWidget(m_install, 0, Qt::AlignVCenter);
    line->setAccessibleName(QStringLiteral("Update status"));
    m_section->addRow(QString(), line);
    m_section->setFooter(footer());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);

    m_model.status = QStringLiteral("-"); // differs from any model, so the first one is drawn
    setModel({});
}

void UpdatesSection::setModel(const UpdatesRowModel& model) {
    if (model == m_model) {
        return;
    }
    m_model = model;
    m_automatic->setChecked(model.automatic);
    m_status->setText(model.status);
    // Starts from the label's current palette so that only the text colour changes.
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText,
                     model.canInstall ? Theme::label() : Theme::secondaryLabel());
    m_status->setPalette(colours);
    m_spinner->setVisible(model.checking);
    m_install->setVisible(model.canInstall);
    // Check Now and Install and Relaunch replace each other: canInstall decides which one is
    // visible. While a check runs without an update to install, Check Now stays in view but cannot
    // be pressed again.
    m_checkNow->setVisible(!model.canInstall);
    m_checkNow->setEnabled(!model.checking);
}

LiveUpdatesSection::LiveUpdatesSection(UpdatesModel& model, int width, QWidget* parent)
    : QWidget(parent)
    , m_view(new UpdatesSection(width, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    // These callbacks hold the model by reference, so it has to outlive every click this view can
    // still deliver.
    m_view->onAutomatic = [&model](bool on) { model.setAutomatic(on); };
    m_view->onCheckNow = [&model] { model.checkNow(); };
    m_view->onInstall = [&model] { model.install(); };
    // The callback reaches the view through this object, so the subscription is kept as a member
    // beside m_view and not in a local that ends with the constructor.
    m_rowSubscription =
        model.rowModel().subscribe([this](const UpdatesRowModel& row) { m_view->setModel(row); });
}

} // namespace kestrune
