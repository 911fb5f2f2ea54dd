#pragma once

#include "PLCStrState.h"

class PLCUnitItem;

// A 2-D characteristic curve that the controller computes on request. Holds the
// handshake items ("COMR", "CODE", "VALX", "STEPX"), the delivered points
// ("VALY") and the axis ranges; the acquisition itself is the store's business.
class PLCStrTG_GRAPH2D : public PLCStrState
{
    Q_OBJECT
    Q_PROPERTY(QVariantList valY READ valY NOTIFY valYChanged)
    Q_PROPERTY(double valX READ valX WRITE setValX NOTIFY valXChanged)
    Q_PROPERTY(double stepX READ stepX WRITE setStepX NOTIFY stepXChanged)
    Q_PROPERTY(ushort comR READ comR WRITE setComR NOTIFY comRChanged)
    Q_PROPERTY(uint code READ code NOTIFY codeChanged)
    Q_PROPERTY(double mn_ValX READ mn_ValX NOTIFY mn_ValXChanged)
    Q_PROPERTY(double mx_ValX READ mx_ValX NOTIFY mx_ValXChanged)
    Q_PROPERTY(double mn_ValY READ mn_ValY NOTIFY mn_ValYChanged)
    Q_PROPERTY(double mx_ValY READ mx_ValY NOTIFY mx_ValYChanged)
    Q_PROPERTY(const PLCUnitItem* unitAxisX READ unitAxisX)
    Q_PROPERTY(QString unitAxisXTitle READ unitAxisXTitle)
    Q_PROPERTY(const PLCUnitItem* unitAxisY READ unitAxisY)
    Q_PROPERTY(QString unitAxisYTitle READ unitAxisYTitle)

public:
    PLCStrTG_GRAPH2D(PLC* plc, Enums::SymbTypes type);

    void setItemValue(const QString& itemName, QVariant value, bool toPLC = true, bool* changed = nullptr,
                      bool fromPLC = false) override;
    // The point list; setting a graph's value does nothing.
    void setValue(QVariant value) override;
    QVariant value() const override;

    virtual const PLCUnitItem* unitAxisX() const;
    virtual const PLCUnitItem* unitAxisY() const;

    QVariantList valY() const;
    double valX() const;
    double stepX() const;
    ushort comR() const;
    uint code() const;
    double mn_ValX() const;
    double mx_ValX() const;
    double mn_ValY() const;
    double mx_ValY() const;
    QString unitAxisXTitle() const;
    QString unitAxisYTitle() const;

    // Stored locally without queuing a write (dropped while a write is
    // pending); the acquisition writes these items itself.
    void setValX(double valX);
    void setStepX(double stepX);
    void setComR(ushort comR);

    // Axis units, set once by the definition-file reader; not owned.
    const PLCUnitItem* m_unitAxisX = nullptr;
    const PLCUnitItem* m_unitAxisY = nullptr;

signals:
    void valYChanged(QVariantList valY);
    void valXChanged(double valX);
    void stepXChanged(double stepX);
    void comRChanged(ushort comR);
    void codeChanged(uint code);
    void mn_ValXChanged(double mn_ValX);
    void mx_ValXChanged(double mx_ValX);
    void mn_ValYChanged(double mn_ValY);
    void mx_ValYChanged(double mx_ValY);

private:
    void storeLocal(const QString& itemName, const QVariant& value);
};
