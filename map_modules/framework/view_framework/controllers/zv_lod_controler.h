// The level-of-detail controller of a view (registry id kControlerLod): it
// keeps the two LOD records the performance controller hands it (precision
// and display) and drives the map core's distance controller
// (maco::LodDistanceControler, in the render framework's object registry
// under kLodDistanceControlerService) with them: the records become its two
// distance sets (precision set 0, display set 1), a viewport change marks
// it dirty, and every logic frame it recomputes its ground distances from
// the current camera when it has settings and something changed.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"
#include "render/base/ref_counted.h"

class CZvMapUserParameter;

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class LodDistanceControler;

// One LOD record: whether it is on, the two factors and the pitch and level
// range in which they apply.
struct LodRecord {
  bool enable = false;
  float lod1 = 0.3f;
  float lod2 = 0.15f;
  float minPitch = 40.0f;
  float minLevel = 16.0f;
  float maxLevel = 19.0f;
};

// The distance sets the two records become.
inline constexpr uint8_t kLodPrecisionSet = 0;
inline constexpr uint8_t kLodDisplaySet = 1;

class LodControler : public CZvControler {
 public:
  // Makes the distance controller and enters it in `framework`'s object
  // registry (not without a framework or when the id is taken: then the
  // records are only kept). The camera comes from `userParam`'s current
  // camera control; both must outlive the controller (either may be null).
  explicit LodControler(vitrel::Framework* framework = nullptr, CZvMapUserParameter* userParam = nullptr);
  ~LodControler() override;
  LodControler(const LodControler&) = delete;
  LodControler& operator=(const LodControler&) = delete;

  // Takes both records and configures the distance sets; marks the
  // controller configured and changed.
  void SetLodConfig(const LodRecord& precision, const LodRecord& display);
  // Makes the next update recompute.
  void MarkDirty();
  // Once per logic frame: the distance controller follows the current
  // camera (it recomputes when configured and dirty, or when the camera's
  // elevation or zoom moved).
  void Update();

  bool IsConfigured() const { return m_configured; }
  // A recomputation is due on the next update.
  bool IsChanged() const;
  const LodRecord& GetPrecision() const { return m_precision; }
  const LodRecord& GetDisplay() const { return m_display; }
  // Updates that recomputed the distances.
  int32_t GetRecomputeCount() const { return m_recomputes; }
  // The distance controller (never null).
  LodDistanceControler* GetDistances() const { return m_distances.Get(); }

 private:
  vitrel::Framework* m_framework;    // not owned
  CZvMapUserParameter* m_userParam;  // not owned
  vitrel::SmartPtr<LodDistanceControler> m_distances;
  LodRecord m_precision;
  LodRecord m_display;
  bool m_configured = false;
  int32_t m_recomputes = 0;
};

}  // namespace maco
