/*
 * Builds the finish editor with all its parts, for a page on the screen stack or for a host's own
 * page. Both ways create the frame, set its close hooks and pass it to furnishFinishEditor, which
 * adds the gallery, key input, pages panel, round banner and action bar hooks. User actions then
 * start flows through those hooks. A refused close ends in a message that gives the reason, read
 * from the controller's state at that moment.
 */
#include "ui/editor_page/finish_editor_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/editor/action_bar.h"
#include "ui/editor/correction_rounds.h"
#include "ui/editor/correction_rounds_state.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/editor_keys.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/gallery/pages_panel.h"
#include "ui/gallery/pages_panel_dialogs.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/viewer/viewer_open.h"

namespace sorvia::ui {

namespace {

// Why the editor stays open, shown when the photographer tries to leave it.
void tellWhyItStays(QWidget* page, const FinishEditorState& state) {
  const QString why = closeRefusal(state);
  // An empty reason means nothing holds the editor, so no message is shown.
  if (why.isEmpty()) return;
  if (kit::MessageBar* bar = kit::MessageBar::of(page)) {
    // Takes down a message that is still up before the reason is shown for six seconds.
    bar->hideMessage();
    bar->showMessage(why, std::chrono::seconds(6));
  }
}

}  // namespace

// Each hook reaches the editor through a guard, since flows outlive a closed editor.
void furnishFinishEditor(FinishEditor* editor) {
  FinishEditorController& controller = editor->controller();
  QPointer<FinishEditor> shown(editor);
  QPointer<FinishEditorController> alive(&controller);

  // The gallery is made first because the key input and the panel's connections below need it.
  auto* gallery = new GalleryWidget(controller, editor);
  QPointer<GalleryWidget> grid(gallery);
  gallery->onOpenViewer = [grid, alive](const std::string& photoId, const PhotoIds& ids) {
    if (grid && alive) openPhotoViewer(grid, *alive, photoId, ids);
  };
  gallery->onPickPage = [grid, alive](const PhotoIds& ids) {
    // The test holds for the start only. The flow gets the guarded pointers themselves, so it can
    // notice when the editor goes while it waits.
    if (grid && alive) kit::startFlow("Choosing a page", grid, pickPageFlow(alive, grid, ids));
  };
  gallery->onRenamePage = [grid, alive](std::int64_t page) {
    if (grid && alive) kit::startFlow("Renaming the page", grid, renamePageFlow(alive, grid, page));
  };
  gallery->onFocusEditor = [shown] {
    if (shown) shown->setFocus(Qt::OtherFocusReason);
  };
  editor->setGalleryWidget(gallery);
  // Makes a filter that belongs to the editor, so calling furnishFinishEditor twice on one editor
  // would answer keys twice.
  installEditorInput(editor, gallery);

  auto* panel = new PagesPanel(controller, editor);
  panel->setBinRowShown(!editor->hostHasBinToggle());
  // The gallery is the context object, so Qt drops the connection when the gallery is destroyed.
  // The same holds for the next one.
  QObject::connect(panel, &PagesPanel::galleryFocusRequested, gallery, [grid] {
    if (grid) grid->setFocus(Qt::OtherFocusReason);
  });
  QObject::connect(panel, &PagesPanel::ensureVisibleRequested, gallery, [grid](qint64 index) {
    if (grid) grid->grid()->ensureVisible(index);
  });
  QPointer<PagesPanel> pages(panel);
  editor->workArea()->onGeometry = [pages](const WorkAreaGeometry& geometry) {
    if (pages) pages->setWide(geometry.sideBySide);
  };
  // The hook above only hears of layouts reported from now on, so the panel is given the present
  // one here. Without this it could start in the wrong width.
  panel->setWide(editor->workArea()->geometryNow().sideBySide);
  editor->setPagesPanelWidget(panel);

  editor->setRoundBanner(makeRoundBanner(editor, controller));
  editor->actionBar()->onShowRounds = [shown] {
    // The controller is taken from the guarded editor at the moment of the click, not captured, so
    // no reference to it can dangle.
    if (shown) kit::startFlow("Correction rounds", shown, showRounds(shown, shown->controller()));
  };
  editor->actionBar()->onSendCorrection = [shown] {
    if (shown) kit::startFlow("Sending the correction", shown, sendCorrection(shown, shown->controller()));
  };
}

FinishEditorPage::FinishEditorPage(Project project, ImportedSelection selection, ArrangeServices services,
                                   kit::Clock& clock, QWidget* parent)
    : QWidget(parent),
      editor_(new FinishEditor(std::move(project), std::move(selection), std::move(services), clock, this)) {
  setObjectName(QStringLiteral("finish-editor-page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  editor_->onClose = [this] {
    // Popping is a task that may wait, so it runs as a flow tied to this page. Outside a stack the
    // close button does nothing.
    if (auto* stack = kit::ScreenStack::of(this)) kit::startFlow("Closing the editor", this, stack->maybePop());
  };
  editor_->onCloseRefused = [this] { tellWhyItStays(this, editor_->controller().state()); };
  // Comes after the frame's own close hooks are set, so the editor is complete before any key can
  // ask it to close.
  furnishFinishEditor(editor_);
}

// Answers silently, for callers that only want to know; leaveOrSayWhy is the one that speaks.
bool FinishEditorPage::mayLeave() const { return editor_->controller().state().canClose(); }

bool FinishEditorPage::leaveOrSayWhy() {
  const bool may = mayLeave();
  if (!may) tellWhyItStays(this, editor_->controller().state());
  return may;
}

QWidget* makeInlineFinishEditor(QWidget* parent, Project project, ImportedSelection selection,
                                     ArrangeServices services, EditorHost host, std::function<void()> onClose,
                                     kit::Clock& clock) {
  auto* editor = new FinishEditor(std::move(project), std::move(selection), std::move(services), clock, parent,
                                  std::move(host));
  editor->onClose = std::move(onClose);
  // Capturing the bare pointer is sound because the hook is a member of that same editor and
  // cannot outlive it.
  editor->onCloseRefused = [editor] { tellWhyItStays(editor, editor->controller().state()); };
  // The host was passed to the constructor above, as furnishing asks the editor whether its host
  // has a bin toggle.
  furnishFinishEditor(editor);
  return editor;
}

QCoro::Task<> openFinishEditorPage(QWidget* screen, Project project, ImportedSelection selection,
                                   ArrangeServices services, kit::Clock& clock) {
  kit::ScreenStack* stack = kit::ScreenStack::of(screen);
  if (!stack) co_return;
  auto* page = new FinishEditorPage(std::move(project), std::move(selection), std::move(services), clock);
  QPointer<FinishEditorPage> guarded(page);
  // Pushes now but waits later: the push settles only once the page has been popped, and the guard
  // has to be in place long before that.
  auto pushed = stack->pushScreen(page);
  // The stack's way back (sidebar, breadcrumbs) asks the same as the close button.
  stack->setPopGuard(page, [guarded]() -> QCoro::Task<bool> { co_return !guarded || guarded->leaveOrSayWhy(); });
  // Neither the screen nor the page is used after this point, as both may be gone when the wait
  // ends.
  co_await pushed;
}

}  // namespace sorvia::ui
