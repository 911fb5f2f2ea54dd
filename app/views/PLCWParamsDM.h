#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QMetaObject>
#include <QVector>

class PLC;
class PLCMenuItem;
class PLCStrState;

// The rows of one menu folder for the parameter and state table: the
// children the user may see, in the folder's order. A value row's internal
// pointer is its structure (a PLCStrState), a sub-folder row's the child
// PLCMenuItem itself. Columns: code, title, value, compared value, unit.
//
// The visible children are listed once per reset (folder change, visibility
// change, comparison started or ended), so that a value announced by any of
// thousands of structures finds its row in constant time.
class PLCWParamsDM : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columns { ColCode = 0, ColTitle, ColValue, ColCompared, ColUnit, ColumnCount };

    PLCWParamsDM(PLC* plc, PLCMenuItem* folder, bool isParams);
    ~PLCWParamsDM() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    PLCMenuItem* folder() const { return m_folder; }
    bool isParams() const { return m_isParams; }
    // Shows another folder (a model reset).
    void setFolder(PLCMenuItem* folder);
    // The column-0 index of the row of `state` or of the sub-folder `item`;
    // invalid when the folder does not show it.
    QModelIndex indexOf(PLCStrState* state) const;
    QModelIndex indexOf(PLCMenuItem* item) const;
    // Repaints every column of the index's row.
    void refreshRow(const QModelIndex& index);

    // The value row's state or the folder row's menu item; null otherwise.
    static PLCStrState* stateOf(const QModelIndex& index);
    static PLCMenuItem* folderOf(const QModelIndex& index);

public slots:
    void onValueChanged();
    // The controller's language: every shown row's texts are announced anew.
    void onLocaleChanged();
    void onVisibleToUserChanged();
    void onCompareToPLCChanged();

private:
    void rebuildRows();
    void connectFolder();
    void disconnectFolder();
    int rowOfObject(const QObject* object) const;
    // Repaints the row of a structure that announced a change, if shown.
    void refreshSource(const QObject* source);

    PLC* m_plc;
    PLCMenuItem* m_folder;
    bool m_isParams;
    // The shown rows (structure or menu item) and the row of each object.
    QVector<QObject*> m_rows;
    QHash<const QObject*, int> m_rowOf;
    QVector<QMetaObject::Connection> m_folderConnections;
};
