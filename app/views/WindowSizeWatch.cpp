/*
 * Filters the window's resize events and compares each size with the last one the program chose; a
 * mismatch while the window is visible in its normal state sets a flag that stays until
 * acceptCurrentSize() clears it.
 */
#include "WindowSizeWatch.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

WindowSizeWatch::WindowSizeWatch(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_programSize(window->size())
{
    setObjectName(QStringLiteral("WindowSizeWatch"));
    window->installEventFilter(this);
}

WindowSizeWatch* WindowSizeWatch::of(QWidget* window)
{
    if (!window)
        return nullptr;
    window = window->window();
    // The watch is a direct child of its window, so it is found again by object name and deleted
    // with the window.
    if (auto* watch = window->findChild<WindowSizeWatch*>(QStringLiteral("WindowSizeWatch"), Qt::FindDirectChildrenOnly))
        return watch;
    return new WindowSizeWatch(window);
}

void WindowSizeWatch::acceptCurrentSize()
{
    m_programSize = m_window->size();
    m_userResized = false;
}

void WindowSizeWatch::resizeTo(const QSize& size)
{
    // Stored before the resize, whose event may reach the filter during the call and must already
    // match.
    m_programSize = size;
    m_window->resize(size);
}

bool WindowSizeWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (!m_window->isVisible())
            m_programSize = size;
        else if (!(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
                 && size != m_programSize)
            m_userResized = true;
    }
    return QObject::eventFilter(watched, event);
}
