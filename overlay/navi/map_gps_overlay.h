// The own-position overlay (overlay type 14): a fixed set of items that
// follow one position state (the direction arrow, two icons, the user
// photo, the accuracy circle, the compass, the Lottie bubble and, once a
// skeleton resource is set, the skeleton model of the user), switch
// between their 2D and 3D sets, and animate the compass, the arrow and the
// skeleton on heading jumps, 3D switches and GPS state changes. All state
// lives in the companion object MapGPSOverlayInnerImpl. The current
// position is published under "getGPSPostion".
//
// Setters run under the overlay's lock when it locks; the position state
// has a mutex of its own, as positions and the position query may come
// from any thread. Everything else happens in the layout pass.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/skeleton_archive.h"
#include "overlay/point/map_point_overlay.h"

namespace veld {

class MapSectorOverlayItem;
class MapSkeletonOverlayItem;
class MapPoint3DOverlayItem;

enum MapGPSDirection : int32_t {
  kMapGPSDirectionDefault = 0,
};

enum MapGpsState : int32_t {
  kMapGpsStateNormal = 0,
  kMapGpsStateWeak = 1,
};

enum MapGPSOverlayItem : int32_t {
  kMapGPSOverlayItemCircle = 0,
  kMapGPSOverlayItemArrow = 1,
  kMapGPSOverlayItemIcon2 = 2,
  kMapGPSOverlayItemSector = 3,
  kMapGPSOverlayItemPhoto = 4,
  kMapGPSOverlayItemIcon5 = 5,
  kMapGPSOverlayItemCompass = 6,
  kMapGPSOverlayItemSkeleton = 7,
  kMapGPSOverlayItemBubble = 8,
};

struct GPSPostionState {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double radius = 0.0;
  double angle = 0.0;
  int32_t userDirection = 0;  // 2: the heading is the map's rotation
  uint8_t dirAnimaiton = 0;   // 1: heading changes of the arrow animate
};

struct GPSTextureInfo {
  int32_t iconTexture1 = -1;
  int32_t iconTexture2 = -1;
  int32_t dimension2 = 3;
  int32_t unused1 = -1;
  int32_t dimension3 = 3;
  int32_t photoTexture = -1;
  int32_t iconTexture5 = -1;
  int32_t dimension5 = 3;
  int32_t bubbleTexture = -1;
  int32_t circleColor = -1;
  double iconScale1 = 0.0;
  double iconScale2 = 0.0;
  double unused2 = 0.0;
  double iconScale4 = 0.0;
  double iconScale5 = 0.0;
  double unused3 = 0.0;
};

struct CompassResourceInfo {
  CompassMarkerDesc markers[4];
  bool hasMarkers = false;
  int32_t compassTexture = -1;
  double compassScale = 1.0;
  int32_t compassDimension = 3;
  int32_t compassItemShowMode = 1;
};

// The skeleton resource: a URI and the context it is loaded in.
struct GPSSkeletonResource {
  std::string uri;
  int64_t contextId = 0;
};

class MapGPSOverlay;

// The position state with its own mutex, shared with the published query.
struct GPSPositionBox {
  std::mutex mutex;
  GPSPostionState state;
  OverlayCoordType type = static_cast<OverlayCoordType>(0);
};

class MapGPSOverlayInnerImpl {
 public:
  using Clock = std::function<int64_t()>;

  explicit MapGPSOverlayInnerImpl(MapGPSOverlay* owner);
  ~MapGPSOverlayInnerImpl();
  MapGPSOverlayInnerImpl(const MapGPSOverlayInnerImpl&) = delete;
  MapGPSOverlayInnerImpl& operator=(const MapGPSOverlayInnerImpl&) = delete;

  void setGpsDirectionMode(MapGPSDirection mode);
  void setGpsCenterLocked(bool locked);
  void setTextures(const GPSTextureInfo& info);
  void setPostionState(const GPSPostionState& state, OverlayCoordType type);
  void setMapGpsState(MapGpsState state);
  void setCompassTextures(const CompassResourceInfo& info, int32_t radius);
  void setSkeletonResource(const GPSSkeletonResource& resource);
  void setItemVisible(MapGPSOverlayItem item, bool visible);
  void setHooked(bool hooked);
  bool isHooked() const;
  bool getIconPosition(Coord3D<double>& out, OverlayCoordType type) const;
  void clearAll();
  // The frame update of the layout pass (the overlay checked view, zoom
  // and visibility).
  void frameUpdate(vitrel::LayoutParameter* layout);
  // Outside the display levels: the arrow, compass and skeleton stop.
  void stopItemAnimations();
  // Appends x, y, z of the current position (or the unknown value three
  // times) to `out`.
  void queryPosition(std::vector<double>* out) const;
  static void QueryPosition(GPSPositionBox& box, std::vector<double>* out);

  // The wall clock in milliseconds (replaceable for tests).
  void setClock(const Clock& clock);

  // --- read by the overlay and tests
  MapOverlayItemWrap getItem(int32_t id) const;
  bool isCompassExpanded() const { return m_compassExpanded; }
  bool isLottieLoaded() const { return m_lottieLoaded; }
  int64_t getLastExpandTime() const { return m_lastExpandTime; }
  int32_t getCompassShowMode() const { return m_compassItemShowMode; }
  bool isFirstLayout() const { return m_firstLayout; }
  MapGPSDirection getDirectionMode() const { return m_directionMode; }
  bool isCenterLocked() const { return m_centerLocked; }
  const GPSTextureInfo& getTextures() const { return m_textures; }
  GPSPostionState getPositionState(OverlayCoordType* type) const;
  uint32_t getVisibleWord() const { return m_visibleWord; }
  bool isSkeletonExpandPending() const { return m_skeletonExpandPending; }

