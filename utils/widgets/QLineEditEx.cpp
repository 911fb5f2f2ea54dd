/*
 * Connects textChanged to a repolish, so changes made by code restyle the edit just as typing
 * does.
 */
#include "QLineEditEx.h"

#include <QStyle>

QLineEditEx::QLineEditEx(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QLineEditEx::onTextChanged);
}

void QLineEditEx::repolish()
{
    QStyle* s = style();
    s->unpolish(this);
    s->polish(this);
    update();
}

void QLineEditEx::onTextChanged()
{
    repolish();
}
