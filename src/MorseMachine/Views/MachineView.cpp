/*
 * Fills a widget edge to edge with one machine container and tears it down on destruction.
 */
#include "MorseMachine/Views/MachineView.h"

#include "MorseMachine/Views/MachineContainerView.h"
#include "MorseMachine/MachineResources.h"

#include <QVBoxLayout>

namespace kestrune {

MachineView::MachineView(MachineBridge& bridge, QWidget* parent)
    : QWidget(parent)
    , m_container(new MachineContainerView(bridge, MachineResources::webDirectory(),
                                           MachineContainerView::readyTimeoutSeconds, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

MachineView::~MachineView() {
    // The container is a child, deleted only later by the QWidget destructor, so it is still alive
    // here.
    m_container->tearDown();
}

} // namespace kestrune
