#pragma once

#include <QObject>
#include <QString>

// Tells the window about readings of stored history that take long (a
// controller record opened or connected with a large history), so that it
// can show their progress: once a reading has run ShowAfterMs and is not
// done, loadStarted() with the number of records, then loadProgressed() now
// and then, and loadFinished() at its end, whatever the end. `list` names the
// reading; it may be gone when loadFinished() arrives and is never used as
// more than a key. Emitted on the GUI thread, during the reading.
class PLCHistoryLoadNotifier : public QObject
{
    Q_OBJECT

public:
    static PLCHistoryLoadNotifier* instance();

    // How long a reading runs before it is announced; tests set 0.
    static int showAfterMs();
    static void setShowAfterMs(int ms);

signals:
    void loadStarted(QObject* list, const QString& plcName, int total);
    void loadProgressed(QObject* list, int done);
    void loadFinished(QObject* list);

private:
    PLCHistoryLoadNotifier() = default;
};
