/*
 * Defines the one settings object that the header declares extern.
 */
#include "AppSettings.h"

QSettings appSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvex"),
                      QStringLiteral("Kelmaris"));
