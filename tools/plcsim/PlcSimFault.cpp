/*
 * Converts faults to and from their text form, with one name table serving both directions.
 * parse() strips the telegram index, then the argument, and looks up what is left; toString() puts
 * the pieces back in the order parse() expects.
 */
#include "PlcSimFault.h"

#include <QStringList>

namespace {

struct KindText
{
    PlcSimFault::Kind kind;
    const char* text;
};

// Names must be lower-case, since parse() lower-cases its input before comparing. None has no row:
// kindName() falls back to "none", which parse() refuses.
constexpr KindText kindTexts[] = {
    {PlcSimFault::NoAnswer, "noanswer"},
    {PlcSimFault::Late, "late"},
    {PlcSimFault::Duplicate, "duplicate"},
    {PlcSimFault::ForeignId, "foreignid"},
    {PlcSimFault::BadFcs, "badfcs"},
    {PlcSimFault::LeMismatch, "lemismatch"},
    {PlcSimFault::Truncate, "truncate"},
    {PlcSimFault::ShortData, "shortdata"},
    {PlcSimFault::LongData, "longdata"},
    {PlcSimFault::FewerTelegrams, "fewertelegrams"},
    {PlcSimFault::LoneE5, "lonee5"},
    {PlcSimFault::Sd1Refusal, "sd1refusal"},
    {PlcSimFault::OpenStatus, "openstatus"},
    {PlcSimFault::ReadStatus, "readstatus"},
    {PlcSimFault::FileSizeLie, "filesizelie"},
    {PlcSimFault::BlockCountLie, "blockcountlie"},
};

} // namespace

QString PlcSimFault::kindName(Kind kind)
{
    for (const KindText& k : kindTexts) {
        if (k.kind == kind)
            return QString::fromLatin1(k.text);
    }
    return QStringLiteral("none");
}

PlcSimFault PlcSimFault::parse(const QString& text, bool* ok)
{
    // Set up front so that each early return below reports failure.
    if (ok)
        *ok = false;
    QString rest = text.trimmed().toLower();
    PlcSimFault f;
    // Cut before the argument: "late=0x20/1" gives telegram 1 and leaves "late=0x20", whose number
    // would not convert with "/1" still attached.
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        bool good = false;
        f.telegram = rest.mid(slash + 1).toInt(&good);
        // A negative index would mean every telegram; leaving out the slash says that.
        if (!good || f.telegram < 0)
            return {};
        rest.truncate(slash);
    }
    const int eq = rest.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        bool good = false;
        // Base 0 accepts C prefixes, so "0x20" gives 32 and "010" gives 8.
        f.arg = rest.mid(eq + 1).toLongLong(&good, 0);
        if (!good)
            return {};
        // Keeps an explicit "=0" distinct from no argument, where argOr() returns its fallback.
        f.hasArg = true;
        rest.truncate(eq);
    }
    for (const KindText& k : kindTexts) {
        if (rest == QLatin1String(k.text)) {
            f.kind = k.kind;
            if (ok)
                *ok = true;
            return f;
        }
    }
    return {};
}

QString PlcSimFault::toString() const
{
    QString s = kindName(kind);
    if (hasArg)
        s += QLatin1Char('=') + QString::number(arg);
    if (telegram >= 0)
        s += QLatin1Char('/') + QString::number(telegram);
    return s;
}
