// The navigation overlay set of a view: everything that follows the car
// during guidance (car logo and stencil, net car, compass ring with its
// letters, direction indicator, shine, user photo, skeletal car, search
// radar, end point and end line, the arc around the car, explore and
// shield, driver-assistance tips and the V2X radar wave). The controller
// draws nothing itself: it makes ordinary overlays through the view's
// overlays facet, fills them with items and then forwards the host's
// guidance state (positions, angles, textures, visibility, priorities,
// animations) to those items.
//
// The overlays facet creates one controller per request
// (createNaviOverlayController) and deletes it
// (destroyNaviOverlayController); the destructor removes the overlays from
// the view.
//
// Threads: every operation may come from the host's thread while the
// logic thread lays the overlays out. Made with `lock`, each operation holds
// the car-layer overlay's (re-entrant) mutex for its whole body, so one fix
// reaches all items at once; the items lock themselves in their setters as
// well.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/navi/navi_controller_constants.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {

class IMapView;
class MapBaseOverlay;
class MapBaseOverlayItem;
class MapNaviOverlayControllerInnerImpl;

// The overlays of the set by NaviOverlayType, in creation order; the last
// two are made on first use.
enum NaviOverlaySlot : int32_t {
  kNaviOverlayLine = 0,
  kNaviOverlayPoint3D = 1,  // end point
  kNaviOverlayArc = 2,
  kNaviOverlayMarker = 3,           // the car layer
  kNaviOverlaySecondPoint = 4,      // the stencils
  kNaviOverlaySecondaryMarker = 5,  // user photo
  kNaviOverlaySkeleton = 6,
  kNaviOverlayCount = 7,
  kNaviOverlayAdas = 7,
  kNaviOverlayV2x = 8,
};

// Codes of the navigation item factory (its table in
// map_overlay_type_codes.h), by the names the controller's table uses.
enum NaviItemCode : int32_t {
  kNaviItemLine = kMapNaviItemTypeLine,
  kNaviItemArc = kMapNaviItemTypeArc,
  kNaviItemPoint = kMapNaviItemTypePoint,
  kNaviItemExplore = kMapNaviItemTypeExplore,
  kNaviItemShield = kMapNaviItemTypeShield,
  kNaviItemRadarWave = kMapNaviItemTypeRadarWave,
};

// The items of the set, in creation order (the index of getItemId).
enum NaviItemIndex : int32_t {
  NaviItemIndexEndLine = 0,
  NaviItemIndexEndPoint,
  NaviItemIndexArc,
  NaviItemIndexNetCarStencil,
  NaviItemIndexCarStencil,
  NaviItemIndexAuxA,
  NaviItemIndexSearchRadar,
  NaviItemIndexCompass,
  NaviItemIndexDirIndicator,
  NaviItemIndexShine,
  NaviItemIndexExplore,
  NaviItemIndexShield,
  NaviItemIndexNetCar,
  NaviItemIndexCar,
  NaviItemIndexUserPhoto,
  NaviItemIndexSkeleton,
  NaviItemIndexAuxB,
  NaviItemIndexCount,
};

// What every coordinate of the controller holds while it has no position.
inline constexpr double kNaviNoPosition = navi::kUnsetCoordinate;

// One positioning fix.
struct NaviPositionInfo {
  Coord3D<double> postion;
  float carBearing = 0.0f;  // degrees
  float carPitch = 0.0f;    // degrees
  bool animate = false;     // turn the items with an animation
};

// The argument of one update pass.
struct NaviRenderAttr {
  bool use3d = false;
  int64_t reserved1 = 0;
  int64_t reserved2 = 0;
  OverlayCoordType coordType = kOverlayCoordLonLat;
  bool animate = false;
};

struct EndLineInfo {
  int32_t lineWidth = 0;
  int32_t color = 0;
  int32_t res = 0;  // texture resource id
};

struct NaviArcInfo {
  int32_t radius = navi::kArcDefaultRadius;
  int32_t width = 0;
  int32_t startAngle = 0;
  int32_t endAngle = navi::kArcDefaultEnd;
  bool bGradientColor = false;
};

