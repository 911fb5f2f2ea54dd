#pragma once

#include "PLCStrParam.h"

// A phone number with a status word. The value lives in the nested state
// structure "VAL" (items "PHONENUMBER" and "STATUS"), which is what gets
// queued for writing; the outer structure's enumeration names the status bits.
class PLCStrParamTP_PHONENUM : public PLCStrParam
{
    Q_OBJECT
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(ushort status READ status WRITE setStatus NOTIFY statusChanged)

public:
    PLCStrParamTP_PHONENUM(PLC* plc, Enums::SymbTypes type);

    QString phoneNumber() const;
    ushort status() const;
    void setPhoneNumber(QString phoneNumber);
    void setStatus(ushort status);

    // The bare number: no unit, whatever `withUnit` says.
    QString formatedValue(bool withUnit) const override;
    using PLCStrState::formatedValue;
    void formatedTexts(const QVariant& value, QString* withUnit, QString* withoutUnit) const override;
    PLCStrState::CompareResults compareResult() const override;

    // The nested value structure, or null when the file gave none.
    PLCStrState* valueStructure() const;

    bool addStructure(PLCStructure* structure) override;

signals:
    void phoneNumberChanged(QString phoneNumber);
    void statusChanged(ushort status);

private slots:
    void onValueStructureChanged();

private:
    QString m_lastPhoneNumber;
    ushort m_lastStatus = 0;
};
