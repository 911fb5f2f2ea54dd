// A long monitoring run in its chart. Builds a run of `states` structures
// with `samples` samples each (each at a time of its own) with bare inserts,
// then measures:
//   (1) opening the chart (load and series build) against a bare QSqlQuery
//       pass over the same rows (name, time text, value), goal <= 3;
//   (2) the full-range drawing at 1200 x 700 against a bare QPainter floor
//       that reduces the same samples per pixel column, goal <= 1.5;
//   (3) resident memory added by the open chart / (samples x 16 bytes),
//       goal <= 1.5 (dense held arrays would give about 10).
//
//   bench_monitoring [states] [samples]      (default 20 and 500000; the
//   demo definition file knows 12 states, more are capped)

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "PLCDb.h"
#include "PLCWMonitoringDataChart.h"

#include <chartdir.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_monitoring: %s: %s\n", what, qPrintable(detail));
    return 1;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("KELMARIS_DATA_DIR", dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList known = {"T_OUT", "T_FLOW", "T_RETURN", "T_DHW", "HP_PRESSURE", "COMP_POWER",
                               "ALARM_CODE", "COMP_HOURS", "PUMP", "COMPRESSOR", "ALARM", "DEFROST_TIME"};
    const int states = qBound(1, args.size() > 1 ? args.at(1).toInt() : 20, int(known.size()));
    const int samples = qMax(2, args.size() > 2 ? args.at(2).toInt() : 500000);

    const QString file = dir.filePath(QStringLiteral("Kelmaris.db3"));
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), file))
        return fail("no shipped database", AppLocations::shippedDatabaseFile());
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(AppLocations::defFilesDir() + QStringLiteral("/1F40"));
    if (!QFile::copy(AppLocations::shippedDefFilesDir() + QStringLiteral("/1F40/02050703.def"),
                     AppLocations::defFilesDir() + QStringLiteral("/1F40/02050703.def")))
        return fail("no shipped definition file", AppLocations::shippedDefFilesDir());
    DBMSys model;
    if (!model.load(AppLocations::databaseModelFile()))
        return fail("no database model", AppLocations::databaseModelFile());
    QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &model);
    db.setDatabaseName(file);
    if (!db.open())
        return fail("cannot open the database", db.lastError().text());

    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    if (!q.exec(QStringLiteral("INSERT INTO [PLC] ([ID], [DeviceType], [SerialNumber], [Name], [VersionSW]) "
                               "VALUES (1, '1F40', 'SN-1', 'Bench', '02.05.07')"))
        || !q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (1, 1, '02.05.07')"))
        || !q.exec(QStringLiteral("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) "
                                  "VALUES (1, 'Bench', '', 1)")))
        return fail("cannot write the run", q.lastError().text());
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (1, ?, ?, ?)"));
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < samples; ++i) {
        for (int s = 0; s < states; ++s) {
            const qint64 ms = (qint64(i) * states + s) * 10;
            const float v = float(std::sin(i * 0.001 + s) * 10 + 20);
            QByteArray value(16, '\0');
            memcpy(value.data(), &v, sizeof v);
            q.addBindValue(known.at(s));
            q.addBindValue(PLCDb::formatStoredDateTime(start.addMSecs(ms)));
            q.addBindValue(value);
            if (!q.exec())
                return fail("cannot insert", q.lastError().text());
        }
    }
    db.commit();
    q.finish();
    const double rows = double(samples) * states;
    std::printf("run: %d states x %d samples = %.0f rows\n", states, samples, rows);

    // (1) bare pass
    QElapsedTimer t;
    t.start();
    {
        QSqlQuery bare(db);
        bare.setForwardOnly(true);
        bare.exec(QStringLiteral("SELECT [Name], [DateTime], [Value] FROM [PLCStruct] WHERE [group] = 1 "
                                 "ORDER BY [DateTime], [ID]"));
        double sum = 0;
        while (bare.next())
            sum += bare.value(0).toString().size() + bare.value(1).toString().size() + bare.value(2).toByteArray().size();
        if (sum < 0)
            std::printf("?\n");
    }
    const double bareMs = t.elapsed();

    PLCDb plc;
    if (!plc.loadFromDb(1))
        return fail("cannot load the controller record", QString());
    const long before = residentKb();
    t.restart();
    std::unique_ptr<PLCWMonitoringDataChart> chart(new PLCWMonitoringDataChart(&plc, 1, QStringLiteral("Bench")));
    const double openMs = t.elapsed();
    const long after = residentKb();
    if (chart->xValues().empty())
        return fail("the chart loaded nothing", QString());
    std::printf("open: %.0f ms, bare pass %.0f ms, ratio %.2f (goal <= 3)\n", openMs, bareMs, openMs / bareMs);

    // (2) full-range drawing
    t.restart();
    std::unique_ptr<XYChart> c(chart->buildChart(1200, 700));
    const QImage image = c->makeChartImage();
    const double drawMs = t.elapsed();
    const QRect plot(c->getPlotArea()->getLeftX(), 40, c->getPlotArea()->getWidth(), 620);
    const std::vector<double>& x = chart->xValues();
    t.restart();
    {
        QImage img(1200, 700, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        const double kx = plot.width() / (x.back() - x.front());
        const double ky = plot.height() / 40.0;
        for (int s = 0; s < chart->seriesCount(); ++s) {
            const auto& samplesOf = chart->series(s).samples;
            QVector<QPointF> pts;
            pts.reserve(plot.width() * 4 + 4);
            double col = -1;
            QPointF first, last, lo, hi;
            for (const HeldSample& h : samplesOf) {
                const QPointF pt((x[size_t(h.index)] - x.front()) * kx + plot.left(), plot.bottom() - h.value * ky);
                const double cx = std::floor(pt.x());
                if (cx != col) {
                    if (col >= 0)
                        pts << first << lo << hi << last;
                    col = cx;
                    first = last = lo = hi = pt;
                    continue;
                }
                last = pt;
                if (pt.y() < lo.y())
                    lo = pt;
                if (pt.y() > hi.y())
                    hi = pt;
            }
            pts << first << lo << hi << last;
            p.setPen(QPen(QColor::fromRgb(0xff3333 + s * 0x1020), 2));
            p.drawPolyline(pts.constData(), pts.size());
        }
    }
    const double floorMs = std::max<qint64>(1, t.elapsed());
    std::printf("draw 1200x700: %.0f ms, floor %.0f ms, ratio %.2f (goal <= 1.5)\n", drawMs, floorMs,
                drawMs / floorMs);
    Q_UNUSED(image)

    // (3) memory
    const double added = double(after - before) * 1024.0;
    std::printf("memory: %.1f MB added, %.2f x (samples x 16 bytes) (goal <= 1.5)\n", added / 1048576.0,
                added / (rows * 16.0));
    return 0;
}
