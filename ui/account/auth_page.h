#pragma once
// The sign-in page: sign in, create an account, confirm it with the e-mailed code. Builds from
// the controller's state; typing, Enter, the submit button and the links go to the controller.

#include <array>
#include <memory>
#include <vector>

#include <QWidget>

#include "core/account/account_service.h"
#include "ui/account/auth_controller.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvia::ui {

class BusyButton;

class AuthPage : public QWidget {
  Q_OBJECT

 public:
  // "Forgot your password?" opens the reset-password dialog over this page's window.
  explicit AuthPage(std::shared_ptr<AccountService> account, QWidget* parent = nullptr);

  AuthController* controller() const { return controller_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct FieldRow {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* message = nullptr;
    QAction* eye = nullptr;
  };

  QWidget* buildCard(QWidget* parent);
  void buildField(AuthField field, QWidget* parent);
  void rebuild();
  void paintIcons();

  AuthController* controller_;
  std::array<FieldRow, kAuthFieldCount> fields_{};
  QLabel* logo_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* errorLine_ = nullptr;
  QLabel* errorIcon_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* info_ = nullptr;
  BusyButton* submit_ = nullptr;
  std::vector<QPushButton*> links_;
  bool focused_ = false;
};

}  // namespace sorvia::ui
