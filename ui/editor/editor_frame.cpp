/*
 * Builds the finish editor's widgets and keeps them in step with the controller. The first show
 * starts the load; after that changed() leads to rebuild(), which picks the loading, fallback or
 * main page, moves the one top row and the one set of notices onto it, and passes values on to the
 * host and the lists of arrangements. The work area inside the main page places the gallery and
 * the pages panel beside or below each other, depending on the editor's width. Arranging and the
 * dialogs run as coroutines that may outlast the editor, so they check a guarded pointer before
 * they use it again.
 */
#include "ui/editor/editor_frame.h"

#include <algorithm>

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "core/review/review_round_store.h"
#include "ui/editor/action_bar.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/arrangements_list.h"
#include "ui/workspace/blocks.h"

namespace sorvia::ui {
namespace {

constexpr int kMargin = 24;
constexpr int kNoticeGap = 4;
constexpr int kPartGap = 12;
constexpr QRgb kMarkAmber = 0xFFFACC15;
// Shorter than the 450 ms after which the controller clears the notices, so at full speed a notice
// has faded out before it is removed.
constexpr std::chrono::milliseconds kNoticeFade{400};

// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QToolButton* iconButton(const QString& icon, const QString& tip, const QString& key, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setToolTip(tip);
  // The button shows only an icon, so the tip also serves as its name for screen readers.
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(size, size));
  button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, liveColour(&ColorScheme::onSurfaceVariant)));
  return button;
}

QLabel* wrapped(const QString& text, const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel(text, style, parent);
  // Project, customer and event names come through here; as plain text, a name with angle brackets
  // is shown as typed instead of being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A notice with its close button at the top right corner, 4 px in.
class Dismissible : public QWidget {
 public:
  Dismissible(QWidget* block, std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The block becomes a child of this box and goes with it. The close button is left out of the
    // layout on purpose, so that it can lie over the block's corner.
    block->setParent(this);
    layout->addWidget(block);
    close_ = iconButton(QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("dismiss-notice"), 18, this);
    connect(close_, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QSize size = close_->sizeHint();
    // With a width of 400 and a hint of 26 by 26 the button starts at x 370 and y 4. It is raised
    // because the block covers the same area and would otherwise lie above it.
    close_->setGeometry(width() - size.width() - 4, 4, size.width(), size.height());
    close_->raise();
  }

 private:
  QToolButton* close_;
};

// Takes a widget out of the layout it is in, so that another can take it.
void detach(QWidget* widget) {
  if (QWidget* parent = widget->parentWidget()) {
    // Only the layout entry goes; the widget keeps its parent. The caller must then give it a new
    // parent or delete it.
    if (QLayout* layout = parent->layout()) layout->removeWidget(widget);
  }
}

}  // namespace

EditorCard::EditorCard(QWidget* parent, std::optional<QColor> border, int borderWidth)
    : QFrame(parent), border_(border), borderWidth_(borderWidth) {
  setObjectName(QStringLiteral("editor-card"));
}

void EditorCard::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is drawn centred on its path, so the path moves in by half the border: 1 px for a border
  // of 2. Without this the outer half would be cut off at the widget's edge.
  const qreal inset = borderWidth_ / 2.0;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
  painter.fillPath(path, QColor(theme.surfaces.cardBackground));
  // Width 0 has to be skipped, since a QPen of width 0 still draws a line one pixel wide. Without
  // a colour of its own the card takes the theme's line colour.
  if (borderWidth_ > 0) painter.strokePath(path, QPen(border_.value_or(QColor(theme.surfaces.line)), borderWidth_));
}

