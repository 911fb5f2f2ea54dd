#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for the name and the description of a new monitoring. After exec()
// returned Accepted the caller reads them; OK stays disabled while the name is
// empty, and the name is no longer than the database keeps.
class PLCMonitoringEditDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PLCMonitoringEditDlg(QWidget* parent = nullptr);

    // Empty until OK.
    QString name() const { return m_name; }
    QString description() const { return m_description; }

protected slots:
    void updateControls();
    void ok();

private:
    QString m_name;
    QString m_description;
    QLineEdit* m_nameEdit;
    QPlainTextEdit* m_descriptionEdit;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
