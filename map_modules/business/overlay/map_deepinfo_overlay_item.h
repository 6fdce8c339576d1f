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
#include <vector>

#include "map_modules/business/overlay/map_base_overlay_item.h"
#include "map_modules/business/overlay/map_deepinfo_marker.h"

namespace veld {

// Item type bit of deep-info items.
inline constexpr uint64_t kDeepInfoItemType = 0x1000000ull;

// What the item takes from a collision result of its card.
struct DeepInfoCollisionChoice {
  bool visible = false;
  // Index into the candidate positions; out of range keeps the position.
  int32_t chosenIndex = -1;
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
  // The collision result of the card: shows the marker and moves the card
  // to the chosen candidate position.
  void onCollisionResult(const DeepInfoCollisionChoice& choice);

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

}  // namespace veld
