/*
 * Shows announced history readings as progress bars on the main window's status bar. The start
 * signal makes a bar, progress moves it and the end deletes it; the list being read is the key
 * that ties the three together.
 */
#include "PLCHistoryLoadBars.h"

#include "MainWindowApi.h"
#include "PLCHistoryLoadNotifier.h"

#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int BarWidth = 100;

} // namespace

PLCHistoryLoadBars::PLCHistoryLoadBars(QObject* parent)
    : QObject(parent)
{
    PLCHistoryLoadNotifier* notifier = PLCHistoryLoadNotifier::instance();
    connect(notifier, &PLCHistoryLoadNotifier::loadStarted, this, &PLCHistoryLoadBars::onStarted);
    connect(notifier, &PLCHistoryLoadNotifier::loadProgressed, this, &PLCHistoryLoadBars::onProgressed);
    connect(notifier, &PLCHistoryLoadNotifier::loadFinished, this, &PLCHistoryLoadBars::onFinished);
}

PLCHistoryLoadBars::~PLCHistoryLoadBars()
{
    // The status bar owns the bars too; a QPointer is null for one it has already deleted.
    for (const QPointer<QProgressBar>& bar : qAsConst(m_bars))
        delete bar.data();
}

void PLCHistoryLoadBars::onStarted(QObject* list, const QString& plcName, int total)
{
    MainWindowApi* window = mainWindowApi();
    QStatusBar* status = window ? window->statusBar() : nullptr;
    if (!status)
        return;
    // A second start for the same list replaces its bar; for an unknown list this deletes null,
    // which does nothing.
    delete m_bars.take(list).data();
    auto* bar = new QProgressBar;
    bar->setFixedWidth(BarWidth);
    // A range of 0 to 0 would make Qt draw a busy indicator.
    bar->setRange(0, qMax(1, total));
    bar->setToolTip(QStringLiteral("<b>%1</b> - ").arg(plcName.toHtmlEscaped())
                    + tr("načítání historie alarmů a událostí"));
    status->addPermanentWidget(bar);
    m_bars.insert(list, bar);
}

void PLCHistoryLoadBars::onProgressed(QObject* list, int done)
{
    if (QProgressBar* bar = m_bars.value(list))
        bar->setValue(done);
}

void PLCHistoryLoadBars::onFinished(QObject* list)
{
    delete m_bars.take(list).data();
}
