#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QString>
#include <QVector>

#include <mutex>

struct FaultInfo;
struct Dwfl;

// Turns a thread's stack into text, one line per frame:
//   "module, symbol, file(line) + offset"
// module: the file the address lies in (without its directory), symbol: the
// function's bare name, place: the source file (without its directory), the line
// and the distance of the address from the start of that line; "???" for an
// unknown module or symbol and an empty place without line information.
//
// One process-wide instance (instance()) serves every crash report; it dumps one
// stack at a time.
class TALVEXQTUTILS_EXPORT StackDump
{
public:
    StackDump();
    ~StackDump();

    StackDump(const StackDump&) = delete;
    StackDump& operator=(const StackDump&) = delete;

    static StackDump& instance();

    // The faulting stack of `info`, from the faulting frame on, without limit.
    // Returns what createStackDumpH returns.
    int createStackDump(const FaultInfo* info, QString& out);
    // The calling thread's own stack; its first frame lies inside this function.
    // Frames before `skip` are left out, and at most `count` are written.
    int createStackDump(QString& out, int skip, int count);

    // A demangled C++ name cut to the bare name: no return type, parameter list,
    // qualifiers or clone suffix ("void ns::f<int>(int) const" gives "ns::f<int>").
    static QString bareName(const QString& demangled);

protected:
    // The walk itself over the program counters `pcs`: 1 when it ran, 0 when the
    // symbol reader cannot be set up. `out` is cleared first in either case. When
    // `firstExact` the first address is the faulting instruction, otherwise every
    // address is a return address.
    int createStackDumpH(const QVector<quintptr>& pcs, bool firstExact, QString& out, int skip, int count);
    // Where separate debug information is looked for, ";"-separated: the current
    // directory, the program's directory, then "_NT_SYMBOL_PATH",
    // "_NT_ALTERNATE_SYMBOL_PATH" and "SYSTEMROOT", each only when it has a value.
    void getSymbolSearchPath(QString& path);
    // Reports the process's loaded modules to the symbol reader.
    void loadModuleSymbols();
    void lock();
    void unlock();

private:
    QString describeFrame(quintptr pc, bool exact);

    std::mutex mMutex;
    Dwfl* mDwfl = nullptr; // only during a walk
};
