#pragma once
// The user interface's translation lookup and its languages.

#include <string>
#include <string_view>

namespace sorvia {

enum class AppLanguage { en };

struct AppLanguageInfo {
  std::string_view code;
  std::string_view englishName;
  std::string_view nativeName;
};

AppLanguageInfo languageInfo(AppLanguage language);

// The process-wide current language (en on first use; nothing changes it yet).
AppLanguage currentLanguage();

// The text in the current language; a text without an entry is shown as written.
std::string t(std::string_view text);

}  // namespace sorvia
