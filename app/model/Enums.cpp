/*
 * Classifies structure kinds, gives display names to authorization levels and connection types,
 * and converts between enumeration keys and values through Qt's meta-object data. Both conversions
 * go through one lookup helper, which yields an invalid QMetaEnum for an unknown enumeration name,
 * and both test for that first.
 */
#include "Enums.h"

#include <QMetaEnum>

// The ranges rely on the declaration order of SymbTypes, so a kind inserted in the middle can
// change the class of others. TP_LREAL and TS_LREAL stand after the history kinds and are tested
// singly; TSysState (42) lies between the ranges and gives ClassUnknown.
Enums::ClassTypes Enums::classTypeOf(int symbType)
{
    if ((symbType >= TP_BOOL && symbType <= TP_RMADR) || symbType == TP_LREAL)
        return ClassParams;
    if (symbType == TG_GRAPH2D)
        return ClassRegul;
    if ((symbType >= TS_BOOL && symbType <= TS_DATE_TIME) || symbType == TS_LREAL)
        return ClassState;
    if (symbType >= TStatistic && symbType <= TProc)
        return ClassMonitor;
    if (symbType == T_HISTORY || symbType == T_HISTORY_HEAD)
        return ClassHistory;
    return ClassUnknown;
}

QString Enums::authorizationName(int authorization)
{
    switch (authorization) {
    case aut_None:
        return tr("Žádná");
    case aut_User:
        return tr("Uživatel");
    case aut_Service:
        return tr("Service");
    case aut_MasterService:
        return tr("Master service");
    case aut_Factory:
        return tr("Factory");
    default:
        return QString();
    }
}

QString Enums::connectionTypeName(int connectionType)
{
    switch (connectionType) {
    case ConnectionTecoRoute:
        return tr("TecoRoute");
    case ConnectionUDP:
        return tr("UDP");
    default:
        return QString();
    }
}

static QMetaEnum metaEnum(const char* enumName)
{
    const QMetaObject& mo = Enums::staticMetaObject;
    const int index = mo.indexOfEnumerator(enumName);
    return index < 0 ? QMetaEnum() : mo.enumerator(index);
}

int Enums::keyToValue(const char* enumName, const QString& key)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid())
        return -1;
    // keyToValue() compares exactly; a key with characters outside ASCII
    // cannot match any key anyway.
    if (key.contains(QLatin1Char(':')))
        return -1; // keyToValue() would also take "Enums::key"
    const QByteArray ascii = key.toLatin1();
    bool ok = false;
    const int value = e.keyToValue(ascii.constData(), &ok);
    // Keys whose own value is -1, such as aut_None, give the same result as a failed lookup.
    return ok ? value : -1;
}

QString Enums::valueToKey(const char* enumName, int value)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid())
        return QString();
    return QString::fromLatin1(e.valueToKey(value));
}
