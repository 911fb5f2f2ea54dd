/*
 * Gives code outside the shell access to the one main window through a single global pointer,
 * which the window sets and clears by registering and unregistering. The helpers work through the
 * virtual mainWidget(): status bar calls run at once, while closing and connecting are queued by
 * slot name on the window's event loop. The pointer can be null, so callers of mainWindowApi()
 * check it first.
 */
#include "MainWindowApi.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QStatusBar>

namespace {

MainWindowApi* gInstance = nullptr;

} // namespace

MainWindowApi::~MainWindowApi() = default;

MainWindowApi* mainWindowApi()
{
    return gInstance;
}

void setMainWindowCursor(Qt::CursorShape shape)
{
    if (MainWindowApi* window = mainWindowApi()) {
        if (QMainWindow* w = window->mainWidget())
            w->setCursor(shape);
    }
}

void MainWindowApi::registerInstance(MainWindowApi* window)
{
    gInstance = window;
}

void MainWindowApi::unregisterInstance(MainWindowApi* window)
{
    // Only the registered window can clear the pointer: if a second one has registered since, the
    // end of the first leaves it in place.
    if (gInstance == window)
        gInstance = nullptr;
}

QStatusBar* MainWindowApi::statusBar()
{
    // QMainWindow creates a status bar on the first call if it has none.
    return mainWidget()->statusBar();
}

void MainWindowApi::showStatusMessage(const QString& text, int timeoutMs)
{
    statusBar()->showMessage(text, timeoutMs);
}

// The Czech literals are also the lookup keys of the translations, so a changed text loses its
// translation until the translation files follow. Codes outside 0 to 8 get the text for an unknown
// error.
QString MainWindowApi::plcErrorText(int code)
{
    // Translated in the main window's context, where the translation files
    // have them.
    switch (code) {
    case 0:
        return QCoreApplication::translate("MainWindow", "OK");
    case 1:
        return QCoreApplication::translate("MainWindow", "Nespecifikovaná chyba aplikace.");
    case 2:
        return QCoreApplication::translate("MainWindow", "Chyba komunikace se zařízením.");
    case 3:
        return QCoreApplication::translate("MainWindow", "Chybné heslo.");
    case 4:
        return QCoreApplication::translate("MainWindow", "Výrobní číslo zařízení není specifikované.");
    case 5:
        return QCoreApplication::translate("MainWindow", "Jméno zařízení není specifikované.");
    case 6:
        return QCoreApplication::translate("MainWindow", "Nepodařilo se načíst historii alarmů a událostí z databáze.");
    case 7:
        return QCoreApplication::translate("MainWindow", "Databázová operace skončila s chybou.");
    case 8:
        return QCoreApplication::translate("MainWindow", "Výrobní číslo nesouhlasí s číslem v záloze.");
    default:
        return QCoreApplication::translate("MainWindow", "Neznámá chyba.");
    }
}

bool MainWindowApi::queueClose()
{
    // The slot is found by its name at run time; renaming it still compiles, but the call then
    // returns false.
    return QMetaObject::invokeMethod(mainWidget(), "onClose", Qt::QueuedConnection);
}

bool MainWindowApi::queueConnectToPLC(bool autoEnter, Enums::Authorizations authorization, const QString& password,
                                      const QString& ip, ushort port)
{
    // A queued call stores copies of its arguments, so the caller's strings may go away before the
    // slot runs. The type names in Q_ARG have to match the slot's signature, and Qt's meta-type
    // system has to know each type.
    return QMetaObject::invokeMethod(mainWidget(), "connectToPLC", Qt::QueuedConnection, Q_ARG(bool, autoEnter),
                                     Q_ARG(Enums::Authorizations, authorization), Q_ARG(QString, password),
                                     Q_ARG(QString, ip), Q_ARG(ushort, port));
}
