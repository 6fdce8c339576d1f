// The deep-info item: an overlay item that puts the information card of one
// place on the map. It draws nothing itself: it owns a card marker and, each
// frame, feeds it the item's position, rotation and zoom range, lays it out
// while the view's zoom lies in the item's display range, turns the marker's
// hit test into the item's click answer (with the selection and the ids of
// related places as JSON), and lets a collision result pick one of several
// candidate positions of the card.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/map_deepinfo_marker.h"

namespace veld {

class CardBatch;

// A display state that a collision result hands a card: the view, its
// value (-1 clears it) and the marker it is meant for (its value28).
struct DeepInfoDisplayEntry {
  int32_t markerValue = -1;
  int32_t viewId = 0;
  int32_t value = -1;
};

// What the item takes from a collision result of its card.
struct DeepInfoCollisionResult {
  // The result's visibility flag.
  bool visible = false;
  // The collision group the result belongs to.
  int32_t groupId = -1;
  // Index into the candidate positions; out of range keeps the position.
  int32_t chosenIndex = -1;
  // Number of sub-results the result carries.
  int32_t subResultCount = 0;
  // The result's two lists of display states.
  std::vector<DeepInfoDisplayEntry> primary;
  std::vector<DeepInfoDisplayEntry> secondary;
};

// One card rectangle handed to the collision side as a sub-item.
struct DeepInfoCollisionSubItem {
  int32_t id = -1;
  float width = 0.0f;
  float height = 0.0f;
  // The marker's value28.
  int32_t groupData = -1;
  int32_t viewId = -1;
};

class MapDeepInfoOverlayItem : public MapBaseOverlayItem {
 public:
  MapDeepInfoOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapDeepInfoOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool isFocus() const override;
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  bool isTextReady() const override;
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  bool isIntersectRect(double, double, double, double) const override { return false; }
  bool isAnimating() const override;
  // Stores the range narrowed to the owner overlay's; answers 1.
  int32_t setDisplayLevel(double minLevel, double maxLevel) override;
  void getDisplayLevel(double& minLevel, double& maxLevel) const override;
  void setFocus(bool focus) override;
  void updateTheme(const std::string& theme, int32_t mode) override;
  void setOwner(MapBaseOverlay* owner) override;
  // Steps the item's animation while its chain has not ended; the item is
  // always placeable (its card places itself).
  bool recalculate(IMapView* view, bool force) override;
  // A nonzero event enables the marker's card record publishing, zero
  // disables it.
  void onItemEvent(int32_t event, void* argument) override;

  void layoutInZoomRange(vitrel::LayoutParameter* layout, int32_t flags);
  // Type 0 degrees and height; type 1 level-20 pixels (ignored for x or y
  // of 0); other types converted as level-20 pixels.
  void setPosition(const Coord3D<double>& point, int32_t coordType);
  Coord3D<double> getPositionOffset() const;
  static std::unique_ptr<MapDeepInfoMarker> createMarker(int32_t id, bool threadSafe);
  void setMarker(std::unique_ptr<MapDeepInfoMarker> marker);
  MapDeepInfoMarker* getMarker() const;
  void setDeepInfoValue(int32_t value);
  int32_t getDeepInfoValue() const;
  void setDeepInfoFlag(bool flag);
  bool getDeepInfoFlag() const;
  void setRelatedIds(const std::vector<int32_t>& ids);
  const std::vector<int32_t>& getRelatedIds() const { return m_relatedIds; }
  void setCardContextSource(void* source);
  void setMarkerReserved(bool flag);
  void updateCardContent(const std::string& viewId, const std::string& key, const std::string& value);
  void setCardTemplateCache(ICardTemplateCache* cache);
  int32_t getMarkerState() const;
  void setMarkerScaleWithDensity(bool on);
  void setMarkerOptionFlag(bool on);
  void getCandidatePositions(std::vector<Coord3D<double>>& out, bool flag) const;
  void setCandidatePositions(const std::vector<Coord3D<double>>& positions, bool flag);
  void setItemFlag(bool flag);
  // One collision result of the item as the deep-info collision proxy
  // applies it: the item is displayed by the result's visibility flag and,
  // when visible, the result handler runs with the name of the card that
  // the result's group carries (empty for none).
  void applyCollisionResult(const DeepInfoCollisionResult& result, const std::string& groupCardName);
  // The result handler (with a marker only): shows the marker, clears its
  // sub-state override, runs the group card's view event, hands the card
  // the result's display states and moves the card to the chosen
  // candidate position.
  void onCollisionResult(const DeepInfoCollisionResult& result, const std::string& groupCardName);
  // The card's collision rectangles; with `detail` one sub-item per
  // rectangle is appended. False without a marker or rectangles.
  bool fillCardRects(std::vector<DeepInfoCollisionSubItem>& subItems, bool detail);
  // The overlay's own collision result: a result of another group shows
  // the marker; the display states meant for this marker (its value28)
  // reach its card. False without a marker.
  bool applyOverlayCollisionResult(const DeepInfoCollisionResult& result, int32_t groupId);
  // The number of card passes the item draws in its overlay's layout: its
  // card marker lays out in one pass.
  virtual int32_t getPassCount() const { return 1; }
  // Pass `pass` of the item's card into `batch`: pass 0 lays the item out
  // with the parameter; every pass adds the item's entry to the batch.
  virtual void drawPass(vitrel::LayoutParameter* layout, int32_t pass, CardBatch* batch);

