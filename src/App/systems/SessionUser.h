#pragma once

#include <QString>

// The numeric id of the user the program runs for, as decimal text: what
// makes a name per user (the single-instance socket and lock).
QString sessionUserId();
// The program runs as the superuser (Chromium's sandbox refuses to then).
bool sessionUserIsRoot();
