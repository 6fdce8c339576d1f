// What the junction's camera posture and its guide line ask of the data
// service that owns them: the service's camera (the base), its camera keys,
// common-data switches and queued models, and the guide line's drawing.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "junction/cross_roads_map_svc_base.h"
#include "junction/junction_blob.h"
#include "junction/vector_cross_types.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

// Cross types kept from the common data; any other value reads as -1.
inline constexpr int32_t kCrossTypeNone = -1;
inline constexpr int32_t kCrossType100 = 100;

// Default data scale.
inline constexpr float kCrossDefaultDataScale = 1.0f;

// The common-data switches.
struct CrossCommonSwitches {
  bool present = false;
  int32_t crossType = kCrossTypeNone;
  uint8_t showCar = 0;
  uint8_t naviTrans = 0;
  uint8_t naviInter = 0;
  uint8_t naviDrawSeg = 0;
  uint8_t showSky = 0;
  uint8_t serverDrawArrow = 0;
  uint8_t drawArrowTwice = 0;
  float skyLineDis = 0.0f;
  float skyLineHeight = 0.0f;
  float dataScale = kCrossDefaultDataScale;
};

class CrossViewService : public CrossRoadsMapSvcBase {
 public:
  using CrossRoadsMapSvcBase::CrossRoadsMapSvcBase;

  // Called by the posture at the last key: applies the next queued blob.
  virtual bool SwitchToNextModel(VectorCrossOverlayData* overlay, CrossViewParams* params) = 0;
  // Called by the posture after each camera change.
  virtual void ApplyViewToLabels(VectorCrossOverlayData* overlay, CrossViewParams* params) = 0;
  // Guards the service's state changes; the posture takes it too.
  virtual std::recursive_mutex& GetMutex() = 0;
  virtual std::vector<svc::CrossViewKey>& GetCameraKeys() = 0;
  virtual const CrossCommonSwitches& GetCommon() const = 0;
  // Draws the guide line; false when nothing was queued.
  virtual bool LayoutGuideLine(vitrel::LayoutParameter* layout) = 0;
};