struct NaviArcOption {
  int32_t rightColor = navi::kNoColor;
  int32_t warnningColor = navi::kNoColor;
  int32_t errorColor = navi::kNoColor;
  int32_t warnningAngle = navi::kArcDefaultWarningAngle;
  int32_t errorAngle = navi::kArcDefaultErrorAngle;
};

// One texture of the car layer.
struct NaviTextureRecord {
  int32_t resId = navi::kNoTexture;
  float scale = 1.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// The ten textures, in the order of the navi::kTexture* indexes. Record 10
// (AuxB) starts with scale 0.
struct NaviResourceInfo {
  NaviTextureRecord records[navi::kTextureRecordCount];
  NaviResourceInfo() { records[navi::kTextureRecord10].scale = 0.0f; }
};

// The compass ring's letters: eight (or four) textures and one byte handed
// to the compass item (its label-use switch).
struct NaviCompassLabels {
  NaviTextureRecord labels[navi::kCompassLabelCount];
  bool useLabels = false;
};
struct NaviCompassLabels4 {
  NaviTextureRecord labels[navi::kCompassLabel4Count];
  bool useLabels = false;
};

enum NaviTipsSlot : int32_t { NaviTipsSlot0 = 0, NaviTipsSlot1 = 1, NaviTipsSlot2 = 2, NaviTipsSlotAll = 3 };

struct NaviTipsItemAnimation {
  bool useScan = false;
  bool useIcon = false;
  MapAnimationWrap scanAnimation;  // played on the direction item
  MapAnimationWrap iconAnimation;  // played on the sign item
};

struct NaviAdasTipsData {
  int32_t slot = 0;
  float angleOffset = 0.0f;  // degrees added to the 2D bearing
  int32_t directionResID = navi::kNoTexture;
  float directionScale = 1.0f;
  int32_t directionMode = 0;
  int32_t signDistance = 0;  // pixels from the car centre, before the logo scale
  int32_t signResID = 0;     // 0 or less: no front label
  int32_t signBgResID = navi::kNoTexture;
  float signScale = 1.0f;
  NaviTipsItemAnimation animation;
};

// What the controller keeps of a slot.
struct NaviTipsSlotRecord {
  float angleOffset = 0.0f;
  int32_t directionResID = navi::kNoTexture;
  float directionScale = 1.0f;
  int32_t directionMode = 0;
  int32_t signDistance = 0;
  int32_t signResID = 0;
  int32_t signBgResID = navi::kNoTexture;
  float signScale = 1.0f;
};

struct NaviSkeletonAttr {
  bool bClear = false;
  bool bConflict = false;
};

// A screen rectangle in pixels.
struct NaviItemRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The outer object the facet hands out: it owns the inner controller and
// forwards every operation to it.
class MapNaviOverlayController {
 public:
  // Makes the inner controller for `view` (not null), which creates and adds
  // the overlays and items; null without the view's overlays facet.
  static std::unique_ptr<MapNaviOverlayController> Create(IMapView* view, bool threadSafe);
  ~MapNaviOverlayController();
  MapNaviOverlayController(const MapNaviOverlayController&) = delete;
  MapNaviOverlayController& operator=(const MapNaviOverlayController&) = delete;

