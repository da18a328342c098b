/*
 * Exports symbols while the Comm library itself is built, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(QUILLET_COMM_LIBRARY)
#define QUILLET_COMM_EXPORT Q_DECL_EXPORT
#else
#define QUILLET_COMM_EXPORT Q_DECL_IMPORT
#endif
