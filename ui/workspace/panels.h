#pragma once
// The workspace's summary panels beside or above the stage card, and the card of the page's
// other actions. They draw their facts; a change of facts rebuilds their rows in place, so the
// cover keeps its picture while a new one loads.

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QFrame>
#include <QString>

#include "ui/workspace/panels_state.h"

class QLabel;
class QVBoxLayout;

namespace sorvia::kit {
class CachedImage;
class ElidedLabel;
class FlowLayout;
}  // namespace sorvia::kit

namespace sorvia::ui {

class ClampedText;
class OtherActionTile;

// The project's picture: the cover preview cropped to fill a rounded square, a tinted square
// when it cannot be read, the same with an icon when there is none.
class SideCover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 68;
  static constexpr int kRadius = 10;
  static constexpr int kDecodeWidth = 180;

  explicit SideCover(QWidget* parent = nullptr);
  void setPath(const std::optional<std::string>& path);
  bool showsImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<std::string> path_;
  kit::CachedImage* image_;
};

// The wide layout's card at the right of the main column.
class ProjectSidePanel : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kPadding = 24;

  explicit ProjectSidePanel(const ProjectFacts& facts, QWidget* parent = nullptr);
  void setFacts(const ProjectFacts& facts);
  const ProjectFacts& facts() const { return facts_; }

 private:
  void fillRows();

  ProjectFacts facts_;
  SideCover* cover_;
  ClampedText* name_;
  kit::ElidedLabel* subtitle_;
  QVBoxLayout* rows_;
  bool filled_ = false;
};

// The narrow layout's row of chips above the main column.
class ProjectSummaryStrip : public QFrame {
  Q_OBJECT
 public:
  explicit ProjectSummaryStrip(const ProjectFacts& facts, QWidget* parent = nullptr);
  void setFacts(const ProjectFacts& facts);
  const ProjectFacts& facts() const { return facts_; }

 private:
  ProjectFacts facts_;
  kit::FlowLayout* chips_;
  bool filled_ = false;
};

struct OtherAction {
  QString key;
  QString icon;
  QString title;
  QString subtitle;
  std::function<void()> onTap;  // none: the tile cannot be tapped
};

class OtherActionsCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kPadding = 24;

  explicit OtherActionsCard(std::vector<OtherAction> actions, QWidget* parent = nullptr);
  bool isEmpty() const { return empty_; }
  int innerWidth() const;
  int columns() const;
  const std::vector<OtherActionTile*>& tiles() const { return tiles_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sizeTiles();

  bool empty_;
  std::vector<OtherActionTile*> tiles_;
};

// One tappable tile of the card; its whole area is the button.
class OtherActionTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;
  static constexpr int kPadding = 16;

  OtherActionTile(OtherAction action, QWidget* parent = nullptr);

  // Absent: the tile is not tappable.
  void setOnTap(std::function<void()> onTap);

  // The card's column width; the tile's height follows it.
  void setTileWidth(int width);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OtherAction action_;
  int tileWidth_ = 0;
};

}  // namespace sorvia::ui
