/*
 * Exports symbols while the Contract library itself is built, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(QUILLET_CONTRACT_LIBRARY)
#define QUILLET_CONTRACT_EXPORT Q_DECL_EXPORT
#else
#define QUILLET_CONTRACT_EXPORT Q_DECL_IMPORT
#endif
