#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QTabWidget>

// A tab widget whose tab bar is reachable from outside, so that pages can put
// widgets of their own on the tabs or hide a tab's buttons.
class TALVEXQTUTILS_EXPORT QTabWidgetEx : public QTabWidget
{
    Q_OBJECT

public:
    explicit QTabWidgetEx(QWidget* parent = nullptr);

    QTabBar* tabBar() const;
};
