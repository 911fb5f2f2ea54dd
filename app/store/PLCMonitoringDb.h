#pragma once

#include "PLCStructure.h"

#include <QList>
#include <QObject>
#include <QString>

class PLC;

// One monitoring run of a controller record: the states it watches and the
// rows it records for them. A run that never started records nothing.
class PLCMonitoringDb : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool pause READ pause NOTIFY pauseChanged)
    Q_PROPERTY(QList<PLCStructure*> paramStates READ paramStates NOTIFY paramStatesChanged)

public:
    PLCMonitoringDb(PLC* plc, const QString& name, const QString& description);
    ~PLCMonitoringDb() override;

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    PLC* plc() const { return m_plc; }

    // Whether the recorder is at work.
    bool running() const;
    virtual bool pause() const;
    // The watched structures.
    QList<PLCStructure*> paramStates() const;
    bool containsParamState(const QString& name) const;
    // Takes over the structure when it returns true; the caller keeps it
    // otherwise.
    bool addParamState(PLCStructure* structure);
    // Deletes the watched structure of that name.
    bool removeParamState(const QString& name);

signals:
    void runningChanged(bool running);
    void pauseChanged(bool pause);
    void paramStatesChanged(QList<PLCStructure*> paramStates);

private:
    PLC* m_plc;
    QString m_name;
    QString m_description;
};
