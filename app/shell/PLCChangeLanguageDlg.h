#pragma once

#include <QDialog>
#include <QLocale>

class PLCDb;
class QComboBox;
class QPushButton;

// Chooses the language of one controller's own texts (titles, help texts):
// the languages its definition file carries. The program's own language is
// the main window's business. In a stored-data tab the backups shown with
// the controller follow the choice.
class PLCChangeLanguageDlg : public QDialog
{
    Q_OBJECT

public:
    // `tab` is the tab the dialog was opened for, and its parent.
    PLCChangeLanguageDlg(PLCDb* plc, QWidget* tab);

    QComboBox* languageBox() const { return m_languages; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The flag shown for a locale name: the flag of its territory, or an
    // empty path when the program has none.
    static QString flagFile(const QLocale& locale);

public slots:
    void onOk();

private:
    QLocale m_locale;
    PLCDb* m_plc = nullptr;
    QWidget* m_tab = nullptr;
    QComboBox* m_languages = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
