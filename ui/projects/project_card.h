#pragma once
// One project's row in the project list, its thumbnail, and the table header that shares the
// row's column geometry. The rows build from ProjectCardState; the list page owns the states.

#include <filesystem>
#include <optional>

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/projects/project_card_state.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace sorvia::kit {
class CachedImage;
class ImageCache;
}  // namespace sorvia::kit

namespace sorvia::ui {

class StatusPill;

// The kit's image cache that every row's thumbnail shares, made on first use and owned by
// the application.
kit::ImageCache& projectThumbnailCache();

// The 72 x 58 picture of a row: the image through the image cache at a reduced width, or a
// placeholder without a path or when the file cannot be decoded.
class ProjectThumbnail : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 72;
  static constexpr int kHeight = 58;
  static constexpr int kDecodeWidth = 192;

  explicit ProjectThumbnail(QWidget* parent = nullptr);

  // Keeps the picture shown until the new one is decoded.
  void setPath(const std::optional<std::filesystem::path>& path);
  bool showsImage() const;

 signals:
  void imageChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<std::filesystem::path> path_;
  kit::CachedImage* image_;
};

class ProjectCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 76;  // 8 + 59 + 8 + the 1 px line
  static constexpr int kLineHeight = 59;
  static constexpr int kPaddingX = 12;
  static constexpr int kPaddingY = 8;

  ProjectCard(ProjectCardState state, bool isLast, QWidget* parent = nullptr);

  const ProjectCardState& state() const { return state_; }
  // Rebuilds the row's cells from a changed state; the widgets themselves stay.
  void setState(ProjectCardState state);
  void setLast(bool isLast);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void openRequested();
  // The summary is there only when the state is ready.
  void menuChosen(ProjectMenuAction action, std::optional<ProjectSummary> summary);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Fonts, colours and icons of the theme the palette shows.
  void applyTheme();
  void rebuild();
  void place(int width);
  int compactHeight(int width, bool apply);
  QCoro::Task<> openMenu();

  ProjectCardState state_;
  bool isLast_ = false;
  bool hovered_ = false;
  bool pressed_ = false;

  ProjectThumbnail* thumbnail_;
  QLabel* name_;
  QLabel* subtitle_;
  StatusPill* pill_;
  QWidget* photos_;
  QLabel* photosIcon_;
  QLabel* photosText_;
  QLabel* noPhotos_;
  QLabel* waiting_;
  QWidget* selections_;
  QLabel* selectionCounts_;
  QLabel* selectionLegend_;
  QLabel* noSelections_;
  QLabel* updated_;
  QPushButton* open_;
  QToolButton* menu_;
};

// The 40 px row of column titles above the rows.
class ProjectTableHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 40;

  explicit ProjectTableHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* titles_[ProjectTableColumns::kCount];
};

}  // namespace sorvia::ui

Q_DECLARE_METATYPE(sorvia::ui::ProjectMenuAction)
