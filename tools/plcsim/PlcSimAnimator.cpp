/*
 * Moves simulated values by recomputing each one from the elapsed time and writing it as text
 * through the layout into the engine. Waves and toggles read their starting value when added, so
 * the engine needs its initial values first; start() then sets time zero for them all.
 */
#include "PlcSimAnimator.h"

#include "PlcSimDefLayout.h"

#include <QTimer>

#include <cmath>

PlcSimAnimator::PlcSimAnimator(PlcSimEngine* engine, const PlcSimDefLayout* layout, QObject* parent)
    : QObject(parent)
    , mEngine(engine)
    , mLayout(layout)
    , mTimer(new QTimer(this))
{
    connect(mTimer, &QTimer::timeout, this, [this] { advanceTo(mClock.elapsed()); });
}

bool PlcSimAnimator::addWave(const QString& target, double amplitude, int periodMs, QString* error)
{
    double centre = 0;
    if (periodMs <= 0 || !mLayout->numberValue(*mEngine, target, &centre, error)) {
        if (periodMs <= 0)
            *error = QStringLiteral("the period of %1 must be positive").arg(target);
        return false;
    }
    mWaves.append(Wave{target, centre, amplitude, periodMs});
    return true;
}

bool PlcSimAnimator::addToggle(const QString& target, int periodMs, QString* error)
{
    double now = 0;
    if (periodMs <= 0 || !mLayout->numberValue(*mEngine, target, &now, error)) {
        if (periodMs <= 0)
            *error = QStringLiteral("the period of %1 must be positive").arg(target);
        return false;
    }
    mToggles.append(Toggle{target, now != 0, periodMs});
    return true;
}

void PlcSimAnimator::start(int tickMs)
{
    // Restarting the clock puts waves back at their centre and toggles at their initial state.
    mClock.start();
    mTimer->start(qMax(tickMs, 10));
}

void PlcSimAnimator::stop()
{
    mTimer->stop();
}

void PlcSimAnimator::advanceTo(qint64 elapsedMs)
{
    QString error;
    for (const Wave& w : qAsConst(mWaves)) {
        // The remainder keeps the angle below one full turn: with a period of 60000, 75000 ms
        // leaves 15000, a quarter turn, giving centre + amplitude.
        const double phase = 2.0 * M_PI * double(elapsedMs % w.periodMs) / double(w.periodMs);
        const double v = w.centre + w.amplitude * std::sin(phase);
        // Integer targets take the rounded value.
        if (!mLayout->setValue(*mEngine, w.target, QString::number(v, 'f', 2), &error))
            mLayout->setValue(*mEngine, w.target, QString::number(qRound64(v)), &error);
    }
    for (const Toggle& t : qAsConst(mToggles)) {
        // With a period of 5000, 7000 ms is in interval 1 and flipped, 12000 ms in interval 2 and
        // back.
        const bool flipped = (elapsedMs / t.periodMs) % 2 == 1;
        mLayout->setValue(*mEngine, t.target, (t.initial != flipped) ? QStringLiteral("1") : QStringLiteral("0"), &error);
    }
}
