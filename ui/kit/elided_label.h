#pragma once
// One line of plain text cut with an ellipsis to the width it gets.

#include <QString>
#include <QWidget>

namespace sorvia::kit {

class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QString text = {}, QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

  void setText(const QString& text);
  QString text() const { return text_; }
  // What is drawn at the current width.
  QString shownText() const;
  bool isElided() const { return shownText() != text_; }
  void setAlignment(Qt::Alignment alignment);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Qt::TextElideMode mode_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace sorvia::kit
