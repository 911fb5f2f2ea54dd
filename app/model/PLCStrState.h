#pragma once

#include "Enums.h"
#include "PLCStructure.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class PLC;

// Names of the items that the state, parameter and special structures
// interpret. One program-wide constant each.
namespace PLCItemNames {
extern const QString VAL;
extern const QString VIS;
extern const QString AUTH;
extern const QString MN_VAL;
extern const QString MX_VAL;
extern const QString ITM_VIS;
extern const QString PHONENUMBER;
extern const QString STATUS;
extern const QString VALY;
extern const QString VALX;
extern const QString STEPX;
extern const QString COMR;
extern const QString CODE;
extern const QString MN_VALX;
extern const QString MX_VALX;
extern const QString MN_VALY;
extern const QString MX_VALY;
extern const QString Head;
extern const QString SIGNATURE;
extern const QString ID;
extern const QString DATETIME;
extern const QString ISACTIVE;
extern const QString ISALARM;
extern const QString RISE;
extern const QString FALL;
} // namespace PLCItemNames

// A value the user reads (the TS_ kinds, and the base of the parameters): the
// "VAL" item shown as localized text, visibility to the current user from the
// definition file, the "VIS" and "AUTH" items and the user's level, and the
// comparison with the structure of the same name in a second controller or a
// backup.
class PLCStrState : public PLCStructure
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(Enums::Authorizations authorisation READ authorisation WRITE setAuthorisation NOTIFY authorisationChanged)
    Q_PROPERTY(QString formatedValue READ formatedValue NOTIFY formatedValueChanged)
    Q_PROPERTY(PLCStrState* comparedState READ comparedState NOTIFY comparedStateChanged)
    Q_PROPERTY(PLCStrState::CompareResults compareResult READ compareResult NOTIFY compareResultChanged)
    Q_PROPERTY(bool nullValue READ nullValue WRITE setNullValue)

public:
    enum CompareResults {
        crInvalid = 0,          // nothing to compare with
        crIdentical = 1,
        crNewStructure = 2,     // the other side lacks the structure or never loaded it
        crDifferentValue = 3,
        crDifferentDataType = 4 // the other side's structure is of another kind
    };
    Q_ENUM(CompareResults)

    PLCStrState(PLC* plc, Enums::SymbTypes type);

    bool visibleToUser() const override;
    void setItemValue(const QString& itemName, QVariant value, bool toPLC = true, bool* changed = nullptr,
                      bool fromPLC = false) override;

    virtual void setValue(QVariant value);
    virtual QVariant value() const;
    virtual void setVisible(bool visible);
    virtual bool visible() const;
    virtual void setAuthorisation(Enums::Authorizations level);
    virtual Enums::Authorizations authorisation() const;
    virtual QString formatedValue(bool withUnit) const;
    // The display text without unit, by kind, of any value of this state.
    QString valueText(const QVariant& value) const;
    // The texts formatedValue(true) and formatedValue(false) give for
    // `value`, from one formatting.
    virtual void formatedTexts(const QVariant& value, QString* withUnit, QString* withoutUnit) const;
    virtual QString formatedValue() const;
    virtual PLCStrState* comparedState() const;
    virtual PLCStrState::CompareResults compareResult() const;
    virtual bool nullValue() const;
    virtual void setNullValue(bool nullValue);

signals:
    void valueChanged(QVariant value);
    void visibleChanged(bool visible);
    void authorisationChanged(Enums::Authorizations authorisation);
    void formatedValueChanged(QString formatedValue);
    void comparedStateChanged(PLCStrState* comparedState);
    void compareResultChanged(PLCStrState::CompareResults compareResult);

protected slots:
    void onCompareToPLCChanged();

private slots:
    // The counterpart's shown value or its loaded state changed.
    void onCounterpartValueChanged();
    void onCounterpartLastUpdateChanged(const QDateTime& lastUpdate);

protected:
    // itemValue() for the const getters: the value table has its own lock.
    QVariant storedValue(const QString& itemName) const
    {
        return const_cast<PLCStrState*>(this)->itemValue(itemName);
    }
    // The controller compared with for this kind's class: the state compare
    // source for states, the parameter one for parameters, none otherwise.
    PLC* compareController() const;
    // The same-named state of `other`, or null.
    PLCStrState* stateIn(PLC* other) const;
    // stateIn(compareTo), looked up once per compared controller; the
    // counterpart's changes are announced as changes of this comparison.
    PLCStrState* counterpartIn(PLC* compareTo) const;
    // Forgets the counterpart and stops following it.
    void dropCounterpart() const;
    // Steps shared by every comparison: no controller → crInvalid; missing or
    // never loaded → crNewStructure; other kind → crDifferentDataType. Returns
    // true with `other` set when the values themselves must decide.
    bool comparePreamble(PLC* compareTo, PLCStrState*& other, CompareResults& result) const;
    // Program write of one item: toPLC true, fromPLC false, result dropped.
    void writeItem(const QString& itemName, const QVariant& value);
    QString withUnit(const QString& text, bool withUnit) const;

private:
    bool m_nullValue = false;
    // The counterpart cache of counterpartIn(); GUI thread only.
    mutable QPointer<PLC> m_counterpartOf;
    mutable QPointer<PLCStrState> m_counterpart;
    mutable bool m_hasCounterpart = false;
    mutable bool m_counterpartLoaded = false;
    mutable QMetaObject::Connection m_counterpartValueConnection;
    mutable QMetaObject::Connection m_counterpartUpdateConnection;
};