 private:
  MapPoint3DOverlayItem* point(int32_t id) const;
  MapNaviPointOverlayItem* compass() const;
  MapSectorOverlayItem* circle() const;
  MapSkeletonOverlayItem* skeleton() const;
  IMapView* view() const;
  int64_t now() const;
  bool stateBool(int32_t id) const;
  bool isOnScreen(const Coord3D<double>& position, OverlayCoordType type) const;
  bool isItemOnScreen(int32_t id) const;
  void setDimension(int32_t id, int32_t dimension);
  void startCompassAnimation(bool expand);
  void startSkeletonAnimation(bool expand);
  static void stopAnimations(const MapOverlayItemWrap& item);
  void layoutItem(int32_t id, vitrel::LayoutParameter* layout);

  void updatePostionState();
  void update3DCompass();
  void update2D3DStatus();
  void updateResourse();
  void syncSkeletonVisibility();
  void updateMapGpsState();
  void layoutItems(vitrel::LayoutParameter* layout);
  void initLottieZipData();

  MapGPSOverlay* m_owner;
  MapGPSDirection m_directionMode = kMapGPSDirectionDefault;
  bool m_centerLocked = false;
  GPSTextureInfo m_textures;

  std::shared_ptr<GPSPositionBox> m_box;
  GPSPostionState m_previous;

  MapOverlayItemWrap m_items[9];
  std::set<int32_t> m_2DOnly;
  std::set<int32_t> m_3DOnly;
  bool m_dimensionDirty = false;
  bool m_firstLayout = true;
  bool m_is3D = false;
  bool m_skeletonSet = false;
  bool m_compassExpanded = false;
  int64_t m_lastExpandTime = 0;
  int32_t m_mapGpsState = 0;
  int32_t m_previousGpsState = 0;
  bool m_skeletonExpandPending = false;
  bool m_resourcesDirty = false;
  bool m_lottieLoaded = false;
  bool m_lottieTried = false;
  uint32_t m_visibleWord = 1;
  int32_t m_compassItemShowMode = 1;
  bool m_hooked = false;
  bool m_registered = false;
  Clock m_clock;
};

class MapGPSOverlay : public MapPointOverlay {
 public:
  explicit MapGPSOverlay(bool lock);
  ~MapGPSOverlay() override;

  void setGpsDirectionMode(MapGPSDirection mode);
  void setGpsCenterLocked(bool locked);
  void setTextures(const GPSTextureInfo& info);
  void setPostionState(const GPSPostionState& state, OverlayCoordType type);
  void setMapGpsState(MapGpsState state);
  void setCompassTextures(const CompassResourceInfo& info, int32_t radius);
  void setSkeletonResource(const GPSSkeletonResource& resource);
  void setItemVisible(MapGPSOverlayItem item, bool visible);
  void setHooked(bool hooked);
  bool isHooked() const;
  bool getIconPosition(Coord3D<double>& out, OverlayCoordType type) const;

  void Layout(vitrel::LayoutParameter* layout) override;
  void clearAll() override;
  void setVisible(bool visible) override;
  // Removing items, adding a list and moving items do nothing here: the
  // overlay's items are fixed.
  void addItem(const std::vector<MapOverlayItemWrap>& items) override;
  bool removeItem(const MapOverlayItemWrap& item) override;
  bool removeItemAt(int32_t index) override;
  bool removeItemById(int32_t id) override;

  MapGPSOverlayInnerImpl* getInner() const { return m_inner.get(); }
  // The on-screen test of a position (zoom within the display levels and
  // the position projecting into the view).
  bool isPositionOnScreen(const Coord3D<double>& position, OverlayCoordType type) const;

 private:
  friend class MapGPSOverlayInnerImpl;
  // Adds one of the fixed items (the base's single-item add).
  bool addFixedItem(const MapOverlayItemWrap& item) { return MapPointOverlay::addItemInner(item); }

  std::unique_ptr<MapGPSOverlayInnerImpl> m_inner;
};

// The outer object of the own-position overlay: forwards the own
// operations to the overlay.
class MapGPSOverlayProxy : public MapOverlayProxy {
 public:
  explicit MapGPSOverlayProxy(bool lock);
  MapGPSOverlay* gps() const;

  void setGpsDirectionMode(MapGPSDirection mode) { gps()->setGpsDirectionMode(mode); }
  void setGpsCenterLocked(bool locked) { gps()->setGpsCenterLocked(locked); }
  void setTextures(const GPSTextureInfo& info) { gps()->setTextures(info); }
  void setPostionState(const GPSPostionState& s, OverlayCoordType type) { gps()->setPostionState(s, type); }
  void setMapGpsState(MapGpsState state) { gps()->setMapGpsState(state); }
  void setCompassTextures(const CompassResourceInfo& info, int32_t radius) { gps()->setCompassTextures(info, radius); }
  void setSkeletonResource(const GPSSkeletonResource& r) { gps()->setSkeletonResource(r); }
  void setItemVisible(MapGPSOverlayItem item, bool visible) { gps()->setItemVisible(item, visible); }
  void setHooked(bool hooked) { gps()->setHooked(hooked); }
  bool isHooked() const { return gps()->isHooked(); }
  bool getIconPosition(Coord3D<double>& out, OverlayCoordType type) const { return gps()->getIconPosition(out, type); }
};

}  // namespace veld
