#pragma once

#include "util/restserver/RestTypes.h"

namespace Server {

// Whether a request may reach a server that listens on 127.0.0.1 at this
// port: a browser page elsewhere must not drive it, directly or through a
// name that resolves here (DNS rebinding). Empty when it may; else why not.
//  - exactly one Host, naming 127.0.0.1 or localhost with the port;
//  - no Origin, or one naming the same;
//  - no Referer, or one whose origin is the same;
//  - no Sec-Fetch-Site, or "same-origin" or "none".
QString loopbackRefusal(const Request& request, int port);

} // namespace Server
