/*
 * Marked symbols are exported when TALVEXQTUTILS_LIBRARY is defined, otherwise imported.
 */
#pragma once

#include <QtGlobal>

#if defined(TALVEXQTUTILS_LIBRARY)
#define TALVEXQTUTILS_EXPORT Q_DECL_EXPORT
#else
#define TALVEXQTUTILS_EXPORT Q_DECL_IMPORT
#endif
