#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Edits the default TecoRoute server address (the setting "tecoRouteUri"),
// from which the connect dialog's relay tab starts. "OK" stores the text as
// it is; Escape or closing the window keeps the setting.
class TecoRouteDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TecoRouteDlg(QWidget* parent = nullptr);

public slots:
    void onTextChanged();
    void onOk();

private:
    QLineEdit* m_uri;
    QPushButton* m_ok;
};
