#include "PLCWidget.h"

#include "PLCDb.h"

PLCWidget::PLCWidget(PLCDb* plc, QWidget* parent)
    : QWidgetEx(parent)
    , m_plc(plc)
{
    // The type of the property "plc", readable through the meta-object.
    qRegisterMetaType<QPointer<PLCDb>>("QPointer<PLCDb>");
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    if (plc)
        connect(plc, &PLC::beforeDestroy, this, &QWidget::close);
}

PLCWidget::~PLCWidget()
{
    if (m_plc) {
        // Deleting the controller announces beforeDestroy, which must not
        // reach this half-destroyed tab.
        disconnect(m_plc, nullptr, this, nullptr);
        delete m_plc.data();
    }
}

QPointer<PLCDb> PLCWidget::plc() const
{
    return m_plc;
}
