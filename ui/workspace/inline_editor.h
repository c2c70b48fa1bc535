#pragma once
// How the workspace page hosts the finish editor over its content without depending on the
// editor: the program sets a factory once the editor exists, and the page and the editor share
// three small values while it is open (the page owns them, the editor writes them, both follow
// the other's changes).

#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "ui/workspace/arrange_services.h"

namespace sorvia::ui {

class HostValueSignal : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

// A value with a change signal; setting the value it already holds tells nobody.
template <class T>
class HostValue : public HostValueSignal {
 public:
  explicit HostValue(T initial = T(), QObject* parent = nullptr) : HostValueSignal(parent), value_(std::move(initial)) {}

  const T& value() const { return value_; }
  void set(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    emit changed();
  }

 private:
  T value_;
};

using HostFlag = HostValue<bool>;
using HostCount = HostValue<int>;
// The editor's toolbar controls, shown by the host in its own top bar; nothing while none.
using ToolbarSlot = HostValue<QPointer<QWidget>>;

// What the host shares with the editor; each may be absent (the editor alone on its page).
struct EditorHost {
  QPointer<ToolbarSlot> toolbar;
  QPointer<HostFlag> binActive;  // the set-aside photos are showing
  QPointer<HostCount> binCount;  // photos set aside in the draft
};

// Makes the editor of selection as a child of parent; onClose runs once the editor agrees to
// close.
using InlineEditorFactory = std::function<QWidget*(QWidget* parent, Project project, ImportedSelection selection,
                                                   ArrangeServices services, EditorHost host,
                                                   std::function<void()> onClose)>;
void setInlineEditorFactory(InlineEditorFactory factory);
// Empty until the program sets one; the page then opens the editor as a page of its own.
const InlineEditorFactory& inlineEditorFactory();

}  // namespace sorvia::ui
