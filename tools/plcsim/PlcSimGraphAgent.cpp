#include "PlcSimGraphAgent.h"

#include "PlcSimDefLayout.h"
#include "PlcSimEngine.h"

#include <QCommandLineParser>
#include <QMutexLocker>
#include <QtEndian>

#include <cmath>

namespace {

constexpr quint8 ReadyMask = 0x01;
constexpr quint8 RequestMask = 0x02;
constexpr int DefaultSlowReads = 5;

struct FaultText
{
    PlcSimGraphAgent::FaultKind kind;
    const char* text;
};

constexpr FaultText faultTexts[] = {
    {PlcSimGraphAgent::Locked, "locked"},     {PlcSimGraphAgent::Refuse, "refuse"},
    {PlcSimGraphAgent::Slow, "slow"},         {PlcSimGraphAgent::Stuck, "stuck"},
    {PlcSimGraphAgent::ForeignCode, "foreigncode"}, {PlcSimGraphAgent::BadValX, "badvalx"},
};

} // namespace

PlcSimGraphAgent::Fault PlcSimGraphAgent::Fault::parse(const QString& text, bool* ok)
{
    *ok = false;
    Fault f;
    QString name = text.trimmed().toLower();
    const int eq = name.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        bool good = false;
        f.arg = name.mid(eq + 1).toInt(&good, 0);
        if (!good || f.arg < 0)
            return f;
        name.truncate(eq);
    } else if (name == QLatin1String("slow")) {
        f.arg = DefaultSlowReads;
    }
    for (const FaultText& t : faultTexts) {
        if (name == QLatin1String(t.text)) {
            f.kind = t.kind;
            *ok = true;
        }
    }
    return f;
}

PlcSimGraphAgent::PlcSimGraphAgent(PlcSimEngine* engine, const PlcSimDefLayout& layout)
    : mEngine(engine)
{
    for (const PlcSimDefLayout::Structure& s : layout.structures()) {
        if (s.type != QLatin1String("TG_GRAPH2D"))
            continue;
        Graph g;
        g.name = s.name;
        quint8 structureReg = 0;
        quint16 structureOffset = 0;
        if (!PlcSimDefLayout::memoryArea(s.location, s.address, s.size, &structureReg, &structureOffset))
            continue;
        g.reg = structureReg;
        bool usable = true;
        for (const PlcSimDefLayout::Item& item : s.items) {
            Field* field = nullptr;
            if (item.name == QLatin1String("COMR"))
                field = &g.comR;
            else if (item.name == QLatin1String("CODE"))
                field = &g.code;
            else if (item.name == QLatin1String("VALX"))
                field = &g.valX;
            else if (item.name == QLatin1String("STEPX"))
                field = &g.stepX;
            else if (item.name == QLatin1String("MN_VALX"))
                field = &g.mnValX;
            else if (item.name == QLatin1String("MX_VALX"))
                field = &g.mxValX;
            else if (item.name == QLatin1String("VALY"))
                field = &g.valY;
            if (!field)
                continue;
            const int span = qMax(qMax(item.size, item.arrSize), 1);
            quint8 reg = 0;
            quint16 offset = 0;
            if (!PlcSimDefLayout::memoryArea(s.location, item.address, span, &reg, &offset) || reg != g.reg) {
                usable = false;
                continue;
            }
            field->offset = offset;
            field->size = item.size;
            field->elements = item.arrSize > 0 && item.size > 0 ? item.arrSize / item.size : 1;
        }
        const bool realSized = [&g] {
            for (const Field* f : {&g.valX, &g.stepX, &g.mnValX, &g.mxValX, &g.valY}) {
                if (f->valid() && f->size != 4 && f->size != 8)
                    return false;
            }
            return true;
        }();
        if (usable && realSized && g.comR.valid() && g.code.valid() && g.code.size >= 2 && g.valX.valid())
            mGraphs.append(g);
    }
}

PlcSimGraphAgent::~PlcSimGraphAgent()
{
    if (mAttached)
        mEngine->removeAgent(this);
}

QStringList PlcSimGraphAgent::graphNames() const
{
    QMutexLocker lock(&mMutex);
    QStringList names;
    for (const Graph& g : mGraphs)
        names << g.name;
    return names;
}

