/*
 * Forwards tabBar() to QTabWidget, which keeps owning the returned bar.
 */
#include "QTabWidgetEx.h"

QTabWidgetEx::QTabWidgetEx(QWidget* parent)
    : QTabWidget(parent)
{
}

QTabBar* QTabWidgetEx::tabBar() const
{
    return QTabWidget::tabBar();
}
