#pragma once

// Shared fixture of the database tests: the test model (a qrc resource) and
// the schema of a real SQLite file that matches it.

#include <QString>
#include <QStringList>

namespace DbTest {

inline QString modelPath()
{
    return QStringLiteral(":/db/testmodel.xml");
}

// Table and column numbers of the test model.
enum Table : uint { tPlcDevice = 0, tStructGroup, tStruct, tBackup, tStructNote, tLog };
enum PlcDeviceCol : uint { pID = 0, pName, pPort, pLastUpdate, pActive, pKind, pLevel, pRatio };
enum StructGroupCol : uint { gID = 0, gPlcId, gVersionSW };
enum StructCol : uint { sID = 0, sGroup, sName, sDateTime, sValue };
enum BackupCol : uint { bID = 0, bName, bGroup, bType };
enum StructNoteCol : uint { nID = 0, nStruct, nText };
enum LogCol : uint { lID = 0, lGroup };

inline QStringList schema()
{
    return {
        QStringLiteral("CREATE TABLE [PlcDevice] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Name] TEXT, "
                       "[Port] INTEGER, [LastUpdate] TEXT, [Active] TEXT, [Kind] TEXT, [Level] INTEGER, "
                       "[Ratio] REAL)"),
        QStringLiteral("CREATE TABLE [StructGroup] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "[PlcId] INTEGER, [VersionSW] TEXT)"),
        QStringLiteral("CREATE TABLE [Struct] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [group] INTEGER, "
                       "[Name] TEXT, [DateTime] TEXT, [Value] BLOB)"),
        QStringLiteral("CREATE TABLE [Backup] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Name] TEXT, "
                       "[group] INTEGER, [Type] TEXT)"),
        QStringLiteral("CREATE TABLE [StructNote] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "[Struct] INTEGER, [Text] BLOB)"),
        QStringLiteral("CREATE TABLE [Log] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [group] INTEGER)"),
    };
}

} // namespace DbTest