void PlcSimGraphAgent::start()
{
    if (!mAttached) {
        mEngine->addAgent(this);
        mAttached = true;
    }
    clearFaults();
    QMutexLocker lock(&mMutex);
    mBatches = 0;
    for (Graph& g : mGraphs) {
        const QByteArray area = mEngine->registerImage(g.reg);
        const double x0 = readReal(area, g.valX);
        const double step = stepOf(area, g);
        const double maxX = g.mxValX.valid() ? readReal(area, g.mxValX) : qInf();
        const int elements = g.valY.valid() ? g.valY.elements : 0;
        g.curve.clear();
        for (int k = 0; k < elements; ++k) {
            const double x = x0 + k * step;
            if (k > 0 && (step <= 0 || x > maxX + 1e-9))
                break;
            g.curve.append(QPointF(x, readReal(area, g.valY, k)));
        }
        g.pending = false;
        g.comRReads = 0;
        g.heldReady = true;
        const quint8 comR = quint8(area.at(g.comR.offset));
        mEngine->setMemory(g.reg, quint16(g.comR.offset), QByteArray(1, char((comR | ReadyMask) & ~RequestMask)));
    }
}

void PlcSimGraphAgent::setFault(const Fault& fault)
{
    QList<Graph> toLock;
    {
        QMutexLocker lock(&mMutex);
        switch (fault.kind) {
        case Locked:
            if (!mLocked) {
                mLocked = true;
                toLock = mGraphs;
            }
            break;
        case Refuse:
            mRefuseNext = true;
            break;
        case Slow:
            mSlowReads = qMax(fault.arg, 1);
            break;
        case Stuck:
            mStuck = true;
            break;
        case ForeignCode:
            mForeignCode = true;
            break;
        case BadValX:
            mBadValX = true;
            break;
        }
    }
    // Another client takes every graph; what READY was is given back later.
    for (const Graph& g : qAsConst(toLock)) {
        const quint8 comR = quint8(mEngine->memory(g.reg, quint16(g.comR.offset), 1).at(0));
        {
            QMutexLocker lock(&mMutex);
            for (Graph& own : mGraphs) {
                if (own.name == g.name)
                    own.heldReady = comR & ReadyMask;
            }
        }
        mEngine->setMemory(g.reg, quint16(g.comR.offset), QByteArray(1, char(comR & ~ReadyMask)));
    }
}

void PlcSimGraphAgent::clearFaults()
{
    QList<Graph> toRelease;
    {
        QMutexLocker lock(&mMutex);
        if (mLocked)
            toRelease = mGraphs;
        mLocked = false;
        mRefuseNext = false;
        mSlowReads = 0;
        mStuck = false;
        mForeignCode = false;
        mBadValX = false;
    }
    for (const Graph& g : qAsConst(toRelease)) {
        const quint8 comR = quint8(mEngine->memory(g.reg, quint16(g.comR.offset), 1).at(0));
        const quint8 ready = g.heldReady ? ReadyMask : 0;
        mEngine->setMemory(g.reg, quint16(g.comR.offset), QByteArray(1, char((comR & ~ReadyMask) | ready)));
    }
}

double PlcSimGraphAgent::curveValue(const QString& graph, double x) const
{
    QMutexLocker lock(&mMutex);
    for (const Graph& g : mGraphs) {
        if (g.name == graph)
            return double(float(curveAt(g.curve, x)));
    }
    return qQNaN();
}

int PlcSimGraphAgent::batchCount() const
{
    QMutexLocker lock(&mMutex);
    return mBatches;
}

// ---- options -------------------------------------------------------------------------

void PlcSimGraphAgent::addOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("graph-fault"),
                      QStringLiteral("A fault of the 2-D graph handshake (repeatable): locked, refuse, slow=N, "
                                     "stuck, foreigncode, badvalx."),
                      QStringLiteral("kind[=arg]")});
}

bool PlcSimGraphAgent::configure(const QCommandLineParser& parser, QString* error)
{
    for (const QString& spec : parser.values(QStringLiteral("graph-fault"))) {
        bool ok = false;
        const Fault fault = Fault::parse(spec, &ok);
        if (!ok) {
            *error = QStringLiteral("bad --graph-fault: %1").arg(spec);
            return false;
        }
        setFault(fault);
        mSummary << QStringLiteral("graph fault %1").arg(spec);
    }
    return true;
}

QStringList PlcSimGraphAgent::summary() const
{
    QStringList lines;
    const QStringList names = graphNames();
    if (!names.isEmpty())
        lines << QStringLiteral("2-D graphs %1").arg(names.join(QStringLiteral(", ")));
    return lines + mSummary;
}

// ---- the controller's side ---------------------------------------------------------------

bool PlcSimGraphAgent::covers(const Field& f, quint16 offset, int length)
{
    return f.valid() && f.offset >= offset && f.offset < int(offset) + length;
}

