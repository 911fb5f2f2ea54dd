#include "StatusBarProgress.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int BarWidth = 100;
int gShowAfterMs = StatusBarProgress::ShowAfterMs;
// Used on the GUI thread only, as the bars are.
QPointer<QMainWindow> gMainWindow;

// The status bar of the main window `widget` belongs to: its own window, or
// the one its dialog's parent belongs to; else the program's main window's.
QStatusBar* statusBarOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->window()->parentWidget()) {
        if (auto* window = qobject_cast<QMainWindow*>(w->window()))
            return window->statusBar();
    }
    return gMainWindow ? gMainWindow->statusBar() : nullptr;
}

} // namespace

StatusBarProgress::StatusBarProgress(QWidget* near, const QString& toolTip, int range, int showAfterMs)
    : m_near(near)
    , m_toolTip(toolTip)
    , m_range(qMax(1, range))
    , m_showAfterMs(showAfterMs < 0 ? gShowAfterMs : showAfterMs)
{
    m_since.start();
}

StatusBarProgress::~StatusBarProgress()
{
    delete m_bar.data();
}

QProgressBar* StatusBarProgress::bar() const
{
    return m_bar.data();
}

void StatusBarProgress::setDefaultShowAfterMs(int ms)
{
    gShowAfterMs = ms > 0 ? ms : ShowAfterMs;
}

void StatusBarProgress::setMainWindow(QMainWindow* window)
{
    gMainWindow = window;
}

QMainWindow* StatusBarProgress::mainWindow()
{
    return gMainWindow.data();
}

void StatusBarProgress::setValue(int done)
{
    if (!m_bar) {
        if (m_since.elapsed() < m_showAfterMs)
            return;
        QStatusBar* status = statusBarOf(m_near);
        if (!status)
            return;
        // The bar belongs to the status bar, which outlives whatever started
        // the work.
        m_bar = new QProgressBar(status);
        m_bar->setRange(0, m_range);
        m_bar->setFixedWidth(BarWidth);
        m_bar->setToolTip(m_toolTip);
        status->addPermanentWidget(m_bar);
        m_bar->show();
    }
    m_bar->setValue(qBound(0, done, m_range));
}
