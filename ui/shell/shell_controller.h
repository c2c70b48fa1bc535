#pragma once
// The one controller of the shell: the locations the screens report, the open account section
// and the full-window overlay. Lives on the UI thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/shell/account_section.h"
#include "ui/shell/shell_location.h"

namespace sorvia::ui {

class ShellController : public QObject {
  Q_OBJECT

 public:
  // Identifies one reporter; an address could come back for a later reporter.
  using ReporterKey = std::uint64_t;
  static ReporterKey newReporterKey();

  explicit ShellController(QObject* parent = nullptr);
  ~ShellController() override;

  // The location stored last among the registered reporters; the default location without any.
  ShellLocation current() const;

  // A new reporter goes last; a known one keeps its place, so the most recently registered
  // reporter stays current. Notifies only when the sidebar would draw differently.
  void set(ReporterKey reporter, ShellLocation location);
  // Notifies whenever the reporter was registered.
  void remove(ReporterKey reporter);

  // Afterwards nothing changes and nothing notifies; the overlay view is deleted.
  void dispose();
  bool isDisposed() const { return disposed_; }

  // The view drawn over the whole shell, sidebar included. The controller owns it from here on:
  // a view that is replaced or cleared is deleted later.
  QWidget* overlay() const { return overlay_; }
  void setOverlay(QWidget* view);

  // Empty shows the screen stack.
  std::optional<AccountSection> accountSection() const { return accountSection_; }
  void setAccountSection(std::optional<AccountSection> section);

 signals:
  void changed();
  void overlayChanged();
  void accountSectionChanged();

 private:
  std::vector<std::pair<ReporterKey, ShellLocation>> locations_;
  QPointer<QWidget> overlay_;
  std::optional<AccountSection> accountSection_;
  bool disposed_ = false;
};

}  // namespace sorvia::ui
