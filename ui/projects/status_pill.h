#pragma once
// The rounded status pill of a project row; the workspace shows its stage with it too.

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "ui/projects/dashboard_status.h"

namespace sorvia::ui {

struct StatusPillLook {
  QColor foreground;  // icon and label
  QColor background;  // the same colour, faint
};

StatusPillLook statusPillLook(DashboardStatus status, Brightness brightness);

class StatusPill : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRadius = 9;
  static constexpr int kPaddingX = 12;
  static constexpr int kPaddingY = 7;
  static constexpr int kIcon = 18;
  static constexpr int kGap = 8;

  explicit StatusPill(DashboardStatus status, QWidget* parent = nullptr);

  DashboardStatus status() const { return status_; }
  void setStatus(DashboardStatus status);
  QString label() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  DashboardStatus status_;
  // The tinted icon, drawn again only when its colour or scale changes.
  QPixmap icon_;
  QColor iconColour_;
  qreal iconRatio_ = 0;
};

}  // namespace sorvia::ui
