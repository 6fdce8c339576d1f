// The level-of-detail controller of a view (registry id kControlerLod): it
// keeps the two LOD records the performance controller hands it (precision
// and display) and recomputes its LOD factors on the next update after they
// changed or after it was marked dirty.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_modules/framework/view_framework/zv_controler_registry.h"

namespace maco {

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

class LodControler : public CZvControler {
 public:
  // Takes both records; marks the controller configured and changed.
  void SetLodConfig(const LodRecord& precision, const LodRecord& display);
  // Makes the next update recompute.
  void MarkDirty() { m_changed = true; }
  // Once per logic frame: recomputes when configured and changed.
  // Placeholder: the map core's LOD factors are not computed yet; a
  // recomputation only takes the records as the current ones and counts.
  void Update();

  bool IsConfigured() const { return m_configured; }
  bool IsChanged() const { return m_changed; }
  const LodRecord& GetPrecision() const { return m_precision; }
  const LodRecord& GetDisplay() const { return m_display; }
  int32_t GetRecomputeCount() const { return m_recomputes; }

 private:
  LodRecord m_precision;
  LodRecord m_display;
  bool m_configured = false;
  bool m_changed = false;
  int32_t m_recomputes = 0;
};

}  // namespace maco
