#include "MainWindow.h"

#include "AboutDlg.h"
#include "AppLocations.h"
#include "AppSettings.h"
#include "DBMSqlQuery.h"
#include "EventLoopWait.h"
#include "Helpers.h"
#include "MainWindowTabWidget.h"
#include "PLCConnectDlg.h"
#include "PLCCreateBackupDlg.h"
#include "PLCChangeLanguageDlg.h"
#include "PLCDataWidget.h"
#include "PLCDb.h"
#include "PLCDefFile.h"
#include "PLCHistoryList.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCDeleteHistoryDlg.h"
#include "PLCHistoryLoadBars.h"
#include "PLCMonitoringEditDlg.h"
#include "PLCOpenDataDlg.h"
#include "PLCOpenDlg.h"
#include "PLCPrintContent.h"
#include "PLCRestoreBackupDlg.h"
#include "PLCSelectBackupDlg.h"
#include "PLCStatusWidget.h"
#include "Prompts.h"
#include "VerStamp.h"
#include "PLCWidget.h"
#include "StatusBarProgress.h"
#include "StoreFileJob.h"
#include "StoreTables.h"
#include "TecoRouteDlg.h"
#include "WindowSizeWatch.h"

#include <log4qt/level.h>
#include <log4qt/logger.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

MainWindow* mainWindow = nullptr;

namespace {

constexpr int IdleIntervalMs = 500;

// One row per action, in the order of MainWindowApi::Action.
struct ActionRow {
    QAction* MainWindow::*member;
    const char* name;
    // Through translation in the MainWindow context unless `fixedText`.
    const char* text;
    bool fixedText;
    const char* icon; // under ":/Images/"; null for none
    QKeySequence::StandardKey standardKey;
    const char* keys; // portable text; used when standardKey is UnknownKey
    bool checkable;
    void (MainWindow::*slot)(); // null: connected by hand
};

using K = QKeySequence;
using M = MainWindow;

// clang-format off
const ActionRow kActions[MainWindowApi::ActionCount] = {
    {&M::actNew, "actNew", QT_TRANSLATE_NOOP("MainWindow", "&Nové připojení"), false, "new.png", K::New, nullptr, false, &M::onActNew},
    {&M::actOpen, "actOpen", QT_TRANSLATE_NOOP("MainWindow", "&Otevřít připojení"), false, "open.png", K::Open, nullptr, false, &M::onActOpen},
    {&M::actOpenData, "actOpenData", QT_TRANSLATE_NOOP("MainWindow", "O&tevřít data"), false, nullptr, K::UnknownKey, "Ctrl+Shift+O", false, &M::onActOpenData},
    {&M::actClose, "actClose", QT_TRANSLATE_NOOP("MainWindow", "&Zavřít"), false, nullptr, K::Close, nullptr, false, &M::onClose},
    {&M::actQuit, "actQuit", QT_TRANSLATE_NOOP("MainWindow", "Ukončit &aplikaci"), false, nullptr, K::Quit, nullptr, false, nullptr},
    {&M::actCzech, "actCzech", "&Čeština", true, "Flags/cz.png", K::UnknownKey, nullptr, true, &M::onCzech},
    {&M::actEnglish, "actEnglish", "&English", true, "Flags/gb.png", K::UnknownKey, nullptr, true, &M::onEnglish},
    {&M::actGerman, "actGerman", "&Deutsch", true, "Flags/de.png", K::UnknownKey, nullptr, true, &M::onGerman},
    {&M::actLogStandard, "actLogStandard", QT_TRANSLATE_NOOP("MainWindow", "&Základní"), false, nullptr, K::UnknownKey, nullptr, true, &M::onLogStandard},
    {&M::actLogDetail, "actLogDetail", QT_TRANSLATE_NOOP("MainWindow", "&Podrobná"), false, nullptr, K::UnknownKey, nullptr, true, &M::onLogDetail},
    {&M::actLogVeryDetail, "actLogVeryDetail", QT_TRANSLATE_NOOP("MainWindow", "&Velmi podrobná"), false, nullptr, K::UnknownKey, nullptr, true, &M::onLogVeryDetail},
    {&M::actAutoConnect, "actAutoConnect", QT_TRANSLATE_NOOP("MainWindow", "&Automaticky připojit k zařízení"), false, nullptr, K::UnknownKey, nullptr, true, &M::onAutoConnect},
    {&M::actCut, "actCut", QT_TRANSLATE_NOOP("MainWindow", "&Vyjmout"), false, "cut.png", K::Cut, nullptr, false, &M::onCut},
    {&M::actCopy, "actCopy", QT_TRANSLATE_NOOP("MainWindow", "&Kopírovat"), false, "copy.png", K::Copy, nullptr, false, &M::onCopy},
    {&M::actPaste, "actPaste", QT_TRANSLATE_NOOP("MainWindow", "V&ložit ze schránky"), false, "paste.png", K::Paste, nullptr, false, &M::onPaste},
    {&M::actUndo, "actUndo", QT_TRANSLATE_NOOP("MainWindow", "&Zpět"), false, "undo.png", K::Undo, nullptr, false, &M::onUndo},
    {&M::actRedo, "actRedo", QT_TRANSLATE_NOOP("MainWindow", "Znov&u"), false, "redo.png", K::Redo, nullptr, false, &M::onRedo},
    {&M::actPLCConnect, "actPLCConnect", QT_TRANSLATE_NOOP("MainWindow", "&Připojit"), false, "connect.png", K::UnknownKey, nullptr, false, &M::onPLCConnect},
    {&M::actPLCDisconnect, "actPLCDisconnect", QT_TRANSLATE_NOOP("MainWindow", "&Odpojit"), false, "disconnect.png", K::UnknownKey, nullptr, false, &M::onPLCDisconnect},
    {&M::actPLCChangeLanguage, "actPLCChangeLanguage", QT_TRANSLATE_NOOP("MainWindow", "&Změnit jazyk..."), false, nullptr, K::UnknownKey, nullptr, false, &M::onPLCChangeLanguage},
    {&M::actTecoRoute, "actTecoRoute", "TecoRoute ...", true, nullptr, K::UnknownKey, nullptr, false, &M::onTecoRoute},
    {&M::actPLCLoadHistory, "actPLCLoadHistory", QT_TRANSLATE_NOOP("MainWindow", "Načtení historie alarmů a událostí"), false, "loadHistory.png", K::UnknownKey, nullptr, false, &M::onPLCLoadHistory},
    {&M::actPLCDeleteHistory, "actPLCDeleteHistory", QT_TRANSLATE_NOOP("MainWindow", "Vymazání historie alarmů a událostí..."), false, "delete.png", K::UnknownKey, nullptr, false, &M::onPLCDeleteHistory},
    {&M::actPLCCreateNewMonitoring, "actPLCCreateNewMonitoring", QT_TRANSLATE_NOOP("MainWindow", "Vytvořit nový monitoring ..."), false, "monitoringNew.png", K::UnknownKey, nullptr, false, &M::onPLCCreateNewMonitoring},
    {&M::actPLCStartMonitoring, "actPLCStartMonitoring", QT_TRANSLATE_NOOP("MainWindow", "Start monitorování"), false, "buttonPlay.png", K::UnknownKey, nullptr, false, &M::onPLCStartMonitoring},
    {&M::actPLCPauseMonitoring, "actPLCPauseMonitoring", QT_TRANSLATE_NOOP("MainWindow", "Pozastavení monitorování"), false, "buttonPause.png", K::UnknownKey, nullptr, false, &M::onPLCPauseMonitoring},
    {&M::actPLCStopMonitoring, "actPLCStopMonitoring", QT_TRANSLATE_NOOP("MainWindow", "Ukončení monitorování ..."), false, "buttonStop.png", K::UnknownKey, nullptr, false, &M::onPLCStopMonitoring},
    {&M::actPLCCancelMonitoring, "actPLCCancelMonitoring", QT_TRANSLATE_NOOP("MainWindow", "Zrušení monitoringu ..."), false, "buttonClose.png", K::UnknownKey, nullptr, false, &M::onPLCCancelMonitoring},
    {&M::actPLCParamBackup, "actPLCParamBackup", QT_TRANSLATE_NOOP("MainWindow", "Záloha nastavení vybraných parametrů..."), false, "backupSel.png", K::UnknownKey, nullptr, false, &M::onPLCParamBackup},
    {&M::actPLCParamFullBackup, "actPLCParamFullBackup", QT_TRANSLATE_NOOP("MainWindow", "Kompletní záloha nastavení parametrů..."), false, "backupAll.png", K::UnknownKey, nullptr, false, &M::onPLCParamFullBackup},
    {&M::actPLCParamBackupDelete, "actPLCParamBackupDelete", QT_TRANSLATE_NOOP("MainWindow", "Vymazání vybraných záloh nastavení parametrů..."), false, "backupDelete.png", K::UnknownKey, nullptr, false, &M::onPLCParamBackupDelete},
    {&M::actPLCParamRestore, "actPLCParamRestore", QT_TRANSLATE_NOOP("MainWindow", "Obnovení zálohovaných parametrů..."), false, "backupRestore.png", K::UnknownKey, nullptr, false, &M::onPLCParamRestore},
    {&M::actPLCParamCompare, "actPLCParamCompare", QT_TRANSLATE_NOOP("MainWindow", "Porovnávání parametrů..."), false, "backupCompareStart.png", K::UnknownKey, nullptr, false, &M::onPLCParamCompare},
    {&M::actPLCParamCompareEnd, "actPLCParamCompareEnd", QT_TRANSLATE_NOOP("MainWindow", "Ukončení porovnávání parametrů"), false, "backupCompareEnd.png", K::UnknownKey, nullptr, false, &M::onPLCParamCompareEnd},
    {&M::actPLCParamPrint, "actPLCParamPrint", QT_TRANSLATE_NOOP("MainWindow", "Tisk vybraných parametrů"), false, "print.png", K::UnknownKey, nullptr, false, &M::onPLCParamPrint},
    {&M::actPLCStateBackup, "actPLCStateBackup", QT_TRANSLATE_NOOP("MainWindow", "Záloha vybraných stavů..."), false, "backupSel.png", K::UnknownKey, nullptr, false, &M::onPLCStateBackup},
    {&M::actPLCStateBackupDelete, "actPLCStateBackupDelete", QT_TRANSLATE_NOOP("MainWindow", "Vymazání vybraných záloh stavů..."), false, "backupDelete.png", K::UnknownKey, nullptr, false, &M::onPLCStateBackupDelete},
    {&M::actPLCStateCompare, "actPLCStateCompare", QT_TRANSLATE_NOOP("MainWindow", "Porovnávání stavů..."), false, "backupCompareStart.png", K::UnknownKey, nullptr, false, &M::onPLCStateCompare},
    {&M::actPLCStateCompareEnd, "actPLCStateCompareEnd", QT_TRANSLATE_NOOP("MainWindow", "Ukončení porovnávání stavů"), false, "backupCompareEnd.png", K::UnknownKey, nullptr, false, &M::onPLCStateCompareEnd},
    {&M::actPLCStatePrint, "actPLCStatePrint", QT_TRANSLATE_NOOP("MainWindow", "Tisk vybraných stavů"), false, "print.png", K::UnknownKey, nullptr, false, &M::onPLCStatePrint},
    {&M::actPLCParamAndStateReload, "actPLCParamAndStateReload", QT_TRANSLATE_NOOP("MainWindow", "Znovu načíst data z PLC"), false, "redo.png", K::UnknownKey, nullptr, false, &M::onPLCParamAndStateReload},
    {&M::actAppUpdate, "actAppUpdate", QT_TRANSLATE_NOOP("MainWindow", "Aktualizace aplikace"), false, nullptr, K::UnknownKey, nullptr, false, &M::onAppUpdate},
    {&M::actDownloadDefFilesFromWeb, "actDownloadDefFilesFromWeb", QT_TRANSLATE_NOOP("MainWindow", "Aktualizace definičních souborů ze serveru"), false, nullptr, K::UnknownKey, nullptr, false, &M::onDownloadDefFilesFromWeb},
    {&M::actAbout, "actAbout", QT_TRANSLATE_NOOP("MainWindow", "&O aplikaci..."), false, nullptr, K::UnknownKey, nullptr, false, &M::onActAbout},
};
// clang-format on

// The focused editor: a line edit, text edit or plain text edit that has the
// application's focus.
struct FocusedEditor {
    QLineEdit* line = nullptr;
    QTextEdit* text = nullptr;
    QPlainTextEdit* plain = nullptr;

