/*
 * Carries a draft from disk into the editor's state and back. load() gathers the draft and its
 * records step by step and puts them into the state at the end; from then on the state calls back
 * with applied drafts, which go to the save chain, and with requests for the notice timer. The
 * view learns of changes through changed(). Work that ends later holds its own copies or a guarded
 * pointer, because the controller may be gone by then.
 */
#include "ui/editor/editor_controller.h"

#include <QPointer>
#include <QtGlobal>

#include "core/photos/manifest.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/pool.h"

namespace sorvia::ui {
namespace {

namespace fs = std::filesystem;

// The path joined to the folder when it stays strictly inside it, else nothing.
std::optional<std::string> insideFolder(const fs::path& folder, const std::string& relative) {
  if (relative.empty()) return std::nullopt;
  const fs::path base = folder.lexically_normal();
  // The bytes are read as UTF-8 whatever the system's code page. An absolute path replaces the
  // folder when joined, so it has to pass the same test below. Under /p, a/../../x becomes /x,
  // whose relative form ../x is refused.
  const fs::path joined = (folder / fs::path(std::u8string(relative.begin(), relative.end()))).lexically_normal();
  const fs::path rest = joined.lexically_relative(base);
  if (rest.empty() || rest == "." || *rest.begin() == "..") return std::nullopt;
  const auto text = joined.u8string();
  return std::string(text.begin(), text.end());
}

struct Thumbnails {
  std::unordered_map<std::string, std::string> thumbs;
  std::unordered_map<std::string, std::string> previews;
};

}  // namespace

void DraftSaveChain::append(std::function<void()> work, std::function<void(bool ok)> done) {
  queue_.push_back({std::move(work), std::move(done), kit::PendingWrites::instance().hold()});
  // A running drain picks up the new entry by itself; a second drain would let two saves overlap.
  if (!running_) kit::startFlow("Saving the draft", nullptr, drain());
}

QCoro::Task<> DraftSaveChain::drain() {
  // The chain keeps itself alive while it drains.
  auto self = shared_from_this();
  running_ = true;
  while (!queue_.empty()) {
    // Moved out of the queue into this frame, so the entry's hold lasts until after done has run.
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    bool ok = true;
    // A failure only turns ok to false. An exception leaving the loop would keep running_ set, and
    // later saves and waiters would never be served.
    try {
      auto saving = kit::onPool(std::move(entry.work));
      co_await saving;
    } catch (const std::exception& error) {
      qWarning("finish editor: save failed: %s", error.what());
      ok = false;
    } catch (...) {
      ok = false;
    }
    if (entry.done) entry.done(ok);
  }
  running_ = false;
  // Taken out after running_ is cleared and before resolving: a waiter that resumes at once sees
  // an idle chain and may append or wait again without touching the list being walked.
  auto waiters = std::move(self->waiters_);
  for (auto& waiter : waiters) waiter.resolve(std::monostate{});
}

QCoro::Task<> DraftSaveChain::whenIdle() {
  if (idle()) co_return;
  kit::Deferred<std::monostate> done;
  waiters_.push_back(done);
  co_await done;
}

// state_ copies the selection before selection_ moves it. Members are initialised in the order the
// header declares them, so selection_ must stay declared after state_.
FinishEditorController::FinishEditorController(Project project, ImportedSelection selection, ArrangeServices services,
                                               kit::Clock& clock, QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      services_(std::move(services)),
      clock_(clock),
      state_(selection),
      selection_(std::make_shared<const ImportedSelection>(std::move(selection))) {
  state_.onApplied = [this](const FinishDraftPtr& draft) { save(draft); };
  state_.onScheduleFade = [this] { scheduleFade(); };
}

FinishEditorController::~FinishEditorController() { dispose(); }

void FinishEditorController::start() { kit::startFlow("Loading the draft", nullptr, load()); }

void FinishEditorController::dispose() {
  disposed_ = true;
  fadeTimer_.reset();
}

// Project and selection are held in this frame because the controller can be deleted during an
// await. After an await, self is tested before disposed_, which is a member and can't be read once
// the controller is gone.
QCoro::Task<> FinishEditorController::load() {
  QPointer<FinishEditorController> self(this);
  const Project project = project_;
  const auto shared = selection_;
  const ImportedSelection& selection = *shared;
  std::optional<IssuedPackageRecord> issued = std::nullopt;
  DraftLoad found = DraftLoad();
  std::optional<std::string> output = std::nullopt;
  bool outputMissing = false;
  std::optional<ReviewRoundRecord> openRound = std::nullopt;
  bool failed = false;
  try {
    auto reading = services_.readIssuedPackage(project, selection);
    issued = co_await std::move(reading);
    if (!self || disposed_) co_return;
    const FinishDraftStore store = services_.draftStore(project);
    auto loading = kit::onPool([store, shared] { return store.load(*shared); });
    found = co_await loading;
    if (!self || disposed_) co_return;
    auto folder = services_.outputFolder(project);
    output = co_await std::move(folder);
    if (!self || disposed_) co_return;
    if (output) {
      auto checking = services_.isDirectory(*output);
      outputMissing = !(co_await std::move(checking));
      if (!self || disposed_) co_return;
    }
    const ReviewRoundStore reviews = services_.reviewStore(project);
    auto rounds = kit::onPool([reviews] { return reviews.openRound(); });
    openRound = co_await rounds;
  } catch (const std::exception& error) {
    qWarning("finish editor: load failed: %s", error.what());
    failed = true;
  } catch (...) {
    failed = true;
  }
  if (!self || disposed_) co_return;
  state_.loading = false;
  if (failed) {
    state_.error = std::string(kLoadFailedText);
    emit changed();
    co_return;
  }
  state_.openRound = std::move(openRound);
  state_.issued = std::move(issued);
  state_.loadStatus = found.status;
  // Without a draft only the status none starts a new one, from the customer's pages or empty.
  // Other statuses leave the state with no draft and loadStatus to tell why.
  if (found.draft) {
    state_.setLoadedDraft(found.draft);
  } else if (found.status == DraftLoadStatus::none) {
    state_.setLoadedDraft(selection.submission.submissionMode == SubmissionMode::completeItMyself
                              ? FinishDraft::fromCustomerPages(selection)
                              : FinishDraft::empty(selection));
  }
  state_.outputFolder = std::move(output);
  state_.outputMissing = outputMissing;
  emit changed();
  loadThumbnails();
}

void FinishEditorController::loadThumbnails() {
  const fs::path folder = services_.draftStore(project_).projectDirectory();
  kit::runOnPool(
      this,
      [folder] {
        Thumbnails out;
        for (const auto& entry : readManifestEntries(folder)) {
          const auto& id = entry.photo.photoId;
          // emplace keeps the first path when a photo id comes up twice. A path that leads out of
          // the folder is left out, so that photo gets no entry.
          if (auto thumb = insideFolder(folder, entry.thumbnailPath)) out.thumbs.emplace(id, std::move(*thumb));
          if (auto preview = insideFolder(folder, entry.previewPath)) out.previews.emplace(id, std::move(*preview));
        }
        return out;
      },
      [this](Thumbnails found) {
        if (disposed_) return;
        state_.thumbs = std::move(found.thumbs);
        state_.previews = std::move(found.previews);
        emit changed();
      },
      [](std::exception_ptr) {});
}

void FinishEditorController::save(const FinishDraftPtr& draft) {
  const FinishDraftStore store = services_.draftStore(project_);
  QPointer<FinishEditorController> self(this);
  // The work holds copies of store, selection and draft, so it can run after the controller is
  // deleted. done must look at self first; the failure flag is still kept after dispose(), but the
  // message is not.
  saves_->append([store, selection = selection_, draft] { store.save(*selection, *draft); },
                 [self](bool ok) {
                   if (self) self->lastSaveFailed_ = !ok;
                   if (ok || !self || self->disposed_) return;
                   self->state_.error = std::string(kSaveFailedText);
                   emit self->changed();
                 });
}

void FinishEditorController::saveAgain() {
  if (const FinishDraftPtr draft = state_.draft()) save(draft);
}

std::optional<std::string> FinishEditorController::undo() {
  return update([](FinishEditorState& state) { return state.undo(); });
}

std::optional<std::string> FinishEditorController::redo() {
  return update([](FinishEditorState& state) { return state.redo(); });
}

QCoro::Task<> FinishEditorController::saved() {
  auto chain = saves_;
  co_await chain->whenIdle();
}

const DraftReport* FinishEditorController::report() const { return state_.loading ? nullptr : state_.report(); }

void FinishEditorController::startNewDraft() {
  update([](FinishEditorState& state) {
    state.setLoadedDraft(FinishDraft::empty(state.selection()));
    state.loadStatus = DraftLoadStatus::none;
    state.edit([](const FinishDraft& draft) { return draft.addPage(); });
  });
}

void FinishEditorController::scheduleFade(bool keepError) {
  if (disposed_) return;
  // A new timer starts the time over: after a call at 0 ms the fade begins at 3000 ms and the
  // clearing comes at 3450 ms, unless another call comes between.
  fadeTimer_ = clock_.makeTimer();
  state_.fading = false;
  state_.errorFades = !keepError;
  fadeTimer_->start(kNoticeShown, [this] {
    if (disposed_) return;
    state_.fading = true;
    emit changed();
    fadeTimer_->start(kNoticeFadeEnd, [this] {
      if (disposed_) return;
      state_.notice.reset();
      state_.arrangedPath.reset();
      if (state_.errorFades) state_.error.reset();
      state_.errorFades = true;
      state_.fading = false;
      emit changed();
    });
  });
}

void FinishEditorController::closeError() {
  fadeTimer_.reset();
  update([](FinishEditorState& state) { state.error.reset(); });
}

void FinishEditorController::closeNotice() {
  fadeTimer_.reset();
  update([](FinishEditorState& state) { state.notice.reset(); });
}

// The timer is left running because its steps don't touch showRecovered.
void FinishEditorController::closeRecovered() {
  update([](FinishEditorState& state) { state.showRecovered = false; });
}

}  // namespace sorvia::ui
