#pragma once
// What a person looking at a window would call broken, read from the live widget tree rather than
// the pixels: a horizontal scroll bar, a button or label too small for its text, two widgets of
// one layout on top of each other, text that sticks out of the box that holds it, and a window
// that cannot be as small as it was asked to be.

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace sorvia::test {

struct LayoutFault {
  QString rule;    // "horizontal scroll bar", "text cut", "overlap", "outside its box", "window too small"
  QString widget;  // the widget's path: its named ancestors, then its name or class and text
  QString detail;  // the measure that broke, in pixels
};

// The faults of window's visible widgets. asked: the size the window was given.
std::vector<LayoutFault> checkLayout(const QWidget& window, QSize asked);

// A widget's named ancestors from the window down, then its own name (or class) and the start
// of its text: "workspace-page/ready-card/QLabel \"Share the code\"".
QString widgetPath(const QWidget* widget);

// A fault the screens still have, waiting for its mend. screens: wildcards over the picture's
// name; widget: part of the fault's path; rule: the fault's rule ("theme switch": the picture
// after a switch there and back differs from the fresh one).
struct KnownLayoutFault {
  const char* screens;
  const char* rule;
  const char* widget;
  const char* reason;
};

// The faults the screens have today; each is reported as a warning, not a failure.
const std::vector<KnownLayoutFault>& knownLayoutFaults();

// The known fault that covers fault on screen, or none.
const KnownLayoutFault* knownFault(const QString& screen, const LayoutFault& fault);

}  // namespace sorvia::test
