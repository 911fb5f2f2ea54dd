/*
 * Edits a phone number and up to sixteen status flags on a working copy of plain values. setData()
 * fills the copy and updateControls() shows it in the widgets; user input flows back through
 * onPhoneNumberChanged() and onStatusChanged(), and getData() hands the result out. The buttons
 * only emit signals, so whoever listens decides whether getData() is read. Placement waits for the
 * event loop, which leaves time to call setData() right after construction.
 */
#include "PLCWPHONENUMEdit.h"

#include "Helpers.h"
#include "PLCEnumItem.h"
#include "PLCStructure.h"
#include "PopupPlacement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

PLCWPHONENUMEdit::PLCWPHONENUMEdit(QWidget* parent, const QStyleOptionViewItem& option, PLCStructure* structure,
                                   bool online)
    : QWidgetEx(parent)
    , m_structure(structure)
    , m_online(online)
    , m_cellRect(option.rect)
    , m_decorationSize(option.decorationSize)
{
    auto* layout = new QVBoxLayout(this);
    m_numberEdit = new QLineEdit(this);
    // In this mask a 0 stands for an optional digit, while the plus is a literal that stays in the
    // text. A field with no digits therefore reads "+", which getData() turns into an empty
    // number.
    m_numberEdit->setInputMask(QStringLiteral("+0000000000000000"));
    m_numberEdit->setEnabled(m_online);
    // textEdited reports typing only, not setText(), so updateControls() can fill the field
    // without writing back into m_phoneNumber.
    connect(m_numberEdit, &QLineEdit::textEdited, this, &PLCWPHONENUMEdit::onPhoneNumberChanged);
    layout->addWidget(m_numberEdit);

    for (int i = 0; i < MaxStatusBits; ++i) {
        auto* box = new QCheckBox(this);
        box->hide();
        box->setEnabled(m_online);
        // clicked is not emitted by setChecked(). With toggled, updateControls() would call
        // onStatusChanged() while later boxes still held old states, and those would overwrite
        // m_status.
        connect(box, &QCheckBox::clicked, this, &PLCWPHONENUMEdit::onStatusChanged);
        layout->addWidget(box);
        m_checkBoxes.append(box);
    }

    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setEnabled(m_online);
    buttons->addWidget(m_ok);
    m_cancel = new QPushButton(tr("Storno"), this);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    connect(m_ok, &QPushButton::clicked, this, &PLCWPHONENUMEdit::commitAndCloseEditor);
    connect(m_cancel, &QPushButton::clicked, this, &PLCWPHONENUMEdit::rollbackAndCloseEditor);

    hide();
    setEnabled(false);
    updateControls();
    // Runs when control returns to the event loop, so a setData() made before that has already
    // fixed the size used for placing. With this as context, the call is dropped if the editor is
    // deleted first.
    QTimer::singleShot(0, this, &PLCWPHONENUMEdit::onInitDone);
}

PLCWPHONENUMEdit::~PLCWPHONENUMEdit() = default;

void PLCWPHONENUMEdit::setData(const QString& number, ushort status, const QList<PLCEnumItem*>& items)
{
    m_phoneNumber = number;
    m_status = status;
    m_items = items;
    if (m_items.size() > MaxStatusBits) {
        logger()->warn(QStringLiteral("%1: %2 status items, only bits 0 to %3 can be edited")
                           .arg(m_structure ? m_structure->name() : QString())
                           .arg(m_items.size())
                           .arg(MaxStatusBits - 1));
        // Keeps every later index within m_checkBoxes and within the 16 bits of m_status.
        m_items = m_items.mid(0, MaxStatusBits);
    }
    int widest = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QCheckBox* box = m_checkBoxes.at(i);
        box->setText(m_items.at(i)->title());
        box->show();
        widest = qMax(widest, textWidth(box->text(), box));
    }
    // One 25-pixel line per item plus room for the number and buttons. Three items with a widest
    // text of 120 give max(170, 200) = 200 by 75 + 80 = 155.
    setFixedSize(qMax(widest + 50, 200), 25 * m_items.size() + 80);
    updateControls();
}

void PLCWPHONENUMEdit::getData(QString& number, ushort& status) const
{
    number = m_phoneNumber;
    number.remove(QLatin1Char(' '));
    if (number.size() == 1)
        number.remove(QLatin1Char('+'));
    status = m_status;
}

void PLCWPHONENUMEdit::updateControls()
{
    m_numberEdit->setText(m_phoneNumber);
    for (int i = 0; i < m_items.size(); ++i)
        m_checkBoxes.at(i)->setChecked(getBit(m_status, static_cast<unsigned char>(i)));
}

void PLCWPHONENUMEdit::onPhoneNumberChanged(const QString& number)
{
    m_phoneNumber = number;
}

void PLCWPHONENUMEdit::onStatusChanged()
{
    // Starts from the current status so that bits without an item survive. With two items and
    // status 0x8001, clearing the first box and ticking the second gives 0x8002.
    unsigned int bits = m_status;
    for (int i = 0; i < m_items.size(); ++i)
        setBit(bits, static_cast<unsigned char>(i), m_checkBoxes.at(i)->isChecked());
    m_status = static_cast<ushort>(bits & 0xFFFFu);
}

void PLCWPHONENUMEdit::onInitDone()
{
    PopupPlacement::show(this, m_cellRect, m_decorationSize, m_structure, PopupPlacement::ScreenGeometry);
}
