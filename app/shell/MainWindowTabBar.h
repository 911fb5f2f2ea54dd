#pragma once

#include <QTabBar>

// The tab bar of the main window's tab widget: a plain tab bar of its own
// class, so that style sheets can address it.
class MainWindowTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit MainWindowTabBar(QWidget* parent = nullptr);
};
