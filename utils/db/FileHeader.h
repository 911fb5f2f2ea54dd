/*
 * Holds the model file's general data, such as versions, project names and item counts, filled by
 * addValue one named text at a time.
 */
#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QString>
#include <QStringRef>

// The model file's "Header" element.
class TALVEXQTUTILS_EXPORT FileHeader final
{
    friend class DBMSys;

public:
    FileHeader() = default;
    FileHeader(const FileHeader&) = default;
    FileHeader& operator=(const FileHeader&) = default;

    QString Label;
    qint16 DDL_Version = 0;
    qint16 DDL_Modif = 0;
    QString ProjCode;
    QString ProjTitle;
    QString FirmName;
    qint16 DataMajorVer = 0;
    qint16 DataMinorVer = 0;
    QString Date;
    QString Time;
    quint32 DataKey = 0;
    // These counts are separate from DBMSys::tableCount and columnCount, which report the sizes of
    // the lists.
    quint32 TabCount = 0;
    quint32 ColCount = 0;
    quint32 FmtCount = 0;
    quint32 EnuCount = 0;
    quint32 RelCount = 0;
    quint32 KeyCount = 0;
    quint32 InxCount = 0;

protected:
    // The name only refers to a string held elsewhere, so copy it before keeping it.
    virtual void addValue(const QStringRef& name, const QString& text);
};
