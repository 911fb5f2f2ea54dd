#pragma once

#include <QTableView>

class PLCMenuItem;
class PLCWParams;
class PLCWParamsDM;

// The table of a parameter or state page. Walks the menu folders with the
// keyboard and double clicks (Backspace up, Return into a folder or into the
// value's editor, Up and Down wrapping round, Home, End, Tab and Escape back
// to the tree) and keeps the cursor on the value column.
class PLCWParamsTable : public QTableView
{
    Q_OBJECT

public:
    explicit PLCWParamsTable(PLCWParams* page);

    PLCWParams* page() const { return m_page; }
    PLCWParamsDM* paramsModel() const;

    // Makes (row, column) current, scrolls it into view, focuses the table
    // and repaints the row; returns the index, invalid when there is none.
    QModelIndex setCurrentCell(int row, int column);
    // Whether an editor is open.
    bool isEditing() const { return state() == EditingState; }

signals:
    // The folder shown now, and the folder left (null when one was entered).
    void tableFolderChanged(PLCMenuItem* folder, PLCMenuItem* folderLeft);

public slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The program's language: an open editor follows, as on a fresh show.
    void changeEvent(QEvent* event) override;

private:
    void goToFolder(PLCMenuItem* folder, PLCMenuItem* folderLeft);

    PLCWParams* m_page;
};
