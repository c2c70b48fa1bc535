#pragma once
// Items placed left to right, wrapping onto new rows; its height follows its width.

#include <vector>

#include <QLayout>
#include <QRect>
#include <QSize>

namespace sorvia::kit {

// Where items of the given sizes go in a row of width, starting at the origin. An item wider
// than the row gets a row of its own, cut to the width.
std::vector<QRect> flowPlaces(const std::vector<QSize>& sizes, int width, int hSpacing, int vSpacing);

class FlowLayout : public QLayout {
  Q_OBJECT
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

  int horizontalSpacing() const { return hSpacing_; }
  int verticalSpacing() const { return vSpacing_; }

 private:
  // The visible items' places inside rect; the height used.
  int place(const QRect& rect, bool apply) const;

  std::vector<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
};

}  // namespace sorvia::kit
