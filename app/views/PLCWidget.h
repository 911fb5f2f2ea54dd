#pragma once

#include "QWidgetEx.h"

#include <QPointer>

#include <log4qt/classlogger.h>

class PLC;
class PLCDb;

// The main-window tab of one connected (or once connected) controller. The
// tab owns its controller: it deletes a controller that still exists when the
// tab goes, and it closes (and deletes) itself when the controller is
// destroyed first.
class PLCWidget : public QWidgetEx
{
    Q_OBJECT
    Q_PROPERTY(QPointer<PLCDb> plc READ plc)

public:
    explicit PLCWidget(PLCDb* plc, QWidget* parent = nullptr);
    ~PLCWidget() override;

    // Null once the controller object is gone.
    virtual QPointer<PLCDb> plc() const;

private:
    QPointer<PLCDb> m_plc;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
