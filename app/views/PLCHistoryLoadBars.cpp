#include "PLCHistoryLoadBars.h"

#include "PLCHistoryLoadNotifier.h"
#include "StatusBarProgress.h"

PLCHistoryLoadBars::PLCHistoryLoadBars(QObject* parent)
    : QObject(parent)
{
    PLCHistoryLoadNotifier* notifier = PLCHistoryLoadNotifier::instance();
    connect(notifier, &PLCHistoryLoadNotifier::loadStarted, this, &PLCHistoryLoadBars::onStarted);
    connect(notifier, &PLCHistoryLoadNotifier::loadProgressed, this, &PLCHistoryLoadBars::onProgressed);
    connect(notifier, &PLCHistoryLoadNotifier::loadFinished, this, &PLCHistoryLoadBars::onFinished);
}

PLCHistoryLoadBars::~PLCHistoryLoadBars() = default;

void PLCHistoryLoadBars::onStarted(QObject* list, const QString& plcName, int total)
{
    // The reading announces itself once it has lasted long enough: the bar
    // shows at once.
    auto progress = std::make_unique<StatusBarProgress>(
        nullptr,
        QStringLiteral("<b>%1</b> - ").arg(plcName.toHtmlEscaped()) + tr("načítání historie alarmů a událostí"),
        total, 0);
    progress->setValue(0);
    m_bars[list] = std::move(progress);
}

void PLCHistoryLoadBars::onProgressed(QObject* list, int done)
{
    const auto it = m_bars.find(list);
    if (it != m_bars.end())
        it->second->setValue(done);
}

void PLCHistoryLoadBars::onFinished(QObject* list)
{
    m_bars.erase(list);
}
