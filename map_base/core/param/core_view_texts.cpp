#include "map_base/core/param/core_view_texts.h"

#include "map_base/core/util/hash_std_string.h"

CoreViewTexts::CoreViewTexts() : m_languageCode(veld::HashStdString(kDefaultLanguage)) {}

void CoreViewTexts::SetLanguage(const std::string& language) {
  if (language == m_language) return;
  m_language = language;
  m_languageCode = veld::HashStdString(language);
}

void CoreViewTexts::SetCurrentGroupFile(const std::string& file) {
  m_currentGroupFile = file;
  m_currentGroupFileHash = veld::HashStdString(file);
}
