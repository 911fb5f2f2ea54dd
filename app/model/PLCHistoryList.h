#pragma once

#include <QLocale>
#include <QObject>

#include <log4qt/classlogger.h>

class PLC;

// The event and alarm history of one controller. The controller creates it
// through PLC::createHistoryList() and deletes it when it is cleared.
class PLCHistoryList : public QObject
{
    Q_OBJECT

public:
    // Byte positions of the controller's history memory end below this.
    static constexpr int kHistoryAreaSize = 450000;

    explicit PLCHistoryList(PLC* plc);
    ~PLCHistoryList() override;

    // Starts reading the history records at `position` of the controller's
    // history memory: moves the controller's history record template there and
    // queues its first read. False for a position outside the history memory
    // or without a template.
    bool loadFromPLC(int position);

    // Re-localises the list's texts for `locale`.
    virtual void retranslate(const QLocale& locale);

    PLC* plc() const { return m_plc; }

protected:
    PLC* m_plc;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
