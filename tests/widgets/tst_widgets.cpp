/*
 * Runs Qt Test cases against a set of small widget helpers: style sheet painting and layout in
 * QWidgetEx, drag scrolling, tab and line edits, file prompts, an eliding label and header column
 * fitting. The scrolling tests send synthetic mouse events straight to a widget and drive the
 * kinetic timer slot by hand, so they count ticks instead of waiting for time to pass. A recorder
 * filter shows which events the scroller lets through, and prompts are answered by an installed
 * handler instead of a dialog. Colours are checked on grabbed pictures and palettes. Style sheet
 * and prompt handler are state shared by the whole process, so tests put them back before the next
 * one runs.
 */
#include "ElidedLabel.h"
#include "HeaderStateFit.h"
#include "Prompts.h"
#include "QLineEditEx.h"
#include "QTabWidgetEx.h"
#include "QWidgetEx.h"
#include "QsKineticScroller.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The environment variable wins over the source tree compiled in, so a built test can be pointed
// at another checkout. A variable that is set but empty counts as not set.
QString qssDir()
{
    QString root = qEnvironmentVariable("KELMARIS_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(KELMARIS_SOURCE_TREE);
    return root + QStringLiteral("/app/resources/Qss");
}

// A file that cannot be opened gives an empty string rather than a failure, so callers check for
// that and print qssDir() to show where the search went.
QString readQss(const QString& name)
{
    QFile file(qssDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Renders the widget into a pixmap, which works without showing it, and reads one pixel. The point
// is in the widget's own coordinates, which match the picture's pixels at a device pixel ratio of
// 1.
QColor colorAt(QWidget* w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}

// Uses thresholds instead of an exact colour because smoothed glyph edges blend the text colour
// with the background. A pixel of 200,60,60 counts as red, while 255,120,120 is too pale.
bool hasReddishPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

// Messages of Qt's own warning channel, collected while alive.
class WarningCatcher
{
public:
    // The instance is set before the handler goes in, so a message arriving at once already has a
    // place to go. There is one static slot, so two catchers must not be alive at the same time.
    WarningCatcher() { sInstance = this; mPrevious = qInstallMessageHandler(&handler); }
    ~WarningCatcher()
    {
        // The old handler returns before the pointer is cleared, so later messages go back to the
        // usual output instead of being dropped by ours.
        qInstallMessageHandler(mPrevious);
        sInstance = nullptr;
    }
    QStringList messages;

private:
    // Qt takes a plain function pointer here, which cannot carry an object, so the handler finds
    // the living catcher through sInstance.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        // Debug and info output is dropped, as it says nothing about a problem. Nothing is passed
        // on to the previous handler, so a caught warning is seen only in messages.
        if (type != QtDebugMsg && type != QtInfoMsg && sInstance)
            sInstance->messages << msg;
    }
    static inline WarningCatcher* sInstance = nullptr;
    QtMessageHandler mPrevious = nullptr;
};

// Records the mouse events that get past the filters installed after it.
class MouseRecorder : public QObject
{
public:
    struct Entry
    {
        QEvent::Type type;
        QPoint pos;
        Qt::MouseButton button;
    };
    QList<Entry> events;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(e);
            // Copies the values out, since the event object is gone once its delivery ends.
            events.append({e->type(), me->pos(), me->button()});
            break;
        }
        default:
            break;
        }
        // Returning false lets the event go on to the widget, so recording does not change what
        // the widget does.
        return false;
    }
};

// Delivers the event synchronously and past the window system. The real cursor does not move, so a
// test that depends on the cursor's position has to set it itself.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    // Qt's convention for mouse events: a move has no button that caused it but still reports the
    // left one as held, while a release names the left button and reports none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void tick(QsKineticScroller* scroller)
{
    // Calls the slot by name, so the slot has to stay known to the meta-object system under
    // exactly this name. A failed QVERIFY returns from this helper only; the calling test goes on
    // to its next statement.
    QVERIFY(QMetaObject::invokeMethod(scroller, "onKineticTimerElapsed"));
}

// A widget with a vertical scroll bar, a kinetic scroller on it, and a recorder
// of what the scroller lets through to the widget.
struct ScrollFixture
{
    // Members are destroyed in reverse order, so the scroller goes first, while the widget and the
    // bar it was attached to still exist. Keep it declared last.
    QWidget widget;
    QScrollBar bar{Qt::Vertical};
    MouseRecorder recorder;
    QsKineticScroller scroller;

    explicit ScrollFixture(int rowHeight = 1)
    {
        widget.resize(200, 300);
        // Starting in the middle leaves 5000 steps in both directions, so ordinary drags are not
        // cut off at an end of the range.
        bar.setRange(0, 10000);
        bar.setValue(5000);
        // Qt calls the filter installed last first. This one must go in before the scroller's, or
        // it would also record the events the scroller holds back.
        widget.installEventFilter(&recorder); // runs after the scroller's filter
        scroller.enableKineticScrollFor(&widget, &bar);
        scroller.setRowHeight(rowHeight);
    }

    // Press at y and count four moves, then the fifth starts the drag.
    void startDrag(int y)
    {
        sendMouse(&widget, QEvent::MouseButtonPress, QPoint(50, y));
        // The moves stay on the press point, so the drag is running afterwards with the bar still
        // at its starting value.
        for (int i = 0; i < 5; ++i)
            sendMouse(&widget, QEvent::MouseMove, QPoint(50, y));
    }
};

} // namespace

