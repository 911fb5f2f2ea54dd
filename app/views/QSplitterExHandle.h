#pragma once

#include <QSplitterHandle>

// The handle of QSplitterEx: a drag that would make the splitter's first or
// second pane smaller than its minimum size is dropped, as is a move without
// the left button held.
class QSplitterExHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    QSplitterExHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
