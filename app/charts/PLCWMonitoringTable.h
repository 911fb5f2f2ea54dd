#pragma once

#include <QTableView>

class PLCWMonitoring;

// The monitoring list's table: arrows wrap around, Home and End jump, Enter
// and a double click open the chart, Tab and F2 do nothing.
class PLCWMonitoringTable : public QTableView
{
    Q_OBJECT

public:
    explicit PLCWMonitoringTable(PLCWMonitoring* page);

    void selectRow(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PLCWMonitoring* m_page;
};
