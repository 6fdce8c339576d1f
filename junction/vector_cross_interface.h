// The junction-view scene as the overlays see it (IVectorCrossInterface):
// it parses a junction-view package into the scene record and the view
// configuration and draws the junction scene; the junction-view operator
// (veld::CrossViewOperator) hears the overlay's position, rectangle and
// detach notices. Both are found per view framework.
#pragma once

#include <stdint.h>

#include <mutex>

#include "junction/vector_cross_types.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel
namespace veld {
class IMapView;
}  // namespace veld

// Notice of the service: the junction view shown is finished.
inline constexpr int32_t kVectorCrossNotifyFinished = 5;

class IVectorCrossInterface : public vitrel::RefCounted {
 public:
  ~IVectorCrossInterface() override {}

  // Bracket the calls of one operation or frame.
  virtual void Begin(veld::IMapView* view) = 0;
  virtual void End() = 0;
  // Parses `length` bytes of `data` into both records; 0 on success, else a
  // failure code.
  virtual int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* scene,
                                CrossViewParams* params) = 0;
  virtual void Clear() = 0;
  // Queues the junction scene; false when nothing could be drawn.
  virtual bool DrawScene(vitrel::LayoutParameter* layout) = 0;
  // Queues the exit labels; false means the overlay draws them.
  virtual bool DrawExitLabels(vitrel::LayoutParameter* layout) = 0;
  // The car at pixel position (x, y) of `zoomLevel` and `height` as a point
  // of the scene; false when it cannot be converted.
  virtual bool ConvertCarPosition(double x, double y, int32_t zoomLevel, double height, double out[3]) = 0;
  virtual void Notify(int32_t code, const void* data) = 0;
};

namespace veld {

// Notices of the junction-view operator.
inline constexpr int32_t kCrossViewNotifyPosition = 1;
inline constexpr int32_t kCrossViewNotifyRectChanged = 2;
inline constexpr int32_t kCrossViewNotifyDetached = 5;
// The key the operator is registered under.
inline constexpr uint32_t kCrossViewOperatorKey = 0x4A564F50u;

// The junction-view operator.
// Placeholder: the guidance side that acts on these notices is not part of
// the engine yet; the operator only counts the notices per code and keeps
// the last value of each.
class CrossViewOperator : public vitrel::RefCounted {
 public:
  static constexpr int32_t kCodeCount = 8;
  ~CrossViewOperator() override {}
  // `data` points to an int32 value for codes 1 and 2, null for code 5.
  virtual void notify(int32_t code, const void* data);
  int32_t count(int32_t code) const;
  int32_t lastValue(int32_t code) const;

 private:
  mutable std::mutex mutex_;
  int32_t counts_[kCodeCount] = {};
  int32_t values_[kCodeCount] = {};
};

// The junction-view scene and operator of a view framework.
// Placeholder: the view framework keeps no junction-view slot yet; a
// process-wide table keyed by the framework stands in for it. A null
// service or operator removes the entry.
void SetVectorCrossService(vitrel::Framework* framework, IVectorCrossInterface* service);
vitrel::SmartPtr<IVectorCrossInterface> FindVectorCrossService(vitrel::Framework* framework);
void SetCrossViewOperator(vitrel::Framework* framework, CrossViewOperator* op);
vitrel::SmartPtr<CrossViewOperator> FindCrossViewOperator(vitrel::Framework* framework);

}  // namespace veld
