#pragma once
// The banners above the project list: the start-up recovery banners and the retention
// notices. Both build from their state and report the buttons pressed.

#include <string>
#include <vector>

#include <QWidget>

#include "ui/projects/startup_banners.h"

class QVBoxLayout;

namespace sorvia::ui {

class StartupRecoveryBanner : public QWidget {
  Q_OBJECT
 public:
  explicit StartupRecoveryBanner(QWidget* parent = nullptr);
  void setBanners(const std::vector<RecoveryBanner>& banners);

 Q_SIGNALS:
  void dismissed(sorvia::ui::RecoveryBanner::Kind kind);

 private:
  std::vector<RecoveryBanner> banners_;
  QVBoxLayout* column_;
};

class RetentionBanner : public QWidget {
  Q_OBJECT
 public:
  explicit RetentionBanner(QWidget* parent = nullptr);
  void setNotices(const std::vector<RetentionNotice>& notices);

 Q_SIGNALS:
  void erasedDismissed();
  void reopenRequested(const std::string& projectId);

 private:
  std::vector<RetentionNotice> notices_;
  QVBoxLayout* column_;
};

}  // namespace sorvia::ui
