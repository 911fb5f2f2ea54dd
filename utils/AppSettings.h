#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QSettings>

// The program's persistent settings, one object for the whole process:
// organisation "Talvex", application "Kelmaris", native format, user scope
// (~/.config/Talvex/Kelmaris.conf, or under $XDG_CONFIG_HOME). Made while
// static objects are initialised, before main runs, and written back when the
// process ends. Use it from the GUI thread.
extern TALVEXQTUTILS_EXPORT QSettings appSettings;