// Stands in for the status label of the device tab; the style sheet
// selects on this class name and these properties.
class PLCStatusLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline MEMBER online)
    Q_PROPERTY(bool lastCommStatus MEMBER commOk)
    Q_PROPERTY(bool isSerialNumberValid MEMBER serialOk)
    Q_PROPERTY(bool isActive MEMBER active)

public:
    // These are plain members behind the properties, without a change signal. The style sheet sees
    // a new value only when the label is next polished.
    bool online = false;
    bool commOk = false;
    bool serialOk = true;
    bool active = false;
};


// Records how often the language slot ran and whether the change event had been seen by then, so a
// test can check the order of the two.
class LanguageAwareWidget : public QWidgetEx
{
    Q_OBJECT

public:
    int retranslations = 0;
    bool sawEventFirst = false;
    int changeEvents = 0;

public slots:
    void onLanguageChanged() override
    {
        sawEventFirst = changeEvents > 0;
        ++retranslations;
    }

protected:
    void changeEvent(QEvent* e) override
    {
        // Counted before the base class gets the event, so changeEvents is already raised for
        // anything the base class starts from here.
        if (e->type() == QEvent::LanguageChange)
            ++changeEvents;
        QWidgetEx::changeEvent(e);
    }
};

// Must be a subclass with its own Q_OBJECT: a bare QWidget paints a style sheet background by
// itself, while a subclass does not unless it takes care of that.
class PlainWidget : public QWidget
{
    Q_OBJECT
};

// A widget whose preferred height follows its font.
class FontSizedWidget : public QWidgetEx
{
    Q_OBJECT

public:
    // With a fixed policy the layout gives the widget exactly its size hint, so the height can be
    // compared with sizeHint() directly.
    FontSizedWidget() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return QSize(40, fontMetrics().height() * 3); }
};

