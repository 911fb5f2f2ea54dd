#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QProgressBar;

// The status-bar progress bars of long readings of stored history
// (PLCHistoryLoadNotifier): one per reading, on the main window's status
// bar, from its announcement to its end. The window keeps one for its life.
class PLCHistoryLoadBars : public QObject
{
    Q_OBJECT

public:
    explicit PLCHistoryLoadBars(QObject* parent);
    ~PLCHistoryLoadBars() override;

private:
    void onStarted(QObject* list, const QString& plcName, int total);
    void onProgressed(QObject* list, int done);
    void onFinished(QObject* list);

    QHash<QObject*, QPointer<QProgressBar>> m_bars;
};
