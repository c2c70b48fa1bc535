#pragma once
// Asking the user for a folder, behind an interface so that tests answer for the user. The real
// picker opens the platform's dialog window-modally, without a nested event loop.

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::kit {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // The chosen folder, or none when cancelled or when parent went away first. An empty title
  // leaves the dialog the platform's own; an empty start folder starts where the user keeps
  // pictures.
  virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title, QString startFolder) = 0;
};

// The title of a folder dialog asked with none of its own: the system's folder dialog's, never
// Qt's "Find Directory".
QString folderDialogTitle(const QString& title);
// Where a folder dialog asked without a start folder opens: the user's pictures folder, else
// the home folder; never the program's working folder.
QString folderDialogStart(const QString& startFolder);

// QFileDialog::open over parent's window.
class DialogFolderPicker : public FolderPicker {
 public:
  QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title, QString startFolder) override;
};

// Remembers each question and answers when the test says.
class FakeFolderPicker : public FolderPicker {
 public:
  struct Question {
    QString title;
    QString startFolder;
  };

  FakeFolderPicker() = default;
  // Questions still open are answered with none, so no flow waits for ever.
  ~FakeFolderPicker() override;
  FakeFolderPicker(const FakeFolderPicker&) = delete;
  FakeFolderPicker& operator=(const FakeFolderPicker&) = delete;

  QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title, QString startFolder) override;
  // Answers the oldest open question; false when none is open.
  bool answer(std::optional<QString> folder);
  const std::vector<Question>& asked() const { return asked_; }
  int open() const { return static_cast<int>(waiting_.size()); }

 private:
  std::vector<Question> asked_;
  std::vector<Deferred<std::optional<QString>>> waiting_;
};

}  // namespace sorvia::kit
