/*
 * Places a popup editor in global coordinates beside its cell, and pulls it back over the right
 * and bottom screen edges twice: before showing, by its bare size, and after, by its size with the
 * frame.
 */
#include "PopupPlacement.h"

#include "PLCStructure.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace PopupPlacement {

QPoint keepOnScreen(const QPoint& wanted, const QSize& size, const QRect& screen)
{
    QPoint p = wanted;
    // On a screen from x 0 with width 1920, a 300-wide popup wanted at 1700 passes the edge by 80
    // and moves to 1620.
    const int overRight = p.x() + size.width() - (screen.x() + screen.width());
    if (overRight > 0)
        p.rx() -= overRight;
    const int overBottom = p.y() + size.height() - (screen.y() + screen.height());
    if (overBottom > 0)
        p.ry() -= overBottom;
    return p;
}

void show(QWidget* popup, const QRect& cellRect, const QSize& decorationSize, const PLCStructure* structure,
          ScreenArea area)
{
    QWidget* parent = popup->parentWidget();
    QPoint p = parent ? parent->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    p.rx() += decorationSize.width() + cellRect.left() + 15;
    p.ry() += cellRect.top();

    // The window flag makes the popup a window of its own, so that move() below takes global
    // coordinates instead of ones relative to the parent.
    popup->setWindowFlags(Qt::Dialog);
    popup->setWindowModality(Qt::WindowModal);
    if (structure)
        popup->setWindowTitle(QStringLiteral("%1 - %2").arg(structure->name(), structure->title()));

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = !screen ? QRect() : area == AvailableGeometry ? screen->availableGeometry() : screen->geometry();
    if (screen)
        p = keepOnScreen(p, popup->size(), r);
    popup->move(p);
    popup->show();
    // The window frame is known once the window is shown: keep it on the
    // screen as well.
    if (screen) {
        const QPoint framed = keepOnScreen(popup->pos(), popup->frameGeometry().size(), r);
        if (framed != popup->pos())
            popup->move(framed);
    }
    popup->setEnabled(true);
}

} // namespace PopupPlacement
