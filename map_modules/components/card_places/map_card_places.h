// The places of card elements named by a "render://<kind>?<query>" URI: a
// Lottie animation ("lottie") or a skeletal model ("skeleton") laid over
// the element. The factory reads the URI; the scheme must be exactly
// "render" and the host one of the kinds, else there is no place. Lottie
// parameters split at their first "=", skeleton parameters only when a
// pair has exactly one.
//
// Cards that name the same model with the same configuration share one
// skeleton component through the view's skeleton component cache.
//
// Placeholder: the places are prepared, take their parameters and answer
// readiness through their components; drawing over the element (the
// element transform, the Lottie "in"/"out" markers and the model matrix
// of a skeleton) is not built: `draw` of a Lottie place only primes the
// animation state on its first frame, a skeleton place draws nothing. A
// "local" Lottie resource is not read (the place stays unprepared) and the
// shared Lottie kind ("shareLottie") makes no place yet.
//
// Logic thread (the card's layout pass).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/map_skeleton_config.h"

namespace veld {

class CMapLottieComponent;
class CMapSkeletonComponent;
class MapSkeletonComponentCache;

inline constexpr int32_t kLottiePlaceStopLastFrame = -2;
inline constexpr float kSkeletonPlaceMaxTilt = 90.0f;

class MapLottieCardPlace : public MapCardPlaceBase {
 public:
  explicit MapLottieCardPlace(const zrc::Uri& uri);
  ~MapLottieCardPlace() override;

  // Needs a non-empty "resource": the component then loads it from the
  // effect-bundle cache with the place's context id.
  void init(vitrel::Framework* framework, const void* frameData) override;
  // Parameters first when they changed; then the bundle's readiness.
  bool isResourceReady(vitrel::Framework* framework, const Params* params) override;
  // "loop_times", "stop_frames", "replace_image", "image_order" (decimal,
  // a non-number reads 0); false without a component.
  bool applyParams() override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
            const float* transform) override;
  // A Lottie element plays its own appearance; the card's state
  // animations do not apply to it.
  bool acceptsAnimation(int32_t /*property*/) const override { return false; }

  CMapLottieComponent* component() const { return m_component.get(); }
  int32_t loopTimes() const { return m_loopTimes; }
  int32_t stopFrame() const { return m_stopFrame; }
  const std::string& replaceImage() const { return m_replaceImage; }
  int32_t imageOrder() const { return m_imageOrder; }
  bool isStarted() const { return m_started; }

 private:
  std::unique_ptr<CMapLottieComponent> m_component;
  bool m_started = false;
  bool m_isLocal = true;
  int32_t m_loopTimes = 1;
  int32_t m_stopFrame = kLottiePlaceStopLastFrame;
  std::string m_replaceImage;
  int32_t m_imageOrder = -1;
};

class MapSkeletonCardPlace : public MapCardPlaceBase {
 public:
  // `cache` (may be null) is the view's store of shared components.
  MapSkeletonCardPlace(const zrc::Uri& uri, MapSkeletonComponentCache* cache);
  ~MapSkeletonCardPlace() override;

  // Needs a non-empty "resource"; takes the shared component of resource
  // and "config" from the cache, or makes (and stores) a new one.
  void init(vitrel::Framework* framework, const void* frameData) override;
  bool isResourceReady(vitrel::Framework* framework, const Params* params) override;
  bool isLoaded(vitrel::Framework* framework) override;
  // The "config" JSON over the component's configuration (a bad text
  // changes nothing) and its posture; the render mode of the posture.
  bool applyParams() override;

  const std::shared_ptr<CMapSkeletonComponent>& component() const { return m_component; }
  const SkeletonPosture& posture() const { return m_posture; }
  bool keepsAction() const { return m_keepAction; }

  // The tilt at camera pitch `pitch` (degrees) from the posture's
  // interpolation, clamped to 0..90; 0 when the interpolation is invalid.
  static float TiltAtPitch(const SkeletonPosture& posture, float pitch);
  // The side a model is fitted by: its larger side and depth when its box
  // is valid (minimum below maximum on every axis), else the element's
  // width and height with the smaller of them as depth; returns
  // min(w, h) / max(depth, larger side), 0 for an empty element.
  static double FitFactor(const float boxMin[3], const float boxMax[3], float width, float height);

 private:
  MapSkeletonComponentCache* m_cache;
  std::shared_ptr<CMapSkeletonComponent> m_component;
  SkeletonPosture m_posture;
  bool m_keepAction = true;
};

class MapCardPlaceFactory : public IMapCardPlaceFactory {
 public:
  explicit MapCardPlaceFactory(MapSkeletonComponentCache* skeletonCache = nullptr) : m_skeletonCache(skeletonCache) {}
  std::unique_ptr<MapCardPlaceBase> createPlace(const zrc::Uri& uri) override;

 private:
  MapSkeletonComponentCache* m_skeletonCache;
};

}  // namespace veld