  bool isEndPointAwayFromCenter();
  void setNaviTextures(const NaviResourceInfo& info);
  void setCompassLabels(const NaviCompassLabels& labels, const int32_t distances[navi::kCompassLabelCount]);
  void setCompassLabels4(const NaviCompassLabels4& labels, const int32_t distances[navi::kCompassLabel4Count]);
  void setCompassLabels4Uniform(const NaviCompassLabels4& labels, int32_t distance);
  void setEndPoint(const Coord3D<double>& point, OverlayCoordType type);
  void setEndPoint3d(const Coord3D<double>& point, OverlayCoordType type);
  void setEndLine(const EndLineInfo& info);
  void setNaviArcInfo(const NaviArcInfo& info);
  void setArcColorsAndAngles(const NaviArcOption& option);
  void setDirIndicatorAngle(int32_t angle);
  void setOcclusionCar(bool occlusion);
  bool isOcclusionCar() const;
  void setItemVisible(int32_t items, bool visible);
  void setItemRotateMode(int32_t items, int32_t mode);
  void setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t subPriority);
  bool setCarLayerItemsPriority(const int32_t* priorities, size_t count);
  void setItemPriority(int32_t item, int32_t priority);
  void setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation);
  void setNaviOverlayTypeProperty(int32_t type, int64_t value);
  void setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type);
  void setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type);
  void setMaxCameraDegree(float degree);
  bool setCarLayerScaleFactors(const float* factors, size_t count);
  bool singleTap(int32_t x, int32_t y, int32_t z, std::vector<OverlayFocusInfo>& focus);
  void setVisible(bool visible);
  bool isVisible() const;
  void setItemAnimation(int32_t item, const MapAnimationWrap& animation);
  NaviItemRect getItemScreenRect(int32_t index);
  IMapView* getMapView() const;
  bool setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri, const NaviItemRect& bound);
  bool SetSkeletonBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height);
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height);
  void setSkeletonScale(float scale, int32_t modelType);
  float getSkeletonScale();
  void getSkeletonActions(std::vector<SkeletonActionItem>& out);
  bool setSkeletonActionPlayList(const std::vector<SkeletonActionItem>& list);
  bool getSkeletonActionPlayList(std::vector<SkeletonActionItem>& out);
  bool removeSkeletonPlaylist(int32_t nodeId, int32_t type);
  int32_t addSkeletonAnimationPlaylist(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType,
                                       int32_t nodeParam);
  bool removeSkeletonAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);
  void setSkeletonItemValue(double value, int32_t which);
  std::string getSkeletonText(int32_t which);
  void setVisibleCarType(int32_t type);
  int32_t getVisibleCarType() const;
  bool setAdasItemsData(const NaviAdasTipsData& data);
  void setAdasItemVisible(int32_t slot, bool visible);
  void setAdasItemAnimation(int32_t slot, const NaviTipsItemAnimation& animation);
  void clearAdasItems(int32_t slot);
  void setCarLogoScale(float scale);
  void setCarLogoScaleByItem(float scale, int32_t items);
  void setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset);
  void setNaviOverlaySubType(int32_t type);
  void setClickable(bool clickable);
  bool isClickable() const;
  void setSkeletonParam(const NaviSkeletonAttr& attr);
  bool setRenderMode(int32_t mode);
  void setCollisionProperty(int32_t property);
  void setPickAreaDimensions(int16_t width, int16_t height);
  void setExploreData(const NaviExploreRecord& record);
  void setShieldData(const NaviShieldRecord& record);
  void setCarLayerTilt(float value);
  bool isSkeletonActive();
  void showCompass(bool animated);
  void hideCompass(bool animated);
  bool setV2xAttributeData(const NaviV2xsItemData& data);
  void setV2xAnimationParam(const NaviV2xsItemAnimationParam& param);
  void removeV2xsItem();
  void updateV2xDirectionAngle(double angle);

  // The overlay of a NaviOverlayType (empty outside the set or while a
  // lazily made one does not exist).
  MapOverlayWrap getOverlay(int32_t slot) const;
  // The id the controller kept for its item at `index` of its creation
  // order; -1 outside it.
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const;

  MapNaviOverlayControllerInnerImpl* getInner() const { return m_inner.get(); }

 private:
  explicit MapNaviOverlayController(std::unique_ptr<MapNaviOverlayControllerInnerImpl> inner);
  std::unique_ptr<MapNaviOverlayControllerInnerImpl> m_inner;
};

class MapNaviOverlayControllerInnerImpl {
 public:
  // Records the defaults, then creates, sets up and adds the overlays and
  // items through the view's overlays facet. `ok()` tells whether it had one.
  MapNaviOverlayControllerInnerImpl(IMapView* view, bool threadSafe);
  // Removes the overlays from the view (through the facet, while the view
  // still has it).
  ~MapNaviOverlayControllerInnerImpl();
  MapNaviOverlayControllerInnerImpl(const MapNaviOverlayControllerInnerImpl&) = delete;
  MapNaviOverlayControllerInnerImpl& operator=(const MapNaviOverlayControllerInnerImpl&) = delete;

  bool ok() const { return m_ok; }

