#pragma once

#include <QTabBar>

// The tab bar of the main window's tab widget: a tab bar of its own class,
// so that style sheets can address it. Its tab buttons (a tab's status
// widget) follow their own size: when a button's size hint changes, as when
// the controller's name in it changes, the button and its tab grow or shrink
// with it.
class MainWindowTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit MainWindowTabBar(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void fitTabButtons();
};
