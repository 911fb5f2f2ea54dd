#ifndef PLCSIMDEFSETUP_H
#define PLCSIMDEFSETUP_H

#include "PlcSimDefLayout.h"

#include <QString>
#include <QStringList>

#include <memory>

class PlcSimAnimator;
class PlcSimEngine;
class PlcSimWebStore;
class QCommandLineParser;
class QTemporaryDir;

/// The options of kelmaris-plcsim that make it the controller a definition
/// file describes, and the web-store stub:
///
///   --deffile FILE      plain XML or stored (.def) definition file: device
///                       type and software version (unless --device-type or
///                       --sw-version are given), the memory map, and the file
///                       itself on the SD card under //DefFiles/<type>/
///   --name, --serial    the name and serial-number parameters
///   --password-user, --password-service, --password-master, --password-factory
///   --values FILE       NAME=VALUE lines (NAME or NAME.ITEM, "#" comments)
///   --set NAME=VALUE    one value (repeatable; after the values file)
///   --vary NAME         a state that drifts slowly (repeatable)
///   --toggle NAME       a BOOL state that switches every 10 s (repeatable)
///   --vary-all          every numeric state drifts, every BOOL state toggles
///   --tick-ms MS        how often the changing states change (default 1000)
///   --static            no changing states (by default the first TS_REAL
///                       state drifts and the first TS_BOOL state toggles)
///   --web-port PORT     serve the web store on 127.0.0.1:PORT (0: any)
///   --web-store DIR     its root (<type>/<file>.def); default the SD card's
///                       DefFiles directory
///
/// Without --sdcard the SD card is a temporary directory that lives as long
/// as this object. The object must outlive the event loop.
class PlcSimDefSetup
{
public:
    PlcSimDefSetup();
    ~PlcSimDefSetup();
    PlcSimDefSetup(const PlcSimDefSetup&) = delete;
    PlcSimDefSetup& operator=(const PlcSimDefSetup&) = delete;

    static void addOptions(QCommandLineParser& parser);
    /// Applies the options above to \a engine (after its own options).
    /// Nothing happens without --deffile.
    bool configure(const QCommandLineParser& parser, PlcSimEngine& engine, QString* error);
    /// Starts the web store when --web-port is given.
    bool startWebStore(const QCommandLineParser& parser, QString* error);
    /// Lines describing what was set up, for the program's start-up output.
    QStringList summary() const { return mSummary; }

    const PlcSimDefLayout& layout() const { return mLayout; }
    PlcSimWebStore* webStore() const { return mWeb.get(); }

private:
    PlcSimDefLayout mLayout;
    std::unique_ptr<QTemporaryDir> mTempSd;
    std::unique_ptr<PlcSimAnimator> mAnimator;
    std::unique_ptr<PlcSimWebStore> mWeb;
    QString mSdDir;
    QStringList mSummary;
};

#endif // PLCSIMDEFSETUP_H
