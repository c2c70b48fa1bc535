/*
 * Walks the live widget tree of a window and collects the places where the geometry cannot hold
 * the content. checkLayout visits the window and then its shown descendants, and sends each
 * through the checks for its type and through the box and overlap checks, which append to one
 * shared list of faults. The checks compare size hints and rectangles, so the window has to be
 * shown and laid out before the call. textOf decides which text counts as drawn, and widgetPath
 * turns a widget into the name a fault carries. knownFault afterwards matches a single fault
 * against the list of tolerated ones.
 */
#include "tests/ui/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <set>

#include "ui/kit/elided_label.h"

namespace sorvia::test {

namespace {

// A pixel either way is rounding, not a fault.
constexpr int kSlack = 1;

// isVisible is already false when an ancestor is hidden; the size test also drops widgets squeezed
// to nothing, which have no area to measure.
bool shown(const QWidget* widget) { return widget->isVisible() && !widget->size().isEmpty(); }

// The text a widget draws, as plain text; empty for widgets that draw none.
QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    // Markup is stripped so that tags are not counted as words or measured as text. A label set to
    // PlainText draws its tags literally, so its text stays as it is.
    if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
      QTextDocument document;
      document.setHtml(label->text());
      return document.toPlainText();
    }
    return label->text();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    const auto* tool = qobject_cast<const QToolButton*>(widget);
    // An icon-only tool button may carry a text it never draws; the empty answer keeps it out of
    // the text checks.
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
    return button->text();
  }
  if (const auto* elided = qobject_cast<const kit::ElidedLabel*>(widget)) return elided->text();
  return {};
}

// Content scrolled out of a scroll area's view is hidden by design, not cut.
bool isViewport(const QWidget* widget) {
  const auto* area = widget->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
  // A scroll area has other child widgets too, such as its bars' containers, so having an area as
  // parent is not enough.
  return area && area->viewport() == widget;
}

// The numbers fill %1 and %2 and the word fills %3, though %3 stands earlier in the sentence: 120,
// 40 and "width" give "needs 120 px of width, has 40".
QString pixels(int needed, int has, const char* what) {
  return QStringLiteral("needs %1 px of %3, has %2").arg(needed).arg(has).arg(QLatin1String(what));
}

void checkScrollBar(const QScrollBar* bar, std::vector<LayoutFault>& faults) {
  if (bar->orientation() != Qt::Horizontal || !shown(bar)) return;
  // Qt puts a scroll area's bar inside a small container widget, so the area is found by climbing,
  // not by asking for the parent. The fault is put on the area; a bar that stands alone is
  // reported under its own path.
  const QWidget* owner = bar;
  while (owner && !qobject_cast<const QAbstractScrollArea*>(owner)) owner = owner->parentWidget();
  const auto* area = qobject_cast<const QAbstractScrollArea*>(owner);
  const QWidget* content = area ? area->viewport() : bar;
  QString detail = QStringLiteral("shown");
  // Only a view with a single child has one content width to tell. Children can also be plain
  // objects, hence the cast; otherwise the detail stays "shown".
  if (area && area->viewport()->children().size() == 1) {
    if (const auto* inner = qobject_cast<const QWidget*>(area->viewport()->children().front())) {
      detail = QStringLiteral("content %1 px wide in %2 px").arg(inner->width()).arg(content->width());
    }
  }
  faults.push_back({QStringLiteral("horizontal scroll bar"), widgetPath(owner ? owner : bar), detail});
}

// The longest run of characters without a space.
QString longestWord(const QString& text) {
  QString longest;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (word.size() > longest.size()) longest = word;
  }
  return longest;
}

