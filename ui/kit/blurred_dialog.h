#pragma once
// Modal dialogs without a nested event loop. The dialog covers the whole window: a blurred,
// darkened snapshot of it, the content centred at its own size, focus kept inside, a 200 ms
// fade. Only a dismissible dialog answers "no" to a backdrop click or Esc.

#include <functional>
#include <optional>

#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::kit {

// The dialog's layer over the window; the content reaches it to close the dialog.
class BlurredDialog : public QWidget {
  Q_OBJECT
 public:
  // Covers context's window; the answer goes to context only while it exists. It appears at
  // once, or, when another dialog of the window is fading out, as soon as that one is gone.
  BlurredDialog(QWidget* context, bool barrierDismissible);
  ~BlurredDialog() override;

  // Closes with a value; later calls do nothing.
  void close(QVariant value);
  template <class T>
  void accept(T value) {
    close(QVariant::fromValue(std::move(value)));
  }
  // Closes without a value, as a dismissal does.
  void dismiss();

  bool barrierDismissible() const { return dismissible_; }
  QWidget* content() const { return content_; }
  void setContent(QWidget* content);
  Deferred<std::optional<QVariant>> result() const { return result_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(std::optional<QVariant> value);
  // Shows the dialog over a snapshot of the window once no other dialog is fading out.
  void appearWhenClear();
  void centre();
  void focusFirst();
  void confineFocus(QWidget* now);

  bool dismissible_;
  bool closing_ = false;
  bool appeared_ = false;
  QPixmap backdrop_;
  QPointer<QWidget> content_;
  QPointer<QWidget> caller_;
  QPointer<QWidget> focusBefore_;
  Deferred<std::optional<QVariant>> result_;
};

// A Gaussian blur of the given sigma (in pixels of the image) over both directions.
QImage gaussianBlur(const QImage& image, double sigma);
// The dialog's backdrop: the window's snapshot blurred by sigma in device-independent pixels,
// computed at half size for speed.
QImage blurBackdrop(const QImage& snapshot, double sigma);

// Opens a dialog over context's window; builder makes its content for the dialog. Yields the
// value the dialog closed with, or none when dismissed or when context was deleted before the
// answer.
Deferred<std::optional<QVariant>> openBlurredDialog(QWidget* context, const std::function<QWidget*(BlurredDialog&)>& builder,
                                                    bool barrierDismissible = true);

template <class T>
QCoro::Task<std::optional<T>> showBlurredDialog(std::function<QWidget*(BlurredDialog&)> builder, QWidget* context,
                                                bool barrierDismissible = true) {
  auto value = co_await openBlurredDialog(context, builder, barrierDismissible);
  if (!value || !value->template canConvert<T>()) co_return std::nullopt;
  co_return value->template value<T>();
}

}  // namespace sorvia::kit
