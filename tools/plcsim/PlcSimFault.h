#ifndef PLCSIMFAULT_H
#define PLCSIMFAULT_H

#include <QString>

/// One misbehaviour the simulated controller can be told to show in an answer.
/// Faults about timing and transport (NoAnswer, Late, Duplicate) are carried
/// out by the front that sends the answer; the others change the answer bytes.
struct PlcSimFault
{
    enum Kind {
        None,
        NoAnswer,        // the request is recorded but not answered
        Late,            // the answer is sent arg milliseconds late
        Duplicate,       // the answer is sent twice
        ForeignId,       // the answer carries another datagram id (request id + arg, default 0x1000)
        BadFcs,          // wrong frame check sequence
        LeMismatch,      // the two LE copies differ
        Truncate,        // the answer datagram loses its last arg bytes (default 1)
        ShortData,       // the answer telegram carries arg bytes (default 1) less than asked
        LongData,        // ... arg bytes (default 1) more than asked
        FewerTelegrams,  // the last arg answer telegrams (default 1) are left out
        LoneE5,          // a short acknowledgement in place of the answer telegram
        Sd1Refusal,      // a fixed-length SD1 telegram in place of the answer telegram
        OpenStatus,      // a file open answers with status arg
        ReadStatus,      // a file read block answers with status arg
        FileSizeLie,     // a file open announces size arg
        BlockCountLie    // a file read block announces count arg (the bytes stay what they are)
    };

    Kind kind = None;
    qint64 arg = 0;
    bool hasArg = false;
    /// The answer telegram the fault applies to (index in the datagram), -1 for every one.
    int telegram = -1;

    PlcSimFault() = default;
    PlcSimFault(Kind k) : kind(k) {}
    PlcSimFault(Kind k, qint64 a, int t = -1) : kind(k), arg(a), hasArg(true), telegram(t) {}

    qint64 argOr(qint64 fallback) const { return hasArg ? arg : fallback; }
    bool appliesTo(int telegramIndex) const { return telegram < 0 || telegram == telegramIndex; }

    static QString kindName(Kind kind);
    /// "kind[=arg][/telegram]", e.g. "badfcs/1", "late=800", "openstatus=3".
    /// Sets \a ok to false (and returns kind None) for an unknown text.
    static PlcSimFault parse(const QString& text, bool* ok = nullptr);
    QString toString() const;
};

#endif // PLCSIMFAULT_H
