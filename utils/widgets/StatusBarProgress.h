#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QMainWindow;
class QProgressBar;
class QWidget;

// The progress of long work in the main window's status bar, the one bar
// every long piece of work shows (an export, an import, a monitoring's load,
// a stored history's reading): it appears once the work has lasted the
// show-after time, so that short work shows nothing, and goes with this
// object. The window is the one `near` (a window, a dialog or a widget in
// either) belongs to, else the program's main window (setMainWindow());
// without one nothing is shown.
class TALVEXQTUTILS_EXPORT StatusBarProgress
{
public:
    static constexpr int ShowAfterMs = 500;
    static constexpr int Range = 1000;

    // `range`: the value of the finished work; `showAfterMs` < 0: the default
    // time (0: the bar shows with the first value).
    StatusBarProgress(QWidget* near, const QString& toolTip, int range = Range, int showAfterMs = -1);
    ~StatusBarProgress();
    StatusBarProgress(const StatusBarProgress&) = delete;
    StatusBarProgress& operator=(const StatusBarProgress&) = delete;

    // How much of the work is done, 0 to the range.
    void setValue(int done);

    // The bar while it is shown; null before and without a main window.
    QProgressBar* bar() const;

    // The default show-after time (tests make it short); 0: ShowAfterMs.
    static void setDefaultShowAfterMs(int ms);

    // The window whose status bar shows the work of widgets that belong to
    // no main window (a page on its own, a dialog without parent): the
    // program's main window registers itself here while it exists. Null:
    // none. Forgotten by itself when the window is deleted.
    static void setMainWindow(QMainWindow* window);
    static QMainWindow* mainWindow();

private:
    QPointer<QWidget> m_near;
    QString m_toolTip;
    int m_range;
    int m_showAfterMs;
    QElapsedTimer m_since;
    QPointer<QProgressBar> m_bar;
};
