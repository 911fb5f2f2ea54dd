#ifndef PLCSIMHISTORY_H
#define PLCSIMHISTORY_H

#include "PlcSimDefLayout.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

class PlcSimEngine;
class QCommandLineParser;

/// The event and alarm history area of a simulated controller, laid out from
/// the T_HISTORY record of its definition file: 300-byte records one after
/// another from the record's own address (address 0 of its area in the
/// shipped files), across 64 KiB pages, at most 1500 of them. A record whose
/// signature is 0 ends the history, as on the controller.
///
/// Records are encoded through the definition file's layout (PlcSimDefLayout)
/// and written into the engine's memory; append() may be called while the
/// simulator serves requests.
///
/// The options of kelmaris-plcsim:
///
///   --history FILE        one record per line: "SIGNATURE, ID, ISO TIME,
///                         ACTIVE, ALARM, NAME=VALUE, ..." with NAME a value
///                         structure of the record ("#" comments and blank
///                         lines skipped)
///   --history-count N     N generated records, alarms and events mixed
class PlcSimHistory
{
public:
    static constexpr int RecordSize = 300;
    static constexpr int Capacity = 1500;

    struct Record
    {
        quint32 signature = 0;
        quint16 id = 0;
        QDateTime time; // the controller's wall clock, its date and time taken as they are
        bool active = false;
        bool alarm = false;
        QList<QPair<QString, QString>> values; // value structure name, value text
    };

    PlcSimHistory() = default;
    PlcSimHistory(const PlcSimHistory&) = delete;
    PlcSimHistory& operator=(const PlcSimHistory&) = delete;

    /// Binds the history to \a engine and to the T_HISTORY record of
    /// \a layout; false when the file declares none. \a existing records
    /// are taken to be in the area already (a controller that changed its
    /// software keeps its history): append() follows them.
    bool attach(PlcSimEngine* engine, const PlcSimDefLayout& layout, QString* error, int existing = 0);
    bool isAttached() const { return mEngine != nullptr; }

    /// Records in the area; append() writes the next one.
    int count() const;
    /// Writes \a record after the last one; false when the area is full.
    bool append(const Record& record, QString* error = nullptr);
    /// Writes \a record as record number \a index.
    bool setRecord(int index, const Record& record, QString* error = nullptr);
    /// Zeroes every record written so far; the history is empty again.
    void clear();
    /// Appends the records of a history file (see the class comment).
    bool appendFile(const QByteArray& text, QString* error);
    /// Appends \a n generated records, the first at \a start, one every 37
    /// minutes; ids cycle over the demo's alarms (1-5) and events (20-30).
    bool appendGenerated(int n, const QDateTime& start, QString* error);
    /// A generated record: signature \a number + 1 and values from \a number.
    Record generatedRecord(int number, const QDateTime& start) const;

    /// Register and offset of the first byte of record \a index.
    bool recordAddress(int index, quint8* reg, quint16* offset) const;
    /// The 300 bytes of \a record, as the controller keeps them.
    QByteArray encode(const Record& record, QString* error) const;
    /// The names of the record's value structures, in file order.
    QStringList valueNames() const;

    static bool parseLine(const QString& line, Record* record, QString* error);

    static void addOptions(QCommandLineParser& parser);
    /// Applies --history and --history-count (after the definition file);
    /// nothing happens without them.
    bool configure(const QCommandLineParser& parser, PlcSimEngine& engine, const PlcSimDefLayout& layout,
                   QString* error);

private:
    bool writeLocked(int index, const QByteArray& bytes, QString* error);

    mutable QMutex mMutex;
    PlcSimEngine* mEngine = nullptr;
    PlcSimDefLayout mLayout;
    PlcSimDefLayout::Structure mRecord;
    int mCount = 0;
};

#endif // PLCSIMHISTORY_H
