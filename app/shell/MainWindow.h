#pragma once

#include "Enums.h"
#include "MainWindowApi.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <QString>
#include <QTranslator>

#include <log4qt/classlogger.h>

class MainWindowTabWidget;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;
class PLCDb;
class QAction;
class QMenu;
class QTimer;
class QToolBar;

// The program's one top-level window: one tab per open controller, the menu
// bar, the main toolbar and the status bar. It owns every command of the
// program as a QAction (the tabs and views put the device commands into their
// own menus and toolbars), keeps the user-interface language, the logging
// level, the auto-connect choice and its geometry in the settings, and polls
// the current controller every 500 ms to enable the commands.
class MainWindow : public QMainWindow, public MainWindowApi
{
    Q_OBJECT
    Q_PROPERTY(QString isoLocale READ isoLocale WRITE setIsoLocale NOTIFY isoLocaleChanged)
    Q_PROPERTY(PLCDb* activePlc READ currentPLC NOTIFY activePlcChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(bool restoreInProgress READ restoreInProgress)

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainWindow() override;

    virtual QString isoLocale() const;
    virtual void setIsoLocale(const QString& isoLocale);
    virtual bool autoConnect() const;
    virtual void setAutoConnect(bool autoConnect);

    // MainWindowApi
    QMainWindow* mainWidget() override { return this; }
    QAction* action(Action action) const override;
    PLCDb* currentPLC() const override;
    bool restoreInProgress() const override { return m_restoreInProgress; }
    void exportStoredData(QWidget* parent, PLCDb* plc, const QVariantList* backupIds,
                          const QVariantList* monitoringIds, const QVariantList* historyIds) override
    {
        exportPLCData(parent, plc, backupIds, monitoringIds, historyIds);
    }
    void changePLCLanguage(PLCDb* plc, QWidget* tab) override;
    bool chooseBackup(QWidget* parent, PLCDb* plc, int dataType, QList<int>* ids) override;
    using MainWindowApi::plcErrorText;
    using QMainWindow::statusBar;

    MainWindowTabWidget* tabWidget() const { return m_tabWidget; }

    // Shows the device tab of `plc`, creating it when none exists; the tab
    // takes over the controller.
    void openPLCTab(PLCDb* plc);
    // Shows the stored-data tab of the controller's register row, creating
    // it when none exists; the tab takes over the controller, which is
    // deleted when a tab of the same row is already open.
    void openDataTab(PLCDb* plc);

    // Asks for an export file (*.tqe) and exports the controller's stored
    // data into it, with messages; null lists export everything of a kind.
    static void exportPLCData(QWidget* parent, PLCDb* plc, const QVariantList* backupIds,
                              const QVariantList* monitoringIds, const QVariantList* historyIds);

    void updateEditActions();
    void updateCheckedActions();
    void updatePLCMenu();
    void retranslateUi();
    void readSettings();
    void writeSettings();
    void loadTranslators();
    void bringToFront();

    // The actions, in the order of MainWindowApi::Action.
    QAction* actNew = nullptr;
    QAction* actOpen = nullptr;
    QAction* actOpenData = nullptr;
    QAction* actClose = nullptr;
    QAction* actQuit = nullptr;
    QAction* actCzech = nullptr;
    QAction* actEnglish = nullptr;
    QAction* actGerman = nullptr;
    QAction* actLogStandard = nullptr;
    QAction* actLogDetail = nullptr;
    QAction* actLogVeryDetail = nullptr;
    QAction* actAutoConnect = nullptr;
    QAction* actCut = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actPLCConnect = nullptr;
    QAction* actPLCDisconnect = nullptr;
    QAction* actPLCChangeLanguage = nullptr;
    QAction* actTecoRoute = nullptr;
    QAction* actPLCLoadHistory = nullptr;
    QAction* actPLCDeleteHistory = nullptr;
    QAction* actPLCCreateNewMonitoring = nullptr;
    QAction* actPLCStartMonitoring = nullptr;
    QAction* actPLCPauseMonitoring = nullptr;
    QAction* actPLCStopMonitoring = nullptr;
    QAction* actPLCCancelMonitoring = nullptr;
    QAction* actPLCParamBackup = nullptr;
    QAction* actPLCParamFullBackup = nullptr;
    QAction* actPLCParamBackupDelete = nullptr;
    QAction* actPLCParamRestore = nullptr;
    QAction* actPLCParamCompare = nullptr;
    QAction* actPLCParamCompareEnd = nullptr;
    QAction* actPLCParamPrint = nullptr;
    QAction* actPLCStateBackup = nullptr;
    QAction* actPLCStateBackupDelete = nullptr;
    QAction* actPLCStateCompare = nullptr;
    QAction* actPLCStateCompareEnd = nullptr;
    QAction* actPLCStatePrint = nullptr;
    QAction* actPLCParamAndStateReload = nullptr;
    QAction* actAppUpdate = nullptr;
    QAction* actDownloadDefFilesFromWeb = nullptr;
    QAction* actAbout = nullptr;

signals:
    void isoLocaleChanged(QString isoLocale);
    void activePlcChanged(PLCDb* activePlc);
    void autoConnectChanged(bool autoConnect);
    void monitoringStatusChanged(PLCDb* plc, int monitoringId, int status);

public slots:
    void onActNew();
    void onActOpen();
    void onActOpenData();
    void onClose();
    void onCzech();
    void onEnglish();
    void onGerman();
    void onLogStandard();
    void onLogDetail();
    void onLogVeryDetail();
    void onAutoConnect();
    void updateWindowTitle();
    void restoreMyState();
    void onIdle();
    void onCopy();
    void onCut();
    void onPaste();
    void onUndo();
    void onRedo();
    void onActAbout();
    void onPLCConnect();
    void onPLCDisconnect();
    void onPLCChangeLanguage();
    void onTecoRoute();
    void onPLCLoadHistory();
    // At 0, the end of the reading, the sending bar goes.
    void updateHistoryLoadingProgressBar(int value);
    void onPLCDeleteHistory();
    void onPLCCreateNewMonitoring();
    void onPLCStartMonitoring();
    void onPLCStopMonitoring();
    void onPLCPauseMonitoring();
    void onPLCCancelMonitoring();
    // A monitoring command could not complete: a message naming it, with
    // the database's reason.
    void onMonitoringCommandFailed(int command, const QString& reason);
    void onPLCParamBackup();
    void onPLCParamFullBackup();
    void onPLCParamBackupDelete();
    void onPLCParamRestore();
    void onPLCParamCompare();
    void onPLCParamCompareEnd();
    void onPLCParamPrint();
    void onPLCStateBackup();
    void onPLCStateBackupDelete();
    void onPLCStateCompare();
    void onPLCStateCompareEnd();
    void onPLCStatePrint();
    void onPLCParamAndStateReload();
    void onAppUpdate();
    void onActVersionReplyFinished(QNetworkReply* reply);
    void onActVersionDownloadProgress(qint64 received, qint64 total);
    void onActVersionDownloadCanceled();
    void onActVersionDownloadfinished(QNetworkReply* reply);
    void onDownloadDefFilesFromWeb();
    bool connectToPLC(bool autoEnter, Enums::Authorizations authorization, QString password, QString ip,
                      ushort port);
    bool connectToPLC(bool autoEnter, QString url, QString user, QString userPassword, QString plcName,
                      Enums::Authorizations authorization, QString password);

protected slots:
    void onApplicationStart();
    void onCurrentTabChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // Closes the window for a shutdown signal: every wait for the controller
    // or the database ends at once (a close asked for inside one follows its
    // end), no question is asked and one open is closed; rows of monitorings
    // still waiting get the bounded wait of the exit.
    void closeOnSignal();
    // How long the program may still wait, once the event loop has ended,
    // for the rows of stopped monitorings (0: the user chose to quit
    // without them).
    int exitWaitMs() const { return m_exitWaitMs; }
    // The wait of the exit after a shutdown signal.
    static constexpr int SignalExitWaitMs = 10000;

    // The update server's directory ("updateUrl" setting, $KELMARIS_UPDATE_URL
    // first, + "/KelmarisUpdate/"); empty when none is configured, and then
    // no request is sent.
    static QString updateBaseUrl();
    static const char* const versionFileName;
    // True when the reply holds a valid version (four decimal parts) newer
    // than the program's; both versions are given back.
    static bool isNewVersionAvailable(QNetworkReply* reply, int* newVersion, int* currentVersion);
    static const char* const installerFileName;
    // Where a downloaded installer is saved: the temporary directory, in
    // native separators.
    static QString installerPath();
    // The command that installs the saved installer into the program's data
    // directory.
    static QString installerCommandLine();
    // How long one request of the update commands may take.
    static constexpr int UpdateTimeoutMs = 30000;
    // How long the quiet check at start-up waits for the version file
    // (UpdateTimeoutMs unless a test shortens it).
    static int versionCheckTimeoutMs() { return s_versionCheckTimeoutMs; }
    static void setVersionCheckTimeoutMs(int ms) { s_versionCheckTimeoutMs = ms; }
    // Longest installer accepted.
    static constexpr qint64 MaxInstallerSize = 512 * 1024 * 1024;

    // The installer download while it runs, else null.
    QProgressDialog* installerProgress() const;
    QNetworkReply* installerReply() const;

private:
    static int s_versionCheckTimeoutMs;

    void createActions();
    void createMenus();
    void createToolBar();
    void setLogLevel(int level);
    // The controller whose selection the print commands print: a device
    // tab's controller, a stored-data tab's parameter (params) or state
    // backup; null otherwise.
    PLCDb* printSource(bool params) const;

    QString m_isoLocale;
    bool m_autoConnect = false;
    QTimer* m_idleTimer = nullptr;
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;
    MainWindowTabWidget* m_tabWidget = nullptr;
    bool m_restoreInProgress = false;
    QMenu* m_deviceMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_logLevelMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_administrationMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QByteArray m_windowState;
    QByteArray m_geometry;

    // Ends the recording of every running monitoring: their last rows go to
    // their workers, which store them alone.
    void stopMonitorings();

    bool m_closeStarted = false;
    bool m_closeOnSignal = false;
    bool m_closeAfterWait = false; // a close asked during a wait, made once it returns
    bool m_askingAboutRows = false;
    bool m_waitingForRows = false;
    int m_exitWaitMs = 2000;
    // How long closing waits for the stopped monitorings' workers to count
    // their last rows before it asks about them.
    static constexpr int HandOverWaitMs = 1000;

    // Ends a running installer download without a word (the window goes).
    void dropInstallerDownload();
    // Saves the installer and starts it; false (with a message) when it could
    // not be saved or started.
    bool installDownloadedVersion(const QByteArray& installer);

    QPointer<QProgressDialog> m_installerProgress;
    QPointer<QNetworkReply> m_installerReply;
    QPointer<QNetworkAccessManager> m_installerManager;
    // The version check of the update command is waiting for its answer.
    bool m_versionCheckRunning = false;
    bool m_defFilesDownloadRunning = false;

    LOG4QT_DECLARE_QCLASS_LOGGER
};

// The program's main window while it exists, else null.
extern MainWindow* mainWindow;
