/*
 * Keeps a tab's label in step with its controller and lets the user close the tab or change the
 * language from it. Controller signals arrive mostly queued; they are forwarded as the label's own
 * property signals and also lead to updateControls(), which rebuilds the tool tip and ends in
 * repolish(), where the style sheet reads the properties afresh. Until onConstructorEnd() runs
 * from the event loop, the label counts as active. The controller and the page are held in guarded
 * pointers, so the slots check them before use.
 */
#include "PLCStatusLabel.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCWidget.h"

#include <QAction>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>

namespace {

// Both parts go into the markup as they are, so text from the controller must be escaped by the
// caller; the language row relies on this to pass an image tag.
QString row(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><td><b>") + label + QStringLiteral("</b></td><td>") + value
           + QStringLiteral("</td></tr>");
}

} // namespace

PLCStatusLabel::PLCStatusLabel(QWidget* tabPage, PLCDb* plc)
    : QLabel(tabPage)
    , m_plc(plc)
    , m_tabPage(tabPage)
{
    // A name from the controller is text, never markup.
    setTextFormat(Qt::PlainText);
    setFixedHeight(30);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &PLCStatusLabel::onCustomContextMenuRequested);

    m_closeAction = new QAction(tr("&Zavřít"), this);
    m_closeAction->setShortcut(QKeySequence::Close);
    // Queued, so that onClose() runs from the event loop after the action's trigger has returned;
    // the action is a child of this label and goes with the tab.
    connect(m_closeAction, &QAction::triggered, this, &PLCStatusLabel::onClose, Qt::QueuedConnection);
    m_changeLanguageAction = new QAction(tr("&Změnit jazyk..."), this);
    connect(m_changeLanguageAction, &QAction::triggered, this, &PLCStatusLabel::onPLCChangeLanguage,
            Qt::QueuedConnection);
    m_contextMenu.addAction(m_changeLanguageAction);
    m_contextMenu.addAction(m_closeAction);

    if (plc) {
        setText(QStringLiteral("%1 - %2").arg(plc->serialNumber(), plc->name()));
        // The forwarded signal is connected before updateControls(), so listeners hear of a change
        // before the tool tip is rebuilt. Being queued, the slots read the controller's state at
        // delivery, not at the emit.
        connect(plc, &PLC::isOnlineChanged, this, &PLCStatusLabel::isOnlineChanged, Qt::QueuedConnection);
        connect(plc, &PLC::isOnlineChanged, this, &PLCStatusLabel::updateControls, Qt::QueuedConnection);
        connect(plc, &PLC::lastCommStatusChanged, this, &PLCStatusLabel::lastCommStatusChanged,
                Qt::QueuedConnection);
        connect(plc, &PLC::lastCommStatusChanged, this, &PLCStatusLabel::updateControls, Qt::QueuedConnection);
        connect(plc, &PLC::localeChanged, this, &PLCStatusLabel::updateControls, Qt::QueuedConnection);
        connect(plc, &PLC::serialNumberChanged, this, &PLCStatusLabel::onSerialNumberChanged, Qt::QueuedConnection);
        connect(plc, &PLC::nameChanged, this, &PLCStatusLabel::onNameChanged, Qt::QueuedConnection);
        // Not queued like the others: within one thread it runs during the emit, while the
        // controller is still being taken down.
        connect(plc, &PLC::beforeDestroy, this, &QWidget::close);
    }
    // Connected by signature text, so a mismatch shows up only at run time, as a failed connect.
    if (MainWindowApi* window = mainWindowApi())
        connect(window->mainWidget(), SIGNAL(activePlcChanged(PLCDb*)), this, SLOT(onActivePlcChanged()),
                Qt::QueuedConnection);

    updateControls();
    QTimer::singleShot(0, this, &PLCStatusLabel::onConstructorEnd);
}

PLCStatusLabel::~PLCStatusLabel() = default;

QPointer<PLCDb> PLCStatusLabel::plc() const
{
    return m_plc;
}

bool PLCStatusLabel::isOnline() const
{
    return m_plc && m_plc->isOnline();
}

bool PLCStatusLabel::lastCommStatus() const
{
    return m_plc && m_plc->lastCommStatus();
}

bool PLCStatusLabel::isSerialNumberValid() const
{
    return m_isSerialNumberValid;
}

PLCDb* PLCStatusLabel::pagePlc() const
{
    if (!m_tabPage)
        return nullptr;
    if (auto* device = qobject_cast<PLCWidget*>(m_tabPage.data()))
        return device->plc();
    // Recognised by class name and read through a property, so the class itself need not be known
    // here; a missing or foreign object gives null.
    if (m_tabPage->inherits("PLCDataWidget"))
        return qobject_cast<PLCDb*>(m_tabPage->property("devicePLC").value<QObject*>());
    return nullptr;
}

