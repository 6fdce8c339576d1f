// The point style item: an overlay item whose whole appearance is a
// standard card built from the style record its point style overlay hands
// it. It positions, shows, hides and focuses that card, gives it a
// priority from its overlay's priority, and turns a tapped card into a
// click event described in JSON.
//
// Setters and the layout take the owner's lock like every item; the tap
// tests and the collision, tap and cluster operations run without it on
// the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_style_overlay_item.h"
#include "overlay/point/point_style_record.h"

namespace veld {

class CMapCardComponentToken;
class MapStandardCardComponent;
struct MapPoi;
namespace collision {
class MapCollisionItem;
struct MapCollisionResult;
}  // namespace collision

// What the collision proxy of point style overlays reads of an item's
// card: whether it may have a collision item now, its boxes, and the
// result of the item it filled.
class PointStyleCollisionQueries {
 public:
  virtual ~PointStyleCollisionQueries() {}
  virtual bool isCardCollisionReady() const = 0;
  // Fills the card's boxes into `item`; false when it cannot (yet).
  virtual bool fillCardCollisionItem(collision::MapCollisionItem& item) = 0;
  virtual void applyCollisionResult(const collision::MapCollisionResult& result) = 0;
};

// What a point style item asks of the point style overlay that holds it.
class PointStyleOwner {
 public:
  virtual ~PointStyleOwner() {}
  // Whether focus changes switch the style state of the items' cards.
  virtual bool isFocusStyleEnabled() const = 0;
};

// The card priority code for an overlay layer priority.
int32_t PointStyleCardPriority(int32_t layerPriority);

// The tracking code of style items whose overlay names none.
inline constexpr const char* kPointStyleDefaultTrackCode = "QXT100004";
// Card style states while focused and unfocused.
inline constexpr int32_t kPointStyleStateFocused = 5;
inline constexpr int32_t kPointStyleStateNormal = 0;
// What a card's POI carries: at most this many name units, the POI type of
// a card and the record constant of a card of kind 0.
inline constexpr int32_t kPointStylePoiNameUnits = 64;
inline constexpr int32_t kPointStylePoiType = 7;
inline constexpr int32_t kPointStylePoiRecordConstant = 405;
// The card parameter that carries the host's POI JSON.
inline constexpr const char* kPointStylePoiInfoParam = "poiInfo";

class MapPointStyleOverlayItem : public MapStyleOverlayItem, public PointStyleCollisionQueries {
 public:
  MapPointStyleOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPointStyleOverlayItem() override;

  // --- own operations. The card's host setters are commands of the
  // owner's view (applied at once without an owner): the frame's layout
  // reads the card as its one writer.
  virtual void setStyleData(const PointStyleRecord& record);
  virtual void releaseCard();
  virtual void updatePosition(double lon, double lat, double height);
  virtual void updateStyleState(int32_t state);
  virtual void updateExternalParam(const std::string& key, const std::string& value);
  virtual void setTextReady(bool ready) { m_textReady = ready; }
  void applyCardConfig(float zoom, bool force) override;
  // Hands the card the style's whole-number zoom; a style change forces
  // the update.
  void updateStyleData(const OverlayStyleParam& param, bool zoomChanged) override;
  // Keeps the frame-sync stamp its overlay hands it in synchronised
  // frames (one word: the frame pass writes it and any thread reads it
  // without a lock, the counter and its phase together).
  virtual void setFrameStamp(uint32_t counter, bool firstPhase);
  void getFrameStamp(uint32_t& counter, bool& firstPhase) const;
  int32_t getCardStyleId() const override;
  int32_t getDisplayState() const override { return m_displayState.load(std::memory_order_acquire); }
  // The card's text, or its "${name}" parameter; unchanged without card.
  void setTextContent(std::string& out) const;

  // --- overridden base operations
  void Layout(vitrel::LayoutParameter* layout) override;
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) override;
  bool isTextReady() const override { return m_textReady; }
  void setItemVisible(bool visible) override;
  void setItemDisplay(bool display) override;
  void setFocus(bool focus) override;
  void setNeedUpdate(bool needUpdate) override;
  std::string getTrackCode() const override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;

  // --- tap, collision and cluster helpers
  void setCardClickRects(const std::vector<float>& rects);
  void setCardClickBounds(const std::vector<float>& bounds);
  bool hasCardPoi() const;
  // The tapped card as a POI of the host: its POI id (the "poiId" of its
  // "poiInfo", else the card's id, else the item's guid), its name (the
  // card's text, else its "${name}"; at most kPointStylePoiNameUnits
  // units), its position in level-20 units and on the view's screen, its
  // display priority and, as the POI's info, the "poiInfo" JSON the host
  // gave. False (nothing written) without a card carrying POI content or
  // without an owner view.
  bool fillMapPoi(MapPoi& poi) const;
  void setClusterExpanded(int32_t index, bool expand);
  bool isClusterExpanded() const { return m_clusterExpanded; }

  // --- collision (the view's logic thread): the card takes part once it
  // is built and shown; its item comes from its label's card boxes.
  bool isCardCollisionReady() const override;
  bool fillCardCollisionItem(collision::MapCollisionItem& item) override;
  void applyCollisionResult(const collision::MapCollisionResult& result) override;

  MapStandardCardComponent* getCardComponent() const { return m_card.get(); }
  bool isCardItemPending() const { return m_cardPending; }

 private:
  // The card data when (x, y) hits the card (the radius is not used: the
  // card has a tolerance of its own); the element id goes to `elementId`.
  bool hitCard(double x, double y, std::string& elementId) const;
  // Hands the card its screen point for the current camera.
  void placeCard(IMapView* view) const;
  const PointStyleOwner* styleOwner() const;
  // setStyleData's command: the card record and the card.
  void applyStyleData(const PointStyleRecord& record);
  // Stores what getCardStyleId answers, from the card as it is.
  void publishCardStyleId();

  std::unique_ptr<MapStandardCardComponent> m_card;
  bool m_cardPending = true;
  bool m_cardRebuild = true;
  bool m_sameLayout = false;
  std::unique_ptr<CMapCardComponentToken> m_token;
  bool m_textReady = false;
  bool m_clusterExpanded = false;
  // The counter in the low half, the first-phase mark above it.
  std::atomic<uint64_t> m_frameStamp{0};
  // The card's style id (-1: no card), published for the host's getter:
  // the frame pass builds the card without a lock.
  std::atomic<int32_t> m_cardStyleId{-1};
  // The card's style state (-1: no card), published with the style id.
  std::atomic<int32_t> m_displayState{-1};
};

// The proxy of a point style item; MapOverlayItemWrap holds it.
class MapPointStyleOverlayItemProxy : public MapOverlayItemProxyOf<MapPointStyleOverlayItem> {
 public:
  MapPointStyleOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  void setStyleData(const PointStyleRecord& r) { impl()->setStyleData(r); }
  void releaseCard() { impl()->releaseCard(); }
  void updatePosition(double lon, double lat, double height) { impl()->updatePosition(lon, lat, height); }
  void updateStyleState(int32_t state) { impl()->updateStyleState(state); }
  void updateExternalParam(const std::string& k, const std::string& v) { impl()->updateExternalParam(k, v); }
  void setTextReady(bool ready) { impl()->setTextReady(ready); }
};

}  // namespace veld