    FocusedEditor()
    {
        QWidget* focus = QApplication::focusWidget();
        if ((line = qobject_cast<QLineEdit*>(focus)))
            return;
        if ((text = qobject_cast<QTextEdit*>(focus)))
            return;
        plain = qobject_cast<QPlainTextEdit*>(focus);
    }
};

// Runs `f` with the focused line, rich-text or plain-text editor, if there
// is one.
template <typename F>
void withFocusedEditor(F f)
{
    const FocusedEditor editor;
    if (editor.line)
        f(editor.line);
    else if (editor.text)
        f(editor.text);
    else if (editor.plain)
        f(editor.plain);
}

// Whether the controller's history list is reading records from the
// controller now (record 0 included, while the position is still 0).
bool isHistoryBeingRead(PLCDb* plc)
{
    const PLCHistoryList* history = plc->historyList();
    return history && history->isLoading();
}

// Prints the parameters or states `source` has marked for print; nothing
// without a mark.
template <typename Structure>
void printMarked(PLCDb* source, const QList<Structure*>& marked)
{
    if (marked.isEmpty())
        return;
    PLCPrintContent printout(source, marked);
    printout.print();
}

} // namespace

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    // The controller travels in the window's signals, also queued.
    qRegisterMetaType<PLCDb*>("PLCDb*");
    bringToFront();

    mainWindow = this;
    registerInstance(this);
    // The progress of work started away from the window (a page on its own,
    // a dialog without parent) shows in this window's status bar.
    StatusBarProgress::setMainWindow(this);
    m_restoreInProgress = false;

    setMinimumSize(160, 160);
    resize(480, 320);
    // From here on the window tells its own sizes from the user's.
    WindowSizeWatch::of(this);

    readSettings();
    loadTranslators();

    m_tabWidget = new MainWindowTabWidget(this);
    setCentralWidget(m_tabWidget);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onCurrentTabChanged);

    statusBar()->show();

    createActions();
    createMenus();
    createToolBar();
    // Without a translation file no language-change event ever comes: the
    // texts are set here as well.
    retranslateUi();
    updateWindowTitle();
    updateCheckedActions();
    updatePLCMenu();

    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &MainWindow::onIdle);
    m_idleTimer->start(IdleIntervalMs);

    // The monitoring commands' rows are stored by the recorders later: a
    // command that could not complete is told when that is known.
    connect(PLCMonitoringBacklog::instance(), &PLCMonitoringBacklog::commandFailed, this,
            [this](int, PLC*, int command, const QString& reason) { onMonitoringCommandFailed(command, reason); },
            Qt::QueuedConnection);

    // Long readings of stored history show their progress.
    new PLCHistoryLoadBars(this);

    QTimer::singleShot(0, this, &MainWindow::restoreMyState);
    QTimer::singleShot(100, this, &MainWindow::onApplicationStart);
}

