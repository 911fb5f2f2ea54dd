#pragma once

#include "Enums.h"

#include <QString>
#include <QVariantList>

class PLCDb;
class QAction;
class QMainWindow;
class QStatusBar;
class QWidget;

// What the views, dialogs, printing and the exports may use of the program's
// one main window, without linking the shell that implements it.
//
// The window registers itself while it exists; mainWindowApi() returns it, or
// null before it is built and after it is gone.
//
// Signals of the window (connect to mainWidget() with SIGNAL()):
//   activePlcChanged(PLCDb*)                 the current tab's controller changed
//   monitoringStatusChanged(PLCDb*,int,int)  a monitoring of a controller changed
//                                            state (Enums::MonitoringStates)
class MainWindowApi
{
public:
    // The window's commands, in the order the window creates them.
    enum Action {
        ActNew,
        ActOpen,
        ActOpenData,
        ActClose,
        ActQuit,
        ActCzech,
        ActEnglish,
        ActGerman,
        ActLogStandard,
        ActLogDetail,
        ActLogVeryDetail,
        ActAutoConnect,
        ActCut,
        ActCopy,
        ActPaste,
        ActUndo,
        ActRedo,
        ActPLCConnect,
        ActPLCDisconnect,
        ActPLCChangeLanguage,
        ActTecoRoute,
        ActPLCLoadHistory,
        ActPLCDeleteHistory,
        ActPLCCreateNewMonitoring,
        ActPLCStartMonitoring,
        ActPLCPauseMonitoring,
        ActPLCStopMonitoring,
        ActPLCCancelMonitoring,
        ActPLCParamBackup,
        ActPLCParamFullBackup,
        ActPLCParamBackupDelete,
        ActPLCParamRestore,
        ActPLCParamCompare,
        ActPLCParamCompareEnd,
        ActPLCParamPrint,
        ActPLCStateBackup,
        ActPLCStateBackupDelete,
        ActPLCStateCompare,
        ActPLCStateCompareEnd,
        ActPLCStatePrint,
        ActPLCParamAndStateReload,
        ActAppUpdate,
        ActDownloadDefFilesFromWeb,
        ActAbout,
        ActionCount
    };

    virtual ~MainWindowApi();

    // The window itself: parent of dialogs and message boxes, owner of the
    // status bar and of the window cursor, sender of the signals above and
    // receiver of the queued calls below.
    virtual QMainWindow* mainWidget() = 0;

    // The window's own action; views put it into their menus and toolbars
    // as it is, never a copy.
    virtual QAction* action(Action action) const = 0;

    // The controller of the current tab; null without one.
    virtual PLCDb* currentPLC() const = 0;
    PLCDb* activePlc() const { return currentPLC(); }

    // True while the parameter restore dialog runs.
    virtual bool restoreInProgress() const = 0;

    // The one front end of the export of stored data: asks for a *.tqe file
    // and exports the listed sets of the controller into it, with messages; a
    // null list exports everything of its kind.
    virtual void exportStoredData(QWidget* parent, PLCDb* plc, const QVariantList* backupIds,
                                  const QVariantList* monitoringIds, const QVariantList* historyIds) = 0;

    // Runs the language dialog of `plc` for the tab page `tab` (its parent).
    virtual void changePLCLanguage(PLCDb* plc, QWidget* tab) = 0;

    // Runs the backup chooser for the parameter (dataType 0) or state (1)
    // backups that fit `plc`, with `parent` as the dialog's parent; true when
    // it was accepted, with the chosen backup IDs in `ids`.
    virtual bool chooseBackup(QWidget* parent, PLCDb* plc, int dataType, QList<int>* ids) = 0;

    // The window's status bar (progress bars, messages).
    QStatusBar* statusBar();
    // A status-bar message for `timeoutMs`.
    void showStatusMessage(const QString& text, int timeoutMs = 3000);

    // The one text for a controller's lastError code (PLC::lastError).
    static QString plcErrorText(int code);

    // Queued calls of the window's slots onClose() and
    // connectToPLC(bool,Enums::Authorizations,QString,QString,ushort): they
    // run from the event loop, after the caller has returned. False when the
    // call could not be queued.
    bool queueClose();
    bool queueConnectToPLC(bool autoEnter, Enums::Authorizations authorization, const QString& password,
                           const QString& ip, ushort port);

protected:
    // The window calls these from its constructor and destructor.
    static void registerInstance(MainWindowApi* window);
    static void unregisterInstance(MainWindowApi* window);
};

// The main window while it exists, else null.
MainWindowApi* mainWindowApi();

// Sets the main window's cursor; nothing without a main window.
void setMainWindowCursor(Qt::CursorShape shape);
