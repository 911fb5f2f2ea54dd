#pragma once

#include <QHBoxLayout>
#include <QWidget>

#include <initializer_list>

// The dialogs' row of buttons: the buttons in order, centred between two
// stretches.
inline QHBoxLayout* centeredButtonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    row->addStretch();
    return row;
}