void checkLabel(const QLabel* label, std::vector<LayoutFault>& faults) {
  const QString text = textOf(label);
  if (text.trimmed().isEmpty()) return;
  // An unwrapped label only grows sideways, so its width settles the matter and the wrapping
  // measures below are skipped.
  if (!label->wordWrap()) {
    const int needed = label->sizeHint().width();
    if (needed > label->width() + kSlack) {
      faults.push_back({QStringLiteral("text cut"), widgetPath(label), pixels(needed, label->width(), "width")});
    }
    return;
  }
  // A wrapped label's size hint assumes a width of its own choosing, so the height is asked for at
  // the width it really has. Needing 48 px in 32 is a fault, needing 33 is within the slack.
  const int needed = label->heightForWidth(label->width());
  if (needed > label->height() + kSlack) {
    faults.push_back({QStringLiteral("text cut"), widgetPath(label), pixels(needed, label->height(), "height")});
  }
  // The margin lies on both sides, the indent on one. A negative indent, Qt's default, counts as
  // none here: contents of 200 px with margin 4 and indent 10 leave 182.
  const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
  const QString word = longestWord(text);
  const int wordWidth = label->fontMetrics().horizontalAdvance(word);
  // Wrapping happens between words, so a word wider than the line is cut even when the height
  // fits. The return keeps the same narrow column from being reported again as badly wrapped.
  if (wordWidth > room + kSlack) {
    faults.push_back({QStringLiteral("text cut"), widgetPath(label),
                      QStringLiteral("the word \"%1\" needs %2 px, the line has %3").arg(word).arg(wordWidth).arg(room)});
    return;
  }
  // Wrapped nearly a word a line: a column nobody reads.
  const int words = static_cast<int>(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
  const int lines = needed / std::max(1, label->fontMetrics().lineSpacing());
  // True when the lines come to at least three fifths of the words: 10 words on 6 lines give 30 >=
  // 30, a fault, while 5 lines give 25 and pass. Texts under five words are exempt, since a short
  // caption may well take a line for each.
  if (words >= 5 && lines * 5 >= words * 3) {
    faults.push_back({QStringLiteral("text cut"), widgetPath(label),
                      QStringLiteral("%1 words wrapped into %2 lines of %3 px").arg(words).arg(lines).arg(room)});
  }
}

void checkButton(const QAbstractButton* button, std::vector<LayoutFault>& faults) {
  if (textOf(button).trimmed().isEmpty()) return;
  // The hint includes the style's padding and the icon as well as the text.
  const int needed = button->sizeHint().width();
  if (needed > button->width() + kSlack) {
    faults.push_back({QStringLiteral("text cut"), widgetPath(button), pixels(needed, button->width(), "width")});
  }
}

// Text that reaches past the edge of a box above it: the first such box, up to the window. A
// scroll area's view hides what is scrolled away above and below by design; sideways it cuts
// unless its scroll bar shows (a fault of its own). Reported once for the widget that sticks out
// of the box, with the first text it cuts.
void checkInsideBoxes(const QWidget* widget, std::set<const QWidget*>& reported, std::vector<LayoutFault>& faults) {
  if (textOf(widget).trimmed().isEmpty()) return;
  QRect rect = widget->rect();
  const QWidget* inner = widget;
  for (const QWidget* box = widget->parentWidget(); box; box = box->parentWidget()) {
    // rect moves from inner's coordinates into those of box, so each round compares like with
    // like. A text at x 150 in a card at x 10 is at 150 for the card and at 160 for the window.
    rect = rect.translated(inner->pos());
    const QRect room = box->rect();
    const bool sideways = std::max(room.left() - rect.left(), rect.right() - room.right()) > kSlack;
    const bool view = isViewport(box);
    const auto* area = view ? qobject_cast<const QAbstractScrollArea*>(box->parentWidget()) : nullptr;
    const int past = view ? (sideways && !area->horizontalScrollBar()->isVisible()
                                 ? std::max(room.left() - rect.left(), rect.right() - room.right())
                                 : 0)
                          : std::max({room.left() - rect.left(), rect.right() - room.right(),
                                      room.top() - rect.top(), rect.bottom() - room.bottom()});
    if (past > kSlack) {
      // The set lives for the whole walk, so several texts inside one protruding widget give one
      // fault. The climb ends here even when the widget was reported before.
      if (reported.insert(inner).second) {
        faults.push_back({QStringLiteral("outside its box"), widgetPath(inner),
                          QStringLiteral("%1 px past the edge of %2, cutting %3")
                              .arg(past)
                              .arg(widgetPath(box), inner == widget ? QStringLiteral("its text") : widgetPath(widget))});
      }
      return;
    }
    // Beyond a view the rectangle may lie anywhere, because its content scrolls, so comparing it
    // with outer boxes would give false faults.
    if (view || box->isWindow()) return;
    inner = box;
  }
}

// The widgets a layout places, through its nested layouts; none for a stack, which shows one.
void placedBy(const QLayout* layout, std::vector<const QWidget*>& out) {
  // The pages of a stack share one rectangle and would all count as overlapping.
  if (qobject_cast<const QStackedLayout*>(layout)) return;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      // A hidden widget keeps an old geometry that may lie under its neighbours.
      if (shown(widget)) out.push_back(widget);
    } else if (QLayout* nested = item->layout()) {
      placedBy(nested, out);
    }
  }
}

