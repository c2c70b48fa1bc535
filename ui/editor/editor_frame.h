#pragma once
// The finish editor's frame: a progress indicator while it loads, then either the fallback
// view (nothing to edit, with the selection's arrangements) or the main view: the top row, the
// notices, the action bar in its card and the work area, where the gallery and the pages panel
// go once their owners hand them in.

#include <functional>

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/editor_arrange.h"
#include "ui/editor/editor_controller.h"
#include "ui/editor/editor_frame_state.h"
#include "ui/kit/clock.h"
#include "ui/workspace/inline_editor.h"

class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace sorvia::ui {

class ActionBar;
class ArrangementsList;

// The frame of the editor's panels: a filled surface with rounded corners and a thin border,
// in the theme's line colour unless given one.
class EditorCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;
  explicit EditorCard(QWidget* parent = nullptr, std::optional<QColor> border = std::nullopt, int borderWidth = 1);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> border_;
  int borderWidth_;
};

// A photo's mark in amber: a star for a highlight, a sparkle for a creation; with shadow, on a
// blurred dark shadow so that it reads on a photo.
QPixmap markIcon(bool highlight, bool shadow = false, int size = 18, double dpr = 1.0);

// The gallery and the pages panel side by side or one above the other, by the editor's width.
class EditorWorkArea : public QWidget {
  Q_OBJECT
 public:
  explicit EditorWorkArea(QWidget* parent = nullptr);

  // Takes ownership; the placeholder it replaces goes.
  void setGallery(QWidget* gallery);
  void setPagesPanel(QWidget* panel);
  QWidget* gallery() const { return gallery_; }
  QWidget* pagesPanel() const { return panel_; }
  const WorkAreaGeometry& geometryNow() const { return geometry_; }
  // Told whenever the layout changes, so that the panels can follow it.
  std::function<void(const WorkAreaGeometry&)> onGeometry;
  // The width the layout follows: the editor's, not the window's.
  void setEditorWidth(int width);

 private:
  void replace(QPointer<QWidget>& slot, QWidget* widget);
  void place();

  QPointer<QWidget> gallery_;
  QPointer<QWidget> panel_;
  QWidget* wide_;
  QScrollArea* narrow_;
  QStackedLayout* modes_;
  WorkAreaGeometry geometry_;
  bool placed_ = false;
};

class FinishEditor : public QWidget {
  Q_OBJECT
 public:
  // With a host's toolbar slot the editor hands its toolbar controls there and shows no top row
  // of its own; the host's bin values follow and switch the Rejected view.
  FinishEditor(Project project, ImportedSelection selection, ArrangeServices services, kit::Clock& clock,
               QWidget* parent = nullptr, EditorHost host = {});
  ~FinishEditor() override;

  FinishEditorController& controller() { return *controller_; }
  ActionBar* actionBar() const { return actionBar_; }
  EditorWorkArea* workArea() const { return workArea_; }

  // What the close button does once the editor may close, and when it may not.
  std::function<void()> onClose;
  std::function<void()> onCloseRefused;
  // The arrange steps; tests put their own in place of the dialogs.
  EditorArrangeSteps arrangeSteps;

  // The frame owns what it is given.
  void setGalleryWidget(QWidget* gallery);
  void setPagesPanelWidget(QWidget* panel);
  // Shown first among the notices while a correction round is open.
  void setRoundBanner(QWidget* banner);

  EditorView view() const { return view_; }
  // The host shows a Rejected toggle of its own (the workspace's sidebar).
  bool hostHasBinToggle() const { return !host_.binActive.isNull(); }
  // The info button and the search field, in the top row or in the host's toolbar slot.
  QWidget* toolbarControls() const { return controls_; }

  QCoro::Task<> arrange();
  QCoro::Task<> showArrangements();
  QCoro::Task<> showInfo();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void rebuildTopRow();
  // Tells the host's values what the editor shows now.
  void tellHost();
  void rebuildNotices();
  void rebuildFallback();
  QWidget* notice(NoticeKind kind, QWidget* parent);
  void applyFade();
  void close();
  ArrangementsList* arrangementsList(QWidget* parent);

  FinishEditorController* controller_;
  QStackedLayout* outer_;
  QWidget* body_;
  QStackedLayout* views_;
  QWidget* fallback_;
  QVBoxLayout* fallbackColumn_;
  QWidget* main_;
  QVBoxLayout* mainColumn_;
  QWidget* topRow_;
  QPointer<QWidget> controls_;
  EditorHost host_;
  QToolButton* info_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* close_ = nullptr;
  QWidget* notices_;
  QVBoxLayout* noticeColumn_;
  QPointer<QWidget> roundBanner_;
  std::vector<QPointer<QWidget>> fading_;
  ActionBar* actionBar_;
  EditorWorkArea* workArea_;
  QPointer<QWidget> fallbackContent_;
  QPointer<ArrangementsList> fallbackList_;
  QPointer<ArrangementsList> dialogList_;
  EditorView view_ = EditorView::loading;
  std::vector<NoticeKind> shownNotices_;
  std::string noticeSignature_;
  bool started_ = false;
};

}  // namespace sorvia::ui
