#pragma once

#include <QString>

// The program's own pages and how to tell them from other pages. Only these
// are heard on the bridge and receive the device login token.
namespace LocalPages {

// The browser's virtual host of the page folder (the setting
// BrowserSetting/PageHost, e.g. "corvane://pages"), without a trailing "/".
QString pageHost();
// <appDir>/assets/html, which the page host publishes.
QString pageFolder();
// pageHost() + "/" + path, e.g. hostUrl("common/index.html#/error").
QString hostUrl(const QString& path);

// Whether the address is one of the program's pages: under the page host, a
// file inside the page folder, or a page of the local web server on
// 127.0.0.1/localhost at its port while the server is in use.
bool isLocalPage(const QString& address);

} // namespace LocalPages