// Without a shadow the pixmap measures size on each side, with one it is 8 px larger. Callers that
// place the mark must allow for the 4 px margin around it.
QPixmap markIcon(bool highlight, bool shadow, int size, double dpr) {
  const QString name = highlight ? QStringLiteral("star") : QStringLiteral("auto_awesome");
  const QPixmap mark = kit::renderIcon(assets::kIconFolder, name, QSize(size, size), QColor(kMarkAmber), dpr);
  if (!shadow || mark.isNull()) return mark;
  // The shadow needs room for its blur around the mark.
  constexpr int kBlur = 4;
  const int side = size + 2 * kBlur;
  // The canvas is made in device pixels and then told its ratio, so that drawing stays in logical
  // units. A size of 16 at ratio 2 gives a side of 24 and a canvas of 48 by 48 pixels.
  QImage canvas(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(dpr);
  canvas.fill(Qt::transparent);
  {
    // The block ends the painter before the canvas is read for the blur.
    QPainter painter(&canvas);
    painter.setOpacity(0.7);
    painter.drawPixmap(kBlur, kBlur, kit::tinted(mark, Qt::black));
  }
  QImage blurred = kit::gaussianBlur(canvas, kBlur * dpr / 2.0);
  // The ratio is set on the blurred image too, so that the sharp mark lands at the same logical
  // offset of 4 as its shadow.
  blurred.setDevicePixelRatio(dpr);
  {
    QPainter painter(&blurred);
    painter.drawPixmap(kBlur, kBlur, mark);
  }
  return QPixmap::fromImage(blurred);
}

EditorWorkArea::EditorWorkArea(QWidget* parent) : QWidget(parent) {
  modes_ = new QStackedLayout(this);
  wide_ = new QWidget(this);
  auto* row = new QHBoxLayout(wide_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kWorkGap);
  narrow_ = new QScrollArea(this);
  narrow_->setFrameShape(QFrame::NoFrame);
  narrow_->setWidgetResizable(true);
  narrow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* column = new QWidget(narrow_);
  auto* list = new QVBoxLayout(column);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(kWorkGap);
  narrow_->setWidget(column);
  modes_->addWidget(wide_);
  modes_->addWidget(narrow_);
  // Placeholders stand in until the real widgets are set, because place() does nothing unless both
  // slots are filled.
  auto* gallery = new QWidget;
  gallery->setObjectName(QStringLiteral("gallery-placeholder"));
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("pages-panel-placeholder"));
  gallery_ = gallery;
  panel_ = panel;
  // A first width gives the parentless placeholders a place and geometry_ a value before any
  // resize arrives.
  setEditorWidth(1200);
}

void EditorWorkArea::setGallery(QWidget* gallery) { replace(gallery_, gallery); }

void EditorWorkArea::setPagesPanel(QWidget* panel) { replace(panel_, panel); }

// A null widget or the one already there changes nothing. Otherwise the work area deletes the old
// widget, so callers must not go on using it, and both slots are laid out afresh.
void EditorWorkArea::replace(QPointer<QWidget>& slot, QWidget* widget) {
  if (!widget || widget == slot) return;
  if (slot) {
    detach(slot);
    slot->deleteLater();
  }
  slot = widget;
  placed_ = false;
  place();
}

// An unchanged geometry ends here. A switch between side by side and stacked clears placed_, so
// place() moves both widgets; a change of sizes alone leaves them in their layout. onGeometry is
// told last, when the new layout stands.
void EditorWorkArea::setEditorWidth(int width) {
  const WorkAreaGeometry geometry = workAreaGeometry(width);
  if (placed_ && geometry == geometry_) return;
  if (geometry.sideBySide != geometry_.sideBySide) placed_ = false;
  geometry_ = geometry;
  place();
  if (onGeometry) onGeometry(geometry_);
}

