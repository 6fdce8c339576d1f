// The plain values of the navigation overlay set: its overlay slots, item
// codes and indexes, and the records the host hands the controller
// (positions, end line, arc, textures, compass letters, tips, skeleton).
#pragma once

#include <math.h>
#include <stdint.h>

#include "map_modules/base_api/animation/animation_base.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/navi_controller_constants.h"
#include "overlay/point/item/point_item_icon_layers.h"

namespace veld {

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

// An item bit and an item of the set it names.
struct NaviItemOfBit {
  int32_t bit;
  NaviItemIndex index;
};
// The item bits that name one item of the set each; the car bits (one or
// both cars) and the tips' items are each operation's own.
inline constexpr NaviItemOfBit kNaviSingleItemBits[] = {
    {navi::kItemCompass, NaviItemIndexCompass},
    {navi::kItemDirIndicator, NaviItemIndexDirIndicator},
    {navi::kItemShine, NaviItemIndexShine},
    {navi::kItemUserPhoto, NaviItemIndexUserPhoto},
    {navi::kItemSkeleton, NaviItemIndexSkeleton},
    {navi::kItemAuxA, NaviItemIndexAuxA},
    {navi::kItemSearchRadar, NaviItemIndexSearchRadar},
    {navi::kItemExplore, NaviItemIndexExplore},
    {navi::kItemShield, NaviItemIndexShield},
    {navi::kItemAuxB, NaviItemIndexAuxB},
};

// The item a bit of kNaviSingleItemBits names; NaviItemIndexCount for
// any other value.
inline NaviItemIndex NaviSingleItemOfBit(int32_t bit) {
  for (const NaviItemOfBit& entry : kNaviSingleItemBits)
    if (entry.bit == bit) return entry.index;
  return NaviItemIndexCount;
}

// What every coordinate of the controller holds while it has no position.
inline constexpr double kNaviNoPosition = navi::kUnsetCoordinate;

// Whether a coordinate is the "no position" value.
inline bool NaviNearUnset(double v) { return fabs(v - navi::kUnsetCoordinate) <= navi::kUnsetTolerance; }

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
// A texture description built fresh from the point item's defaults.
inline PointIconParam NaviTextureParam(const NaviTextureRecord& record) {
  PointIconParam param;
  param.layers[0].textureId = record.resId;
  param.layers[0].layerScale = record.scale;
  param.layers[0].displayWidth = record.width;
  param.layers[0].displayHeight = record.height;
  return param;
}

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

}  // namespace veld
