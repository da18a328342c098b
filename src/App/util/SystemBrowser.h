#pragma once

#include <QString>

namespace SystemBrowser {

// Opens a web address with the system's default handler. Only http and https
// addresses with a host are opened: a page or a catalogue entry cannot start
// programs or open local files this way. Refusals are logged; false then.
bool openWebAddress(const QString& address);

} // namespace SystemBrowser
