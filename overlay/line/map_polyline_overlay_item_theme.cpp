// The theme keys and colour tokens of the polyline item: the line colour and
// the border colour follow the map theme through two theme token keys whose
// values the view's theme service resolves on every theme update.
#include <vector>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/theme_handler_factory.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_tools.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "qtk/strings.h"

namespace veld {

namespace {

constexpr char kThemeKeySeparator[] = ",";

bool IsThemeToken(const std::string& key) { return GetThemeTokenKind(key) < kThemeTokenKindNone; }

// updateTheme with the theme name and mode of the owner's view (nothing
// without owner or view).
void ApplyCurrentTheme(MapPolylineOverlayItem* item) {
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  if (view == nullptr) return;
  std::string theme;
  int32_t mode = 0;
  view->getCurrentTheme(&theme, &mode);
  item->updateTheme(theme, mode);
}

// The colours of the keys' token values. A line key that is no token, or
// an empty value, ends the update (the border key is then not looked at).
void ApplyThemeColors(IThemeHandler& handler, const void* item, const std::string& lineKey,
                      const std::string& borderKey, int32_t& lineColor, int32_t& borderColor) {
  if (!lineKey.empty()) {
    if (!IsThemeToken(lineKey)) return;
    const std::string value = handler.getValue(lineKey);
    if (value.empty()) {
      VELD_LOGI(kPolylineThemeLogTag, "[this=%p]GetValue: empty, lineKey:%s", item, lineKey.c_str());
      return;
    }
    lineColor = MapOverlayTools::convert2ColorInt(value);
    VELD_LOGI(kPolylineThemeLogTag, "[this=%p]linekey:%s linevalue:%s linecolor:%d\n", item, lineKey.c_str(),
              value.c_str(), lineColor);
  }
  if (!borderKey.empty() && IsThemeToken(borderKey)) {
    const std::string value = handler.getValue(borderKey);
    if (value.empty()) {
      VELD_LOGI(kPolylineThemeLogTag, "[this=%p]GetValue: empty, borderKey:%s", item, borderKey.c_str());
      return;
    }
    borderColor = MapOverlayTools::convert2ColorInt(value);
    VELD_LOGI(kPolylineThemeLogTag, "[this=%p]borderkey:%s bordervalue:%s bordercolor:%d\n", item, borderKey.c_str(),
              value.c_str(), borderColor);
  }
}

}  // namespace

void MapPolylineOverlayItem::setThemeTokenKey(const std::string& keys) {
  std::vector<std::string> pieces;
  qtk::SplitString(keys, kThemeKeySeparator, pieces);
  {
    ItemLock lock(this, __LINE__);
    lineKey = pieces.empty() ? std::string() : pieces[0];
    if (pieces.size() >= 2) borderKey = pieces[1];
  }
  ApplyCurrentTheme(this);
}

void MapPolylineOverlayItem::setThemeKeys(const std::string& line, const std::string& border) {
  {
    ItemLock lock(this, __LINE__);
    lineKey = line;
    if (!border.empty()) borderKey = border;
  }
  ApplyCurrentTheme(this);
}

void MapPolylineOverlayItem::updateTheme(const std::string& theme, int32_t mode) {
  if (lineKey.empty() && borderKey.empty()) return;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  ThemeHandlerFactory* service = view != nullptr ? view->getThemeHandlerFactory() : nullptr;
  if (service == nullptr) return;
  IThemeHandler* handler = service->create(owner->Attributes().getGuid(), theme, mode);
  if (handler == nullptr) {
    VELD_LOGI(kPolylineThemeLogTag, "[this=%p]themeHandler create error theme:%s, mode:%d", this, theme.c_str(), mode);
    return;
  }
  ItemLock lock(this, __LINE__);
  const int32_t lineBefore = m_lineColor;
  const int32_t borderBefore = m_borderColor;
  ApplyThemeColors(*handler, this, lineKey, borderKey, m_lineColor, m_borderColor);
  service->release(handler);
  // New colours show at the next draw: both passes are filled again.
  if (m_lineColor != lineBefore || m_borderColor != borderBefore) markQueuesDirty();
}

}  // namespace veld
