/*
 * Splits a command line and starts it as a detached process, through a launcher that can be
 * swapped at run time.
 */
#include "ProcessLauncher.h"

#include <QProcess>
#include <QStringList>

namespace {

ProcessLauncher gDefaultLauncher;
ProcessLauncher* gLauncher = nullptr;

} // namespace

ProcessLauncher::~ProcessLauncher() = default;

bool ProcessLauncher::startDetached(const QString& commandLine)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

ProcessLauncher* ProcessLauncher::current()
{
    return gLauncher ? gLauncher : &gDefaultLauncher;
}

// With none set, this returns the default launcher, not null; passing the result back restores the
// earlier behaviour.
ProcessLauncher* ProcessLauncher::setCurrent(ProcessLauncher* launcher)
{
    ProcessLauncher* previous = current();
    gLauncher = launcher;
    return previous;
}
