#pragma once
// Opens the product's web pages, and any other address, in the default browser; when no browser
// can be started the user is told the address in the window's message bar instead.

#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace sorvia::ui {

// Asks the system to open the address and blocks until it has; throws when it could not. Runs
// on the pool.
using BrowserOpen = std::function<void(const std::string& address)>;

// launchInSystemBrowser.
BrowserOpen defaultBrowserOpener();

// The site's base address followed by path ("/terms").
QString sorviaPageAddress(const QString& path);

// An address that came from the server or its cache, if it is https with a host; otherwise the
// site's root, so nothing the server sends can make the browser open anything else.
QString serverAddressOrSite(const std::optional<std::string>& address);

// "Open <address> in your browser."
QString openInBrowserText(const QString& address);

// Opens address with open; a failure of any kind shows openInBrowserText in the message bar of
// context's window, if it has one. Never fails.
QCoro::Task<> openOrTell(QWidget* context, QString address, BrowserOpen open = defaultBrowserOpener());

// openOrTell over the site's page at path.
QCoro::Task<> openSorviaPage(QWidget* context, QString path, BrowserOpen open = defaultBrowserOpener());

}  // namespace sorvia::ui
