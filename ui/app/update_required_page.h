#pragma once
// The page that replaces the whole application while this version is below the server's
// minimum: "Update now" opens the download, "I've updated, check again" asks the server again.

#include <memory>

#include <QWidget>

#include "core/account/update_policy.h"
#include "ui/account/web_pages.h"
#include "ui/theme/thread_relay.h"

class QLabel;
class QPushButton;

namespace sorvia::app {

class UpdateRequiredPage : public QWidget {
  Q_OBJECT

 public:
  // "Update now" opens the cached download address only when it is https with a host (it came
  // from the server), else the product site's root; a browser that fails is ignored.
  UpdateRequiredPage(std::shared_ptr<UpdatePolicy> policy, ui::BrowserOpen open = ui::defaultBrowserOpener(),
                     QWidget* parent = nullptr);
  ~UpdateRequiredPage() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void followPolicy();
  void paintLogo();

  std::shared_ptr<UpdatePolicy> policy_;
  ui::BrowserOpen open_;
  QLabel* logo_ = nullptr;
  QLabel* notes_ = nullptr;
  QPushButton* checkAgain_ = nullptr;
  ui::ThreadRelay relay_{this};
  ListenerList::Id listener_ = 0;
};

}  // namespace sorvia::app
