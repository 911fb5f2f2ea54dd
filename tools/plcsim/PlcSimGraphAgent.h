#ifndef PLCSIMGRAPHAGENT_H
#define PLCSIMGRAPHAGENT_H

#include "PlcSimMemoryAgent.h"

#include <QList>
#include <QMutex>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

class PlcSimDefLayout;
class PlcSimEngine;
class QCommandLineParser;

/// The controller's side of the 2-D graph handshake, for every TG_GRAPH2D
/// structure of a layout. COMR bit 0 is READY (set: free), bit 1 the request.
/// A READBD that takes READY adds 1 to CODE. A WRITEN that raises the request
/// bit computes the batch: VALY slot k gets curve(VALX + k * step), step being
/// STEPX when above 0, else (MX_VALX - MN_VALX) / 1000; VALX advances by slots
/// x step; values are stored as the items' REAL (float) or LREAL; then the
/// request bit clears. The curve is the VALY points as they stood at start()
/// at VALX, VALX + STEPX, ... (up to MX_VALX when the range is set), joined by
/// straight lines and held flat beyond its ends.
///
/// Faults (for every graph until clearFaults()):
///   locked       READY reads clear and READBD refuses; what clients write
///                to READY meanwhile is kept and comes back when cleared
///   refuse       the next READBD answers 0
///   slow=N       the request bit clears at the Nth read of COMR (default 5)
///   stuck        the request bit never clears
///   foreigncode  CODE moves on once more with each batch (another client)
///   badvalx      VALX advances one step too far
/// Faults of single requests (PlcSimFault) still apply to the answers.
class PlcSimGraphAgent : public PlcSimMemoryAgent
{
public:
    enum FaultKind { Locked, Refuse, Slow, Stuck, ForeignCode, BadValX };
    struct Fault
    {
        FaultKind kind = Locked;
        int arg = 0;
        /// "KIND[=ARG]"; \a ok false for an unknown text.
        static Fault parse(const QString& text, bool* ok);
    };

    /// Finds the graphs of \a layout; the engine must outlive the agent.
    PlcSimGraphAgent(PlcSimEngine* engine, const PlcSimDefLayout& layout);
    ~PlcSimGraphAgent() override;
    PlcSimGraphAgent(const PlcSimGraphAgent&) = delete;
    PlcSimGraphAgent& operator=(const PlcSimGraphAgent&) = delete;

    /// Takes each curve from the memory as it is now, sets READY and clears
    /// the request bit, drops faults and requests under way, and serves the
    /// engine's requests from now on.
    void start();
    QStringList graphNames() const;

    void setFault(const Fault& fault);
    void clearFaults();
    /// The value the batches give for \a x on \a graph's curve (as a float).
    double curveValue(const QString& graph, double x) const;
    /// Batches computed so far.
    int batchCount() const;

    /// --graph-fault KIND[=ARG] (repeatable).
    static void addOptions(QCommandLineParser& parser);
    bool configure(const QCommandLineParser& parser, QString* error);
    QStringList summary() const;

    // PlcSimMemoryAgent
    void beforeRead(QByteArray& area, quint8 reg, quint16 offset, int length) override;
    bool readBit(QByteArray& area, quint8 reg, quint16 offset, int bit, bool* taken) override;
    void afterWrite(QByteArray& area, quint8 reg, quint16 offset, int length) override;

private:
    struct Field
    {
        int offset = -1; // in the register; -1: no such item
        int size = 0;
        int elements = 1; // array elements
        bool valid() const { return offset >= 0; }
    };
    struct Graph
    {
        QString name;
        quint8 reg = 0;
        Field comR, code, valX, stepX, mnValX, mxValX, valY;
        QVector<QPointF> curve;
        bool pending = false; // a request waits for its batch
        int comRReads = 0;
        bool heldReady = true; // READY as clients left it while locked
    };

    static bool covers(const Field& f, quint16 offset, int length);
    static double readReal(const QByteArray& area, const Field& f, int slot = 0);
    static void writeReal(QByteArray& area, const Field& f, double value, int slot = 0);
    static double curveAt(const QVector<QPointF>& curve, double x);
    double stepOf(const QByteArray& area, const Graph& g) const;
    void completeBatch(QByteArray& area, Graph& g);

    PlcSimEngine* mEngine;
    mutable QMutex mMutex;
    QList<Graph> mGraphs;
    bool mAttached = false;
    bool mLocked = false;
    bool mRefuseNext = false;
    int mSlowReads = 0;
    bool mStuck = false;
    bool mForeignCode = false;
    bool mBadValX = false;
    int mBatches = 0;
    QStringList mSummary;
};

#endif // PLCSIMGRAPHAGENT_H
