#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QLineEdit>

// A line edit that repolishes itself after every change of its text, so that
// style-sheet rules on its properties (QLineEdit[acceptableInput="false"])
// follow the input.
class TALVEXQTUTILS_EXPORT QLineEditEx : public QLineEdit
{
    Q_OBJECT

public:
    explicit QLineEditEx(QWidget* parent = nullptr);

    // Unpolishes and polishes the edit, as QWidgetEx::repolish does.
    void repolish();

private slots:
    void onTextChanged();
};
