#pragma once

// The widget kit's pictures and the program's translations are compiled into
// the static library CorvaneApp, whose resource files the linker would drop:
// every user registers them through here first. Safe to call any number of times.
namespace QuiResources {

void init();

} // namespace QuiResources
