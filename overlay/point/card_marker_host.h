// What a card marker hands its map view and asks of it: the record of a
// shown card with its request codes and height factors, the card
// descriptions and display-state records, the click answer, and the host
// interface (ICardMarkerHost) through which the marker reaches the view.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_card_component.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace zrc {
class IMapTextureCache;
}  // namespace zrc

namespace veld {

class ThemeHandlerFactory;

// Request codes of the card record in the view's business data.
inline constexpr int32_t kCardRecordPublish = 11;
inline constexpr int32_t kCardRecordWithdraw = 12;
// Published heights: world z times these two.
inline constexpr double kCardRecordHeightFactor = 0.14929107 * 100.0;
// Level-20 units per metre of height for coordinate types 0 and 4.
inline constexpr double kCardHeightFactorLonLat = 6.698324;
inline constexpr double kCardHeightFactorType4 = 4.219;

// The record of a shown card in the view's business data.
struct CardMarkerRecord {
  char name[20] = {};
  float zoomMax = 0.0f;
  float zoomMin = 0.0f;
  double longitude = 0.0;
  double latitude = 0.0;
  double height = 0.0;
  uint32_t width = 0;
  uint32_t heightPx = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int32_t typeA = 7;
  int32_t typeB = 3;
  uint8_t flag = 1;
};

struct CardLayoutVariant {
  std::string xml;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
  float densityDivisor = 1.0f;
};

// One card description; copied whole.
struct CardMarkerInfo {
  std::string xml;
  std::string name;
  int32_t anchorType = 9;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t markerState = 0;
  int32_t subState = 0;
  float densityDivisor = 1.0f;
  uint8_t cardFlag = 1;
  void* contextSource = nullptr;
  bool frameLayer = false;
  bool cullCheck = false;
  bool autoScale = true;
  std::string text3;
  std::vector<std::vector<uint8_t>> items;
  int32_t value152 = 0;
  bool sameLayoutCheck = false;
  bool paramsAsContent = false;
  std::map<std::string, std::string> params;
  std::map<int32_t, CardLayoutVariant> variants;
  uint8_t contextOption = 0;
  bool allowAnchorChange = true;
};

struct CardDisplayStateRecord {
  int32_t viewId = 0;
  int32_t value = 0;
  bool flag = false;
};

// The card marker's click answer: the event text of the hit card.
struct CardMarkerClickInfo {
  std::string text;
  int32_t eventType = 0;
};

// What the card marker asks of its map view.
class ICardMarkerHost {
 public:
  virtual ~ICardMarkerHost() = default;
  // False when the view cannot give its zoom.
  virtual bool getCurrentZoom(float& zoom) = 0;
  virtual void getTheme(std::string& name, int32_t& mode) = 0;
  virtual ThemeHandlerFactory* getThemeHandlerFactory() = 0;
  // The view's density parameter.
  virtual float getDensity() = 0;
  virtual void getViewSize(int32_t& width, int32_t& height) = 0;
  // A level-20 world point to screen pixels; false when it is not in front
  // of the camera.
  virtual bool projectWorld(double x, double y, double z, double& screenX, double& screenY) = 0;
  // Hands the card record to the view's business data (code 11 publish,
  // 12 withdraw; a withdrawal carries only the name).
  virtual void setCardRecord(int32_t code, const CardMarkerRecord& record) = 0;
  // The texture of the overlay item with `markerId`: 0 no such item, 1 the
  // item is not ready, 2 `texture` and its size and kind are filled.
  virtual int32_t findMarkerTexture(int32_t markerId, vitrel::SmartPtr<vitrel::Texture>& texture, int32_t& width,
                                    int32_t& height, int32_t& kind) = 0;
  virtual ICardTemplateCache* getCardTemplateCache() = 0;
  // Where the cards' images come from (not owned); null: the cards only
  // draw images handed to them.
  virtual zrc::IMapTextureCache* getCardImageSource() { return nullptr; }
  // What makes the places of the cards' external views (not owned); null:
  // a card keeps the factory it was given, if any.
  virtual IMapCardPlaceFactory* getCardPlaceFactory() { return nullptr; }
  // The view's card event bus (null: the marker's events reach its cards'
  // views at once, on the calling thread).
  virtual vitrel::SmartPtr<CardEventBus> getCardEventBus() { return vitrel::SmartPtr<CardEventBus>(); }
};

}  // namespace veld
