#pragma once

#include <QDialog>

class QLabel;
class QTextBrowser;
class QUrl;

// The maker's header page and the program's version. Links on the page open
// in the desktop's browser or mail program, never inside the dialog.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }
    QLabel* versionLabel() const { return m_version; }

public slots:
    void onAnchorClicked(const QUrl& url);

private:
    QTextBrowser* m_browser = nullptr;
    QLabel* m_version = nullptr;
};
