#include "MainWindowTabBar.h"

#include <QEvent>

MainWindowTabBar::MainWindowTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

bool MainWindowTabBar::event(QEvent* event)
{
    // A tab button whose size hint changed asks its parent, the bar, for a
    // new layout (while the bar is shown; a change made while it was hidden
    // is caught up when it shows); the bar itself sizes a button only when
    // it is set.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fitTabButtons();
    return QTabBar::event(event);
}

void MainWindowTabBar::fitTabButtons()
{
    for (int i = 0; i < count(); ++i) {
        bool resized = false;
        for (const ButtonPosition side : {LeftSide, RightSide}) {
            QWidget* button = tabButton(i, side);
            if (!button)
                continue;
            const QSize hint = button->sizeHint();
            if (hint.isValid() && button->size() != hint) {
                button->resize(hint);
                resized = true;
            }
        }
        // Setting the text again lays the tabs out anew with the new size.
        if (resized)
            setTabText(i, tabText(i));
    }
}
