#include "customer/translations.h"

#include <map>

namespace sorvia {
namespace {

// Entries per language, keyed by the English text used in the code. English needs none.
const std::map<std::string, std::string, std::less<>>& tableFor(AppLanguage) {
  static const std::map<std::string, std::string, std::less<>> empty;
  return empty;
}

}  // namespace

AppLanguageInfo languageInfo(AppLanguage language) {
  switch (language) {
    case AppLanguage::en:
      break;
  }
  return {"en", "English", "English"};
}

AppLanguage currentLanguage() {
  static const AppLanguage language = AppLanguage::en;
  return language;
}

std::string t(std::string_view text) {
  const auto& table = tableFor(currentLanguage());
  auto it = table.find(text);
  return it == table.end() ? std::string(text) : it->second;
}

}  // namespace sorvia
