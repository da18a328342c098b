/*
 * Replaces Qt's process-wide locale codec, used by later toLocal8Bit() calls.
 */
#include "Utf8Codec.h"

#include <QTextCodec>

namespace Utf8Codec {

void install()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

} // namespace Utf8Codec
