#pragma once

#include <QString>

// Starts programs that outlive the caller (the installer of a new version).
// The program asks the current launcher; tests put in their own to record
// what would have been started, so that no test starts a process.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher();

    // Starts `commandLine` (program and arguments, split as a shell would)
    // detached from this process. True when it started.
    virtual bool startDetached(const QString& commandLine);

    // The launcher in use: the default one unless setCurrent() replaced it.
    static ProcessLauncher* current();
    // Puts `launcher` in use (null: the default one) and returns the one
    // used before. The caller keeps ownership.
    static ProcessLauncher* setCurrent(ProcessLauncher* launcher);
};
