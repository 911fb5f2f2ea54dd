#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class PLCDb;
class PLCStructure;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class RestoreListDM;

// Lists the parameter backups of a connected controller and writes the chosen
// one back into it through its write queue, with a progress bar polled every
// 100 ms. The restore is reported done only once the controller has taken
// every restored value; a write the controller could not be given, or a stop
// by the user, ends it early and gives the structures not written back to
// the reads. While writing the dialog cannot be closed. Accepted when closed;
// rejected at once by exec() when the list cannot be read.
class PLCRestoreBackupDlg : public QDialog
{
    Q_OBJECT

public:
    PLCRestoreBackupDlg(QWidget* parent, PLCDb* plc);
    ~PLCRestoreBackupDlg() override;

    int exec() override;

    QList<int> selectedIds;
    // Set when the controller reported another serial number meanwhile.
    bool isSerialNumberChanged = false;
    // The structures queued for writing.
    QList<QPointer<PLCStructure>> structures;

public slots:
    void updateControls();
    void onClickedOK();
    void onClickedCancel();
    void onTimer();
    void onSerialNumberChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void start();
    void stop();
    // Back to choosing: the timer stopped, the list and both buttons enabled.
    void resetControls();
    // Gives every structure still waiting to be written back to the reads.
    void releaseUnwritten();
    bool isWriting() const;

    QPointer<PLCDb> m_plc;
    QTimer* m_timer = nullptr;
    RestoreListDM* m_model;
    QSortFilterProxyModel* m_proxy;
    QTableView* m_table;
    QLabel* m_progressLabel;
    QProgressBar* m_progress;
    QPushButton* m_startStop;
    QPushButton* m_close;
    bool m_listFailed = false;
    // Writes the controller refused to queue.
    int m_refused = 0;
};
