#pragma once

#include <QTabWidget>

class MainWindowTabBar;

// The main window's central widget: one page per open controller, with tabs
// the user can move.
class MainWindowTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit MainWindowTabWidget(QWidget* parent = nullptr);

    MainWindowTabBar* mainTabBar() const { return m_tabBar; }

private:
    MainWindowTabBar* m_tabBar;
};
