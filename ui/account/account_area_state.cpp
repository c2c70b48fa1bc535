/*
 * Decides what the devices, profile and updates pages show from plain values, so no widget or
 * service is needed to work it out. The controllers write the fields and the pages ask the
 * methods, which derive their answer anew at each call. On the updates page a single value, check,
 * selects title, body, icon and tone together, so a new outcome needs a case in each of those
 * switches.
 */
#include "ui/account/account_area_state.h"

#include <chrono>

#include "core/account/app_version.h"
#include "ui/account/account_blocks.h"

namespace sorvia::ui {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// No user reads as an empty name, so any text in the field then counts as a change.
QString userName(const std::optional<SorviaUser>& user) { return user ? fromStd(user->name) : QString(); }

}  // namespace

QString deviceSeen(const SorviaDevice& device, Timestamp now) {
  if (!device.lastSeen) return {};
  // The cast drops the seconds: 4 min 59 s counts as 4 and is still active, while 5 min 0 s counts
  // as 5 and shows the date. A last-seen time ahead of now gives a negative or zero count, so
  // clocks that disagree also read as active.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *device.lastSeen).count();
  if (minutes < 5) return QStringLiteral("Active now");
  return QStringLiteral("Last used ") + formatAccountDate(*device.lastSeen);
}

QString deviceTitle(const SorviaDevice& device) {
  return fromStd(device.name) + (device.current ? QStringLiteral(" (this computer)") : QString());
}

QString deviceIcon(const SorviaDevice& device) {
  // The match is exact and case-sensitive; an unknown platform gets the computer icon.
  const bool phone = device.platform == "android" || device.platform == "ios";
  return phone ? QStringLiteral("smartphone") : QStringLiteral("computer");
}

// Loading and errors take over the card only while no list has ever arrived. During a reload, or
// after one that failed, the old rows stay visible and errorUnderList() lets the error appear
// below them. Loading is tested first, so a retry hides the earlier error.
DevicesCardState::Shows DevicesCardState::shows() const {
  if (loading && !devices) return Shows::loading;
  if (error && !devices) return Shows::retry;
  if (!devices || devices->empty()) return Shows::empty;
  return Shows::list;
}

bool ProfilePageState::changed(const std::optional<SorviaUser>& user) const {
  // Outer spaces do not count: with the account name "Anna", the field "  Anna " is unchanged and
  // "Anna B" is changed. A field of spaces alone is never a change, so it cannot be saved.
  const QString trimmed = name.trimmed();
  return !trimmed.isEmpty() && trimmed != userName(user);
}

void ProfilePageState::edit(const QString& text, const std::optional<SorviaUser>& user) {
  name = text;
  if (nameSaved && changed(user)) nameSaved = false;
}

void ProfilePageState::refreshed(const std::optional<SorviaUser>& user) {
  if (user && !changed(user)) name = userName(user);
}

UpdateCheck classifyUpdate(const SorviaAppVersion& answer) {
  // The minimum is tested first because a version below it is usually below the latest too. With
  // 1.0 installed, minimum 1.2 and latest 1.5, both tests hold and the answer must be required,
  // not available. A bound the server left out is skipped; with neither, the result is up to date.
  if (answer.minimum && compareAppVersions(*answer.minimum) < 0) return UpdateCheck::required;
  if (answer.latest && compareAppVersions(*answer.latest) < 0) return UpdateCheck::available;
  return UpdateCheck::upToDate;
}

// The error is left alone here; UpdatesController::check() clears it before it asks.
void UpdatesPageState::answered(const SorviaAppVersion& answer, Timestamp at) {
  version = answer;
  checkedAt = at;
  check = classifyUpdate(answer);
}

// The version and time of an earlier answer are kept, so checkedAt still tells when the last good
// answer came.
void UpdatesPageState::failed(QString message) {
  check = UpdateCheck::failed;
  error = std::move(message);
}

QString UpdatesPageState::title() const {
  switch (check) {
    case UpdateCheck::checking:
      return QStringLiteral("Checking for updates…");
    case UpdateCheck::upToDate:
      return QStringLiteral("You're up to date");
    case UpdateCheck::available:
      // classifyUpdate() gives available only when latest is set; the empty fallback keeps the
      // text from reading an empty optional if check was set some other way.
      return QStringLiteral("Version ") + fromStd(version && version->latest ? *version->latest : std::string()) +
             QStringLiteral(" is available");
    case UpdateCheck::required:
      return QStringLiteral("Please update Sorvia");
    case UpdateCheck::failed:
      return QStringLiteral("Couldn't check for updates");
  }
  return {};
}

QString UpdatesPageState::body() const {
  switch (check) {
    case UpdateCheck::checking:
      return QStringLiteral("Asking Sorvia for the newest version.");
    case UpdateCheck::upToDate:
      return QStringLiteral("You are using the newest version of Sorvia.");
    case UpdateCheck::available:
      return QStringLiteral("A newer version of Sorvia is ready. Your projects are not changed by an update.");
    case UpdateCheck::required: {
      QString text = QStringLiteral("This version is too old to keep working");
      // The pieces carry their own leading full stop, so the text reads properly with or without
      // this sentence in the middle.
      if (version && version->latest) text += QStringLiteral(". Version ") + fromStd(*version->latest) + QStringLiteral(" is ready");
      return text + QStringLiteral(". Your projects and files are safe.");
    }
    case UpdateCheck::failed:
      return error.value_or(QStringLiteral("Please check your internet connection and try again."));
  }
  return {};
}

// Checking has no icon and, in tone(), no colour; a caller must handle the empty name.
QString UpdatesPageState::icon() const {
  switch (check) {
    case UpdateCheck::checking:
      return {};
    case UpdateCheck::upToDate:
      return QStringLiteral("check_circle_outline");
    case UpdateCheck::available:
      return QStringLiteral("cloud_download_outlined");
    case UpdateCheck::required:
      return QStringLiteral("error_outline");
    case UpdateCheck::failed:
      return QStringLiteral("cloud_off_outlined");
  }
  return {};
}

UpdatesPageState::Tone UpdatesPageState::tone() const {
  switch (check) {
    case UpdateCheck::checking:
      return Tone::none;
    case UpdateCheck::upToDate:
      return Tone::success;
    case UpdateCheck::available:
      return Tone::primary;
    case UpdateCheck::required:
      return Tone::danger;
    case UpdateCheck::failed:
      return Tone::warning;
  }
  return Tone::none;
}

// A failed check can still hold the notes of an earlier answer, so the notes also depend on the
// download being offered.
bool UpdatesPageState::showsNotes() const { return showsDownload() && version && version->notes; }

}  // namespace sorvia::ui
