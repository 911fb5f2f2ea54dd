#pragma once

#include <QPointer>
#include <QWidget>

class PLCDb;
class QLabel;

// The left button of a controller's tab in the main window's tab bar: the
// controller's serial number and name ("%1 - %2"), following its name.
class PLCStatusWidget : public QWidget
{
    Q_OBJECT

public:
    // `tabPage`, the tab the button belongs to, is the parent.
    PLCStatusWidget(QWidget* tabPage, PLCDb* plc);

    QLabel* statusLabel() const { return m_statusLabel; }

private slots:
    void onNameChanged();

private:
    QPointer<PLCDb> m_plc;
    QLabel* m_statusLabel;
};