MainWindow::~MainWindow()
{
    dropInstallerDownload();
    // Close the tabs first: they delete their controllers, whose views may
    // still ask for the window.
    MainWindowTabWidget* tabs = m_tabWidget;
    m_tabWidget = nullptr;
    disconnect(tabs, nullptr, this, nullptr);
    delete tabs;
    unregisterInstance(this);
    if (StatusBarProgress::mainWindow() == this)
        StatusBarProgress::setMainWindow(nullptr);
    if (mainWindow == this)
        mainWindow = nullptr;
    QCoreApplication::removeTranslator(&m_appTranslator);
    QCoreApplication::removeTranslator(&m_qtTranslator);
}

// ---- properties --------------------------------------------------------------

QString MainWindow::isoLocale() const
{
    return m_isoLocale;
}

void MainWindow::setIsoLocale(const QString& isoLocale)
{
    if (m_isoLocale == isoLocale)
        return;
    m_isoLocale = isoLocale;
    emit isoLocaleChanged(m_isoLocale);
    writeSettings();
    loadTranslators();
}

bool MainWindow::autoConnect() const
{
    return m_autoConnect;
}

void MainWindow::setAutoConnect(bool autoConnect)
{
    if (m_autoConnect == autoConnect)
        return;
    m_autoConnect = autoConnect;
    emit autoConnectChanged(m_autoConnect);
    writeSettings();
}

QAction* MainWindow::action(Action action) const
{
    if (action < 0 || action >= ActionCount)
        return nullptr;
    return this->*kActions[action].member;
}

PLCDb* MainWindow::currentPLC() const
{
    if (!m_tabWidget)
        return nullptr;
    QWidget* page = m_tabWidget->currentWidget();
    if (auto* tab = qobject_cast<PLCWidget*>(page))
        return tab->plc();
    if (auto* tab = qobject_cast<PLCDataWidget*>(page))
        return tab->devicePLC.data();
    return nullptr;
}

PLCDb* MainWindow::printSource(bool params) const
{
    if (!m_tabWidget)
        return nullptr;
    QWidget* page = m_tabWidget->currentWidget();
    if (auto* tab = qobject_cast<PLCWidget*>(page))
        return tab->plc();
    if (auto* tab = qobject_cast<PLCDataWidget*>(page))
        return params ? tab->paramsBackupPLC.data() : tab->statesBackupPLC.data();
    return nullptr;
}

bool MainWindow::chooseBackup(QWidget* parent, PLCDb* plc, int dataType, QList<int>* ids)
{
    PLCSelectBackupDlg dialog(plc, dataType, false, parent ? parent : this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (ids)
        *ids = dialog.selectedIds;
    return true;
}

void MainWindow::openPLCTab(PLCDb* plc)
{
    if (!plc)
        return;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(m_tabWidget->widget(i));
        if (tab && tab->plc() == plc) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto* tab = new PLCWidget(plc);
    const int index = m_tabWidget->addTab(tab, QString());
    m_tabWidget->tabBar()->setTabButton(index, QTabBar::LeftSide, new PLCStatusWidget(tab, plc));
    m_tabWidget->setCurrentIndex(index);
    tab->show();
}

void MainWindow::openDataTab(PLCDb* plc)
{
    if (!plc)
        return;
    // One stored-data tab per register row: the row's ID names the
    // controller (a serial number may repeat across device types).
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto* tab = qobject_cast<PLCDataWidget*>(m_tabWidget->widget(i));
        if (tab && tab->devicePLC && tab->devicePLC->dbID() == plc->dbID()) {
            m_tabWidget->setCurrentIndex(i);
            if (tab->devicePLC != plc)
                plc->deleteLater();
            return;
        }
    }
    auto* tab = new PLCDataWidget(plc);
    const int index = m_tabWidget->addTab(tab, QString());
    m_tabWidget->tabBar()->setTabButton(index, QTabBar::LeftSide, new PLCStatusWidget(tab, plc));
    m_tabWidget->setCurrentIndex(index);
    tab->show();
}

// ---- settings and languages ----------------------------------------------

void MainWindow::readSettings()
{
    m_isoLocale = appSettings.value(QStringLiteral("isoLocale"), QStringLiteral("cs")).toString();
    m_geometry = appSettings.value(QStringLiteral("geometry")).toByteArray();
    m_windowState = appSettings.value(QStringLiteral("windowState")).toByteArray();
    m_autoConnect = appSettings.value(QStringLiteral("autoConnect"), false).toBool();
    const QString level = appSettings.value(QStringLiteral("loggerLevel"), QStringLiteral("ERROR")).toString();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::fromString(level));
}

void MainWindow::writeSettings()
{
    appSettings.setValue(QStringLiteral("isoLocale"), m_isoLocale);
    appSettings.setValue(QStringLiteral("geometry"), saveGeometry());
    appSettings.setValue(QStringLiteral("windowState"), saveState(0));
    appSettings.setValue(QStringLiteral("loggerLevel"), Log4Qt::Logger::rootLogger()->level().toString());
    appSettings.setValue(QStringLiteral("autoConnect"), m_autoConnect);
}

