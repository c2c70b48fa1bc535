#pragma once
// The page that replaces the whole application while this version is below the server's
// minimum: "Update now" opens the download, "I've updated, check again" asks the server again.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "core/account/update_policy.h"
#include "ui/theme/thread_relay.h"

class QLabel;
class QPushButton;

namespace sorvia::app {

// Opens an address in the browser without waiting for it; failures are the opener's to swallow.
using WebOpener = std::function<void(QWidget* context, const std::string& address)>;

// Runs the system browser on the pool; a refused address or a browser that fails is ignored.
void openInBrowserQuietly(QWidget* context, const std::string& address);

// Where "Update now" goes: the download address only when it is an https address with a host,
// since it comes from the server or its cache; the product site's root otherwise.
std::string updateAddress(const std::optional<std::string>& downloadUrl, const std::string& siteRoot);

class UpdateRequiredPage : public QWidget {
  Q_OBJECT

 public:
  UpdateRequiredPage(std::shared_ptr<UpdatePolicy> policy, std::string siteRoot, WebOpener open,
                     QWidget* parent = nullptr);
  ~UpdateRequiredPage() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void followPolicy();
  void paintLogo();

  std::shared_ptr<UpdatePolicy> policy_;
  std::string siteRoot_;
  WebOpener open_;
  QLabel* logo_ = nullptr;
  QLabel* notes_ = nullptr;
  QPushButton* checkAgain_ = nullptr;
  ui::ThreadRelay relay_{this};
  ListenerList::Id listener_ = 0;
};

}  // namespace sorvia::app
