#include "ui/kit/folder_picker.h"

#include <QFileDialog>

namespace sorvia::kit {

QCoro::Task<std::optional<QString>> DialogFolderPicker::pickFolder(QWidget* parent, QString title, QString startFolder) {
  Deferred<std::optional<QString>> chosen;
  auto* dialog = new QFileDialog(parent, title, startFolder);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) mutable { chosen.resolve(folder); });
  // Cancelled, closed, or deleted with its parent: no folder.
  QObject::connect(dialog, &QDialog::finished, dialog, [chosen]() mutable { chosen.resolve(std::nullopt); });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
  dialog->open();
  co_return co_await chosen;
}

QCoro::Task<std::optional<QString>> FakeFolderPicker::pickFolder(QWidget*, QString title, QString startFolder) {
  asked_.push_back(Question{std::move(title), std::move(startFolder)});
  Deferred<std::optional<QString>> chosen;
  waiting_.push_back(chosen);
  co_return co_await chosen;
}

bool FakeFolderPicker::answer(std::optional<QString> folder) {
  if (waiting_.empty()) return false;
  auto first = waiting_.front();
  waiting_.erase(waiting_.begin());
  first.resolve(std::move(folder));
  return true;
}

}  // namespace sorvia::kit