void MainWindow::loadTranslators()
{
    // The default locale decides the day names of the editors and the
    // language of downloads.
    QLocale::setDefault(QLocale(m_isoLocale));

    // Removing an installed translator posts a language change, so that
    // going back to Czech (which has no file) re-applies the texts too.
    QCoreApplication::removeTranslator(&m_appTranslator);
    QCoreApplication::removeTranslator(&m_qtTranslator);
    if (!m_appTranslator.load(QStringLiteral("Kelmaris_") + m_isoLocale, AppLocations::translationsDir()))
        logger()->debug("No program translation for \"%1\".", m_isoLocale);
    if (!m_qtTranslator.load(QStringLiteral("qt_") + m_isoLocale,
                             QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        logger()->debug("No Qt translation for \"%1\".", m_isoLocale);
    if (!m_appTranslator.isEmpty())
        QCoreApplication::installTranslator(&m_appTranslator);
    if (!m_qtTranslator.isEmpty())
        QCoreApplication::installTranslator(&m_qtTranslator);
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::onCzech()
{
    setIsoLocale(QStringLiteral("cs"));
    // The checkable action toggled itself; the marks follow the language
    // (also when no translation changes and no language-change event comes).
    updateCheckedActions();
}

void MainWindow::onEnglish()
{
    setIsoLocale(QStringLiteral("en"));
    updateCheckedActions();
}

void MainWindow::onGerman()
{
    setIsoLocale(QStringLiteral("de"));
    updateCheckedActions();
}

void MainWindow::setLogLevel(int level)
{
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level(static_cast<Log4Qt::Level::Value>(level)));
    writeSettings();
    updateCheckedActions();
}

void MainWindow::onLogStandard()
{
    setLogLevel(Log4Qt::Level::ERROR_INT);
}

void MainWindow::onLogDetail()
{
    setLogLevel(Log4Qt::Level::DEBUG_INT);
}

void MainWindow::onLogVeryDetail()
{
    setLogLevel(Log4Qt::Level::TRACE_INT);
}

void MainWindow::onAutoConnect()
{
    setAutoConnect(!m_autoConnect);
    // A checkable action toggles itself; the mark follows the setting.
    updateCheckedActions();
}

void MainWindow::updateCheckedActions()
{
    actCzech->setChecked(m_isoLocale == QLatin1String("cs"));
    actEnglish->setChecked(m_isoLocale == QLatin1String("en"));
    actGerman->setChecked(m_isoLocale == QLatin1String("de"));
    const Log4Qt::Level level = Log4Qt::Logger::rootLogger()->level();
    actLogStandard->setChecked(level == Log4Qt::Level::ERROR_INT);
    actLogDetail->setChecked(level == Log4Qt::Level::DEBUG_INT);
    actLogVeryDetail->setChecked(level == Log4Qt::Level::TRACE_INT);
    actAutoConnect->setChecked(m_autoConnect);
}

// ---- actions, menus, toolbar ----------------------------------------------

void MainWindow::createActions()
{
    for (const ActionRow& row : kActions) {
        auto* act = new QAction(this);
        act->setObjectName(QLatin1String(row.name));
        if (row.icon)
            act->setIcon(QIcon(QStringLiteral(":/Images/") + QLatin1String(row.icon)));
        if (row.standardKey != QKeySequence::UnknownKey)
            act->setShortcuts(row.standardKey);
        else if (row.keys)
            act->setShortcut(QKeySequence(QLatin1String(row.keys)));
        act->setCheckable(row.checkable);
        if (row.slot)
            connect(act, &QAction::triggered, this, row.slot, Qt::QueuedConnection);
        this->*row.member = act;
    }
    connect(actQuit, &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();

    m_deviceMenu = bar->addMenu(QString());
    m_deviceMenu->setObjectName(QStringLiteral("menuDevice"));
    m_deviceMenu->addAction(actNew);
    m_deviceMenu->addAction(actOpen);
    m_deviceMenu->addAction(actOpenData);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(actClose);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(actQuit);

    m_editMenu = bar->addMenu(QString());
    m_editMenu->setObjectName(QStringLiteral("menuEdit"));
    m_editMenu->addAction(actUndo);
    m_editMenu->addAction(actRedo);
    m_editMenu->addSeparator();
    m_editMenu->addAction(actCut);
    m_editMenu->addAction(actCopy);
    m_editMenu->addAction(actPaste);

    m_administrationMenu = bar->addMenu(QString());
    m_administrationMenu->setObjectName(QStringLiteral("menuAdministration"));
    m_administrationMenu->addAction(actPLCChangeLanguage);
    m_administrationMenu->addAction(actTecoRoute);

    m_settingsMenu = bar->addMenu(QString());
    m_settingsMenu->setObjectName(QStringLiteral("menuSettings"));
    m_languageMenu = m_settingsMenu->addMenu(QString());
    m_languageMenu->setObjectName(QStringLiteral("menuLanguage"));
    m_languageMenu->addAction(actCzech);
    m_languageMenu->addAction(actEnglish);
    m_languageMenu->addAction(actGerman);
    m_logLevelMenu = m_settingsMenu->addMenu(QString());
    m_logLevelMenu->setObjectName(QStringLiteral("menuLogLevel"));
    m_logLevelMenu->addAction(actLogStandard);
    m_logLevelMenu->addAction(actLogDetail);
    m_logLevelMenu->addAction(actLogVeryDetail);
    m_settingsMenu->addAction(actAutoConnect);
    m_settingsMenu->addSeparator();
    m_settingsMenu->addAction(actAppUpdate);
    m_settingsMenu->addAction(actDownloadDefFilesFromWeb);

    m_helpMenu = bar->addMenu(QString());
    m_helpMenu->setObjectName(QStringLiteral("menuHelp"));
    m_helpMenu->addAction(actAbout);
}

void MainWindow::createToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("ToolBarMain"));
    m_toolBar->addAction(actNew);
    m_toolBar->addAction(actOpen);
    m_toolBar->addSeparator();
    m_toolBar->addAction(actUndo);
    m_toolBar->addAction(actRedo);
    m_toolBar->addSeparator();
    m_toolBar->addAction(actCut);
    m_toolBar->addAction(actCopy);
    m_toolBar->addAction(actPaste);
    m_toolBar->addSeparator();
}

void MainWindow::retranslateUi()
{
    m_deviceMenu->setTitle(tr("&Zařízení"));
    m_settingsMenu->setTitle(tr("&Nastavení"));
    m_administrationMenu->setTitle(tr("&Správa"));
    // The status bar shows a tip as it is: the mnemonic mark of the
    // translated text is no part of it.
    m_administrationMenu->menuAction()->setStatusTip(tr("&Správa aktivního zařízení").remove(QLatin1Char('&')));
    m_languageMenu->setTitle(tr("&Jazyk"));
    m_logLevelMenu->setTitle(tr("&Úroveň logování"));
    m_editMenu->setTitle(tr("Úpr&avy"));
    m_helpMenu->setTitle(tr("Ná&pověda"));

    for (const ActionRow& row : kActions)
        (this->*row.member)->setText(row.fixedText ? QString::fromUtf8(row.text) : tr(row.text));
    actNew->setStatusTip(tr("Připojení k novému zařízení"));
}

void MainWindow::updateWindowTitle()
{
    setWindowTitle(tr("Kelmaris"));
}

// ---- the idle poll ------------------------------------------------------------

void MainWindow::onIdle()
{
    updatePLCMenu();
    updateEditActions();
    updateWindowTitle();
}

void MainWindow::updatePLCMenu()
{
    PLCDb* plc = currentPLC();
    const bool p = plc != nullptr;
    const bool on = p && plc->isOnline();
    const bool ld = p && plc->isLoaded();
    PLCMonitoringDb* monitoring = p ? plc->activeMonitoring() : nullptr;
    const bool m = monitoring && on;
    const bool run = m && monitoring->running();
    const bool pz = run && monitoring->pause();
    PLCDb* printParams = printSource(true);
    PLCDb* printStates = printSource(false);

    actClose->setEnabled(p);
    actPLCConnect->setEnabled(p && !on);
    actPLCDisconnect->setEnabled(on);
    actPLCChangeLanguage->setEnabled(p);
    actTecoRoute->setEnabled(true);
    actPLCLoadHistory->setEnabled(on && !isHistoryBeingRead(plc));
    actPLCDeleteHistory->setEnabled(p);
    actPLCCreateNewMonitoring->setEnabled(on && !plc->activeMonitoring());
    actPLCStartMonitoring->setEnabled(m && !monitoring->paramStates().isEmpty() && (!run || pz));
    actPLCPauseMonitoring->setEnabled(run && !pz);
    actPLCStopMonitoring->setEnabled(run);
    actPLCCancelMonitoring->setEnabled(m);
    actPLCParamBackup->setEnabled(ld && on && !plc->paramsSelForBackup().isEmpty());
    actPLCParamFullBackup->setEnabled(ld && on);
    actPLCParamBackupDelete->setEnabled(p);
    actPLCParamRestore->setEnabled(ld && on);
    actPLCParamCompare->setEnabled(ld);
    actPLCParamCompareEnd->setEnabled(p && plc->compareToPLCParams());
    actPLCParamPrint->setEnabled(printParams && !printParams->paramsSelForPrint().isEmpty());
    actPLCStateBackup->setEnabled(on && !plc->statesSelForBackup().isEmpty());
    actPLCStateBackupDelete->setEnabled(p);
    actPLCStateCompare->setEnabled(p);
    actPLCStateCompareEnd->setEnabled(p && plc->compareToPLCState());
    actPLCStatePrint->setEnabled(printStates && !printStates->statesSelForPrint().isEmpty());
    actPLCParamAndStateReload->setEnabled(on);
}

// ---- edit commands -------------------------------------------------------------

void MainWindow::updateEditActions()
{
    const FocusedEditor editor;
    bool copy = false;
    bool cut = false;
    bool paste = false;
    bool undo = false;
    bool redo = false;
    if (editor.line) {
        copy = !editor.line->selectedText().isEmpty();
        cut = copy && !editor.line->isReadOnly();
        QString subtype = QStringLiteral("plain");
        paste = !editor.line->isReadOnly() && !QApplication::clipboard()->text(subtype).isEmpty();
        undo = editor.line->isUndoAvailable();
        redo = editor.line->isRedoAvailable();
    } else if (editor.text) {
        copy = editor.text->textCursor().hasSelection();
        cut = copy && !editor.text->isReadOnly();
        paste = editor.text->canPaste();
        undo = editor.text->document()->isUndoAvailable();
        redo = editor.text->document()->isRedoAvailable();
    } else if (editor.plain) {
        copy = editor.plain->textCursor().hasSelection();
        cut = copy && !editor.plain->isReadOnly();
        paste = editor.plain->canPaste();
        undo = editor.plain->document()->isUndoAvailable();
        redo = editor.plain->document()->isRedoAvailable();
    }
    actCopy->setEnabled(copy);
    actCut->setEnabled(cut);
    actPaste->setEnabled(paste);
    actUndo->setEnabled(undo);
    actRedo->setEnabled(redo);
}

void MainWindow::onCopy()
{
    withFocusedEditor([](auto* editor) { editor->copy(); });
}

void MainWindow::onCut()
{
    withFocusedEditor([](auto* editor) { editor->cut(); });
}

void MainWindow::onPaste()
{
    withFocusedEditor([](auto* editor) { editor->paste(); });
}

void MainWindow::onUndo()
{
    withFocusedEditor([](auto* editor) { editor->undo(); });
}

void MainWindow::onRedo()
{
    withFocusedEditor([](auto* editor) { editor->redo(); });
}

// ---- window state and events ---------------------------------------------------

void MainWindow::restoreMyState()
{
    // The restored geometry, or the start size as the window system showed
    // it, is the program's size, not the user's.
    restoreGeometry(m_geometry);
    WindowSizeWatch::of(this)->acceptCurrentSize();
    restoreState(m_windowState, 0);
}

void MainWindow::onCurrentTabChanged()
{
    emit activePlcChanged(currentPLC());
}

void MainWindow::closeOnSignal()
{
    m_closeOnSignal = true;
    m_exitWaitMs = SignalExitWaitMs;
    // Every wait for the controller or the database ends at once, and what
    // it waited for ends without asking anybody anything.
    EventLoopWait::requestShutdown();
    if (m_askingAboutRows) {
        // The close under way goes on from the question, as after a signal:
        // the exit waits its bounded time for the rows.
        Prompts::closeOpen();
        return;
    }
    close();
}

void MainWindow::stopMonitorings()
{
    for (int i = 0; m_tabWidget && i < m_tabWidget->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(m_tabWidget->widget(i));
        PLCDb* plc = tab ? tab->plc() : nullptr;
        PLCMonitoringDb* monitoring = plc ? plc->activeMonitoring() : nullptr;
        if (monitoring && monitoring->running())
            monitoring->stop();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A command waiting for the controller serves events meanwhile; closing
    // inside it would pull its controller and monitorings away under it. The
    // window closes once the wait has returned.
    if (EventLoopWait::active()) {
        event->ignore();
        if (!m_closeAfterWait) {
            m_closeAfterWait = true;
            EventLoopWait::afterWaits(this, [this] {
                m_closeAfterWait = false;
                close();
            });
        }
        return;
    }
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    if (!m_closeStarted) {
        m_closeStarted = true;
        backlog->beginShutdown();
        // Connected before anything is asked: the rows may be stored while
        // the question is open.
        connect(
            backlog, &PLCMonitoringBacklog::finishingDone, this,
            [this] {
                if (m_waitingForRows)
                    close();
            },
            Qt::QueuedConnection);
        // Recording ends with the window; the workers take the last rows
        // (an unlocked database within the moment a stop waits). The count
        // asked about holds them once the workers have taken them.
        stopMonitorings();
        backlog->waitForHandOver(HandOverWaitMs);
    }
    if (m_closeOnSignal) {
        // No question: the exit waits its bounded time for the rows.
    } else if (m_askingAboutRows || (m_waitingForRows && backlog->total().finishing)) {
        event->ignore();
        return;
    } else if (!m_waitingForRows && backlog->total().finishing) {
        // Nothing is given up while the user decides; "wait" then waits the
        // whole final wait.
        backlog->holdFinalWait();
        m_askingAboutRows = true;
        const int answer =
            Prompts::question(this, QString(),
                              tr("Hodnoty monitoringu čekají na uložení do databáze (%1).\n\n"
                                 "Počkat na jejich uložení? Jinak budou ztraceny.")
                                  .arg(backlog->total().waiting));
        m_askingAboutRows = false;
        backlog->restartFinalWait();
        if (m_closeOnSignal) {
            // A signal closed the question: no answer counts, the exit waits
            // the signal's bound for the rows.
        } else if (!backlog->total().finishing) {
            // Stored while the question was open: nothing is left to wait
            // for or to lose.
        } else if (answer == QMessageBox::Yes) {
            // The window closes once the rows are stored (or given up after
            // the final wait, which the page and the log report).
            m_waitingForRows = true;
            statusBar()->showMessage(tr("Čeká se na uložení hodnot monitoringu do databáze."));
            event->ignore();
            return;
        } else {
            m_exitWaitMs = 0;
        }
    }
    dropInstallerDownload();
    writeSettings();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        updateCheckedActions();
    }
    QMainWindow::changeEvent(event);
}

// ---- commands of the device, the dialogs and the updates ----------------------
// The frame enables them; their work lands with the tabs, dialogs and
// updates they open.

void MainWindow::onActOpen()
{
    PLCOpenDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto authorization = Enums::Authorizations(dialog.authorization);
    if (dialog.connType == Enums::ConnectionUDP)
        connectToPLC(false, authorization, dialog.password, dialog.ip, dialog.port);
    else if (dialog.connType == Enums::ConnectionTecoRoute)
        connectToPLC(false, dialog.url, dialog.user, dialog.userPassword, dialog.serialNumber, authorization,
                     dialog.password);
}

void MainWindow::onActOpenData()
{
    int id = 0;
    {
        PLCOpenDataDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        id = dialog.dbID;
    }
    auto* plc = new PLCDb(nullptr);
    setCursor(Qt::WaitCursor);
    if (plc->loadFromDb(id)) {
        openDataTab(plc);
        showStatusMessage(tr("Data zařízení jsou otevřena"), 3000);
        setCursor(Qt::ArrowCursor);
        return;
    }
    setCursor(Qt::ArrowCursor);
    Prompts::critical(this, QString(),
                      tr("Otevření dat se nezdařilo!\n\nPopis chyby: ") + plcErrorText(plc->lastError()));
    delete plc;
}
void MainWindow::onActAbout()
{
    AboutDlg dialog(this);
    dialog.exec();
}
void MainWindow::onPLCChangeLanguage()
{
    PLCDb* plc = currentPLC();
    if (!plc)
        return;
    changePLCLanguage(plc, m_tabWidget->currentWidget());
}

void MainWindow::changePLCLanguage(PLCDb* plc, QWidget* tab)
{
    if (!plc || !tab)
        return;
    PLCChangeLanguageDlg dialog(plc, tab);
    dialog.exec();
}
void MainWindow::onPLCCreateNewMonitoring()
{
    QPointer<PLCDb> plc = currentPLC();
    if (!plc || plc->activeMonitoring())
        return;
    PLCMonitoringEditDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || !plc)
        return;
    plc->createMonitoring(dialog.name(), dialog.description());
    updatePLCMenu();
    emit monitoringStatusChanged(plc, 0, Enums::MonitoringStateNew);
}

