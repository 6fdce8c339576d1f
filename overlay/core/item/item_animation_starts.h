// The animations an item starts: preset and path animations made by the
// item's animation factory (handed the item's proxy, never the item), and
// the attribute animations the owner overlay keeps as requests under the
// item's guid. The item's current animation stays with the item.
// The body reads the item that holds it:
// map_base_overlay_item_animation_starts.cpp.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class AnimationFactory;
class IAnimationListener;
class MapBaseOverlayItem;
struct OverlayAttributeAnimationParam;

class ItemAnimationStarts {
 public:
  explicit ItemAnimationStarts(MapBaseOverlayItem& item);
  ~ItemAnimationStarts();
  ItemAnimationStarts(const ItemAnimationStarts&) = delete;
  ItemAnimationStarts& operator=(const ItemAnimationStarts&) = delete;

  AnimationFactory* getAnimationFactory() const { return m_factory.get(); }
  bool startPresetAnimation(int32_t presetType, int32_t param);
  // The preset with a listener for the animation it makes.
  bool startPresetAnimation(int32_t presetType, int32_t param, IAnimationListener* listener);
  // Moves the item along `points` (longitude/latitude unless
  // `worldCoordinates`) over `duration` ms; nothing for fewer than 2.
  bool startPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading, bool keepRotateMode,
                          bool worldCoordinates, IAnimationListener* listener, float startAngle, double duration);
  bool startPresetAnimationEx(int32_t presetType, const std::vector<double>& params);
  // An engine animation of the item's own `type`, its id to `ids`
  // (AnimationFactory::startTypedAnimation).
  bool startTypedAnimation(int32_t type, int32_t durationMs, int32_t delayMs, int32_t sourceKind,
                           std::vector<uint32_t>* ids);
  // The path move of AnimationFactory::startReportedPathAnimation.
  bool startReportedPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading, int32_t durationMs,
                                  int32_t sourceKind, std::vector<uint32_t>* ids);
  // Locked. Replaces the item's request with the owner (0 without owner).
  int32_t addAttributeAnimation(const OverlayAttributeAnimationParam& param);
  // Locked; false without owner.
  bool stopAttributeAnimation();
  bool removeAttributeAnimation();

 private:
  MapBaseOverlayItem& m_item;
  std::unique_ptr<AnimationFactory> m_factory;
};

}  // namespace veld
