#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QStandardItemModel;
class TecoRouteDeviceTable;

// The devices that the TecoRoute relay lists for an account, with their
// on-line state and description; the user picks one by name.
//
// A device line is "state;name;description" (a state beginning with "1" is on
// line; further fields are ignored). Lines with fewer than three fields or an
// empty name are left out.
class PLCSelectFromTecoRouteDlg : public QDialog
{
    Q_OBJECT

public:
    PLCSelectFromTecoRouteDlg(QWidget* parent, const QStringList& items);

    // The chosen device's name; valid after Accepted.
    QString selectedName() const { return m_selectedName; }

public slots:
    // Takes the name of the one selected row and accepts.
    void selectPLC();
    // "Vybrat" enabled exactly when one row is selected.
    void updateControls();

private:
    QPushButton* m_selectButton;
    QPushButton* m_cancelButton;
    TecoRouteDeviceTable* m_table;
    QStringList m_items;
    QString m_selectedName;
    QStandardItemModel* m_model;
};