void MainWindow::onPLCStartMonitoring()
{
    const QPointer<PLCDb> plc = currentPLC();
    const QPointer<PLCMonitoringDb> monitoring = plc ? plc->activeMonitoring() : nullptr;
    if (!monitoring)
        return;
    if (!monitoring->running()) {
        // The first start waits for fresh values of every watched state,
        // serving events meanwhile: the controller or the monitoring may be
        // gone when it returns.
        startWaitCursor();
        const bool started = monitoring->start();
        endWaitCursor();
        // Ended by a termination signal: the window is closing, and a box
        // would keep the program alive (the log says why it ended).
        if (!started && !EventLoopWait::shutdownRequested()) {
            Prompts::critical(this, QString(),
                              tr("Spuštění monitoringu se nezdařilo!\n\nPopis chyby: ")
                                  + plcErrorText(plc ? plc->lastError() : 2));
        }
    } else if (monitoring->pause() && !monitoring->resumeMonitoring()) {
        onMonitoringCommandFailed(PLCMonitoringBacklog::Resume, plcErrorText(plc->lastError()));
    }
    updatePLCMenu();
    if (plc && monitoring)
        emit monitoringStatusChanged(plc, monitoring->dbId(), Enums::MonitoringStateStart);
}

void MainWindow::onMonitoringCommandFailed(int command, const QString& reason)
{
    // Closing, the window reports what is lost itself.
    if (m_closeStarted)
        return;
    Prompts::critical(this, QString(),
                      tr("%1 se nezdařilo!\n\nPopis chyby: %2").arg(PLCMonitoringBacklog::commandText(command), reason));
    updatePLCMenu();
}

