/*
 * Shows one day of a week program as 96 toggle buttons and writes clicks back into m_program, a
 * flat list in which each day takes 96 consecutive entries. updateControls() carries the list to
 * the buttons after a change of day, an insertion or setProgram(); onBitClicked() carries the
 * buttons to the list. The constructor leaves the popup hidden and disabled, and onInitDone()
 * hands it to PopupPlacement once the event loop runs again, so setProgram() can be called in
 * between.
 */
#include "PLCWTPROGEdit.h"

#include "PopupPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

PLCWTPROGEdit::PLCWTPROGEdit(QWidget* parent, const QStyleOptionViewItem& option, PLCStructure* structure,
                             bool online)
    : QWidgetEx(parent)
    , m_structure(structure)
    , m_online(online)
    , m_cellRect(option.rect)
    , m_decorationSize(option.decorationSize)
{
    setFixedSize(500, 350);
    auto* layout = new QVBoxLayout(this);

    auto* days = new QHBoxLayout;
    const QLocale locale;
    // QLocale numbers the days from 1 for Monday to 7 for Sunday. m_currentDay uses the same
    // numbers, while the button list starts at 0.
    for (int d = 1; d <= Days; ++d) {
        auto* button = new QPushButton(locale.dayName(d, QLocale::ShortFormat), this);
        button->setObjectName(QStringLiteral("Bit"));
        button->setCheckable(true);
        // Buttons of one parent that are auto-exclusive form a group. The quarter buttons are not,
        // so they stay independent although they share the parent.
        button->setAutoExclusive(true);
        connect(button, &QPushButton::clicked, this, &PLCWTPROGEdit::onDayClicked);
        days->addWidget(button);
        m_dayButtons.append(button);
    }
    layout->addLayout(days);

    // Six blocks of four hours; each block a spacer row, a row of hour labels
    // and a row of quarter buttons. Columns 4, 9 and 14 separate the hours.
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    // Created in order of time, so the list index is the quarter of the day: button 37 is 9:15, as
    // 37 = 9 * 4 + 1.
    for (int q = 0; q < QuartersPerDay; ++q) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Bit"));
        button->setCheckable(true);
        button->setEnabled(m_online);
        connect(button, &QPushButton::clicked, this, &PLCWTPROGEdit::onBitClicked);
        m_quarterButtons.append(button);
    }
    // For hour 14 the block is 3, the first column 10 and the spacer row 9: the label goes to row
    // 10 and quarters 56 to 59 to row 11, columns 10 to 13.
    for (int h = 0; h < 24; ++h) {
        const int block = h / 4;
        const int firstColumn = 5 * (h % 4);
        const int spacerRow = block * 3;
        grid->setRowMinimumHeight(spacerRow, 10);
        auto* label = new QLabel(QString::number(h), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(label, spacerRow + 1, firstColumn);
        for (int i = 0; i < 4; ++i)
            grid->addWidget(m_quarterButtons.at(h * 4 + i), spacerRow + 2, firstColumn + i);
    }
    for (int column : {4, 9, 14})
        grid->setColumnMinimumWidth(column, 25);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_copy = new QPushButton(tr("Kopírovat den"), this);
    m_insert = new QPushButton(tr("Vložit den"), this);
    m_ok = new QPushButton(tr("OK"), this);
    m_cancel = new QPushButton(m_online ? tr("Storno") : tr("Zpět"), this);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_insert);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    // OK and the closing button only emit signals; nothing here closes the widget, so the receiver
    // does that and reads program().
    connect(m_ok, &QPushButton::clicked, this, &PLCWTPROGEdit::commitAndCloseEditor);
    connect(m_cancel, &QPushButton::clicked, this, &PLCWTPROGEdit::rollbackAndCloseEditor);
    connect(m_copy, &QPushButton::clicked, this, &PLCWTPROGEdit::onCopyClicked);
    connect(m_insert, &QPushButton::clicked, this, &PLCWTPROGEdit::onInsertClicked);
    if (!m_online) {
        m_ok->setEnabled(false);
        m_copy->setEnabled(false);
        m_insert->setEnabled(false);
    }
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addStretch();

    hide();
    setEnabled(false);
    m_currentDay = 1;
    // The program is still empty here, so this checks day 1 and leaves all the quarters unchecked.
    updateControls();
    QTimer::singleShot(0, this, &PLCWTPROGEdit::onInitDone);
}

PLCWTPROGEdit::~PLCWTPROGEdit() = default;

void PLCWTPROGEdit::setProgram(const QVariantList& program)
{
    m_program = program;
    updateControls();
}

void PLCWTPROGEdit::updateControls()
{
    // setChecked() does not emit clicked(), so neither this nor the loop below calls the click
    // slots back.
    m_dayButtons.at(m_currentDay - 1)->setChecked(true);
    // A list of another length has no day layout to show.
    const bool full = hasFullProgram();
    const int base = (m_currentDay - 1) * QuartersPerDay;
    // Day 3, quarter 95 reads entry 2 * 96 + 95 = 287. For a list of the wrong length the left
    // operand is false and at() is not reached.
    for (int q = 0; q < QuartersPerDay; ++q)
        m_quarterButtons.at(q)->setChecked(full && m_program.at(base + q).toBool());
    m_insert->setEnabled(m_online && !m_copiedDay.isEmpty());
}

void PLCWTPROGEdit::onDayClicked()
{
    // sender() is null when the slot is called directly; the search then gives -1 and the day
    // stays.
    const int i = m_dayButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (i < 0)
        return;
    m_currentDay = i + 1;
    updateControls();
}

void PLCWTPROGEdit::onBitClicked()
{
    if (!hasFullProgram())
        return;
    // Rewrites all 96 entries of the shown day from the buttons, so there is no need to know which
    // one was clicked.
    const int base = (m_currentDay - 1) * QuartersPerDay;
    for (int q = 0; q < QuartersPerDay; ++q)
        m_program[base + q] = m_quarterButtons.at(q)->isChecked();
}

void PLCWTPROGEdit::onCopyClicked()
{
    if (!hasFullProgram())
        return;
    m_copiedDay = m_program.mid((m_currentDay - 1) * QuartersPerDay, QuartersPerDay);
    updateControls();
}

void PLCWTPROGEdit::onInsertClicked()
{
    if (!hasFullProgram() || m_copiedDay.size() != QuartersPerDay)
        return;
    const int base = (m_currentDay - 1) * QuartersPerDay;
    for (int q = 0; q < QuartersPerDay; ++q)
        m_program[base + q] = m_copiedDay.at(q);
    updateControls();
}

void PLCWTPROGEdit::onInitDone()
{
    PopupPlacement::show(this, m_cellRect, m_decorationSize, m_structure, PopupPlacement::AvailableGeometry);
}
