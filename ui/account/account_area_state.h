#pragma once
// What the account area's pages show: the devices card, the profile page and the updates page;
// no widget.

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "core/account/sorvia_records.h"
#include "core/util/time.h"

namespace sorvia::ui {

// The line under a device's name: empty without a last-seen time, "Active now" within five
// whole minutes (or in the future), else "Last used <date>".
QString deviceSeen(const SorviaDevice& device, Timestamp now);
// The name, with " (this computer)" for the current device.
QString deviceTitle(const SorviaDevice& device);
// "smartphone" for android and ios, else "computer".
QString deviceIcon(const SorviaDevice& device);

struct DevicesCardState {
  enum class Shows { loading, retry, empty, list };

  std::optional<std::vector<SorviaDevice>> devices;  // none until a load succeeds
  std::optional<QString> error;
  bool loading = true;
  std::optional<std::int64_t> removing;

  Shows shows() const;
  // The error under the rows, once a list is shown.
  bool errorUnderList() const { return shows() == Shows::list && error.has_value(); }
  bool canRemove(const SorviaDevice& device) const { return !device.current; }
  bool removeEnabled() const { return !removing.has_value(); }
  bool removeBusy(const SorviaDevice& device) const { return removing == device.id; }
};

struct ProfilePageState {
  QString name;  // the full-name field
  bool saving = false;
  bool nameSaved = false;
  bool passwordChanged = false;
  std::optional<QString> nameError;

  // The trimmed field is not empty and differs from the account's name (none counts as empty).
  bool changed(const std::optional<SorviaUser>& user) const;
  bool saveEnabled(const std::optional<SorviaUser>& user) const { return changed(user) && !saving; }
  // The field edited: a saved notice goes once the field differs from what was saved.
  void edit(const QString& text, const std::optional<SorviaUser>& user);
  // A refresh came back: the server's name replaces an untouched field.
  void refreshed(const std::optional<SorviaUser>& user);
};

enum class UpdateCheck { checking, upToDate, available, required, failed };

struct UpdatesPageState {
  UpdateCheck check = UpdateCheck::checking;
  std::optional<SorviaAppVersion> version;
  std::optional<QString> error;
  std::optional<Timestamp> checkedAt;

  // An answer of the server, received at time.
  void answered(const SorviaAppVersion& answer, Timestamp at);
  void failed(QString message);

  QString title() const;
  QString body() const;
  // The icon's name, and whether it takes the success, primary, danger or warning colour.
  enum class Tone { none, success, primary, danger, warning };
  QString icon() const;
  Tone tone() const;
  bool showsNotes() const;
  bool showsDownload() const { return check == UpdateCheck::available || check == UpdateCheck::required; }
  bool checkEnabled() const { return check != UpdateCheck::checking; }
};

// How the installed version stands against an answer.
UpdateCheck classifyUpdate(const SorviaAppVersion& answer);

}  // namespace sorvia::ui