void MainWindow::onPLCStopMonitoring()
{
    QPointer<PLCDb> plc = currentPLC();
    if (!plc || !plc->activeMonitoring())
        return;
    if (Prompts::question(this, QString(), tr("Opravdu si přejete ukončit monitoring?")) != QMessageBox::Yes || !plc
        || !plc->activeMonitoring())
        return;
    const int id = plc->activeMonitoring()->dbId();
    // Deleting a running monitoring stops it; its last rows are written.
    startWaitCursor();
    plc->deleteActiveMonitoring();
    endWaitCursor();
    updatePLCMenu();
    emit monitoringStatusChanged(plc, id, Enums::MonitoringStateEnd);
}

void MainWindow::onPLCPauseMonitoring()
{
    PLCDb* plc = currentPLC();
    PLCMonitoringDb* monitoring = plc ? plc->activeMonitoring() : nullptr;
    if (!monitoring)
        return;
    if (!monitoring->pauseMonitoring())
        onMonitoringCommandFailed(PLCMonitoringBacklog::Pause, plcErrorText(plc->lastError()));
    updatePLCMenu();
    emit monitoringStatusChanged(plc, monitoring->dbId(), Enums::MonitoringStatePause);
}

void MainWindow::onPLCCancelMonitoring()
{
    QPointer<PLCDb> plc = currentPLC();
    if (!plc || !plc->activeMonitoring())
        return;
    if (Prompts::question(this, QString(), tr("Opravdu si přejete zrušit monitoring a vymazat uložené hodnoty?"))
            != QMessageBox::Yes
        || !plc || !plc->activeMonitoring())
        return;
    QPointer<PLCMonitoringDb> monitoring = plc->activeMonitoring();
    // No last rows; the stored run is deleted here, whether or not a
    // monitoring page is open to hear of it, off the GUI thread (a failure
    // is told when it is known).
    const int id = monitoring->dbId();
    monitoring->cancel();
    emit monitoringStatusChanged(plc, id, Enums::MonitoringStateCancel);
    if (plc && plc->activeMonitoring() == monitoring)
        plc->deleteActiveMonitoring();
    updatePLCMenu();
}

// ---- backups and comparison ------------------------------------------------

namespace {

void createBackup(MainWindow* window, Enums::ClassTypes dataType, bool complete)
{
    PLCDb* plc = window->currentPLC();
    if (!plc)
        return;
    PLCCreateBackupDlg dialog(plc, dataType, complete, window);
    dialog.exec();
}

// The current controller, with the backups of `dataType` the user chose for
// it in *ids (to delete them when deleteMode); null without a controller,
// when the dialog was cancelled, nothing was chosen, or the controller went
// while the dialog was open.
PLCDb* chooseBackupsOfCurrent(MainWindow* window, Enums::ClassTypes dataType, bool deleteMode, QList<int>* ids)
{
    QPointer<PLCDb> plc = window->currentPLC();
    if (!plc)
        return nullptr;
    {
        PLCSelectBackupDlg dialog(plc, dataType, deleteMode, window);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        *ids = dialog.selectedIds;
    }
    return ids->isEmpty() ? nullptr : plc.data();
}

void deleteBackups(MainWindow* window, Enums::ClassTypes dataType)
{
    QList<int> ids;
    QPointer<PLCDb> plc = chooseBackupsOfCurrent(window, dataType, true, &ids);
    if (!plc)
        return;
    // The question runs an event loop of its own: the controller may be gone
    // by the answer.
    if (Prompts::question(window, QString(), MainWindow::tr("Opravdu si přejete vymazat všechny vybrané zálohy?"))
            != QMessageBox::Yes
        || !plc)
        return;
    // The deletion serves events while it waits for the database: the
    // controller may be gone by its end.
    window->setCursor(Qt::WaitCursor);
    const bool deleted = plc->deleteBackups(ids);
    window->setCursor(Qt::ArrowCursor);
    const bool params = dataType == Enums::ClassParams;
    if (deleted) {
        Prompts::information(window, QString(),
                             params ? MainWindow::tr("Vymazání zálohy parametrů bylo úspěšně dokončeno.")
                                    : MainWindow::tr("Vymazání zálohy stavů bylo úspěšně dokončeno."));
        return;
    }
    Prompts::critical(window, QString(),
                      (params ? MainWindow::tr("Vymazání zálohy parametrů se nezdařilo!\n\nPopis chyby: ")
                              : MainWindow::tr("Chyba vymazání zálohy stavů!\n\nPopis chyby: "))
                          + MainWindow::plcErrorText(plc ? plc->lastError() : 7));
}

// Every device tab of the controller shows its tree lines without the colours
// of a comparison that is about to change.
void resetCompareColors(MainWindow* window, PLC* plc, Enums::ClassTypes dataType)
{
    QTabWidget* tabs = window->tabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(tabs->widget(i));
        if (!tab || tab->plc() != plc)
            continue;
        QTreeWidgetItem* root = dataType == Enums::ClassParams ? tab->paramsRootItem : tab->statesRootItem;
        if (root)
            PLCWidget::resetItemColors(root);
    }
}

