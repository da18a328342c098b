#pragma once

// The title panels' pictures (logo, refresh, default avatar) are compiled into
// the static library CorvaneApp, whose resource files the linker would drop:
// the panels register them through here first. Safe to call any number of times.
namespace PanelResources {

void init();

} // namespace PanelResources
