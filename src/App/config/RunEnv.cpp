/*
 * Defines the shared run settings, which start empty and undecided.
 */
#include "config/RunEnv.h"

QString RunEnv::edition;
int RunEnv::area = 0;
QString RunEnv::address;
