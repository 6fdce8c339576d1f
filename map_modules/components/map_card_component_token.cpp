/*
 * Tells which card attribute texts are tokens and turns them into values through one cached theme
 * handler. setTheme only stores the theme and drops the old handler; the next getTokenValue makes
 * a new one from the stored theme and mode and the context id it is given. Both calls need the
 * factory to be set first.
 */
#include "map_modules/components/map_card_component_token.h"

#include <inttypes.h>
#include <string.h>

#include "glyph/label_base/label_log.h"
#include "glyph/resource/uri.h"
#include "map_modules/components/theme_handler_factory.h"

namespace veld {

namespace {
constexpr char kTokenTag[] = "com.deepinfo";
}  // namespace

int32_t GetThemeTokenKind(const std::string& name) {
  for (int32_t kind = 0; kind < kThemeTokenKindNone; ++kind) {
    // A name shorter than the prefix simply fails the comparison. The first match wins, so the
    // table order decides between prefixes that overlap.
    if (name.compare(0, strlen(kThemeTokenPrefixes[kind]), kThemeTokenPrefixes[kind]) == 0) return kind;
  }
  return kThemeTokenKindNone;
}

// For example "#112233FF" becomes "#FF112233", while the seven characters of "#112233" are too
// short and pass through. The digits themselves are not checked.
std::string ReorderTokenColor(const std::string& value) {
  if (value.size() < 9 || value[0] != '#') return value;
  std::string out;
  out.reserve(9);
  out.push_back('#');
  out.append(value, 7, 2);
  out.append(value, 1, 6);
  return out;
}

CMapCardComponentToken::~CMapCardComponentToken() { releaseHandler(); }

void CMapCardComponentToken::releaseHandler() {
  if (m_handler != nullptr && m_factory != nullptr) m_factory->release(m_handler);
  m_handler = nullptr;
}

bool CMapCardComponentToken::isToken(const std::string& text) const {
  return zrc::UriIsPath(text) || zrc::UriIsAssetOrFile(text) || zrc::UriIsHttpOrGlobalImage(text) ||
         GetThemeTokenKind(text) < kThemeTokenKindNone;
}

bool CMapCardComponentToken::setTheme(const std::string& theme, int32_t mode) {
  if (m_factory == nullptr) return false;
  if (m_handler != nullptr && mode == m_mode && theme == m_theme) return false;
  releaseHandler();
  m_theme = theme;
  m_mode = mode;
  return true;
}

std::string CMapCardComponentToken::getTokenValue(const std::string& token, int64_t wyxContextId) {
  if (m_factory == nullptr) return std::string();
  // The context id is recorded only after a successful create, so a failed one is tried again on
  // the next call.
  if (m_handler == nullptr || wyxContextId != m_contextId) {
    releaseHandler();
    m_handler = m_factory->create(wyxContextId, m_theme, m_mode);
    if (m_handler == nullptr) {
      LABEL_LOGI(kTokenTag, "[this=%p]themeHandler create error wyxContextId:%" PRId64 ", theme:%s, mode:%d",
                 static_cast<void*>(this), wyxContextId, m_theme.c_str(), m_mode);
      return std::string();
    }
    m_contextId = wyxContextId;
  }
  const std::string value =
      zrc::UriIsHttpOrGlobalImage(token) ? m_handler->getImageValue(token) : m_handler->getValue(token);
  if (value.empty()) {
    LABEL_LOGI(kTokenTag, "[this=%p]GetValue: empty, key:%s", static_cast<void*>(this), token.c_str());
    return std::string();
  }
  return ReorderTokenColor(value);
}

}  // namespace veld
