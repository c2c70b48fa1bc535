#pragma once
// The sections of the account area, in the order the sidebar lists them.

#include <array>

#include <QString>

namespace sorvia::ui {

enum class AccountSection { settings, profile, updates };

inline constexpr std::array<AccountSection, 3> kAccountSections{
    AccountSection::settings, AccountSection::profile, AccountSection::updates};

// "settings", "profile", "updates": the part of the keys that names the section.
QString accountSectionName(AccountSection section);
// The sidebar's label, which is also the page's heading.
QString accountSectionLabel(AccountSection section);
QString accountSectionTitle(AccountSection section);
// The icon's file name in the icons folder, without ".svg".
QString accountSectionIcon(AccountSection section);

}  // namespace sorvia::ui
