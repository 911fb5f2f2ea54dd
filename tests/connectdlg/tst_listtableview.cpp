/*
 * Drives a real, shown view with synthetic key presses and double clicks, then checks which cell
 * is current, which row is selected and whether the default action was requested. Each test builds
 * its own Table, so no state passes between tests or data rows. The event tests set the current
 * cell with goToRow or clear it, send events straight to the widget and read the outcome at once.
 */
#include "ListTableView.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

// The shared key and double-click rules of the dialogs' list tables.
class TestListTableView : public QObject
{
    Q_OBJECT

private:
    struct Table
    {
        // The model is declared before the view and so outlives it, since members are destroyed in
        // reverse order.
        QStandardItemModel model{4, 2};
        ListTableView view{1};
        Table()
        {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    model.setItem(r, c, new QStandardItem(QStringLiteral("%1/%2").arg(r).arg(c)));
            view.setModel(&model);
            view.setSelectionBehavior(QAbstractItemView::SelectRows);
            view.setSelectionMode(QAbstractItemView::SingleSelection);
            view.resize(300, 200);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        int selectedRow() const
        {
            // selectedRows lists a row only when all its columns are selected, so a lone selected
            // cell gives -1, as do no row and several rows.
            const QModelIndexList rows = view.selectionModel()->selectedRows();
            return rows.size() == 1 ? rows.first().row() : -1;
        }
    };

private slots:
    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");

        // The rows are 0 to 3, so a wrap leads from 0 to 3 or from 3 to 0. The casts are needed
        // because a data value must have exactly the type of its column.
        QTest::newRow("up") << 2 << int(Qt::Key_Up) << int(Qt::NoModifier) << 1;
        QTest::newRow("up on the first row wraps") << 0 << int(Qt::Key_Up) << int(Qt::NoModifier) << 3;
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << int(Qt::NoModifier) << 2;
        QTest::newRow("down on the last row wraps") << 3 << int(Qt::Key_Down) << int(Qt::NoModifier) << 0;
        QTest::newRow("home") << 2 << int(Qt::Key_Home) << int(Qt::NoModifier) << 0;
        QTest::newRow("end") << 1 << int(Qt::Key_End) << int(Qt::NoModifier) << 3;
        QTest::newRow("keypad up wraps") << 0 << int(Qt::Key_Up) << int(Qt::KeypadModifier) << 3;
        // With a modifier the base view moves, and it does not wrap.
        QTest::newRow("shift+up on the first row") << 0 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("ctrl+down on the last row") << 3 << int(Qt::Key_Down) << int(Qt::ControlModifier) << 3;
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, row);

        Table t;
        t.view.goToRow(start);
        QCOMPARE(t.view.currentIndex(), t.model.index(start, 1));
        QTest::keyClick(&t.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(t.view.currentIndex().row(), row);
        // For Shift and Control the base view decides column and selection, so only the row is
        // compared.
        if (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier) {
            QCOMPARE(t.view.currentIndex().column(), 1);
            QCOMPARE(t.selectedRow(), row);
        }
    }

    void withoutCurrentIndexKeysAreSwallowed()
    {
        Table t;
        // Focus gives the view a current cell; a view without one:
        t.view.selectionModel()->clearCurrentIndex();
        QVERIFY(!t.view.currentIndex().isValid());
        // sendEvent delivers at once and leaves the event with the caller, so its accepted flag
        // can be read afterwards.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&t.view, &down);
        QVERIFY(down.isAccepted());
        QVERIFY(!t.view.currentIndex().isValid());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&t.view, &escape);
        QVERIFY(escape.isAccepted());

        // With a current row an unhandled key travels on to the dialog.
        t.view.goToRow(1);
        // The view has no parent here, so nothing further up can accept the key and the flag shows
        // the view's own answer.
        QKeyEvent escape2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&t.view, &escape2);
        QVERIFY(!escape2.isAccepted());
    }

    void goToRowOutsideTheModelDoesNothing()
    {
        Table t;
        // Row 2 is a valid start; 7 and -1 lie outside 0 to 3 and must leave cell (2, 1) current.
        t.view.goToRow(2);
        t.view.goToRow(7);
        t.view.goToRow(-1);
        QCOMPARE(t.view.currentIndex(), t.model.index(2, 1));

        // This view has no model at all, and goToRow must cope with that too.
        ListTableView empty(0);
        empty.goToRow(0);
        QVERIFY(!empty.currentIndex().isValid());
    }

    void doubleClick_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("runs");

        QTest::newRow("current row") << true << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad") << true << int(Qt::KeypadModifier) << 1;
        QTest::newRow("control") << true << int(Qt::ControlModifier) << 0;
        QTest::newRow("no current row") << false << int(Qt::NoModifier) << 0;
    }
    void doubleClick()
    {
        QFETCH(bool, current);
        QFETCH(int, modifiers);
        QFETCH(int, runs);

        Table t;
        if (current)
            t.view.goToRow(1);
        else
            t.view.selectionModel()->clearCurrentIndex();
        // The spy starts after the row is set, so it counts only signals sent by the double click.
        QSignalSpy spy(&t.view, &ListTableView::defaultActionRequested);
        // A double click on empty space below the rows: the base view would
        // change nothing, so only the rule decides.
        const QPoint below(10, t.view.viewport()->height() - 2);
        QMouseEvent event(QEvent::MouseButtonDblClick, below, Qt::LeftButton, Qt::LeftButton,
                          Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(t.view.viewport(), &event);
        QCOMPARE(spy.count(), runs);
        // The click must neither set nor clear the current cell.
        QCOMPARE(t.view.currentIndex().isValid(), current);
    }
};

QTEST_MAIN(TestListTableView)
#include "tst_listtableview.moc"