void EditorWorkArea::place() {
  // The slots are guarded pointers and turn null when a widget is deleted from outside.
  if (!gallery_ || !panel_) return;
  if (!placed_) {
    detach(gallery_);
    detach(panel_);
    if (geometry_.sideBySide) {
      auto* row = static_cast<QHBoxLayout*>(wide_->layout());
      gallery_->setParent(wide_);
      panel_->setParent(wide_);
      // The gallery takes the width left over, while the panel keeps the fixed width set below.
      row->addWidget(gallery_, 1);
      row->addWidget(panel_);
    } else {
      QWidget* column = narrow_->widget();
      // Both widgets were detached above, so what is left in the column is the stretch from an
      // earlier visit. Without clearing it, each switch to this mode would add one more.
      auto* list = static_cast<QVBoxLayout*>(column->layout());
      while (QLayoutItem* spare = list->takeAt(0)) delete spare;
      gallery_->setParent(column);
      panel_->setParent(column);
      list->addWidget(gallery_);
      list->addWidget(panel_);
      list->addStretch(1);
    }
    // Qt hides a widget when its parent changes, so both must be shown again.
    gallery_->show();
    panel_->show();
    modes_->setCurrentWidget(geometry_.sideBySide ? wide_ : static_cast<QWidget*>(narrow_));
    placed_ = true;
  }
  // Each mode lifts the limits the other one set. A fixed size sets both minimum and maximum, so
  // the gallery's height and the panel's width need both reset, or a size from the old mode would
  // stay in force.
  if (geometry_.sideBySide) {
    gallery_->setMinimumHeight(0);
    gallery_->setMaximumHeight(QWIDGETSIZE_MAX);
    panel_->setFixedWidth(geometry_.panelWidth);
  } else {
    gallery_->setFixedHeight(geometry_.galleryHeight);
    panel_->setMinimumWidth(0);
    panel_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

FinishEditor::FinishEditor(Project project, ImportedSelection selection, ArrangeServices services, kit::Clock& clock,
                           QWidget* parent, EditorHost host)
    : QWidget(parent),
      controller_(new FinishEditorController(std::move(project), std::move(selection), std::move(services), clock,
                                             this)),
      host_(std::move(host)) {
  setFocusPolicy(Qt::StrongFocus);
  // The order in which pages are added matters, since rebuild() picks them by index: in outer_ 0
  // is loading and 1 the body, in views_ 0 is the fallback and 1 the main page.
  outer_ = new QStackedLayout(this);

  auto* loading = new QWidget(this);
  loading->setObjectName(QStringLiteral("editor-loading"));
  auto* centre = new QVBoxLayout(loading);
  auto* spinner = new QProgressBar(loading);
  // A range from 0 to 0 makes the bar show activity without a known end.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(160, 6);
  centre->addWidget(spinner, 0, Qt::AlignCenter);
  outer_->addWidget(loading);

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("finish-editor"));
  views_ = new QStackedLayout(body_);
  outer_->addWidget(body_);

  auto* fallbackArea = new QScrollArea(body_);
  fallbackArea->setObjectName(QStringLiteral("editor-fallback"));
  fallbackArea->setFrameShape(QFrame::NoFrame);
  fallbackArea->setWidgetResizable(true);
  fallbackArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fallback_ = new QWidget(fallbackArea);
  fallbackColumn_ = new QVBoxLayout(fallback_);
  fallbackColumn_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  fallbackColumn_->setSpacing(0);
  // The top row goes before this gap and the notices after it; the content before the stretch.
  fallbackColumn_->addSpacing(16);
  fallbackColumn_->addStretch(1);
  fallbackArea->setWidget(fallback_);
  views_->addWidget(fallbackArea);

  main_ = new QWidget(body_);
  main_->setObjectName(QStringLiteral("editor-main"));
  mainColumn_ = new QVBoxLayout(main_);
  mainColumn_->setContentsMargins(kMargin, 8, kMargin, kWorkBottom);
  mainColumn_->setSpacing(0);
  views_->addWidget(main_);

  // The top row exists once and is moved between the fallback and the main page by rebuild(), as
  // are the notices, so their state survives the change.
  topRow_ = new QWidget(body_);
  auto* top = new QHBoxLayout(topRow_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(8);
  top->addStretch(1);
  controls_ = new QWidget(topRow_);
  controls_->setObjectName(QStringLiteral("editor-toolbar"));
  auto* controls = new QHBoxLayout(controls_);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(8);
  info_ = iconButton(QStringLiteral("info"), QStringLiteral("About this arrangement"), QStringLiteral("arrange-info"),
                     20, controls_);
  connect(info_, &QToolButton::clicked, this, [this] { kit::startFlow("Editor details", this, showInfo()); });
  controls->addWidget(info_);
  search_ = new QLineEdit(controls_);
  search_->setObjectName(QStringLiteral("photo-search"));
  search_->setPlaceholderText(QStringLiteral("Search photos..."));
  search_->setFixedHeight(40);
  search_->addAction(kit::tintedIcon(assets::kIconFolder, QStringLiteral("search"),
                                     liveColour(&ColorScheme::onSurfaceVariant)),
                     QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  search_->setAccessibleName(QStringLiteral("Search photos"));
  // textEdited fires for typing only, not for setText(), so rebuildTopRow() can write the field
  // without starting another update.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    controller_->update([&text](FinishEditorState& state) {
      state.search = text.toStdString();
      state.refreshItems();
    });
  });
  controls->addWidget(search_);
  top->addWidget(controls_);
  if (host_.toolbar) {
    // The host shows the controls; the way back is the host's too.
    top->removeWidget(controls_);
    // The controls stay a hidden child of the editor until tellHost() hands them to the host's
    // toolbar.
    controls_->setParent(this);
    controls_->hide();
  } else {
    close_ = iconButton(QStringLiteral("close"), QStringLiteral("Back to the project (Esc)"),
                        QStringLiteral("arrange-close"), 20, topRow_);
    connect(close_, &QToolButton::clicked, this, &FinishEditor::close);
    top->addWidget(close_);
  }

  notices_ = new QWidget(body_);
  noticeColumn_ = new QVBoxLayout(notices_);
  noticeColumn_->setContentsMargins(0, 0, 0, 0);
  noticeColumn_->setSpacing(kNoticeGap);

  auto* card = new EditorCard(main_);
  auto* inCard = new QVBoxLayout(card);
  inCard->setContentsMargins(16, 12, 16, 12);
  actionBar_ = new ActionBar(*controller_, card);
  actionBar_->onArrange = [this] { kit::startFlow("Arranging", this, arrange()); };
  actionBar_->onShowArrangements = [this] { kit::startFlow("Arrangements", this, showArrangements()); };
  actionBar_->onGalleryFocus = [this] { setFocus(Qt::OtherFocusReason); };
  inCard->addWidget(actionBar_);
  workArea_ = new EditorWorkArea(main_);

  // rebuild() counts on this order: the top row at 0, the gap at 1, the notices at 2.
  mainColumn_->addWidget(topRow_);
  mainColumn_->addSpacing(8);
  mainColumn_->addWidget(notices_);
  mainColumn_->addWidget(card);
  mainColumn_->addSpacing(kPartGap);
  mainColumn_->addWidget(workArea_, 1);

  connect(controller_, &FinishEditorController::changed, this, &FinishEditor::rebuild);
  if (host_.binActive) {
    connect(host_.binActive, &HostValueSignal::changed, this, [this] {
      // tellHost() sets this same signal from the state. The comparison ends that echo, which
      // would otherwise start a further update and rebuild.
      const bool on = host_.binActive->value();
      if (controller_->state().inBin() != on) controller_->update([on](FinishEditorState& state) { state.setBin(on); });
    });
    // The state is set directly, without changed(), because the rebuild() below shows it anyway.
    if (host_.binActive->value()) controller_->state().setBin(true);
  }
  rebuild();
}

