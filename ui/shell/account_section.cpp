/*
 * Maps each account section to the key part, label, heading and icon name that the interface uses
 * for it.
 */
#include "ui/shell/account_section.h"

namespace sorvia::ui {

// The switch has no default, so compilers can warn when a new section lacks a case; a value
// outside the enum gives an empty string.
QString accountSectionName(AccountSection section) {
  switch (section) {
    case AccountSection::settings: return QStringLiteral("settings");
    case AccountSection::profile: return QStringLiteral("profile");
    case AccountSection::updates: return QStringLiteral("updates");
  }
  return {};
}

QString accountSectionLabel(AccountSection section) {
  switch (section) {
    case AccountSection::settings: return QStringLiteral("Settings");
    case AccountSection::profile: return QStringLiteral("Profile");
    case AccountSection::updates: return QStringLiteral("Updates");
  }
  return {};
}

// Forwards to the label, so the heading and the sidebar cannot drift apart.
QString accountSectionTitle(AccountSection section) { return accountSectionLabel(section); }

QString accountSectionIcon(AccountSection section) {
  switch (section) {
    case AccountSection::settings: return QStringLiteral("settings_outlined");
    case AccountSection::profile: return QStringLiteral("person_outline");
    case AccountSection::updates: return QStringLiteral("system_update_outlined");
  }
  return {};
}

}  // namespace sorvia::ui
