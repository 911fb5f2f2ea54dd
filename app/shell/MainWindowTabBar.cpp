#include "MainWindowTabBar.h"

MainWindowTabBar::MainWindowTabBar(QWidget* parent)
    : QTabBar(parent)
{
}
