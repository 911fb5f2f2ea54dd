#pragma once

#include <QWidget>

class PLCAuthorizationLabel;
class PLCDb;
class PLCStatusLabel;

// The left button of a device or stored-data tab in the main window's tab
// bar: the controller's status line and, for a controller that was online
// when the tab was opened, its authorization box.
class PLCStatusWidget : public QWidget
{
    Q_OBJECT

public:
    // `tabPage` (the PLCWidget or PLCDataWidget) is the parent.
    PLCStatusWidget(QWidget* tabPage, PLCDb* plc);

    PLCStatusLabel* statusLabel() const { return m_statusLabel; }
    // Null when the controller was offline at construction.
    PLCAuthorizationLabel* authorizationLabel() const { return m_authorizationLabel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    PLCStatusLabel* m_statusLabel = nullptr;
    PLCAuthorizationLabel* m_authorizationLabel = nullptr;
};