  // --- textures, visibility, rotate modes, priorities, animations
  void setNaviTextures(const NaviResourceInfo& info);
  NaviResourceInfo getNaviTextures() const;
  void setOcclusionCar(bool occlusion);
  bool isOcclusionCar() const;
  void setItemVisible(int32_t items, bool visible);
  void setItemRotateMode(int32_t items, int32_t mode);
  void setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t subPriority);
  // `count` values, at least navi::kCarLayerPriorityCount; fewer (or null)
  // are refused with false.
  bool setCarLayerItemsPriority(const int32_t* priorities, size_t count);
  void setItemPriority(int32_t item, int32_t priority);
  void setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation);
  void setNaviOverlayTypeProperty(int32_t type, int64_t value);
  void setItemAnimation(int32_t item, const MapAnimationWrap& animation);
  void setMaxCameraDegree(float degree);
  // `count` values, at least navi::kCarLayerScaleCount; fewer (or null)
  // are refused with false. Each value above 0 and finite replaces its
  // entry of the point items' zoom scale tables.
  bool setCarLayerScaleFactors(const float* factors, size_t count);
  void setCarLogoScale(float scale);
  void setCarLogoScaleByItem(float scale, int32_t items);
  float getCarLogoScale() const;
  void setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset);
  void setNaviOverlaySubType(int32_t type);
  void setVisibleCarType(int32_t type);
  int32_t getVisibleCarType() const;
  void setClickable(bool clickable);
  bool isClickable() const;
  bool singleTap(int32_t x, int32_t y, int32_t z, std::vector<OverlayFocusInfo>& focus);
  void setVisible(bool visible);
  bool isVisible() const;
  void showPointOverlay(bool show, int32_t itemId, bool animated);
  bool isEndPointAwayFromCenter();
  NaviItemRect getItemScreenRect(int32_t index);
  IMapView* getMapView() const;
  void setCarLayerTilt(float value);
  void setExploreData(const NaviExploreRecord& record);
  void setShieldData(const NaviShieldRecord& record);

  // --- positions and the update pass
  void setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type);
  void setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type);
  NaviPositionInfo getPosition2D() const;
  NaviPositionInfo getPosition3D() const;
  void setEndPoint(const Coord3D<double>& point, OverlayCoordType type);
  void setEndPoint3d(const Coord3D<double>& point, OverlayCoordType type);
  void setEndLine(const EndLineInfo& info);
  void setNaviArcInfo(const NaviArcInfo& info);
  void setArcColorsAndAngles(const NaviArcOption& option);
  int32_t getLastArcColor() const;
  void setDirIndicatorAngle(int32_t angle);
  void setCompassLabels(const NaviCompassLabels& labels, const int32_t distances[navi::kCompassLabelCount]);
  void setCompassLabels4(const NaviCompassLabels4& labels, const int32_t distances[navi::kCompassLabel4Count]);

  // --- tips, V2X, skeleton
  bool setAdasItemsData(const NaviAdasTipsData& data);
  void setAdasItemVisible(int32_t slot, bool visible);
  void setAdasItemAnimation(int32_t slot, const NaviTipsItemAnimation& animation);
  void clearAdasItems(int32_t slot);
  int32_t getAdasItemId(int32_t slot, bool sign) const;
  bool setV2xAttributeData(const NaviV2xsItemData& data);
  void setV2xAnimationParam(const NaviV2xsItemAnimationParam& param);
  void removeV2xsItem();
  void updateV2xDirectionAngle(double angle);
  bool setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri, const Rect<int32_t>& bound);
  bool SetSkeletonBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height);
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height);
  void setSkeletonScale(float scale);
  float getSkeletonScale();
  void getSkeletonActions(std::vector<SkeletonActionItem>& out);
  bool setSkeletonActionPlayList(const std::vector<SkeletonActionItem>& list);
  bool getSkeletonActionPlayList(std::vector<SkeletonActionItem>& out);
  bool removeSkeletonPlaylist(int32_t nodeId, int32_t type);
  int32_t addSkeletonAnimationPlaylist(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType,
                                       int32_t nodeParam);
  bool removeSkeletonAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);
  void setSkeletonItemValue(double value, int32_t which);
  void setSkeletonParam(const NaviSkeletonAttr& attr);
  bool setRenderMode(int32_t mode);
  void setCollisionProperty(int32_t property);
  void setPickAreaDimensions(int16_t width, int16_t height);
  bool isSkeletonActive();

  // --- look-ups
  MapOverlayWrap getOverlay(int32_t slot) const;
  int32_t getItemId(int32_t index) const;
  int32_t getItemCount() const { return m_itemCount; }
  // The item at `index` of the creation order (empty when it is gone).
  MapOverlayItemWrap findItem(int32_t index) const;

  // The creation table of the items: 15 rows, two of them making two items.
  static constexpr int32_t kMaxItems = NaviItemIndexCount;

 private:
  // Holds the car-layer overlay's mutex when the controller was made with
  // its lock flag.
  class Guard;

  void applyItemSetup();
  MapBaseOverlay* mainOverlay() const;
  IMapView* mainView() const;
  MapNaviPointOverlayItem* pointItem(int32_t index) const;
  MapBaseOverlayItem* baseItem(int32_t index) const;
  MapSkeletonOverlayItem* skeletonItem() const;
  MapNaviPointRadarWaveOverlayItem* v2xItem() const;
  MapNaviPointOverlayItem* adasItem(int32_t slot, bool sign) const;
  bool ensureAdasOverlay();
  bool ensureV2xItem();
  MapOverlayWrap makeLazyOverlay();
  void setPointVisible(int32_t index, bool visible);
  void setBaseVisible(int32_t index, bool visible);
  void hideSkeletonFrame(bool visible);
  void restartAnimation(MapBaseOverlayItem* item, const MapAnimationWrap& animation);
  void applyItemPriority(int32_t index, int32_t priority);
  void updatePass(const NaviRenderAttr& attr);
  void updateCarOverlay(const NaviRenderAttr& attr);
  void updateEndLine(bool use3d, OverlayCoordType type);
  void refreshArc();
  void positionPoint(MapPointOverlayItem* item, const NaviRenderAttr& attr);
  void rotateItem(MapBaseOverlayItem* item, double bearing, bool animate);
  float pitchRule(float pitch) const;
  bool hasPosition(const Coord3D<double>& p) const;
  void showCompassSector(MapNaviPointOverlayItem* compass, double bearing);

  IMapView* const m_view;
  const bool m_lock;
  bool m_ok = false;
  int32_t m_itemIds[kMaxItems];
  int32_t m_itemCount = 0;
  NaviPositionInfo m_car2D;
  OverlayCoordType m_coordType2D = kOverlayCoordLonLat;
  NaviPositionInfo m_car3D;
  OverlayCoordType m_coordType3D = kOverlayCoordLonLat;
  Coord3D<double> m_end2D{kNaviNoPosition, kNaviNoPosition, 0.0};
  Coord3D<double> m_end3D{kNaviNoPosition, kNaviNoPosition, 0.0};
  EndLineInfo m_endLine;
  bool m_occlusionCar = false;
  int32_t m_dirIndicatorAngle = 0;
  int32_t m_lastArcColor = navi::kNoColor;
  Coord3D<double> m_endLinePoints[2] = {{kNaviNoPosition, kNaviNoPosition, 0.0},
                                        {kNaviNoPosition, kNaviNoPosition, 0.0}};
  MapOverlayWrap m_overlays[navi::kOverlayTypeCount];
  NaviArcInfo m_arcInfo;
  NaviArcOption m_arcOption;
  NaviResourceInfo m_resources;
  bool m_visible = true;
  int32_t m_visibleCarType = 0;
  bool m_clickable = false;
  bool m_has3DPosition = false;
  std::map<int32_t, NaviTipsSlotRecord> m_adasSlots;
  int32_t m_adasIds[navi::kAdasSlotCount][2];
  int32_t m_v2xId = navi::kNoItemId;
  float m_carLogoAuxPitch = 0.0f;
  float m_carLogoScale = 1.0f;
  float m_carLogoZOffset = 0.0f;
  int32_t m_carLogoType = 0;
};

}  // namespace veld
