#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressBar;
class QWidget;

// The progress of long work started from `near` (a window, a dialog or a
// widget in either), in the status bar of the main window it belongs to: the
// bar appears once the work has lasted ShowAfterMs, so that short work shows
// nothing, and goes with this object. Without a main window nothing is shown.
class StatusBarProgress
{
public:
    static constexpr int ShowAfterMs = 500;
    static constexpr int Range = 1000;

    StatusBarProgress(QWidget* near, const QString& toolTip);
    ~StatusBarProgress();
    StatusBarProgress(const StatusBarProgress&) = delete;
    StatusBarProgress& operator=(const StatusBarProgress&) = delete;

    // `permille` of the work done.
    void setValue(int permille);

    // The bar while it is shown; null before and without a main window.
    QProgressBar* bar() const;

private:
    QPointer<QWidget> m_near;
    QString m_toolTip;
    QElapsedTimer m_since;
    QPointer<QProgressBar> m_bar;
};
