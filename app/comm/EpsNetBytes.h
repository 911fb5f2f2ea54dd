#pragma once

#include <QByteArray>
#include <QList>

// Command parameters and answer data travel as lists of single bytes; these
// turn them into byte arrays and back.
inline QByteArray epsNetBytes(const QList<char>& list)
{
    QByteArray bytes;
    bytes.reserve(list.size());
    for (char c : list)
        bytes.append(c);
    return bytes;
}

inline QList<char> epsNetList(const QByteArray& bytes)
{
    QList<char> list;
    list.reserve(bytes.size());
    for (char c : bytes)
        list.append(c);
    return list;
}
