/*
 * Reads theme token values for overlay items and packs colour tokens into integers. The two
 * functions share no state: the read borrows a handler from the theme service reached through the
 * item's owner, while the conversion works on its string alone. Failure shows in the result, as
 * false or 0.
 */
#include "overlay/core/map_overlay_tools.h"

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/theme_handler_factory.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

bool ReadItemThemeToken(const MapBaseOverlayItem& item, const std::string& key, const std::string& theme, int32_t mode,
                        const char* tag, std::string* value) {
  if (key.empty()) return false;
  MapBaseOverlay* owner = item.getOwnerUnlocked();
  // Each lookup passes a null on, so the one test of the service also covers a missing owner or
  // view.
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  ThemeHandlerFactory* service = view != nullptr ? view->getThemeHandlerFactory() : nullptr;
  if (service == nullptr) return false;
  IThemeHandler* handler = service->create(owner->Attributes().getGuid(), theme, mode);
  if (handler == nullptr) {
    VELD_LOGI(tag, "[this=%p]themeHandler create error theme:%s, mode:%d", static_cast<const void*>(&item),
              theme.c_str(), mode);
    return false;
  }
  // An unknown key skips the read but still reaches the release below, so a created handler is
  // given back either way.
  const bool known = GetThemeTokenKind(key) < kThemeTokenKindNone;
  if (known) *value = handler->getValue(key);
  service->release(handler);
  return known;
}

namespace {

constexpr char kRouteLineTag[] = "RouteLine";
constexpr char kTokenLead = '#';
// "#RRGGBB" is the shortest token; "#RRGGBBAA" carries alpha.
constexpr size_t kTokenMinLength = 7;
constexpr size_t kTokenAlphaLength = 8;
constexpr size_t kRedAt = 1;
constexpr size_t kGreenAt = 3;
constexpr size_t kBlueAt = 5;
constexpr size_t kAlphaAt = 7;
constexpr size_t kPartLength = 2;
constexpr char kOpaqueAlpha[] = "FF";

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hexadecimal digits as 0..255; a part that is not two hexadecimal
// digits (a single digit at the end of a nine-character alpha, a letter
// beyond F) reads as 0.
uint32_t HexPart(const std::string& part) {
  // Checked first so that both indexes below exist.
  if (part.size() != kPartLength) return 0;
  const int32_t high = HexDigit(part[0]);
  const int32_t low = HexDigit(part[1]);
  if (high < 0 || low < 0) return 0;
  // For example, "7F" gives 7 * 16 + 15 = 127.
  return static_cast<uint32_t>(high * 16 + low);
}

}  // namespace

int32_t MapOverlayTools::convert2ColorInt(std::string tokenValue) {
  // Seven characters keep the red, green and blue offsets inside the string; substr throws when
  // its start lies past the end.
  if (tokenValue.size() < kTokenMinLength || tokenValue[0] != kTokenLead) {
    VELD_LOGI(kRouteLineTag, "tokenValue error! tokenValue:%s colorInt:%d\n", tokenValue.c_str(), 0);
    // The valid token "#00000000" also converts to 0.
    return 0;
  }
  const std::string alpha =
      tokenValue.size() >= kTokenAlphaLength ? tokenValue.substr(kAlphaAt, kPartLength) : std::string(kOpaqueAlpha);
  const std::string red = tokenValue.substr(kRedAt, kPartLength);
  const std::string green = tokenValue.substr(kGreenAt, kPartLength);
  const std::string blue = tokenValue.substr(kBlueAt, kPartLength);
  // Unsigned parts let an alpha of 80 or more reach the top bit without signed overflow. "#FF8000"
  // packs to 0xFFFF8000, which is -32768 as the returned int32_t.
  const uint32_t value = HexPart(alpha) << 24 | HexPart(red) << 16 | HexPart(green) << 8 | HexPart(blue);
  const int32_t color = static_cast<int32_t>(value);
  VELD_LOGI(kRouteLineTag, "tokenValue:%s convert:%s%s%s%s colorInt:%d\n", tokenValue.c_str(), alpha.c_str(),
            red.c_str(), green.c_str(), blue.c_str(), color);
  return color;
}

}  // namespace veld
