#include "PLCStatusWidget.h"

#include "PLCAuthorizationLabel.h"
#include "PLCDb.h"
#include "PLCStatusLabel.h"

#include <QEvent>
#include <QHBoxLayout>

PLCStatusWidget::PLCStatusWidget(QWidget* tabPage, PLCDb* plc)
    : QWidget(tabPage)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_statusLabel = new PLCStatusLabel(tabPage, plc);
    layout->addWidget(m_statusLabel);
    if (plc && plc->isOnline()) {
        m_authorizationLabel = new PLCAuthorizationLabel(tabPage, plc);
        layout->addWidget(m_authorizationLabel);
    }
}

void PLCStatusWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_statusLabel->updateControls();
}
