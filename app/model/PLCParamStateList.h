#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class PLC;
class PLCStructure;

// A controller's top-level structures by name (all but the history record
// template). Owns them: deleting the table deletes every structure in it.
class PLCParamStateList : public QObject
{
    Q_OBJECT

public:
    explicit PLCParamStateList(PLC* plc);
    ~PLCParamStateList() override;

    // Enters the structure under its name and takes it over; false, leaving
    // both alone, when that name is taken already.
    bool add(PLCStructure* structure);

    PLCStructure* structure(const QString& name) const;
    QList<PLCStructure*> structures() const;
    int count() const { return m_structures.size(); }
    bool isEmpty() const { return m_structures.isEmpty(); }
    PLC* plc() const { return m_plc; }

private:
    PLC* m_plc;
    QHash<QString, PLCStructure*> m_structures;
};
