#pragma once

#include <QSplitter>

class QSplitterHandle;

// A splitter whose handle cannot be dragged into the minimum width (or
// height) of either of its first two panes; see QSplitterExHandle.
class QSplitterEx : public QSplitter
{
    Q_OBJECT

public:
    explicit QSplitterEx(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};
