/*
 * Supplies the workflow's file operations: asking for a file, reading it, importing its bytes and
 * listing what a project has received. The dialog is awaited on the calling side, while reading,
 * importing and listing run on the pool. SelectionImports::real ties them to one shared import
 * store, which its callables keep alive.
 */
#include "ui/workspace/selection_imports.h"

#include <QFileDialog>

#include "core/util/files.h"
#include "platform/file_system.h"
#include "ui/kit/pool.h"
#include "ui/workspace/pooled.h"

namespace sorvia::ui {

namespace fs = std::filesystem;

FileQuestion dialogFileQuestion() {
  return [](QWidget* parent, QString title, QString filter) -> QCoro::Task<std::optional<QString>> {
    kit::Deferred<std::optional<QString>> chosen;
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen](const QString& file) mutable { chosen.resolve(file); });
    // Cancelled, closed, or deleted with its parent: no file.
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen]() mutable { chosen.resolve(std::nullopt); });
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
    // Returns at once; the coroutine then waits until one of the connected signals resolves
    // chosen.
    dialog->open();
    co_return co_await chosen;
  };
}

PickedSelectionFile readSelectionFile(const fs::path& file) {
  PickedSelectionFile picked;
  picked.name = pathToUtf8(file.filename());
  const auto handle = platform::fileSystem().open(file, platform::OpenMode::read, true);
  // The buffer starts at full size and is cut to what was read. A 5,000-byte file ends with 5,000
  // bytes, while a larger one than the limit stops at 16,777,217, enough for the import to see
  // that it is too large.
  picked.bytes.resize(kSelectionFileReadLimit);
  std::size_t filled = 0;
  // A read may give fewer bytes than asked for, so reading goes on until the buffer is full or a
  // read gives none.
  while (filled < picked.bytes.size()) {
    const std::size_t got = handle->read(picked.bytes.data() + filled, picked.bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  picked.bytes.resize(filled);
  handle->close();
  return picked;
}

QCoro::Task<std::optional<PickedSelectionFile>> _pickJsonFile(QWidget* parent, FileQuestion ask) {
  auto asking = ask(parent, QStringLiteral("Choose the customer's selection file"), QStringLiteral("*.json"));
  const std::optional<QString> chosen = co_await asking;
  if (!chosen) co_return std::nullopt;
  auto reading = kit::onPool([file = utf8ToPath(chosen->toStdString())] { return readSelectionFile(file); });
  co_return co_await reading;
}

SelectionImports SelectionImports::real(fs::path projectsRoot, kit::JobRegistry& jobs, FileQuestion ask) {
  auto store = std::make_shared<const SelectionImportStore>(SelectionImportStore::forProjectsRoot(projectsRoot));
  SelectionImports imports;
  imports.pickFile = [ask = std::move(ask)](QWidget* parent) { return _pickJsonFile(parent, ask); };
  // The registry is captured as a plain pointer, so it must outlive the returned operations.
  imports.importBytes = [store, jobs = &jobs](std::string bytes, std::string projectId, std::string sourceFilename) {
    auto spec = workspaceJob(projectId, jobkind::import, kit::OnSwitch::wait);
    return startPooledJob(*jobs, std::move(spec),
                          [store, bytes = std::move(bytes), projectId = std::move(projectId),
                           sourceFilename = std::move(sourceFilename)](const kit::JobContext&) {
                            // The store's result becomes the job's result, which runImport in the
                            // workflow fetches by this exact type.
                            return store->import(bytes, projectId, sourceFilename);
                          });
  };
  imports.list = [store](std::string projectId) {
    return pooled([store, projectId = std::move(projectId)] { return store->list(projectId); });
  };
  return imports;
}

}  // namespace sorvia::ui
