#pragma once

namespace Utf8Codec {

// Makes the local 8-bit conversions UTF-8, whatever LANG says (CI may run with
// LANG=C, which would turn Chinese text into "?").
void install();

} // namespace Utf8Codec
