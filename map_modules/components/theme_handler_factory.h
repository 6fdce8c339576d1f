// The theme handlers that resolve a card's theme tokens, and the factory
// through which a map view hands them out. The host installs the factory on
// the view (null when it installs none); a handler answers the value of a
// token for one script UI context, theme name and mode.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class IThemeHandler {
 public:
  virtual ~IThemeHandler() = default;
  virtual std::string getValue(const std::string& token) = 0;
  virtual std::string getImageValue(const std::string& token) = 0;
};

class ThemeHandlerFactory {
 public:
  virtual ~ThemeHandlerFactory() = default;
  // A handler for (context id, theme name, mode); null on failure. The
  // factory keeps the handler until release.
  virtual IThemeHandler* create(int64_t contextId, const std::string& theme, int32_t mode) = 0;
  virtual void release(IThemeHandler* handler) = 0;
};

// Number of theme token prefixes; GetThemeTokenKind answers it for a name
// that starts with none of them.
inline constexpr int32_t kThemeTokenKindNone = 11;

// The theme token prefixes of the style system, in kind order.
inline constexpr const char* kThemeTokenPrefixes[kThemeTokenKindNone] = {
    "@Color_", "@Font_", "@Shadow_",    "@Radius_",     "@Space_",     "@Gradient_",
    "@Img_",   "@Map_",  "@Shorthand_", "@LineHeight_", "@FontWeight_"};

// Index 0..10 of the first theme token prefix `name` starts with (case
// matters), 11 for none.
int32_t GetThemeTokenKind(const std::string& name);

}  // namespace veld
