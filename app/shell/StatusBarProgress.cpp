#include "StatusBarProgress.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int BarWidth = 100;

// The main window of `widget`: its own window, or the one its dialog's parent
// belongs to.
QMainWindow* mainWindowOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->window()->parentWidget()) {
        if (auto* window = qobject_cast<QMainWindow*>(w->window()))
            return window;
    }
    return nullptr;
}

} // namespace

StatusBarProgress::StatusBarProgress(QWidget* near, const QString& toolTip)
    : m_near(near)
    , m_toolTip(toolTip)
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

void StatusBarProgress::setValue(int permille)
{
    if (!m_bar) {
        if (m_since.elapsed() < ShowAfterMs || !m_near)
            return;
        QMainWindow* window = mainWindowOf(m_near);
        if (!window)
            return;
        // The bar belongs to the status bar, which outlives whatever started
        // the work.
        QStatusBar* status = window->statusBar();
        m_bar = new QProgressBar(status);
        m_bar->setRange(0, Range);
        m_bar->setFixedWidth(BarWidth);
        m_bar->setToolTip(m_toolTip);
        status->addPermanentWidget(m_bar);
    }
    m_bar->setValue(qBound(0, permille, Range));
}
