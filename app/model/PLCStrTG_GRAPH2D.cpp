/*
 * Gives typed access to the items of a curve, which all live in the value table inherited from
 * PLCStructure, so no number is held twice. Getters convert the stored variant on each call. Local
 * setters and decoded controller data meet in setItemValue(), which stores first and then emits
 * the typed signal that belongs to the item. The two axis units are plain pointers outside that
 * table.
 */
#include "PLCStrTG_GRAPH2D.h"

#include "PLCUnitItem.h"

using namespace PLCItemNames;

PLCStrTG_GRAPH2D::PLCStrTG_GRAPH2D(PLC* plc, Enums::SymbTypes type)
    : PLCStrState(plc, type)
{
}

// An item that is absent or not yet filled comes back as an invalid QVariant, which converts to an
// empty list here and to 0 in the numeric getters below.
QVariantList PLCStrTG_GRAPH2D::valY() const { return storedValue(VALY).toList(); }
double PLCStrTG_GRAPH2D::valX() const { return storedValue(VALX).toDouble(); }
double PLCStrTG_GRAPH2D::stepX() const { return storedValue(STEPX).toDouble(); }
// Only the low 16 bits are kept, so a stored 65537 reads as 1.
ushort PLCStrTG_GRAPH2D::comR() const { return static_cast<ushort>(storedValue(COMR).toUInt() & 0xFFFFu); }
uint PLCStrTG_GRAPH2D::code() const { return storedValue(CODE).toUInt(); }
double PLCStrTG_GRAPH2D::mn_ValX() const { return storedValue(MN_VALX).toDouble(); }
double PLCStrTG_GRAPH2D::mx_ValX() const { return storedValue(MX_VALX).toDouble(); }
double PLCStrTG_GRAPH2D::mn_ValY() const { return storedValue(MN_VALY).toDouble(); }
double PLCStrTG_GRAPH2D::mx_ValY() const { return storedValue(MX_VALY).toDouble(); }

const PLCUnitItem* PLCStrTG_GRAPH2D::unitAxisX() const { return m_unitAxisX; }
const PLCUnitItem* PLCStrTG_GRAPH2D::unitAxisY() const { return m_unitAxisY; }

QString PLCStrTG_GRAPH2D::unitAxisXTitle() const
{
    const PLCUnitItem* u = unitAxisX();
    // The axis unit is optional; without one the title is empty.
    return u ? u->title() : QString();
}

QString PLCStrTG_GRAPH2D::unitAxisYTitle() const
{
    const PLCUnitItem* u = unitAxisY();
    return u ? u->title() : QString();
}

QVariant PLCStrTG_GRAPH2D::value() const
{
    return QVariant(valY());
}

void PLCStrTG_GRAPH2D::setValue(QVariant value)
{
    Q_UNUSED(value)
}

void PLCStrTG_GRAPH2D::storeLocal(const QString& itemName, const QVariant& value)
{
    bool changed = false;
    // Going through the virtual setItemValue() lets a local store emit the same typed signal as
    // decoded data.
    setItemValue(itemName, value, false, &changed, false);
}

void PLCStrTG_GRAPH2D::setValX(double valX)
{
    storeLocal(VALX, QVariant(valX));
}

void PLCStrTG_GRAPH2D::setStepX(double stepX)
{
    storeLocal(STEPX, QVariant(stepX));
}

void PLCStrTG_GRAPH2D::setComR(ushort comR)
{
    storeLocal(COMR, QVariant(static_cast<int>(comR)));
}

void PLCStrTG_GRAPH2D::setItemValue(const QString& itemName, QVariant value, bool toPLC, bool* changed,
                                    bool fromPLC)
{
    bool localChanged = false;
    // The signals below depend on the flag, so a local one stands in when the caller passes none.
    bool* changedOut = changed ? changed : &localChanged;
    PLCStrState::setItemValue(itemName, value, toPLC, changedOut, fromPLC);
    if (!*changedOut)
        return;

    // Receivers get the value passed in, converted to the item's type, not a second read of the
    // table.
    if (itemName == VALY)
        emit valYChanged(value.toList());
    else if (itemName == VALX)
        emit valXChanged(value.toDouble());
    else if (itemName == STEPX)
        emit stepXChanged(value.toDouble());
    else if (itemName == COMR)
        emit comRChanged(static_cast<ushort>(value.toUInt() & 0xFFFFu));
    else if (itemName == CODE)
        emit codeChanged(value.toUInt());
    else if (itemName == MN_VALX)
        emit mn_ValXChanged(value.toDouble());
    else if (itemName == MX_VALX)
        emit mx_ValXChanged(value.toDouble());
    else if (itemName == MN_VALY)
        emit mn_ValYChanged(value.toDouble());
    else if (itemName == MX_VALY)
        emit mx_ValYChanged(value.toDouble());
}
