/*
 * Turns a site path or a server-given address into something the default browser can open, and
 * tells the user the address when that fails. openSorviaPage() adds the site's base and hands over
 * to openOrTell(), which runs the blocking open on the pool and comes back to report a failure.
 */
#include "ui/account/web_pages.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "config/site_config.h"
#include "core/account/browser_launcher.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/pool.h"

namespace sorvia::ui {

BrowserOpen defaultBrowserOpener() {
  return [](const std::string& address) { launchInSystemBrowser(address); };
}

QString sorviaPageAddress(const QString& path) {
  return QString::fromUtf8(config::kSiteBaseUrl.data(), static_cast<qsizetype>(config::kSiteBaseUrl.size())) + path;
}

QString serverAddressOrSite(const std::optional<std::string>& address) {
  if (address && isLaunchableAddress(*address)) {
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) {
      return QString::fromStdString(*address);
    }
  }
  return sorviaPageAddress(QStringLiteral("/"));
}

QString openInBrowserText(const QString& address) {
  return QStringLiteral("Open ") + address + QStringLiteral(" in your browser.");
}

QCoro::Task<> openOrTell(QWidget* context, QString address, BrowserOpen open) {
  // The bar is looked up first: the page that asked may be gone when the browser answers.
  QPointer<kit::MessageBar> bar(context ? kit::MessageBar::of(context) : nullptr);
  bool opened = false;
  try {
    // The pool job owns its opener and its text, so it shares nothing with this coroutine's frame.
    // Whatever it throws comes out of co_await and ends in the catch below.
    auto launch = [open = std::move(open), target = address.toStdString()] { open(target); };
    co_await kit::onPool(std::move(launch));
    opened = true;
  } catch (...) {
    opened = false;
  }
  if (!opened && bar) bar->showMessage(openInBrowserText(address));
}

QCoro::Task<> openSorviaPage(QWidget* context, QString path, BrowserOpen open) {
  co_await openOrTell(context, sorviaPageAddress(path), std::move(open));
}

}  // namespace sorvia::ui
