#ifndef PLCSIMDEFLAYOUT_H
#define PLCSIMDEFLAYOUT_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class PlcSimEngine;

/// The memory map of a simulated controller, read from a definition file:
/// every STRUCTURE with its ITEMs (absolute addresses, types, sizes, bits),
/// the device type and the file's base name. With it the simulator takes the
/// identity of the controller that the file describes and writes typed
/// values at the right places of its memory.
///
/// This is a reader of its own for the plain XML, independent of the
/// program's definition-file parser and value codec, so that the simulator
/// checks them rather than mirrors them. It follows the controller's memory
/// conventions: little-endian; location "M" address a is register a/65536 + 3,
/// "D" register a/65536 + 128, "L", "Q", "S" registers 0, 1, 2, the offset
/// a % 65536; integers as wide as their item, REAL/LREAL IEEE floats, TIME
/// signed milliseconds, DATE seconds since 1970 (UTC instant), DT seconds of
/// the wall-clock reading, STRING zero-padded "windows-1250", BOOL single bits
/// or bit arrays (element i = bit i%8 of byte i/8).
///
/// Values are texts: numbers ("48.5", "-3", "0x1F"), times ("90000" ms or
/// "hh:mm[:ss]"), ISO date-times, strings, and for arrays a comma-separated
/// list ("1,0,1", integer arrays also "192.168.1.10"). A target is "NAME"
/// (the structure's VAL item, or its only item) or "NAME.ITEM" (an item of
/// the structure or of a structure nested in it) or "NAME.NESTED" (the VAL
/// item, or the only item, of the nested structure NESTED).
class PlcSimDefLayout
{
public:
    struct Item
    {
        QString name;    // upper case, as the program keys it
        QString type;    // "REAL", "STRING", ...
        int address = 0; // absolute
        int size = 0;
        int bit = -1;
        int arrSize = 0;
        QString structure; // the nested structure it belongs to, empty for the structure's own
    };

    struct Structure
    {
        QString name;
        QString type;     // "TP_REAL", "TS_BOOL", ...
        QString location; // "M", "D", ...
        int address = 0;
        int size = 0;
        QString content;   // "ContentName", ... or empty
        QList<Item> items; // its own and those of its nested structures
    };

    /// Loads a definition file given as plain XML or in its stored form.
    bool load(const QByteArray& bytes, QString* error);
    bool loadFile(const QString& path, QString* error);

    QString deviceType() const { return mDeviceType; }
    /// Base name of the file ("02050703").
    QString fileName() const { return mFileName; }
    /// The version the base name stands for ("02.05.07").
    QString softwareVersion() const;
    /// The file in the form controllers store it (scrambled).
    QByteArray storedFile() const { return mStored; }

    /// Top-level structures in file order.
    const QList<Structure>& structures() const { return mStructures; }
    const Structure* structure(const QString& name) const;
    /// The first structure of a type ("TS_REAL"), null when none.
    const Structure* firstOfType(const QString& type) const;
    /// The structure whose "content" is \a content ("ContentName"), null when none.
    const Structure* structureByContent(const QString& content) const;

    /// Sets the engine's identification record to this file's device type
    /// and software version.
    bool applyIdentification(PlcSimEngine& engine, QString* error) const;
    /// Writes \a value to \a target (see the class comment).
    bool setValue(PlcSimEngine& engine, const QString& target, const QString& value, QString* error) const;
    /// Writes \a value to the VAL item of the structure of \a content.
    bool setContentValue(PlcSimEngine& engine, const QString& content, const QString& value, QString* error) const;
    /// The numeric value of a single-valued target (BOOL, integers, REAL, TIME).
    bool numberValue(const PlcSimEngine& engine, const QString& target, double* value, QString* error) const;

    /// The value of any target as text, in the forms setValue() takes:
    /// numbers ("48.5", "-3"), TIME in milliseconds, DATE as an ISO UTC
    /// instant ("2026-03-01T00:00:00Z"), DT as an ISO wall-clock reading
    /// without zone, strings up to their first zero byte, arrays (BOOL bit
    /// arrays bit by bit) as comma-separated lists.
    bool textValue(const PlcSimEngine& engine, const QString& target, QString* text, QString* error) const;

    /// "NAME=VALUE" lines; blank lines and lines starting with "#" are skipped.
    static bool parseValues(const QByteArray& text, QList<QPair<QString, QString>>* values, QString* error);
    bool applyValues(PlcSimEngine& engine, const QList<QPair<QString, QString>>& values, QString* error) const;

    /// Writes storedFile() to <sdDir>/DefFiles/<device type>/<file name>.def,
    /// where the program looks for it on the controller's SD card.
    bool installOnSdCard(const QString& sdDir, QString* error) const;

    /// Register and offset of an absolute address; false when the location
    /// has no register or the span of \a size bytes leaves its 64 KiB page.
    static bool memoryArea(const QString& location, int address, int size, quint8* reg, quint16* offset);

private:
    bool findItem(const QString& target, const Structure** structure, const Item** item, QString* error) const;

    QString mDeviceType;
    QString mFileName;
    QByteArray mStored;
    QList<Structure> mStructures;
    QHash<QString, int> mByName; // the first structure of each name
};

#endif // PLCSIMDEFLAYOUT_H