// Qt Test runs the private slots one by one. A slot ending in _data fills the table for the test
// of the same name, which then runs once per row, and cleanup() follows every run.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The sheet belongs to the application, so without this reset the rules of one test would
        // colour the widgets of the next.
        qApp->setStyleSheet(QString());
        // Let queued window-system events (cursor moves) go while no window is shown.
        QCoreApplication::processEvents();
    }

    // ---- QWidgetEx -------------------------------------------------------

    // Seen in the parent's picture, as on screen; a plain QWidget subclass
    // with the same rule stays unpainted.
    void styleSheetBackgroundIsPainted()
    {
        QWidget parent;
        parent.resize(100, 40);
        parent.setStyleSheet(QStringLiteral("#sample { background-color: #123456; }"));
        // Both children carry the same object name and so match the same rule. They lie at x 0 to
        // 40 and 60 to 100, and the points read below are the middle of each.
        auto* ex = new QWidgetEx(QStringLiteral("sample"), &parent);
        ex->setGeometry(0, 0, 40, 40);
        auto* plain = new PlainWidget;
        plain->setParent(&parent);
        plain->setObjectName(QStringLiteral("sample"));
        plain->setGeometry(60, 0, 40, 40);
        QCOMPARE(colorAt(&parent, QPoint(20, 20)), QColor(0x12, 0x34, 0x56));
        QVERIFY(colorAt(&parent, QPoint(80, 20)) != QColor(0x12, 0x34, 0x56));
    }

    // A rule on a dynamic property is re-read when the widget or one of its
    // ancestors is enabled or disabled.
    void propertyRuleFollowsEnabledChange()
    {
        QWidget parent;
        // The rule with the property selector is the more specific one, so it wins over the green
        // rule whenever alarm is true at the time the rules are read.
        parent.setStyleSheet(QStringLiteral(
            "QWidgetEx { background-color: #00ff00; }"
            " QWidgetEx[alarm=\"true\"] { background-color: #ff0000; }"));
        auto* w = new QWidgetEx(&parent);
        w->resize(30, 20);
        const QPoint mid(15, 10);
        QCOMPARE(colorAt(w, mid), QColor(Qt::green));

        w->setProperty("alarm", true);
        QCOMPARE(colorAt(w, mid), QColor(Qt::green)); // the property alone changes nothing
        w->setEnabled(false);
        QCOMPARE(colorAt(w, mid), QColor(Qt::red));

        w->setEnabled(true);
        // Enabling the widget has just read the rules with alarm still true, so it is red here.
        // Only the parent's change after this line can turn it green.
        w->setProperty("alarm", false);
        parent.setEnabled(false); // reaches the child as its own enabled change
        QCOMPARE(colorAt(w, mid), QColor(Qt::green));
    }

    // The change event is handled within sendEvent, while the slot has to wait for the event loop.
    // The zero check before processEvents proves the delay, and the last turn proves that one
    // event causes one call.
    void languageChangeSlotRunsAfterTheEvent()
    {
        LanguageAwareWidget w;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&w, &change);
        QCOMPARE(w.changeEvents, 1);
        QCOMPARE(w.retranslations, 0);

        QCoreApplication::processEvents();
        QCOMPARE(w.retranslations, 1);
        QVERIFY(w.sawEventFirst);

        QCoreApplication::processEvents();
        QCOMPARE(w.retranslations, 1);
    }

    // Font changes reach the geometry, so the parent's layout makes room.
    void fontChangeReachesTheLayout()
    {
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        auto* w = new FontSizedWidget;
        layout->addWidget(w);
        layout->addStretch();
        parent.resize(200, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const int before = w->height();
        QCOMPARE(before, w->sizeHint().height());

        QFont big = w->font();
        // Goes through QFontInfo because QFont::pixelSize() is -1 for a font whose size was given
        // in points.
        big.setPixelSize(QFontInfo(big).pixelSize() * 3);
        w->setFont(big);
        // The layout reacts through a posted request, so the new height comes some turns of the
        // event loop later and has to be waited for.
        QTRY_COMPARE(w->height(), w->sizeHint().height());
        QVERIFY(w->height() > before);
    }

    void scrollableLayoutFillsTheWidget()
    {
        QWidgetEx w;
        auto* layout = new QVBoxLayout;
        auto* tall = new QWidget;
        // Far taller than the window, so the area has a long way to scroll.
        tall->setFixedSize(100, 2000);
        layout->addWidget(tall);
        w.setScrollableLayout(layout);
        QVERIFY(w.scrollArea() && w.innerWidget() && w.kineticScroller());
        QCOMPARE(w.innerWidget()->layout(), layout);
        QCOMPARE(w.scrollArea()->widget(), w.innerWidget());
        QVERIFY(w.scrollArea()->widgetResizable());

        w.resize(200, 150);
        w.show();
        // The widget has to be on screen, because Qt holds back resize events of hidden widgets
        // and the scroll area could not follow.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.scrollArea()->geometry(), QRect(0, 0, 200, 150));
        w.resize(320, 240);
        QCOMPARE(w.scrollArea()->geometry(), QRect(0, 0, 320, 240));

        // The inner area scrolls by dragging.
        QWidget* viewport = w.scrollArea()->viewport();
        QScrollBar* bar = w.scrollArea()->verticalScrollBar();
        // The drag below scrolls by 80, and a shorter range would cut it off and spoil the
        // comparison.
        QVERIFY(bar->maximum() > 100);
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(10, 200));
        for (int i = 0; i < 5; ++i)
            sendMouse(viewport, QEvent::MouseMove, QPoint(10, 200));
        sendMouse(viewport, QEvent::MouseMove, QPoint(10, 120));
        // From 200 up to 120 is 80 pixels. Dragging up moves the content up, so the bar rises from
        // 0 to 80.
        QCOMPARE(bar->value(), 80);
        sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(10, 120));

        // Deleting the children leaves a widget that still resizes safely.
        w.deleteChildren();
        // The accessors must go back to null after the children are deleted, and the resize that
        // follows must cope without a scroll area.
        QVERIFY(!w.scrollArea() && !w.innerWidget() && !w.kineticScroller());
        QVERIFY(w.children().isEmpty());
        w.resize(100, 100);
    }

    // The child's own position is brought into view, also when it sits
    // inside a container of the inner widget.
    void ensureWidgetVisibleShowsTheChild_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("direct") << false;
        QTest::newRow("nested") << true;
    }
    void ensureWidgetVisibleShowsTheChild()
    {
        QFETCH(bool, nested);
        QWidgetEx w;
        w.ensureWidgetVisible(nullptr, 0, 0); // no scroll area: nothing happens

        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* top = new QWidget;
        // Puts the target well below the 150 pixel window, so it cannot be visible without
        // scrolling. The 2000 pixel filler under it keeps the end of the range from stopping the
        // scroll early.
        top->setFixedSize(50, 700);
        layout->addWidget(top);
        auto* target = new QLabel(QStringLiteral("target"));
        target->setFixedSize(50, 20);
        if (nested) {
            auto* box = new QWidget;
            auto* boxLayout = new QVBoxLayout(box);
            // In this case the target's own y is relative to the box, about 30, while its place in
            // the inner widget is about 730. Scrolling to the unmapped position would leave it out
            // of view.
            boxLayout->setContentsMargins(0, 30, 0, 0);
            boxLayout->addWidget(target);
            layout->addWidget(box);
        } else {
            layout->addWidget(target);
        }
        auto* bottom = new QWidget;
        bottom->setFixedSize(50, 2000);
        layout->addWidget(bottom);
        w.setScrollableLayout(layout);
        w.resize(200, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QWidget* viewport = w.scrollArea()->viewport();
        w.ensureWidgetVisible(target, 0, 5);
        const QPoint corner = target->mapTo(viewport, QPoint(0, 0));
        QVERIFY2(viewport->rect().contains(corner),
                 qPrintable(QStringLiteral("corner at %1,%2").arg(corner.x()).arg(corner.y())));
        // Scrolling goes only as far as the margin asks. With a viewport 150 high and the direct
        // target at 700, the bar goes to 555 and the corner lands at 145, so the lower part of the
        // label stays below the edge.
        QCOMPARE(corner.y(), viewport->height() - 5);
    }

    // ---- QsKineticScroller ---------------------------------------------

    void tapIsReplayedAfterTheRelease()
    {
        ScrollFixture f;
        // The second round shows that the replayed click leaves the scroller ready for the next
        // tap. One move per round makes two in total, well under the five that start a drag.
        for (int round = 0; round < 2; ++round) {
            f.recorder.events.clear();
            sendMouse(&f.widget, QEvent::MouseButtonPress, QPoint(30, 40));
            sendMouse(&f.widget, QEvent::MouseMove, QPoint(31, 41));
            sendMouse(&f.widget, QEvent::MouseButtonRelease, QPoint(31, 41));
            // Press, move and release are all held back until the event loop turns, since the
            // scroller cannot tell a tap from a drag before the release.
            QVERIFY(f.recorder.events.isEmpty());

            QCoreApplication::processEvents();
            QCOMPARE(f.recorder.events.size(), 2);
            QCOMPARE(f.recorder.events[0].type, QEvent::MouseButtonPress);
            QCOMPARE(f.recorder.events[1].type, QEvent::MouseButtonRelease);
            for (const auto& e : f.recorder.events) {
                // Both replayed events carry the press position 30,40 and not the release position
                // 31,41, so a slightly shaky finger still clicks what it first touched. The small
                // move is not replayed.
                QCOMPARE(e.pos, QPoint(30, 40));
                QCOMPARE(e.button, Qt::LeftButton);
            }
        }
        QCOMPARE(f.bar.value(), 5000);
    }

    // The first four moves are only counted, and the fifth starts the drag without scrolling. The
    // sixth is at 160, 60 below the press at 100, which gives 5000 - 60 = 4940. Measured from the
    // fifth move it would have been 4990.
    void fifthMoveStartsTheDrag()
    {
        ScrollFixture f;
        sendMouse(&f.widget, QEvent::MouseButtonPress, QPoint(50, 100));
        for (int i = 1; i <= 4; ++i) {
            sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 100 + 10 * i));
            QVERIFY(!f.scroller.isMoving());
        }
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 150));
        QVERIFY(f.scroller.isMoving());
        QCOMPARE(f.bar.value(), 5000);
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 160));
        QCOMPARE(f.bar.value(), 4940); // measured from the press point
        QVERIFY(f.recorder.events.isEmpty());
    }

    // Moves counted during one press count towards the drag of the next.
    void moveCountCarriesOverPresses()
    {
        ScrollFixture f;
        sendMouse(&f.widget, QEvent::MouseButtonPress, QPoint(50, 100));
        // Three moves here and two after the next press make five, so the second press needs only
        // its second move to start dragging.
        for (int i = 0; i < 3; ++i)
            sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 101));
        sendMouse(&f.widget, QEvent::MouseButtonRelease, QPoint(50, 101));
        QVERIFY(!f.scroller.isMoving());
        QCoreApplication::processEvents(); // the replayed click

        sendMouse(&f.widget, QEvent::MouseButtonPress, QPoint(50, 100));
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 100));
        QVERIFY(!f.scroller.isMoving());
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 100));
        QVERIFY(f.scroller.isMoving());
    }

    // The expected change is the drag distance divided by the row height, cut towards zero and
    // with its sign turned. 45 up in rows of 20 gives +2, and 19 up gives 0.
    void dragMovesByWholeRows_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("dragY");
        QTest::addColumn<int>("change");
        QTest::newRow("45 up, rows of 20") << 20 << -45 << 2;
        QTest::newRow("45 down, rows of 20") << 20 << 45 << -2;
        QTest::newRow("19 up, rows of 20") << 20 << -19 << 0;
        QTest::newRow("45 up, pixels") << 1 << -45 << 45;
        QTest::newRow("row height 0 taken as 1") << 0 << 7 << -7;
        // 5000 - 6000 would be -1000, but the scroll bar stops at its minimum of 0, so the change
        // is -5000.
        QTest::newRow("beyond the range") << 1 << 6000 << -5000;
    }
    void dragMovesByWholeRows()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, dragY);
        QFETCH(int, change);
        ScrollFixture f(rowHeight);
        f.startDrag(200);
        // The point may lie far outside the widget, as in the 6000 row. That is fine because the
        // event is sent to the widget directly.
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 200 + dragY));
        QCOMPARE(f.bar.value(), 5000 + change);
    }

    // The last drag tick's speed, clamped to 30, falls by one per tick; each
    // tick moves by the speed in whole rows.
    void flingSlowsDownOneStepPerTick_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("lastTickMove");
        QTest::newRow("50 down, pixels") << 1 << 50;
        QTest::newRow("50 up, pixels") << 1 << -50;
        QTest::newRow("12 down, rows of 3") << 3 << 12;
    }
    void flingSlowsDownOneStepPerTick()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, lastTickMove);
        ScrollFixture f(rowHeight);
        // Keeps the points mapped below on the screen, where the cursor can really be placed.
        f.widget.move(0, 0);
        f.startDrag(100);
        // The speed is taken from where the cursor is when the tick runs, and sent mouse events do
        // not move it. So it is placed 50 or 12 pixels from the press point before the tick.
        QCursor::setPos(f.widget.mapToGlobal(QPoint(50, 100 + lastTickMove)));
        tick(&f.scroller);
        sendMouse(&f.widget, QEvent::MouseButtonRelease, QPoint(50, 100 + lastTickMove));
        QVERIFY(f.scroller.isMoving());
        // The tick during the drag only measured the speed, and the release only let go. Neither
        // scrolls.
        QCOMPARE(f.bar.value(), 5000);

        const int sign = lastTickMove > 0 ? 1 : -1;
        int expected = 5000;
        int speed = qMin(qAbs(lastTickMove), 30);
        // Each tick lowers the speed first and then moves. A move of 50 is clamped to 30, so the
        // steps are 29 down to 1, 435 in all, and the bar ends at 4565. With 12 in rows of 3 the
        // steps are 3,3,3,2,2,2,1,1,1,0,0, and it ends at 4982, still counted as moving during the
        // last two ticks.
        while (--speed > 0) {
            tick(&f.scroller);
            expected -= sign * (speed / rowHeight);
            QCOMPARE(f.bar.value(), expected);
            QVERIFY(f.scroller.isMoving());
        }
        // This tick brings the speed to zero. It ends the fling and must not move the bar.
        tick(&f.scroller);
        QCOMPARE(f.bar.value(), expected);
        QVERIFY(!f.scroller.isMoving());

        QCoreApplication::processEvents();
        QVERIFY(f.recorder.events.isEmpty()); // no click replayed after a drag
    }

    // The cursor is 20 below the press point, so the fling starts at 20 and its first tick moves
    // by 19. The next press has to end it at once, and a tick that comes after the press must
    // leave the bar where it is.
    void pressStopsAFling()
    {
        ScrollFixture f;
        f.startDrag(100);
        QCursor::setPos(f.widget.mapToGlobal(QPoint(50, 120)));
        tick(&f.scroller);
        sendMouse(&f.widget, QEvent::MouseButtonRelease, QPoint(50, 120));
        tick(&f.scroller);
        const int value = f.bar.value();
        QVERIFY(value < 5000);

        sendMouse(&f.widget, QEvent::MouseButtonPress, QPoint(50, 120));
        QVERIFY(!f.scroller.isMoving());
        tick(&f.scroller);
        QCOMPARE(f.bar.value(), value);
    }

    // With nothing to scroll the scroller steps aside. Press, five moves, one more move and
    // release make eight events that arrive at once, and the count stays at eight after the event
    // loop ran, so nothing is replayed a second time.
    void disabledScrollBarLetsEverythingThrough()
    {
        ScrollFixture f;
        f.bar.setEnabled(false);
        f.startDrag(100);
        sendMouse(&f.widget, QEvent::MouseMove, QPoint(50, 10));
        sendMouse(&f.widget, QEvent::MouseButtonRelease, QPoint(50, 10));
        QCOMPARE(f.recorder.events.size(), 8);
        QCOMPARE(f.recorder.events.first().type, QEvent::MouseButtonPress);
        QCOMPARE(f.recorder.events.last().type, QEvent::MouseButtonRelease);
        QCoreApplication::processEvents();
        QCOMPARE(f.recorder.events.size(), 8);
        QCOMPARE(f.bar.value(), 5000);
        QVERIFY(!f.scroller.isMoving());
    }

    void retargetingAndTeardownAreSafe()
    {
        // Declared outside the block so that it outlives both the widgets and the scroll bar it is
        // attached to.
        QsKineticScroller scroller;
        scroller.enableKineticScrollFor(static_cast<QAbstractScrollArea*>(nullptr));
        MouseRecorder recorder;
        {
            QWidget first;
            QScrollBar bar(Qt::Vertical);
            first.installEventFilter(&recorder);
            scroller.enableKineticScrollFor(&first, &bar);
            QWidget second;
            second.installEventFilter(&recorder);
            // A new target replaces the old one: the scroller must let go of the first widget and
            // filter only the second.
            scroller.enableKineticScrollFor(&second, &bar);
            sendMouse(&first, QEvent::MouseButtonPress, QPoint(1, 1));
            QCOMPARE(recorder.events.size(), 1); // no longer filtered
            sendMouse(&second, QEvent::MouseButtonPress, QPoint(1, 1));
            QCOMPARE(recorder.events.size(), 1); // held back
            for (int i = 0; i < 5; ++i)
                sendMouse(&second, QEvent::MouseMove, QPoint(1, 1));
            QVERIFY(scroller.isMoving());
        } // widget and scroll bar go while a drag runs
        // A timer tick can still come after the target is gone. It has to notice that and end the
        // drag instead of touching the deleted bar.
        tick(&scroller);
        QVERIFY(!scroller.isMoving());
    }

    // A list view: a tap selects and clicks the item under it, a drag scrolls
    // by items.
    void listViewTapAndDrag()
    {
        QListWidget list;
        for (int i = 0; i < 100; ++i)
            list.addItem(QStringLiteral("Item %1").arg(i));
        list.resize(200, 200);
        // The list is the parent, but the scroller is declared after it and so is destroyed first,
        // which keeps the list from deleting a stack object.
        QsKineticScroller scroller(&list);
        scroller.enableKineticScrollFor(&list);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy clicked(&list, &QListWidget::clicked);

        const QPoint itemCenter = list.visualItemRect(list.item(3)).center();
        // Events go to the viewport, since that is the widget in which an item view receives its
        // mouse input.
        sendMouse(list.viewport(), QEvent::MouseButtonPress, itemCenter);
        sendMouse(list.viewport(), QEvent::MouseButtonRelease, itemCenter);
        QCOMPARE(clicked.count(), 0);
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(list.currentRow(), 3);

        const int rowHeight = list.visualItemRect(list.item(0)).height();
        QVERIFY(rowHeight > 0);
        // A list widget scrolls by items by default, so one step of its bar is one row. With the
        // row height set, dragging three rows up moves the bar by 3 and not by a pixel count.
        scroller.setRowHeight(rowHeight);
        QScrollBar* bar = list.verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        sendMouse(list.viewport(), QEvent::MouseButtonPress, QPoint(20, 180));
        for (int i = 0; i < 5; ++i)
            sendMouse(list.viewport(), QEvent::MouseMove, QPoint(20, 180));
        sendMouse(list.viewport(), QEvent::MouseMove, QPoint(20, 180 - 3 * rowHeight));
        QCOMPARE(bar->value(), 3);
        sendMouse(list.viewport(), QEvent::MouseButtonRelease, QPoint(20, 180 - 3 * rowHeight));
        QCOMPARE(list.currentRow(), 3); // a drag clicks nothing
    }

    // ---- QTabWidgetEx, QLineEditEx and the style sheets -----------------

    void tabBarIsReachable()
    {
        QTabWidgetEx tabs;
        tabs.setTabsClosable(true);
        tabs.addTab(new QWidget, QStringLiteral("List"));
        tabs.addTab(new QWidget, QStringLiteral("Chart"));
        QTabBar* bar = tabs.tabBar();
        QCOMPARE(bar, tabs.findChild<QTabBar*>());
        // The test hides the button of a single tab and then checks that the other tab still has
        // its own.
        QWidget* closeButton = bar->tabButton(0, QTabBar::RightSide);
        QVERIFY(closeButton);
        closeButton->hide();
        QVERIFY(bar->tabButton(1, QTabBar::RightSide));
    }

    // The sheet colours the text by whether the input is acceptable, and such a rule is read only
    // when the widget is polished. The second, plain edit shows what happens without a renewed
    // polish: its text is valid, its colour is still the old one.
    void lineEditShowsUnacceptableInputRed()
    {
        const QString global = readQss(QStringLiteral("Global.qss"));
        QVERIFY2(!global.isEmpty(), qPrintable(qssDir()));
        qApp->setStyleSheet(global);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEditEx;
        auto* plain = new QLineEdit; // the same without repolishing
        for (QLineEdit* e : {static_cast<QLineEdit*>(edit), plain}) {
            // The validator is a child of its edit and is deleted with it. The range 10 to 100
            // lets "5" be typed as the start of a valid number without being acceptable yet, and
            // "50" is acceptable.
            e->setValidator(new QIntValidator(10, 100, e));
            layout->addWidget(e);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor red(Qt::red);
        QCOMPARE(edit->palette().color(QPalette::Text), red); // empty: not acceptable

        QTest::keyClicks(edit, QStringLiteral("5"));
        QCOMPARE(edit->text(), QStringLiteral("5"));
        QCOMPARE(edit->palette().color(QPalette::Text), red);
        QVERIFY(hasReddishPixel(edit->grab().toImage()));

        QTest::keyClick(edit, Qt::Key_0);
        QVERIFY(edit->hasAcceptableInput());
        QVERIFY(edit->palette().color(QPalette::Text) != red);
        QVERIFY(!hasReddishPixel(edit->grab().toImage()));

        // Going back to "5" checks the other direction, from acceptable to unacceptable.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->palette().color(QPalette::Text), red);

        QTest::keyClicks(plain, QStringLiteral("50"));
        QVERIFY(plain->hasAcceptableInput());
        QCOMPARE(plain->palette().color(QPalette::Text), red); // stale without repolish
    }

    // The suffix of the chosen filter is added to a name that has none. Dots in a folder or inside
    // the name do not count as one, an existing suffix matches whatever its case, a trailing dot
    // is left alone, the filter for all files adds nothing, and a cancelled dialog stays
    // cancelled.
    void saveNameGetsTheFilterSuffix_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("selected"); // empty: the dialog's first filter
        QTest::addColumn<QString>("expected");
        const QString tqe = QStringLiteral("Soubory TQE (*.tqe)");
        const QString xlsx = QStringLiteral("Sešit aplikace Excel (*.xlsx)");
        QTest::newRow("first filter") << "/tmp/a b" << "" << "/tmp/a b.tqe";
        QTest::newRow("chosen filter") << "/tmp/a" << xlsx << "/tmp/a.xlsx";
        QTest::newRow("own suffix kept") << "/tmp/a.TQE" << tqe << "/tmp/a.TQE";
        QTest::newRow("dotted folder") << "/tmp/x.d/a" << tqe << "/tmp/x.d/a.tqe";
        QTest::newRow("dot in the name") << "/tmp/TQ 2026.0042 20261212" << tqe << "/tmp/TQ 2026.0042 20261212.tqe";
        QTest::newRow("trailing dot") << "/tmp/a." << tqe << "/tmp/a.";
        QTest::newRow("every file") << "/tmp/a" << "Všechny soubory (*)" << "/tmp/a";
        QTest::newRow("cancelled") << "" << tqe << "";
    }
    void saveNameGetsTheFilterSuffix()
    {
        QFETCH(QString, answer);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        QList<Prompts::Request> seen;
        // Takes the place of the dialog: it notes the request and returns the answer of the
        // current row. It refers to local variables, so it must not stay installed after this
        // method ends.
        const Prompts::Handler previous = Prompts::setHandler([&](const Prompts::Request& r) {
            seen.append(r);
            Prompts::Answer a;
            a.fileName = answer;
            a.selectedFilter = selected;
            return a;
        });
        QString chosen;
        const QString name = Prompts::saveFileName(
            nullptr, QStringLiteral("Export"), QString(),
            QStringLiteral("Soubory TQE (*.tqe);;Sešit aplikace Excel (*.xlsx);;Všechny soubory (*)"), &chosen,
            QFileDialog::DontConfirmOverwrite);
        // An open dialog's name is the user's own.
        const QString opened = Prompts::openFileName(nullptr, QStringLiteral("Import"), QString(),
                                                     QStringLiteral("Soubory TQE (*.tqe)"));
        // Put back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave a handler pointing at dead locals.
        Prompts::setHandler(previous);
        QCOMPARE(name, expected);
        QCOMPARE(opened, answer);
        QCOMPARE(seen.size(), 2);
        // The options given by the caller must reach the dialog unchanged, and the open call,
        // which gave none, must arrive with 0.
        QCOMPARE(seen.first().fileOptions, int(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(seen.last().fileOptions, 0);
        // The filter in use is reported back through the pointer. If the dialog names none, the
        // first filter of the list stands for it. A cancelled row makes no claim about the value.
        if (!expected.isEmpty())
            QCOMPARE(chosen, selected.isEmpty() ? QStringLiteral("Soubory TQE (*.tqe)") : selected);
    }

    // A prompt closed while it is open (a termination signal) gives its safe
    // answer, whatever its handler answers; the next one is asked again.
    void closedPromptGivesTheSafeAnswer()
    {
        int asked = 0;
        const Prompts::Handler previous = Prompts::setHandler([&](const Prompts::Request&) {
            // Closes the first prompt from inside its own handler, which is while it counts as
            // open. The handler still says Yes, so the No below can only come from the closing.
            // The second call gets its Yes and shows that the closing does not stick.
            if (++asked == 1)
                Prompts::closeOpen();
            Prompts::Answer a;
            a.button = QMessageBox::Yes;
            return a;
        });
        const QMessageBox::StandardButton closed = Prompts::question(nullptr, QString(), QStringLiteral("Počkat?"));
        const QMessageBox::StandardButton next = Prompts::question(nullptr, QString(), QStringLiteral("Počkat?"));
        // Restored before the comparisons, as the handler refers to the local counter and a failed
        // comparison leaves the method early.
        Prompts::setHandler(previous);
        QCOMPARE(closed, QMessageBox::No);
        QCOMPARE(next, QMessageBox::Yes);
    }

    void styleSheetsParse()
    {
        const QStringList files = QDir(qssDir()).entryList({QStringLiteral("*.qss")}, QDir::Files);
        // Guards against a wrong folder, where the list would be empty and the loop would pass
        // without testing anything.
        QVERIFY(files.contains(QStringLiteral("Global.qss")));
        for (const QString& name : files) {
            QFile file(qssDir() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // A new catcher for each file keeps its messages apart, so a failure names the sheet
            // it came from. It must exist before the sheet is set, as Qt reports a parse error as
            // a warning at that point or when widgets are polished.
            WarningCatcher catcher;
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
            QWidget w;
            auto* layout = new QVBoxLayout(&w);
            layout->addWidget(new QLabel(QStringLiteral("x")));
            layout->addWidget(new QLineEdit);
            // Polishing applies the rules without showing a window, which brings out warnings that
            // setting the sheet alone would not.
            w.ensurePolished();
            for (QWidget* child : w.findChildren<QWidget*>())
                child->ensurePolished();
            QVERIFY2(catcher.messages.isEmpty(),
                     qPrintable(name + QStringLiteral(": ") + catcher.messages.join(u'\n')));
        }
    }

    // A label beside a widget that keeps its width: the row takes its room
    // from the label, which then ends its text in an ellipsis and shows the
    // whole of it when hovered.
    void elidedLabelGivesWay()
    {
        const QString text = QStringLiteral("Databáze je zamčena, na uložení čeká hodnot: 1234567.");
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* fixed = new QPushButton(QStringLiteral("Command"));
        fixed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* label = new ElidedLabel;
        label->setText(text);
        layout->addWidget(fixed);
        layout->addWidget(label);
        layout->addStretch(1);
        // A label that asked for its full text as minimum width could not be squeezed, and the row
        // would refuse to become narrower.
        QVERIFY(label->minimumSizeHint().width() < label->fontMetrics().horizontalAdvance(text) / 4);

        // Sends the tool tip event a hovering mouse would cause and returns the tip then shown, or
        // an empty string if there is none. An earlier tip is hidden first.
        auto hoverText = [&] {
            QToolTip::hideText();
            QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(label, &hover);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The row gets more than it asks for, so the full text fits and hovering has nothing to
        // add.
        row.resize(row.sizeHint().width() + 40, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!label->isElided());
        QCOMPARE(label->shownText(), text);
        QCOMPARE(hoverText(), QString());

        row.resize(fixed->sizeHint().width() + 120, 40);
        QTRY_VERIFY(label->isElided());
        QCOMPARE(fixed->width(), fixed->sizeHint().width());
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        // Without its last character, the ellipsis, the shown text must be an unchanged beginning
        // of the full one.
        QVERIFY(text.startsWith(label->shownText().chopped(1)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->contentsRect().width());
        QVERIFY(!label->grab().isNull());
        QCOMPARE(hoverText(), text);
        // A tool tip the program gives the label is its own.
        label->setToolTip(QStringLiteral("own"));
        QCOMPARE(hoverText(), QStringLiteral("own"));
        QToolTip::hideText();
    }

    // A table told that its texts changed language fits its columns anew, to
    // the texts they have by the next turns of the event loop: narrower as
    // well as wider. A table not yet shown waits for its first fit, and
    // widths the user gave stay.
    void headerFitRefitsWhenTold()
    {
        QStandardItemModel model(3, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("Název"), QStringLiteral("Hodnota")});
        // The model owns its items, and setItem deletes the one it replaces. Only one cell per
        // column is filled, so that cell or the header title decides the width.
        const auto setTexts = [&](const QString& title, const QString& value) {
            model.setItem(0, 0, new QStandardItem(title));
            model.setItem(1, 1, new QStandardItem(value));
        };
        setTexts(QStringLiteral("Heizkurvenverschiebung der Heizung"), QStringLiteral("Aus"));
        QTableView table;
        table.setModel(&model);
        QHeaderView* header = table.horizontalHeader();
        const auto widths = [&] { return QList<int>{table.columnWidth(0), table.columnWidth(1)}; };
        // The widths a fit to the texts of the moment gives.
        const auto fit = [&] {
            QList<int> result;
            // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, so it
            // is called through a pointer to the base class.
            const QAbstractItemView* view = &table;
            for (int column = 0; column < 2; ++column)
                result << qMax(header->sectionSizeHint(column), view->sizeHintForColumn(column));
            return result;
        };

        HeaderStateFit::restoreOrFit(&table, QByteArray());
        // Asked for before the table is shown, this must not upset the first fit, which is still
        // pending. The widths are compared only after fitPending() turns false.
        HeaderStateFit::refit(&table);
        table.resize(700, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QTRY_VERIFY(!HeaderStateFit::fitPending(&table));
        QCOMPARE(widths(), fit());
        const QList<int> before = widths();

        // Told first, the texts following in the same turn.
        HeaderStateFit::refit(&table);
        setTexts(QStringLiteral("Posun"), QStringLiteral("Bez poruchy, bez chyby a bez události"));
        QTRY_COMPARE(widths(), fit());
        // The first text became shorter and the second longer, so this proves that a refit also
        // shrinks columns and does not only widen them.
        QVERIFY(widths().at(0) < before.at(0));
        QVERIFY(widths().at(1) > before.at(1));

        // The user's width holds.
        header->resizeSection(0, 333);
        HeaderStateFit::refit(&table);
        setTexts(QStringLiteral("Heizkurvenverschiebung der Heizung"), QStringLiteral("Aus"));
        // Checks that something does not happen, so waiting for the value would succeed at once
        // and prove nothing. A few turns give a pending refit the chance to run first.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(table.columnWidth(0), 333);
    }

    // The rows fix which state wins: offline comes before everything else, then a failed
    // communication, and a changed serial number shows only when the communication is good.
    void statusLabelColours_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("commOk");
        QTest::addColumn<bool>("serialOk");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("offline") << false << true << true << QColor(Qt::white);
        QTest::newRow("comm failed") << true << false << true << QColor(0xFF, 0, 0);
        QTest::newRow("comm failed, serial changed") << true << false << false << QColor(0xFF, 0, 0);
        QTest::newRow("ok") << true << true << true << QColor(0x50, 0xFF, 0x50);
        QTest::newRow("ok, serial changed") << true << true << false << QColor("lightblue");
    }
    void statusLabelColours()
    {
        QFETCH(bool, online);
        QFETCH(bool, commOk);
        QFETCH(bool, serialOk);
        QFETCH(QColor, colour);
        const QString qss = readQss(QStringLiteral("PLCStatusWidget.qss"));
        QVERIFY2(!qss.isEmpty(), qPrintable(qssDir()));
        qApp->setStyleSheet(qss);
        PLCStatusLabel label;
        // The members are set before the first grab. That grab polishes the label, so the rules
        // are read with these values.
        label.online = online;
        label.commOk = commOk;
        label.serialOk = serialOk;
        label.resize(60, 30);
        QCOMPARE(colorAt(&label, QPoint(30, 15)), colour);
        QVERIFY(!label.font().bold());

        label.active = true;
        // Writing the member tells the style nothing, so the rules have to be dropped and applied
        // again before the bold font shows.
        label.style()->unpolish(&label);
        label.style()->polish(&label);
        QVERIFY(label.font().bold());
    }
};

// Creates the QApplication that widgets need and runs the slots of TestWidgets. The generated moc
// code is included after it because the Q_OBJECT classes are declared in this source file and not
// in a header.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
