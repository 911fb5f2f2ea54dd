#pragma once

#include "QWidgetEx.h"

#include <QFont>
#include <QPointer>

class PLCDb;
class PLCHistoryListDM;
class PLCHistoryListProxyDM;
class PLCHistorySelectionModel;
class QAction;
class QFontMetrics;
class QLocale;
class QLabel;
class QTableView;
class QToolBar;

// The history page of a device or stored-data tab: the controller's event and
// alarm history as a sortable table, newest first, with the main window's
// load and delete commands and a filter that shows alarms only. The load
// command is offered only when the controller was online when the page was
// built.
class PLCWEventAndAlarmHistory : public QWidgetEx
{
    Q_OBJECT
    Q_PROPERTY(QPointer<PLCDb> plc READ plc)

public:
    explicit PLCWEventAndAlarmHistory(PLCDb* plc);
    ~PLCWEventAndAlarmHistory() override;

    virtual QPointer<PLCDb> plc() const;

    QTableView* table() const { return m_table; }
    PLCHistoryListDM* model() const { return m_model; }
    PLCHistoryListProxyDM* proxy() const { return m_proxy; }
    // The table's selection model, which knows every selected row.
    PLCHistorySelectionModel* selection() const { return m_selection; }
    QAction* alarmsOnlyAction() const { return m_actAlarmsOnly; }
    QToolBar* commandBar() const { return m_commands; }
    QAction* exportAction() const { return m_actExport; }
    QAction* printAction() const { return m_actPrint; }

    // The selected rows as rows of the model, in the order shown: what
    // print and export take.
    QList<int> selectedSourceRows() const;

    // The widest text a time of the years 1000 to 9999 can have in the
    // locale's short format, in that font: what the time column is sized to.
    static QString widestTimeText(const QLocale& locale, const QFontMetrics& metrics);

public slots:
    void updateControls();
    void onActExport();
    void onActPrint();
    void onWarnigsToggled(bool alarmsOnly);
    void onColumnAdded(int column);
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Widens the time column, when rows first to last are there, to the
    // widest time the format can give where it is narrower; never narrows
    // it, and leaves it once the user has sized it.
    void widenTimeColumn(int first, int last);

    enum ExportResult { Exported, ExportFailed, NothingExported, EndedByShutdown };
    ExportResult exportToExcel(const QString& fileName);
    ExportResult exportToTqe(const QString& fileName);

    QPointer<PLCDb> m_plc;
    PLCHistoryListDM* m_model = nullptr;
    PLCHistoryListProxyDM* m_proxy = nullptr;
    QTableView* m_table = nullptr;
    PLCHistorySelectionModel* m_selection = nullptr;
    QToolBar* m_commands = nullptr;
    QToolBar* m_filter = nullptr;
    QAction* m_actExport = nullptr;
    QAction* m_actPrint = nullptr;
    QAction* m_actAlarmsOnly = nullptr;
    QLabel* m_filterLabel = nullptr;
    bool m_printing = false; // the print action disabled meanwhile
    bool m_fittingTime = false;
    bool m_timeSizedByUser = false;
    QString m_widestTime; // in m_widestTimeFont
    QFont m_widestTimeFont;
};
