// The region fades of a view by id: content fades with the distance from a
// centre. The light style fills the table, the runtime state's far fade
// writes record values in place every frame, and the grids ask whether a
// box lies beyond a region. The core user parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/core/param/core_user_parameter_records.h"
#include "render/math/math.h"

class RegionFadeTable {
 public:
  void SetRegionFade(int32_t id, const RegionFade& fade) { m_fades[id] = fade; }
  // The record of `id`, made with the initial values when absent.
  RegionFade* GetOrCreateRegionFade(int32_t id) { return &m_fades[id]; }
  const RegionFade* FindRegionFade(int32_t id) const {
    auto found = m_fades.find(id);
    return found != m_fades.end() ? &found->second : nullptr;
  }
  void ClearRegionFades() { m_fades.clear(); }
  // out := a fresh record overwritten by the table's record of `id`; true
  // when found.
  bool GetRegionFade(int32_t id, RegionFade* out) const;
  // False for an empty box or without an enabled record of `id`; else
  // whether the farthest corner of the box's x-y rectangle (projected on
  // the direction when the record is projected) lies past the start
  // distance, measured from the alternative centre with `useSecond`.
  bool IsBoxBeyondRegion(const vitrel::AABBox3d& box, int32_t id, bool useSecond) const;
  // The first range's value at the point's distance from region 6's main
  // centre; 1 without an enabled record 6.
  float GetRegionFadeFactor(const vitrel::Vector3d& point) const;

 private:
  std::unordered_map<int32_t, RegionFade> m_fades;
};
