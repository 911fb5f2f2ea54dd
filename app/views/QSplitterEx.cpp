/*
 * Makes QSplitter build its handles as QSplitterExHandle, which filters the drags.
 */
#include "QSplitterEx.h"

#include "QSplitterExHandle.h"

QSplitterEx::QSplitterEx(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
}

QSplitterHandle* QSplitterEx::createHandle()
{
    return new QSplitterExHandle(orientation(), this);
}