double PlcSimGraphAgent::readReal(const QByteArray& area, const Field& f, int slot)
{
    const int at = f.offset + slot * f.size;
    if (!f.valid() || at < 0 || at + f.size > area.size())
        return 0;
    if (f.size == 8)
        return qFromLittleEndian<double>(area.constData() + at);
    return double(qFromLittleEndian<float>(area.constData() + at));
}

void PlcSimGraphAgent::writeReal(QByteArray& area, const Field& f, double value, int slot)
{
    const int at = f.offset + slot * f.size;
    if (!f.valid() || at < 0 || at + f.size > area.size())
        return;
    if (f.size == 8)
        qToLittleEndian<double>(value, area.data() + at);
    else
        qToLittleEndian<float>(float(value), area.data() + at);
}

double PlcSimGraphAgent::curveAt(const QVector<QPointF>& curve, double x)
{
    if (curve.isEmpty())
        return 0;
    if (x <= curve.first().x() || curve.size() == 1)
        return curve.first().y();
    if (x >= curve.last().x())
        return curve.last().y();
    for (int i = 1; i < curve.size(); ++i) {
        const QPointF& b = curve.at(i);
        if (x <= b.x()) {
            const QPointF& a = curve.at(i - 1);
            const double t = (x - a.x()) / (b.x() - a.x());
            return a.y() + t * (b.y() - a.y());
        }
    }
    return curve.last().y();
}

double PlcSimGraphAgent::stepOf(const QByteArray& area, const Graph& g) const
{
    const double step = g.stepX.valid() ? readReal(area, g.stepX) : 0;
    if (step > 0)
        return step;
    if (!g.mnValX.valid() || !g.mxValX.valid())
        return 0;
    return (readReal(area, g.mxValX) - readReal(area, g.mnValX)) / 1000;
}

void PlcSimGraphAgent::completeBatch(QByteArray& area, Graph& g)
{
    const double x0 = readReal(area, g.valX);
    const double step = stepOf(area, g);
    const int elements = g.valY.valid() ? g.valY.elements : 0;
    for (int k = 0; k < elements; ++k)
        writeReal(area, g.valY, curveAt(g.curve, x0 + k * step), k);
    writeReal(area, g.valX, x0 + (elements + (mBadValX ? 1 : 0)) * step);
    if (mForeignCode) {
        const quint16 code = qFromLittleEndian<quint16>(area.constData() + g.code.offset);
        qToLittleEndian<quint16>(quint16(code + 1), area.data() + g.code.offset);
    }
    area[g.comR.offset] = char(quint8(area.at(g.comR.offset)) & ~RequestMask);
    g.pending = false;
    ++mBatches;
}

void PlcSimGraphAgent::beforeRead(QByteArray& area, quint8 reg, quint16 offset, int length)
{
    QMutexLocker lock(&mMutex);
    for (Graph& g : mGraphs) {
        if (g.reg != reg || !g.pending || !covers(g.comR, offset, length))
            continue;
        ++g.comRReads;
        if (!mStuck && g.comRReads >= mSlowReads)
            completeBatch(area, g);
    }
}

bool PlcSimGraphAgent::readBit(QByteArray& area, quint8 reg, quint16 offset, int bit, bool* taken)
{
    QMutexLocker lock(&mMutex);
    for (Graph& g : mGraphs) {
        if (g.reg != reg || g.comR.offset != offset || bit != 0)
            continue;
        const quint8 comR = quint8(area.at(offset));
        *taken = !mLocked && !mRefuseNext && (comR & ReadyMask);
        mRefuseNext = false;
        if (*taken) {
            area[offset] = char(comR & ~ReadyMask);
            const quint16 code = qFromLittleEndian<quint16>(area.constData() + g.code.offset);
            qToLittleEndian<quint16>(quint16(code + 1), area.data() + g.code.offset);
        }
        return true;
    }
    return false;
}

void PlcSimGraphAgent::afterWrite(QByteArray& area, quint8 reg, quint16 offset, int length)
{
    QMutexLocker lock(&mMutex);
    for (Graph& g : mGraphs) {
        if (g.reg != reg || !covers(g.comR, offset, length))
            continue;
        const quint8 comR = quint8(area.at(g.comR.offset));
        if (mLocked) {
            // The other client keeps its lock; the client's READY waits.
            g.heldReady = comR & ReadyMask;
            area[g.comR.offset] = char(comR & ~ReadyMask);
        }
        if (!(comR & RequestMask)) {
            g.pending = false;
        } else if (!g.pending) {
            g.pending = true;
            g.comRReads = 0;
            if (!mStuck && mSlowReads <= 0)
                completeBatch(area, g);
        }
    }
}
