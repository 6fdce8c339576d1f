/*
 * Keeps the language tag and the group file name in step with their hashes, which are recomputed
 * whenever the text is stored.
 */
#include "map_base/core/param/core_view_texts.h"

#include "map_base/core/util/hash_std_string.h"

CoreViewTexts::CoreViewTexts() : m_languageCode(veld::HashStdString(kDefaultLanguage)) {}

bool CoreViewTexts::SetLanguage(const std::string& language) {
  // The limit counts bytes, not characters.
  if (language.size() > kMaxLanguageBytes) return false;
  if (language == m_language) return true;
  m_language = language;
  m_languageCode = veld::HashStdString(language);
  return true;
}

void CoreViewTexts::SetCurrentGroupFile(const std::string& file) {
  m_currentGroupFile = file;
  m_currentGroupFileHash = veld::HashStdString(file);
}