void checkOverlap(const QWidget* parent, std::vector<LayoutFault>& faults) {
  if (!parent->layout()) return;
  std::vector<const QWidget*> placed;
  placedBy(parent->layout(), placed);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      // Widgets of nested layouts still have the same parent widget, so their geometries share one
      // coordinate system. Each pair is met once and reported on the one the layout holds first;
      // both sides must exceed the slack, so touching edges pass.
      const QRect both = placed[i]->geometry() & placed[j]->geometry();
      if (both.width() > kSlack && both.height() > kSlack) {
        faults.push_back({QStringLiteral("overlap"), widgetPath(placed[i]),
                          QStringLiteral("%1 x %2 px over %3").arg(both.width()).arg(both.height()).arg(widgetPath(placed[j]))});
      }
    }
  }
}

}  // namespace

QString widgetPath(const QWidget* widget) {
  QStringList names;
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    // Names starting with "qt_" belong to Qt's own inner widgets, such as a scroll area's
    // viewport, and would only lengthen the path.
    if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) names.prepend(up->objectName());
  }
  QString self = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                : widget->objectName();
  QString text = textOf(widget).simplified();
  if (!text.isEmpty()) {
    // A text of 32 characters stays whole; one of 33 becomes 31 and an ellipsis, 32 again.
    if (text.size() > 32) text = text.left(31) + QChar(0x2026);
    self += QStringLiteral(" \"%1\"").arg(text);
  }
  names.append(self);
  return names.join(QLatin1Char('/'));
}

std::vector<LayoutFault> checkLayout(const QWidget& window, QSize asked) {
  std::vector<LayoutFault> faults;
  std::set<const QWidget*> reported;
  if (window.size() != asked) {
    faults.push_back({QStringLiteral("window too small"), widgetPath(&window),
                      QStringLiteral("asked %1 x %2, the content keeps it at %3 x %4")
                          .arg(asked.width()).arg(asked.height()).arg(window.width()).arg(window.height())});
  }
  const auto visit = [&](const QWidget* widget) {
    if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) checkScrollBar(bar, faults);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) checkLabel(label, faults);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) checkButton(button, faults);
    checkInsideBoxes(widget, reported, faults);
    checkOverlap(widget, faults);
  };
  visit(&window);
  // findChildren also returns dialogs and popups that have this window as parent; the window()
  // test leaves them out, as their coordinates and size are their own.
  for (const QWidget* widget : window.findChildren<const QWidget*>()) {
    // A hidden ancestor hides the widget too; isVisible says so.
    if (shown(widget) && widget->window() == &window) visit(widget);
  }
  return faults;
}

const KnownLayoutFault* knownFault(const QString& screen, const LayoutFault& fault) {
  for (const KnownLayoutFault& known : knownLayoutFaults()) {
    // The wildcard must match the whole screen name, not a part of it.
    const QRegularExpression screens(
        QRegularExpression::wildcardToRegularExpression(QString::fromUtf8(known.screens)));
    if (screens.match(screen).hasMatch() && fault.rule == QLatin1String(known.rule) &&
        fault.widget.contains(QString::fromUtf8(known.widget))) {
      // The first entry whose three parts match wins. The pointer leads into the static list, so
      // it stays valid after the call.
      return &known;
    }
  }
  return nullptr;
}

}  // namespace sorvia::test
