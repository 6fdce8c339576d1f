// The overlay operations the overlay scene reads and drives, in one place:
// render layers, feature code and sub-type, running animations, the top item
// priority, the animation requests with their stopped and released sets,
// and the style and parameter updates of the point-style overlays (types 24
// and 25). The scene reaches every overlay through these functions only.
//
// Placeholder: the generic overlay does not offer these operations yet. An
// overlay implementation that also derives from OverlaySceneOperations
// answers them itself; any other overlay answers what the generic overlay
// reports by default: its layer priority as its one render layer, no feature
// code, sub-type -1, no running animation, top item priority -1, no
// animation requests and no parameter or style updates.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/business/overlay/map_base_overlay.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

// The parameters of an overlay's animation request for one item.
struct OverlayAnimationRequestParam {
  int32_t kind = 0;
  double first[2] = {0.0, 0.0};
  double second[2] = {0.0, 0.0};
  int32_t mode = 0;
  std::map<int32_t, double> scalarList;
  std::map<int32_t, double> scalarMap;
  std::map<int32_t, std::vector<double>> arrays;
};

// One request as the overlay keeps it under the item id; state 2 is
// submitted.
struct OverlayAnimationRequest {
  static constexpr int32_t kSubmitted = 2;
  int32_t itemId = -1;
  OverlayAnimationRequestParam param;
  int32_t state = 0;
};

// What UpdateStyleData receives.
struct OverlayStyleParam {
  vitrel::Framework* framework = nullptr;
  vitrel::Camera* camera = nullptr;
  int32_t zoom = 0;
  bool styleChanged = false;
};

class OverlaySceneOperations {
 public:
  virtual ~OverlaySceneOperations() = default;

  virtual void getRenderLayers(std::vector<int32_t>& layers) const = 0;
  virtual std::string getFeatureCode() const = 0;
  virtual int32_t getSubType() const = 0;
  virtual bool hasRunningAnimation() const = 0;
  virtual int32_t getTopItemPriority() const = 0;

  // Animation requests: the requests not yet submitted are read, then all
  // marked with a state; the stopped and released sets are read and
  // emptied.
  virtual void getAnimationRequests(std::vector<OverlayAnimationRequest>& requests) const = 0;
  virtual void setAnimationRequestsState(int32_t state) = 0;
  virtual void getStoppedAnimations(std::vector<int32_t>& itemIds) const = 0;
  virtual void clearStoppedAnimations() = 0;
  virtual void getReleasedAnimations(std::vector<int32_t>& itemIds) const = 0;
  virtual void clearReleasedAnimations() = 0;

  // Point-style overlays (types 24 and 25).
  virtual bool wantsParameterUpdates() const { return false; }
  virtual void onParameterChanged(vitrel::Framework* framework, int32_t value) {
    (void)framework;
    (void)value;
  }
  virtual void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) {
    (void)param;
    (void)zoomChanged;
  }
};

// The operations of `overlay` (null when it answers the generic defaults).
inline OverlaySceneOperations* SceneOperationsOf(MapBaseOverlay* overlay) {
  return dynamic_cast<OverlaySceneOperations*>(overlay);
}

// Appends the overlay's render layers to `layers`.
void SceneRenderLayers(MapBaseOverlay* overlay, std::vector<int32_t>& layers);
std::string SceneFeatureCode(MapBaseOverlay* overlay);
int32_t SceneSubType(MapBaseOverlay* overlay);
bool SceneHasRunningAnimation(MapBaseOverlay* overlay);
int32_t SceneTopItemPriority(MapBaseOverlay* overlay);

}  // namespace veld
