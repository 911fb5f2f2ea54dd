#pragma once

// One part of a saved workbook (a zip file), e.g. "xl/worksheets/sheet1.xml",
// as unzip reads it; empty when the file or the part is not there.

#include <QByteArray>
#include <QProcess>
#include <QString>

inline QByteArray unzipPart(const QString& file, const QString& part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}
