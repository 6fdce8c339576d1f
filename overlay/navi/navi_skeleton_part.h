// The skeletal car of the navigation overlay set: its model and lighting
// data, materials, scale, action and animation play-lists, render mode and
// pick area. Every operation holds the set's lock and works on the set's
// skeleton item; without the item it answers false, 0 or -1.
// The body reads the set that holds it:
// map_navi_overlay_controller_skeleton.cpp.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/navi/navi_controller_types.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {

class MapNaviOverlayControllerInnerImpl;

class NaviSkeletonPart {
 public:
  explicit NaviSkeletonPart(MapNaviOverlayControllerInnerImpl& set) : m_set(set) {}
  NaviSkeletonPart(const NaviSkeletonPart&) = delete;
  NaviSkeletonPart& operator=(const NaviSkeletonPart&) = delete;

  // The model with no screen bound, or fitted into `bound` (pixels).
  bool setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri, const NaviItemRect& bound);
  bool SetSkeletonBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height);
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height);
  // The bound scale while the model has a screen bound (or data pending),
  // the plain scale otherwise; `modelType` is not used.
  void setSkeletonScale(float scale, int32_t modelType);
  float getSkeletonScale();
  void getSkeletonActions(std::vector<SkeletonActionItem>& out);
  bool setSkeletonActionPlayList(const std::vector<SkeletonActionItem>& list);
  bool getSkeletonActionPlayList(std::vector<SkeletonActionItem>& out);
  bool removeSkeletonPlaylist(int32_t nodeId, int32_t type);
  int32_t addSkeletonAnimationPlaylist(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType,
                                       int32_t nodeParam);
  bool removeSkeletonAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);
  // Only value 1 (the item's custom value) is taken.
  void setSkeletonItemValue(double value, int32_t which);
  // The model carries no texts: always empty.
  std::string getSkeletonText(int32_t which);
  void setSkeletonParam(const NaviSkeletonAttr& attr);
  bool setRenderMode(int32_t mode);
  void setCollisionProperty(int32_t property);
  void setPickAreaDimensions(int16_t width, int16_t height);
  bool isSkeletonActive();

 private:
  bool setDataAndBound(const uint8_t* data, int32_t size, const std::string& uri, const Rect<int32_t>& bound);

  MapNaviOverlayControllerInnerImpl& m_set;
};

}  // namespace veld
