#pragma once
// The workspace's small dialogs: a yes-or-no question, a notice with one button, the
// send-by-hand dialog and the details dialog. All open through the blurred dialog host; none
// runs a nested event loop.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/blurred_dialog.h"

class QVBoxLayout;

namespace sorvia::ui {

// A question with a text button that answers no and a filled button that answers yes.
struct Question {
  QString key;  // the dialog's objectName
  QString title;
  QString body;
  QString cancelLabel = QStringLiteral("Cancel");
  QString confirmLabel;
  QString cancelKey;  // the buttons' objectNames; may be empty
  QString confirmKey;
};

inline constexpr int kDialogPadding = 24;

// A dialog's rounded surface keyed key; its content goes into the returned column.
QVBoxLayout* dialogSurface(QWidget* box, const QString& key, int spacing = 16);

// The question's content for dialog; its buttons close it with false and true.
QWidget* questionContent(kit::BlurredDialog& dialog, const Question& question);

// True only for the confirm button; a click outside, Esc, or the context going away answer false.
QCoro::Task<bool> ask(QWidget* context, Question question);

// A notice with a single button that closes it; a click outside closes it too.
QCoro::Task<> tell(QWidget* context, QString key, QString title, QString body, QString buttonLabel);

// Every send and share action ends here: how to hand the package over by hand. openFolder is
// what "Package folder" does; the dialog stays open after it.
QCoro::Task<> showSendToCustomerDialog(QWidget* context, std::function<void()> openFolder);

struct DetailRow {
  QString label;
  QString value;

  bool operator==(const DetailRow&) const = default;
};

// Label-and-value rows in display order, the values selectable, and a "Close" button.
QCoro::Task<> showDetailsDialog(QWidget* context, std::vector<DetailRow> rows);

// "All customer selections": the content (made for its parent) in a scrolling area and "Close".
QCoro::Task<> showSelectionsDialog(QWidget* context, std::function<QWidget*(QWidget* parent)> content);

}  // namespace sorvia::ui