FinishEditor::~FinishEditor() {
  // The controller is silenced first, so that it tells nothing to an editor being taken apart. The
  // controls may by now belong to the host's widgets and would not go with the editor; they are
  // withdrawn from the toolbar, if it still shows them, before they are deleted.
  controller_->dispose();
  if (host_.toolbar && host_.toolbar->value() == controls_) host_.toolbar->set(nullptr);
  delete controls_;
}

void FinishEditor::setGalleryWidget(QWidget* gallery) { workArea_->setGallery(gallery); }
void FinishEditor::setPagesPanelWidget(QWidget* panel) { workArea_->setPagesPanel(panel); }

// The editor takes over the banner and deletes the earlier one when another, or null, is set. The
// new one stays hidden until the state's notices include its kind.
void FinishEditor::setRoundBanner(QWidget* banner) {
  if (roundBanner_ == banner) return;
  if (roundBanner_) {
    detach(roundBanner_);
    roundBanner_->deleteLater();
  }
  roundBanner_ = banner;
  if (banner) {
    banner->setParent(notices_);
    banner->hide();
  }
  // A changed banner doesn't show in the signature, so it is cleared to force the notices to be
  // built again.
  noticeSignature_.clear();
  rebuildNotices();
}

void FinishEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows, such as after a tab change, only take the focus back and don't load again.
  if (!started_) {
    started_ = true;
    controller_->start();
  }
  setFocus(Qt::OtherFocusReason);
}

void FinishEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The work area follows the editor's own width, the search field that of the whole window, since
  // it may stand in the host's toolbar.
  workArea_->setEditorWidth(width());
  search_->setFixedWidth(searchFieldWidth(window()->width()));
}

void FinishEditor::close() {
  // While an arrangement runs, or while the state refuses, the editor stays open and the host
  // hears of the refusal instead.
  if (controller_->state().arranging || !controller_->state().canClose()) {
    if (onCloseRefused) onCloseRefused();
    return;
  }
  if (onClose) onClose();
}

void FinishEditor::rebuild() {
  const FinishEditorState& state = controller_->state();
  const EditorView view = editorView(state);
  // The page outer_ shows is compared as well, so a view_ that already has the right value can't
  // leave the wrong page standing.
  if (view != view_ || outer_->currentIndex() != (view == EditorView::loading ? 0 : 1)) {
    view_ = view;
    outer_->setCurrentIndex(view == EditorView::loading ? 0 : 1);
    if (view == EditorView::main) {
      detach(topRow_);
      detach(notices_);
      topRow_->setParent(main_);
      notices_->setParent(main_);
      // With both taken out, the gap is first in the column. Inserting the row at 0 moves the gap
      // to 1, so the notices go in at 2; the other order would put them in the wrong place.
      mainColumn_->insertWidget(0, topRow_);
      mainColumn_->insertWidget(2, notices_);
      topRow_->show();
      notices_->show();
    } else if (view == EditorView::fallback) {
      detach(topRow_);
      detach(notices_);
      topRow_->setParent(fallback_);
      notices_->setParent(fallback_);
      fallbackColumn_->insertWidget(0, topRow_);
      fallbackColumn_->insertWidget(2, notices_);
      topRow_->show();
      notices_->show();
    }
    views_->setCurrentIndex(view == EditorView::main ? 1 : 0);
  }
  // With a host toolbar the row holds no controls, so this overrides the show() above.
  topRow_->setVisible(!host_.toolbar);
  rebuildTopRow();
  rebuildNotices();
  if (view == EditorView::fallback) rebuildFallback();
  tellHost();
  const bool busy = state.busy();
  // A list is built with the key and the busy state of that moment, so later values have to be
  // passed on here.
  if (fallbackList_) {
    fallbackList_->setReloadKey(controller_->arrangementsKey());
    fallbackList_->setBusy(busy);
  }
  if (dialogList_) {
    dialogList_->setReloadKey(controller_->arrangementsKey());
    dialogList_->setBusy(busy);
  }
}

void FinishEditor::tellHost() {
  const FinishEditorState& state = controller_->state();
  if (host_.binActive) host_.binActive->set(state.inBin());
  // Without a draft the host is told 0.
  const int binned = state.draft() ? static_cast<int>(state.draft()->bin().size()) : 0;
  // After this frame, and only while the editor is still there.
  QPointer<FinishEditor> self(this);
  if (host_.binCount && host_.binCount->value() != binned) {
    QTimer::singleShot(0, this, [self, binned] {
      if (self && self->host_.binCount) self->host_.binCount->set(binned);
    });
  }
  if (host_.toolbar && host_.toolbar->value() != controls_) {
    QTimer::singleShot(0, this, [self] {
      if (self && self->host_.toolbar) self->host_.toolbar->set(self->controls_);
    });
  }
}

void FinishEditor::rebuildTopRow() {
  // The details and the search work on a loaded draft, so both hide while there is no report.
  const bool report = controller_->report() != nullptr;
  info_->setVisible(report);
  search_->setVisible(report);
  if (close_) close_->setEnabled(!controller_->state().arranging);
  const QString text = QString::fromStdString(controller_->state().search);
  // Written only when it differs, because setText() moves the cursor to the end and would disturb
  // someone typing in the middle.
  if (search_->text() != text) search_->setText(text);
}