bool PLCStatusLabel::isActive() const
{
    // Answers without asking the page or the window, as updateControls() already restyles the
    // label from within the constructor.
    if (m_inConstructor)
        return true;
    MainWindowApi* window = mainWindowApi();
    if (!window)
        return false;
    PLCDb* current = window->currentPLC();
    // The test for null keeps a window without a current controller from matching a page without
    // one.
    return current && current == pagePlc();
}

void PLCStatusLabel::repolish()
{
    // Style sheet rules that select on properties are not evaluated again when a property changes;
    // taking the style off and putting it on forces that.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void PLCStatusLabel::onActivePlcChanged()
{
    emit isActiveChanged(isActive());
    repolish();
}

void PLCStatusLabel::updateControls()
{
    if (!m_plc)
        return;
    PLCDb* plc = m_plc;
    // The first row is left open after its label; either branch below closes it.
    QString tip = QStringLiteral("<table><tr><td><b>") + tr("Adresa:");
    if (plc->connType() == Enums::ConnectionUDP)
        tip += QStringLiteral("</b></td><td>%1:%2</td></tr>").arg(plc->ip().toHtmlEscaped()).arg(plc->port());
    else
        tip += QStringLiteral("</b></td><td>TecoRoute</td></tr>");
    if (plc->isInit())
        tip += row(tr("Autorizace:"), Enums::authorizationName(plc->authorization()).toHtmlEscaped());

    // Flags are named by the lower-case country code; QLocale::name() gives
    // "cs_CZ" where the BCP 47 name is only "cs".
    const QLocale locale = plc->locale();
    const QString language = plc->languages().value(locale.bcp47Name());
    const QString localeName = locale.name();
    // For "cs_CZ" the separator is at 2, so the country becomes "cz" and the image
    // ":/Images/Flags/cz.png".
    const int sep = localeName.indexOf(QLatin1Char('_'));
    const QString country = sep >= 0 ? localeName.mid(sep + 1).toLower() : QString();
    tip += row(tr("Jazyk:"), QStringLiteral("<img src=\"%2\"/>&nbsp;%1")
                                 .arg(language.toHtmlEscaped(),
                                      QStringLiteral(":/Images/Flags/") + country + QStringLiteral(".png")));
    tip += row(tr("Verze software:"), plc->softwareVersion().toHtmlEscaped());
    tip += row(tr("Stav:"), plc->isOnline() ? tr("Připojené") : tr("Nepřipojené"));
    if (plc->isOnline()) {
        tip += row(tr("Komunikace:"), plc->lastCommStatus() ? tr("OK") : tr("Došlo k chybě"));
        // The error text gets a row with an empty label cell, beneath the communication state, and
        // only for a non-zero code.
        if (!plc->lastCommStatus() && plc->lastError() != 0)
            tip += QStringLiteral("<tr><td></td><td>%1</td></tr>")
                       .arg(MainWindowApi::plcErrorText(plc->lastError()).toHtmlEscaped());
    }
    tip += QStringLiteral("</table>");
    setToolTip(tip);

    // Set again at each refresh, so the menu follows a translator installed since the last one.
    m_closeAction->setText(tr("&Zavřít"));
    m_changeLanguageAction->setText(tr("&Změnit jazyk..."));
    repolish();
}

void PLCStatusLabel::onCustomContextMenuRequested(const QPoint& pos)
{
    m_contextMenu.popup(mapToGlobal(pos));
}

void PLCStatusLabel::onSerialNumberChanged()
{
    // Goes one way: nothing in this class makes the number valid again.
    m_isSerialNumberValid = false;
    emit isSerialNumberValidChanged(false);
    repolish();
}

void PLCStatusLabel::onNameChanged()
{
    if (m_plc)
        setText(QStringLiteral("%1 - %2").arg(m_plc->serialNumber(), m_plc->name()));
}

void PLCStatusLabel::onConstructorEnd()
{
    m_inConstructor = false;
    repolish();
}

void PLCStatusLabel::onClose()
{
    if (!m_tabPage)
        return;
    // A device tab goes by way of its controller, a stored-data tab is deleted itself, and any
    // other page is left alone.
    if (m_tabPage->inherits("PLCWidget")) {
        // Deleting the controller closes its tab through beforeDestroy.
        if (PLCDb* plc = static_cast<PLCWidget*>(m_tabPage.data())->plc())
            plc->deleteLater();
    } else if (m_tabPage->inherits("PLCDataWidget")) {
        m_tabPage->deleteLater();
    }
}

void PLCStatusLabel::onPLCChangeLanguage()
{
    PLCDb* plc = pagePlc();
    MainWindowApi* window = mainWindowApi();
    if (!plc || !window || !m_tabPage)
        return;
    window->changePLCLanguage(plc, m_tabPage);
}
