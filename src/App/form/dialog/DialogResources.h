#pragma once

// The pictures of the voice tip, the volume window and the translation
// dialogs, compiled into the static CorvaneApp: each of those registers them
// through here first. Safe to call any number of times.
namespace DialogResources {

void init();

} // namespace DialogResources
