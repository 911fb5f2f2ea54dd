#pragma once

#include "Enums.h"

#include <QObject>
#include <QString>

// One field of a structure (an ITEM element of the definition file). The
// reader writes the members directly after construction; there are no setters.
class PLCStructureItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(Enums::DataTypes type READ dataType)
    Q_PROPERTY(int unitId READ unitId)
    Q_PROPERTY(QString location READ location)
    Q_PROPERTY(int offset READ offset)
    Q_PROPERTY(int bit READ bit)
    Q_PROPERTY(int size READ size)
    Q_PROPERTY(int precision READ precision)
    Q_PROPERTY(int arrRows READ arrRows)
    Q_PROPERTY(int arrCols READ arrCols)
    Q_PROPERTY(int arrSize READ arrSize)
    Q_PROPERTY(int strSize READ strSize)

public:
    PLCStructureItem() = default;

    // Takes over every member of `other`.
    void copy(const PLCStructureItem& other);

    virtual QString name() const { return m_name; }
    virtual int type() const { return m_type; }
    virtual int unitId() const { return m_unitId; }
    virtual QString location() const { return m_location; }
    virtual int offset() const { return m_offset; }
    virtual int bit() const { return m_bit; }
    virtual int size() const { return m_size; }
    virtual int precision() const { return m_precision; }
    virtual int arrRows() const { return m_arrRows; }
    virtual int arrCols() const { return m_arrCols; }
    virtual int arrSize() const { return m_arrSize; }
    virtual int strSize() const { return m_strSize; }

    Enums::DataTypes dataType() const { return static_cast<Enums::DataTypes>(m_type); }
    bool isArray() const { return m_arrSize > 0; }

    // Bytes of the record that the item occupies, from its offset: the larger
    // of size and arrSize, and at least the one byte of a single BOOL.
    int span() const;

    QString m_name;
    int m_type = -1;
    int m_unitId = 0;
    QString m_location;
    int m_offset = 0;
    int m_bit = -1;
    int m_size = 0;
    int m_precision = 0;
    int m_arrRows = 0;
    int m_arrCols = 0;
    int m_arrSize = 0;
    int m_strSize = 0;
};