void FinishEditor::rebuildNotices() {
  const FinishEditorState& state = controller_->state();
  const bool ownChoice = ownChoiceSubmissionIds().contains(controller_->selection().submission.submissionId);
  const std::vector<NoticeKind> kinds = noticesOf(state, ownChoice);
  // The signature joins the kinds, the texts and whether the error fades, so an unrelated change
  // leaves the boxes alone. The fading flag is left out on purpose: a fade has to act on the boxes
  // already shown, not on new ones.
  std::string signature;
  for (NoticeKind kind : kinds) signature += std::to_string(static_cast<int>(kind)) + ";";
  signature += state.error.value_or("") + "\n" + state.notice.value_or("") + "\n" + state.arrangedPath.value_or("");
  signature += state.errorFades ? "\n" : "\nkept";
  if (signature != noticeSignature_) {
    noticeSignature_ = signature;
    shownNotices_ = kinds;
    fading_.clear();
    while (QLayoutItem* item = noticeColumn_->takeAt(0)) {
      // The banner is used again and only hidden; the loop below shows it if its kind is still
      // listed. Deleting a layout item does not delete its widget, so the other boxes are deleted
      // separately.
      if (QWidget* old = item->widget(); old && old != roundBanner_) {
        // A close button of the old notice may be inside its own click.
        old->hide();
        old->deleteLater();
      }
      delete item;
    }
    if (roundBanner_) roundBanner_->hide();
    for (NoticeKind kind : kinds) {
      QWidget* shown = notice(kind, notices_);
      if (!shown) continue;
      noticeColumn_->addWidget(shown);
      shown->show();
    }
    // The gap below the notices only when there are some.
    noticeColumn_->setContentsMargins(0, 0, 0, kinds.empty() ? 0 : kPartGap);
  }
  // Run even when the boxes stayed the same, since the fade may have begun or been taken back.
  applyFade();
}

QWidget* FinishEditor::notice(NoticeKind kind, QWidget* parent) {
  const FinishEditorState& state = controller_->state();
  QPointer<FinishEditorController> editor(controller_);
  switch (kind) {
    case NoticeKind::roundBanner:
      return roundBanner_ ? roundBanner_.data() : nullptr;
    case NoticeKind::ownChoice: {
      auto* block = new NoticeBlock(q(kOwnChoiceText), QStringLiteral("how_to_reg_outlined"), false, parent);
      block->setObjectName(QStringLiteral("own-choice-notice"));
      return block;
    }
    case NoticeKind::error: {
      // Reads the error without a test, so noticesOf() must list this kind only when an error is
      // set. The same holds for the success notice and its text.
      auto* block = new ErrorBlock(QString::fromStdString(*state.error), false);
      auto* box = new Dismissible(block, [editor] { if (editor) editor->closeError(); }, parent);
      box->setObjectName(QStringLiteral("editor-error"));
      // An error that is kept stays out of the fade list, so it remains visible while a success
      // notice beside it fades.
      if (state.errorFades) fading_.push_back(box);
      return box;
    }
    case NoticeKind::success: {
      auto* block = new NoticeBlock(QString::fromStdString(*state.notice), QStringLiteral("check_circle"), false);
      block->setObjectName(QStringLiteral("arrange-success"));
      if (state.arrangedPath) {
        auto* open = new QPushButton(QStringLiteral("Open folder"), block);
        open->setObjectName(QStringLiteral("open-arranged-folder"));
        open->setProperty("variant", QStringLiteral("text"));
        open->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("folder_open"),
                                      liveColour(&ColorScheme::primary)));
        // The path is copied into the handler because the state clears its own when the notice
        // runs out.
        connect(open, &QPushButton::clicked, this, [this, path = *state.arrangedPath] {
          kit::startFlow("Opening the folder", this, openArrangedFolder(this, *controller_, path));
        });
        block->addChild(open);
      }
      auto* box = new Dismissible(block, [editor] { if (editor) editor->closeNotice(); }, parent);
      fading_.push_back(box);
      return box;
    }
    case NoticeKind::recovered: {
      auto* block = new NoticeBlock(q(kRecoveredText), QStringLiteral("info"), false);
      block->setObjectName(QStringLiteral("draft-recovered"));
      return new Dismissible(block, [editor] { if (editor) editor->closeRecovered(); }, parent);
    }
  }
  return nullptr;
}