 private:
  std::unique_ptr<MapDeepInfoMarker> m_marker;
  Coord3D<double> m_position{0.0, 0.0, 0.0};
  Coord3D<double> m_positionOffset{0.0, 0.0, 0.0};
  std::vector<Coord3D<double>> m_candidatePositions;
  int32_t m_deepInfoValue = 0;
  std::vector<int32_t> m_relatedIds;
  bool m_deepInfoFlag = false;
  bool m_markerScaleWithDensity = false;
  ICardTemplateCache* m_cardTemplateCache = nullptr;
  bool m_markerOptionFlag = true;
  bool m_itemFlag = false;
  double m_minLevel = 3.0;
  double m_maxLevel = 22.0;
};

// The counted outer object of a deep-info item: creates its
// implementation and forwards the item's own operations.
class MapDeepInfoOverlayItemProxy : public MapOverlayItemProxyOf<MapDeepInfoOverlayItem> {
 public:
  MapDeepInfoOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}

  void layoutInZoomRange(vitrel::LayoutParameter* layout, int32_t flags) { impl()->layoutInZoomRange(layout, flags); }
  void setPosition(const Coord3D<double>& point, int32_t coordType) { impl()->setPosition(point, coordType); }
  Coord3D<double> getPositionOffset() const { return impl()->getPositionOffset(); }
  std::unique_ptr<MapDeepInfoMarker> createMarker(int32_t id, bool threadSafe) {
    return MapDeepInfoOverlayItem::createMarker(id, threadSafe);
  }
  void setMarker(std::unique_ptr<MapDeepInfoMarker> marker) { impl()->setMarker(std::move(marker)); }
  MapDeepInfoMarker* getMarker() const { return impl()->getMarker(); }
  void setDeepInfoValue(int32_t value) { impl()->setDeepInfoValue(value); }
  int32_t getDeepInfoValue() const { return impl()->getDeepInfoValue(); }
  void setDeepInfoFlag(bool flag) { impl()->setDeepInfoFlag(flag); }
  bool getDeepInfoFlag() const { return impl()->getDeepInfoFlag(); }
  void setRelatedIds(const std::vector<int32_t>& ids) { impl()->setRelatedIds(ids); }
  const std::vector<int32_t>& getRelatedIds() const { return impl()->getRelatedIds(); }
  void setCardContextSource(void* source) { impl()->setCardContextSource(source); }
  void setMarkerReserved(bool flag) { impl()->setMarkerReserved(flag); }
  void updateCardContent(const std::string& viewId, const std::string& key, const std::string& value) {
    impl()->updateCardContent(viewId, key, value);
  }
  void setCardTemplateCache(ICardTemplateCache* cache) { impl()->setCardTemplateCache(cache); }
  int32_t getMarkerState() const { return impl()->getMarkerState(); }
  void setMarkerScaleWithDensity(bool on) { impl()->setMarkerScaleWithDensity(on); }
  void setMarkerOptionFlag(bool on) { impl()->setMarkerOptionFlag(on); }
  void getCandidatePositions(std::vector<Coord3D<double>>& out, bool flag) const {
    impl()->getCandidatePositions(out, flag);
  }
  void setCandidatePositions(const std::vector<Coord3D<double>>& positions, bool flag) {
    impl()->setCandidatePositions(positions, flag);
  }
  void setItemFlag(bool flag) { impl()->setItemFlag(flag); }
};

}  // namespace veld
