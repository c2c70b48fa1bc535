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
  // The chosen folder, or none when cancelled or when parent went away first.
  virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title, QString startFolder) = 0;
};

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
