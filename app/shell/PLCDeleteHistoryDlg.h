#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>

class PLCDb;
class QComboBox;

// Deletes a controller's stored event and alarm history older than a chosen
// age, or all of it, after the user confirms. On a database failure the
// dialog says so and stays open.
class PLCDeleteHistoryDlg : public QDialog
{
    Q_OBJECT

public:
    PLCDeleteHistoryDlg(PLCDb* plc, QWidget* parent = nullptr);
    ~PLCDeleteHistoryDlg() override;

    QComboBox* ageBox() const { return m_age; }
    // The first moment that is kept for an age of `days` (negative) counted
    // from `today`: 00:00 of that day on the controller's wall clock, which
    // is how item times are kept; invalid for 0 (everything).
    static QDateTime limit(int days, const QDate& today);

protected slots:
    void deleteHistory();

private:
    QPointer<PLCDb> m_plc;
    QComboBox* m_age = nullptr;
};