void startCompare(MainWindow* window, Enums::ClassTypes dataType)
{
    QList<int> ids;
    QPointer<PLCDb> plc = chooseBackupsOfCurrent(window, dataType, false, &ids);
    if (!plc)
        return;

    window->setCursor(Qt::WaitCursor);
    auto* backup = new PLCDb(nullptr);
    const bool loaded = backup->loadFromBackup(ids.first(), plc->authorization(), nullptr);
    backup->applyLocale(plc->locale());
    window->setCursor(Qt::ArrowCursor);
    if (loaded) {
        // The controller deletes the backup it compared with before.
        resetCompareColors(window, plc, dataType);
        plc->setCompareToPLC(backup, dataType);
        return;
    }
    Prompts::critical(window, QString(),
                      (dataType == Enums::ClassParams ? MainWindow::tr("Chyba načtení parametrů ze zálohy!\n\nPopis chyby: ")
                                                      : MainWindow::tr("Chyba načtení stavů ze zálohy!\n\nPopis chyby: "))
                          + MainWindow::plcErrorText(backup->lastError()));
    delete backup;
}

void endCompare(MainWindow* window, Enums::ClassTypes dataType)
{
    PLCDb* plc = window->currentPLC();
    if (!plc)
        return;
    window->setCursor(Qt::WaitCursor);
    resetCompareColors(window, plc, dataType);
    plc->setCompareToPLC(nullptr, dataType);
    window->setCursor(Qt::ArrowCursor);
}

} // namespace

void MainWindow::onPLCParamBackup()
{
    createBackup(this, Enums::ClassParams, false);
}
void MainWindow::onPLCParamFullBackup()
{
    createBackup(this, Enums::ClassParams, true);
}
void MainWindow::onPLCParamBackupDelete()
{
    deleteBackups(this, Enums::ClassParams);
}
void MainWindow::onPLCParamRestore()
{
    QPointer<PLCDb> plc = currentPLC();
    if (!plc)
        return;
    // The device tab leaves a serial number written by the restore alone
    // until the dialog has gone.
    m_restoreInProgress = true;
    bool serialNumberChanged = false;
    {
        PLCRestoreBackupDlg dialog(this, plc);
        dialog.exec();
        serialNumberChanged = dialog.isSerialNumberChanged;
    }
    m_restoreInProgress = false;
    if (!serialNumberChanged)
        return;
    if (auto* tab = qobject_cast<PLCWidget*>(m_tabWidget->currentWidget()))
        QMetaObject::invokeMethod(tab, "onSerialNumberChanged", Qt::QueuedConnection);
}
void MainWindow::onPLCParamCompare()
{
    startCompare(this, Enums::ClassParams);
}
void MainWindow::onPLCParamCompareEnd()
{
    endCompare(this, Enums::ClassParams);
}
void MainWindow::onPLCParamPrint()
{
    if (PLCDb* source = printSource(true))
        printMarked(source, source->paramsSelForPrint());
}
void MainWindow::onPLCStateBackup()
{
    createBackup(this, Enums::ClassState, false);
}
void MainWindow::onPLCStateBackupDelete()
{
    deleteBackups(this, Enums::ClassState);
}
void MainWindow::onPLCStateCompare()
{
    startCompare(this, Enums::ClassState);
}
void MainWindow::onPLCStateCompareEnd()
{
    endCompare(this, Enums::ClassState);
}
void MainWindow::onPLCStatePrint()
{
    if (PLCDb* source = printSource(false))
        printMarked(source, source->statesSelForPrint());
}
void MainWindow::onPLCParamAndStateReload()
{
    if (auto* tab = qobject_cast<PLCWidget*>(m_tabWidget->currentWidget()))
        tab->reloadParamsAndStates();
}

// ---- connecting, closing and disconnecting device tabs --------------------------

namespace {

// Runs a connect dialog: a connected controller gets its device tab, the
// object of a cancelled dialog is deleted.
bool runConnectDialog(MainWindow* window, PLCConnectDlg& dlg)
{
    if (dlg.exec() != QDialog::Accepted) {
        delete dlg.plc();
        return false;
    }
    window->openPLCTab(dlg.plc());
    window->showStatusMessage(MainWindow::tr("Zařízení je připojeno"), 3000);
    return true;
}

} // namespace

bool MainWindow::connectToPLC(bool autoEnter, Enums::Authorizations authorization, QString password, QString ip,
                              ushort port)
{
    PLCConnectDlg dlg(authorization, password, ip, port, this, autoEnter);
    return runConnectDialog(this, dlg);
}

bool MainWindow::connectToPLC(bool autoEnter, QString url, QString user, QString userPassword, QString plcName,
                              Enums::Authorizations authorization, QString password)
{
    PLCConnectDlg dlg(url, user, userPassword, plcName, authorization, password, this, autoEnter);
    return runConnectDialog(this, dlg);
}

void MainWindow::onActNew()
{
    connectToPLC(false, Enums::aut_User, QString(), QString(), 61682);
}

void MainWindow::onClose()
{
    QWidget* page = m_tabWidget->currentWidget();
    if (!page)
        return;
    if (auto* tab = qobject_cast<PLCWidget*>(page)) {
        // The tab closes itself when its controller goes.
        if (PLCDb* plc = tab->plc())
            plc->deleteLater();
        else
            tab->deleteLater();
        return;
    }
    if (page->inherits("PLCDataWidget"))
        page->deleteLater();
}

void MainWindow::onPLCConnect()
{
    PLCDb* plc = currentPLC();
    if (!plc)
        return;
    const Enums::ConnectionTypes connType = plc->connType();
    const QString url = plc->url();
    const QString user = plc->user();
    const QString userPassword = plc->userPassword();
    const QString serialNumber = plc->serialNumber();
    const Enums::Authorizations authorization = plc->authorization();
    const QString password = plc->password();
    const QString ip = plc->ip();
    const ushort port = plc->port();

    // The old controller and its tab go at once, before the dialog runs (a
    // deferred deletion would wait for the dialog's event loop to end). A
    // device tab deletes its controller.
    if (auto* tab = qobject_cast<PLCWidget*>(m_tabWidget->currentWidget()))
        delete tab;
    else
        delete plc;

    if (connType == Enums::ConnectionUDP)
        connectToPLC(false, authorization, password, ip, port);
    else if (connType == Enums::ConnectionTecoRoute)
        connectToPLC(false, url, user, userPassword, serialNumber, authorization, password);
}

