#ifndef PLCSIMANIMATOR_H
#define PLCSIMANIMATOR_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class PlcSimDefLayout;
class PlcSimEngine;
class QTimer;

/// Makes states of a laid-out simulator change over time, so that watching
/// them shows something: waves (a temperature drifting slowly around its
/// value) and toggles (a pump switching on and off). Values follow the time
/// since start(); advanceTo() computes them for a given time, for tests.
/// The layout and the engine must outlive the animator.
class PlcSimAnimator : public QObject
{
    Q_OBJECT

public:
    PlcSimAnimator(PlcSimEngine* engine, const PlcSimDefLayout* layout, QObject* parent = nullptr);

    /// \a target (a numeric single value, see PlcSimDefLayout) follows
    /// centre + amplitude * sin(2π t / period), the centre being its value now.
    bool addWave(const QString& target, double amplitude, int periodMs, QString* error);
    /// \a target (a BOOL) flips every \a periodMs, starting from its value now.
    bool addToggle(const QString& target, int periodMs, QString* error);
    int count() const { return mWaves.size() + mToggles.size(); }

    /// Updates the values every \a tickMs from now on.
    void start(int tickMs = 1000);
    void stop();
    /// Writes every value as it is \a elapsedMs after the start.
    void advanceTo(qint64 elapsedMs);

private:
    struct Wave
    {
        QString target;
        double centre = 0;
        double amplitude = 0;
        int periodMs = 0;
    };
    struct Toggle
    {
        QString target;
        bool initial = false;
        int periodMs = 0;
    };

    PlcSimEngine* mEngine;
    const PlcSimDefLayout* mLayout;
    QList<Wave> mWaves;
    QList<Toggle> mToggles;
    QTimer* mTimer;
    QElapsedTimer mClock;
};

#endif // PLCSIMANIMATOR_H
