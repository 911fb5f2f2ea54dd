/*
 * Installs its own tab bar while still empty, and makes tabs movable.
 */
#include "MainWindowTabWidget.h"

#include "MainWindowTabBar.h"

MainWindowTabWidget::MainWindowTabWidget(QWidget* parent)
    : QTabWidget(parent)
    , m_tabBar(new MainWindowTabBar(this))
{
    setTabBar(m_tabBar);
    setMovable(true);
}
