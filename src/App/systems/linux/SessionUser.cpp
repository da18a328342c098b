/*
 * Identifies the user by real id and tests for root by effective id.
 */
#include "systems/SessionUser.h"

#include <unistd.h>

QString sessionUserId()
{
    return QString::number(::getuid());
}

bool sessionUserIsRoot()
{
    return ::geteuid() == 0;
}