void MainWindow::onPLCDisconnect()
{
    PLCDb* plc = currentPLC();
    if (!plc)
        return;
    plc->stopCommunication();
    showStatusMessage(tr("Zařízení je odpojeno"), 3000);
}

void MainWindow::onTecoRoute()
{
    TecoRouteDlg dlg(this);
    dlg.exec();
}

// ---- history -------------------------------------------------------------------------

void MainWindow::onPLCLoadHistory()
{
    PLCDb* plc = currentPLC();
    PLCHistoryList* history = plc ? plc->historyList() : nullptr;
    if (!history || !history->loadFromPLC(0)) {
        Prompts::critical(this, QString(), tr("Nepodařilo se spustit načítání historie alarmů a událostí."));
        return;
    }
    auto* bar = new QProgressBar;
    bar->setFixedWidth(100);
    bar->setRange(0, PLCHistoryList::kRecordCount);
    bar->setToolTip(QStringLiteral("<b>%1</b> - ").arg(plc->name().toHtmlEscaped())
                    + tr("načítání historie alarmů a událostí"));
    // Everything of this reading hangs on its bar: the connections end with
    // the reading, so that a later reading has only its own.
    connect(history, &PLCHistoryList::loadFromPLCPosChanged, bar, &QProgressBar::setValue);
    connect(bar, &QProgressBar::valueChanged, this, &MainWindow::updateHistoryLoadingProgressBar);
    // A record that could not be stored ends the reading: that is no
    // success. The reason is taken now; the controller may be gone later.
    connect(history, &PLCHistoryList::loadFromPLCFailed, bar, [bar, plc] {
        bar->setProperty("failedWithError", plc->lastError());
    });
    // Every end of the reading reaches the bar, also one that never moved the
    // position (an empty history); the bar goes with a list that goes.
    connect(history, &PLCHistoryList::loadFromPLCFinished, bar, [bar, history] {
        QObject::disconnect(history, nullptr, bar, nullptr);
        bar->setValue(0);
    });
    connect(history, &QObject::destroyed, bar, &QObject::deleteLater);
    statusBar()->addPermanentWidget(bar);
    statusBar()->showMessage(tr("Načítání historie alarmů a událostí"), 3000);
}

void MainWindow::updateHistoryLoadingProgressBar(int value)
{
    if (value != 0)
        return;
    auto* bar = qobject_cast<QProgressBar*>(sender());
    const QVariant failure = bar ? bar->property("failedWithError") : QVariant();
    if (bar) {
        // Position 0 ends the reading once; the bar then goes.
        disconnect(bar, &QProgressBar::valueChanged, this, &MainWindow::updateHistoryLoadingProgressBar);
        bar->deleteLater();
    }
    if (!failure.isValid()) {
        statusBar()->showMessage(tr("Načítání historie alarmů a událostí bylo dokončeno"), 3000);
        return;
    }
    if (EventLoopWait::shutdownRequested()) {
        logger()->info("The history reading was ended by the shutdown; no box is shown.");
        return;
    }
    // One box for this reading, once the list's signal has returned.
    const int error = failure.toInt();
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            Prompts::critical(this, QString(),
                              tr("Načítání historie alarmů a událostí se nezdařilo!\n\nPopis chyby: ")
                                  + plcErrorText(error));
        },
        Qt::QueuedConnection);
}

void MainWindow::onPLCDeleteHistory()
{
    PLCDb* plc = currentPLC();
    if (!plc)
        return;
    PLCDeleteHistoryDlg dialog(plc, this);
    dialog.exec();
}

// ---- export files ------------------------------------------------------------

namespace {

// Why an export of the listed items wrote nothing: none of them is stored
// any more.
QString notStoredText(const QVariantList* backupIds, const QVariantList* monitoringIds,
                      const QVariantList* historyIds)
{
    const int backups = backupIds ? backupIds->size() : 0;
    const int monitorings = monitoringIds ? monitoringIds->size() : 0;
    const int history = historyIds ? historyIds->size() : 0;
    if (backups > 0 && monitorings == 0 && history == 0)
        return backups == 1 ? MainWindow::tr("Vybraná záloha už v databázi není.")
                            : MainWindow::tr("Vybrané zálohy už v databázi nejsou.");
    if (monitorings > 0 && backups == 0 && history == 0)
        return monitorings == 1 ? MainWindow::tr("Vybraný monitoring už v databázi není.")
                                : MainWindow::tr("Vybrané monitoringy už v databázi nejsou.");
    if (history > 0 && backups == 0 && monitorings == 0)
        return MainWindow::tr("Vybrané záznamy historie už v databázi nejsou.");
    return MainWindow::tr("Vybraná data už v databázi nejsou.");
}

} // namespace

void MainWindow::exportPLCData(QWidget* parent, PLCDb* plc, const QVariantList* backupIds,
                               const QVariantList* monitoringIds, const QVariantList* historyIds)
{
    if (!plc)
        return;
    // The prompts and the export serve events: the controller object and
    // the parent may be gone after them.
    const int plcId = int(plc->dbID());
    const QPointer<QWidget> owner(parent);
    // A serial number may hold a "/", which no file name can.
    const QString proposed = QStringLiteral("%1 %2 %3")
                                 .arg(PLC::deviceTypeName(plc->deviceType()), plc->serialNumber(),
                                      QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                 .replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fileName = Prompts::saveFileName(parent, tr("Exportovaná data"), proposed, tr("Soubory TQE (*.tqe)"));
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix() != QLatin1String("tqe")) {
        Prompts::critical(owner, QString(),
                          tr("Chyba vytvoření souboru\n%1\n\nSoubor musí mít příponu .tqe.").arg(fileName));
        return;
    }
    if (QFileInfo::exists(fileName)
        && Prompts::question(owner, QString(), tr("Soubor již existuje. Přejete si ho přepsat?")) != QMessageBox::Yes)
        return;
    // The window keeps painting and shows the progress; the lists stay the
    // caller's until the export has returned.
    startWaitCursor();
    bool exported = false;
    bool noneStored = false;
    {
        StatusBarProgress progress(owner, tr("Probíhá export ..."));
        exported = StoreFileJob::exportToFile(
            fileName, plcId, backupIds, monitoringIds, historyIds,
            [&progress](int permille) { progress.setValue(permille); }, &noneStored);
    }
    endWaitCursor();
    if (!exported && EventLoopWait::shutdownRequested())
        return; // ended by the shutdown, logged; nothing was written
    if (exported)
        Prompts::information(owner, QString(), tr("Export dat byl úspěšně dokončen."));
    else if (noneStored)
        Prompts::critical(owner, QString(),
                          tr("Export dat nebyl úspěšný.") + QStringLiteral("\n\n")
                              + notStoredText(backupIds, monitoringIds, historyIds));
    else
        Prompts::critical(owner, QString(), tr("Export dat nebyl úspěšný."));
}
