/*
 * Builds a one-label widget whose text is set through onNameChanged(), both at construction and,
 * queued, after each name change.
 */
#include "PLCStatusWidget.h"

#include "PLCDb.h"

#include <QHBoxLayout>
#include <QLabel>

PLCStatusWidget::PLCStatusWidget(QWidget* tabPage, PLCDb* plc)
    : QWidget(tabPage)
    , m_plc(plc)
    , m_statusLabel(new QLabel(this))
{
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFixedHeight(30);
    m_statusLabel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statusLabel);
    if (plc)
        connect(plc, &PLC::nameChanged, this, &PLCStatusWidget::onNameChanged, Qt::QueuedConnection);
    onNameChanged();
}

void PLCStatusWidget::onNameChanged()
{
    // The controller may be gone by the time a queued call arrives; the last text then stays.
    if (m_plc)
        m_statusLabel->setText(QStringLiteral("%1 - %2").arg(m_plc->serialNumber(), m_plc->name()));
}
