#pragma once
// The trail of links in a page header, first crumb to last, as narrow as its content.

#include <vector>

#include <QWidget>

#include "ui/shell/breadcrumbs_state.h"

namespace sorvia::ui {

class Breadcrumbs : public QWidget {
  Q_OBJECT

 public:
  explicit Breadcrumbs(std::vector<Crumb> crumbs, QWidget* parent = nullptr);

  const std::vector<Crumb>& crumbs() const { return crumbs_; }

 private:
  std::vector<Crumb> crumbs_;
};

}  // namespace sorvia::ui