void FinishEditor::applyFade() {
  const double target = controller_->state().fading ? 0.0 : 1.0;
  for (const QPointer<QWidget>& box : fading_) {
    if (!box) continue;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
    if (!effect) {
      // An opaque box without an effect needs nothing. The effect is made at the first fade and
      // then kept, so a fade taken back runs to full opacity on the same one.
      if (target == 1.0) continue;
      effect = new QGraphicsOpacityEffect(box);
      effect->setOpacity(1.0);
      box->setGraphicsEffect(effect);
    }
    if (effect->opacity() == target) continue;
    const int ms = kit::scaledMs(kNoticeFade);
    // When animations are scaled down to nothing, the end value is set at once.
    if (ms == 0) {
      effect->setOpacity(target);
      continue;
    }
    // No start value is given, so the animation goes on from the current opacity. As a child of
    // the effect it is deleted along with the box.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(ms);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

void FinishEditor::rebuildFallback() {
  const FinishEditorState& state = controller_->state();
  const FallbackMessage message = fallbackMessage(state);
  // The message text tells whether the content is still right. Keeping it means the list inside
  // isn't built anew at each change.
  if (fallbackContent_ && fallbackContent_->property("message").toString() == q(message.text)) return;
  if (fallbackContent_) {
    detach(fallbackContent_);
    fallbackContent_->hide();
    fallbackContent_->deleteLater();
  }
  auto* content = new QWidget(fallback_);
  content->setProperty("message", q(message.text));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // A missing package gets an error without a start button; an unusable draft offers a new
  // arrangement. Both are followed by the list of earlier arrangements.
  if (message.packageMissing) {
    auto* block = new ErrorBlock(q(message.text), false, content);
    block->setObjectName(QStringLiteral("package-missing"));
    column->addWidget(block);
  } else {
    auto* block = new NoticeBlock(q(message.text), QStringLiteral("info"), true, content);
    block->setObjectName(QStringLiteral("draft-unusable"));
    auto* start = new QPushButton(QStringLiteral("Start a new arrangement"), block);
    start->setObjectName(QStringLiteral("start-new-draft"));
    connect(start, &QPushButton::clicked, this, [this] { controller_->startNewDraft(); });
    block->addChild(start);
    column->addWidget(block);
  }
  fallbackList_ = arrangementsList(content);
  column->addWidget(fallbackList_);
  fallbackContent_ = content;
  // The last item is the stretch, so the content goes just before it: with top row, gap, notices
  // and stretch, count is 4 and the index 3.
  fallbackColumn_->insertWidget(fallbackColumn_->count() - 1, content);
  content->show();
}

ArrangementsList* FinishEditor::arrangementsList(QWidget* parent) {
  // An undo started in the list may end after the editor is gone, so the callbacks test the
  // controller before they report to it.
  QPointer<FinishEditorController> editor(controller_);
  return new ArrangementsList(
      controller_->project(), controller_->services(), controller_->selection().submission.submissionId,
      controller_->arrangementsKey(), controller_->state().busy(),
      [editor](ArrangeFlowResult result) {
        if (editor) takeUndoResult(*editor, result);
      },
      [editor](bool running) {
        if (editor) setUndoRunning(*editor, running);
      },
      parent);
}

QCoro::Task<> FinishEditor::arrange() {
  QPointer<FinishEditor> self(this);
  // A copy is moved into the flow, so arrangeSteps is still there for the next run.
  auto steps = arrangeSteps;
  auto arranging = arrangeFromEditor(this, *controller_, std::move(steps));
  co_await arranging;
  if (!self) co_return;
}

QCoro::Task<> FinishEditor::showArrangements() {
  QPointer<FinishEditor> self(this);
  int count = 0;
  try {
    // The count decides between the list and the short text. If counting throws a standard
    // exception, it is logged and count stays 0.
    auto counting = countArrangements(*controller_);
    count = co_await counting;
  } catch (const std::exception& error) {
    qWarning("finish editor: arrangements could not be listed: %s", error.what());
  }
  if (!self || controller_->disposed()) co_return;
  auto build = [self, count](kit::BlurredDialog& dialog) -> QWidget* {
    const Theme& theme = themeOf(&dialog);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("arrangements-popup"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setProperty(kVariantProperty, QStringLiteral("dialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 8, 16);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    QToolButton* close =
        iconButton(QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("arrangements-close"), 20, box);
    QObject::connect(close, &QToolButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    top->addWidget(close);
    column->addLayout(top);
    if (count > 0 && self) {
      auto* area = new QScrollArea(box);
      area->setFrameShape(QFrame::NoFrame);
      area->setWidgetResizable(true);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->viewport()->setAutoFillBackground(false);
      // The runs stand at the top at their own height; the room left stays below them.
      auto* content = new QWidget(area);
      auto* runs = new QVBoxLayout(content);
      runs->setContentsMargins(0, 0, 8, 0);
      // Remembered so that rebuild() can keep the list current while the dialog is open.
      self->dialogList_ = self->arrangementsList(content);
      runs->addWidget(self->dialogList_);
      runs->addStretch(1);
      area->setWidget(content);
      // The scroll area fills what it holds with the window colour; the dialog's own shows through.
      content->setAutoFillBackground(false);
      column->addWidget(area, 1);
    } else {
      QLabel* nothing = wrapped(q(kNothingArrangedText), theme.text.bodyMedium, box);
      nothing->setObjectName(QStringLiteral("arrangements-nothing"));
      column->addWidget(nothing);
      column->addStretch(1);
    }
    const QSize window = dialog.window()->size();
    // With runs, a window of 1000 by 700 gives 600 by 560, and one of 500 by 400 gives 468 by 368.
    // Without runs the height is 160 at most.
    box->setFixedSize(std::min(600, window.width() - 32), std::min(count > 0 ? 560 : 160, window.height() - 32));
    return box;
  };
  auto showing = kit::openBlurredDialog(this, build);
  co_await showing;
}

QCoro::Task<> FinishEditor::showInfo() {
  const DraftReport* report = controller_->report();
  if (!report) co_return;
  const Project project = controller_->project();
  // The report is copied because the pointer holds only until the next change of the draft, and
  // the dialog is built and shown after this point. Its figures therefore stay as they were when
  // it was opened.
  auto build = [report = *report, project](kit::BlurredDialog& dialog) -> QWidget* {
    const Theme& theme = themeOf(&dialog);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("arrange-info-panel"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setProperty(kVariantProperty, QStringLiteral("dialog"));
    box->setMaximumWidth(400);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(wrapped(QString::fromStdString(project.projectName), theme.text.titleLarge, box));
    // Empty names are skipped, so a single name stands without a separator and with none the line
    // is left out.
    QStringList names;
    if (!project.customerName.empty()) names << QString::fromStdString(project.customerName);
    if (!project.eventName.empty()) names << QString::fromStdString(project.eventName);
    if (!names.isEmpty()) column->addWidget(wrapped(names.join(QStringLiteral(" · ")), theme.text.bodyMedium, box));
    column->addWidget(wrapped(QStringLiteral("Put the photos the customer selected onto pages. Drag a photo, or tick "
                                             "photos and use Add to page. Drag pages and photos by their handles to "
                                             "reorder them."),
                              theme.text.bodySmall, box));
    // Captures by reference, so it may be used only while this builder runs. The label takes the
    // spare width, which keeps the values at the right edge.
    const auto row = [&](const QString& label, const QString& value) {
      auto* line = new QHBoxLayout;
      line->addWidget(wrapped(label, theme.text.bodyMedium, box), 1);
      line->addWidget(wrapped(value, theme.text.titleSmall, box));
      column->addLayout(line);
    };
    row(QStringLiteral("Photos per page"), QStringLiteral("%1 to %2").arg(report.sheetMin).arg(report.sheetMax));
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    row(QStringLiteral("Selected by the customer"), QString::number(report.selectedCount));
    row(QStringLiteral("Rejected (not arranged)"), QString::number(report.rejectedCount));
    row(QStringLiteral("Not on a page yet"), QString::number(report.unassigned.size()));
    row(QStringLiteral("Pages"), QString::number(report.pageStatuses.size()));
    row(QStringLiteral("Highlights"), QString::number(report.highlightCount));
    row(QStringLiteral("Creations"), QString::number(report.creationCount));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), box);
    close->setObjectName(QStringLiteral("arrange-info-close"));
    QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    // The width is fixed before adjustSize(), because the height of wrapped text depends on it.
    box->setFixedWidth(400);
    box->adjustSize();
    return box;
  };
  auto showing = kit::openBlurredDialog(this, build);
  co_await showing;
}

}  // namespace sorvia::ui
