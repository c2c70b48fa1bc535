/*
 * Asks for a folder in a coroutine that waits on a Deferred until an answer resolves it. For the
 * real dialog the answer comes from Qt signals. The fake queues a Deferred in waiting_ for each
 * question, and answer() or the destructor settles it. An empty title or start folder is replaced
 * before the dialog is built.
 */
#include "ui/kit/folder_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace sorvia::kit {

QString folderDialogTitle(const QString& title) {
  // As Windows titles its folder dialog.
  return title.isEmpty() ? QStringLiteral("Select Folder") : title;
}

QString folderDialogStart(const QString& startFolder) {
  if (!startFolder.isEmpty()) return startFolder;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
  return QDir::homePath();
}

QCoro::Task<std::optional<QString>> DialogFolderPicker::pickFolder(QWidget* parent, QString title, QString startFolder) {
  Deferred<std::optional<QString>> chosen;
  auto* dialog = new QFileDialog(parent, folderDialogTitle(title), folderDialogStart(startFolder));
  // The dialog outlives this call's setup and frees itself once closed, so no code here deletes
  // it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // On accept QFileDialog emits fileSelected before finished, so the folder reaches chosen ahead
  // of the empty answer.
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) mutable { chosen.resolve(folder); });
  // Cancelled, closed, or deleted with its parent: no folder.
  QObject::connect(dialog, &QDialog::finished, dialog, [chosen]() mutable { chosen.resolve(std::nullopt); });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
  dialog->open();
  co_return co_await chosen;
}

FakeFolderPicker::~FakeFolderPicker() {
  for (auto& open : waiting_) open.resolve(std::nullopt);
}

QCoro::Task<std::optional<QString>> FakeFolderPicker::pickFolder(QWidget*, QString title, QString startFolder) {
  asked_.push_back(Question{std::move(title), std::move(startFolder)});
  Deferred<std::optional<QString>> chosen;
  waiting_.push_back(chosen);
  co_return co_await chosen;
}

bool FakeFolderPicker::answer(std::optional<QString> folder) {
  if (waiting_.empty()) return false;
  // Taken off the list before it is resolved, so code that the answer sets running may ask again
  // and change waiting_.
  auto first = waiting_.front();
  waiting_.erase(waiting_.begin());
  first.resolve(std::move(folder));
  return true;
}

}  // namespace sorvia::kit
