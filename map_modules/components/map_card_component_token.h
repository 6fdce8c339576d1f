// The token handler of map cards: tells a card whether an attribute text
// is a theme token or a resource URI and, for a token, asks the theme
// handler of the card's script UI context for its value. The handler keeps
// one theme handler from the view's factory for the current context id,
// theme name and mode, made on first use and released on a theme change, a
// context change and destruction.
//
// Owned by one card marker and used on its thread.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class IThemeHandler;
class ThemeHandlerFactory;

class CMapCardComponentToken {
 public:
  CMapCardComponentToken() = default;
  virtual ~CMapCardComponentToken();
  CMapCardComponentToken(const CMapCardComponentToken&) = delete;
  CMapCardComponentToken& operator=(const CMapCardComponentToken&) = delete;

  // Path, asset or file, HTTP or global image URIs and theme tokens.
  virtual bool isToken(const std::string& text) const;
  // The token's value; empty when no theme handler can be made or it has
  // no value. Colours written #RRGGBBAA come back as #AARRGGBB.
  virtual std::string getTokenValue(const std::string& token, int64_t wyxContextId);

  void setFactory(ThemeHandlerFactory* factory) { m_factory = factory; }
  ThemeHandlerFactory* getFactory() const { return m_factory; }
  // False without a factory, and when a handler exists for this very theme
  // and mode. Otherwise drops the handler and keeps the theme for the next
  // look-up.
  bool setTheme(const std::string& theme, int32_t mode);

  const std::string& getTheme() const { return m_theme; }
  int32_t getMode() const { return m_mode; }
  int64_t getContextId() const { return m_contextId; }
  bool hasHandler() const { return m_handler != nullptr; }

 private:
  void releaseHandler();

  ThemeHandlerFactory* m_factory = nullptr;
  IThemeHandler* m_handler = nullptr;
  std::string m_theme;
  int32_t m_mode = 0;
  int64_t m_contextId = 0;
};

// "#RRGGBBAA..." as "#AARRGGBB" (characters after the alpha are dropped);
// any other value unchanged.
std::string ReorderTokenColor(const std::string& value);

}  // namespace veld
