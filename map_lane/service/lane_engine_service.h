// The host's lane engine service as this library calls it. The host
// supplies its services (the map module's own, and those of the host's lane
// navigation) behind this interface; the engine only calls them, by slot.
// Each operation keeps its place in the host's declaration order (counted
// from 1 after the destructor); the slots of the host's operations that the
// engine never calls are kept as reserved no-ops so that every called
// operation sits in its slot.
#pragma once

#include <stdint.h>

namespace veld {
namespace path {
// The route path manager of the host's navigation (opaque to the engine).
class IPathManager;
}  // namespace path
}  // namespace veld

namespace lane {

// Screen pixels, y downwards.
struct LaneScreenRect {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
};

// Parameter ids of setParameter.
// Takes a bool: true while the application is in the background.
inline constexpr int32_t kLaneParamBackground = 228;

class ILaneEngineService {
 public:
  // The owner deletes a service through it.
  virtual ~ILaneEngineService() {}

  virtual void reservedSlot1() {}
  virtual void reservedSlot2() {}
  virtual void reservedSlot3() {}
  virtual void reservedSlot4() {}
  // Slot 5: the end of the release sequence, after beginRelease and before
  // the service is detached and deleted.
  virtual void finishRelease() {}
  // Slot 6: `value` points to the parameter's value (kLaneParamBackground:
  // a bool).
  virtual void setParameter(int32_t id, const void* value) {
    (void)id;
    (void)value;
  }
  virtual void reservedSlot7() {}
  virtual void reservedSlot8() {}
  virtual void reservedSlot9() {}
  virtual void reservedSlot10() {}
  virtual void reservedSlot11() {}
  virtual void reservedSlot12() {}
  virtual void reservedSlot13() {}
  virtual void reservedSlot14() {}
  virtual void reservedSlot15() {}
  virtual void reservedSlot16() {}
  virtual void reservedSlot17() {}
  virtual void reservedSlot18() {}
  virtual void reservedSlot19() {}
  virtual void reservedSlot20() {}
  virtual void reservedSlot21() {}
  virtual void reservedSlot22() {}
  // Slot 23: the service uses this path manager from now on.
  virtual void setPathManager(const veld::path::IPathManager* manager) { (void)manager; }
  virtual void reservedSlot24() {}
  virtual void reservedSlot25() {}
  virtual void reservedSlot26() {}
  virtual void reservedSlot27() {}
  virtual void reservedSlot28() {}
  virtual void reservedSlot29() {}
  // Slot 30: the first call of the release sequence.
  virtual void beginRelease() {}
  // Slot 31: true when `box` overlaps the lane geometry the host draws;
  // `area` takes the overlapped area in square pixels (0 when nothing
  // overlaps).
  virtual bool getLaneCoverage(const LaneScreenRect* box, double* area) = 0;
  virtual void reservedSlot32() {}
  virtual void reservedSlot33() {}
  // Slot 34: a performance schedule; `schedule` is valid only during the
  // call.
  virtual void applyPerfSchedule(int32_t level, const char* schedule) {
    (void)level;
    (void)schedule;
  }
  // Slot 35: the context given to the perf adapter's setScheduleContext.
  virtual void applyScheduleContext(void* context) { (void)context; }
};

}  // namespace lane
