#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QLabel>

// A one-line label of plain text that gives way to its neighbours in a row:
// it asks for its whole text but can be made as narrow as an ellipsis, and
// then shows as much of the text as fits, ending in "…". Hovering an elided
// text shows the whole of it as a tool tip.
class TALVEXQTUTILS_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Whether the text does not fit the label's present width.
    bool isElided() const;
    // The text as the label shows it at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;
};
