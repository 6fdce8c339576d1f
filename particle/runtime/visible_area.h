// Visible areas of an effect manager: axis-aligned boxes that cull sprite
// instances lying outside all of them.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "particle/runtime/affine43.h"

namespace particle {

class VisibleArea {
 public:
  VisibleArea(const Vector3& minimum, const Vector3& maximum) : min_(minimum), max_(maximum) {}
  virtual ~VisibleArea() = default;

  // Whether the instance's box (half its scale around its translation)
  // overlaps the area; touching counts.
  virtual bool Overlaps(const Affine43& instance) const;

 private:
  Vector3 min_;
  Vector3 max_;
};

// The areas of a manager.
class VisibleAreaSet {
 public:
  // The index of the new area.
  int32_t Add(const Vector3& minimum, const Vector3& maximum);
  // False for an index out of range.
  bool Remove(int32_t index);
  void Clear() { areas_.clear(); }
  const std::vector<std::unique_ptr<VisibleArea>>& areas() const { return areas_; }

 private:
  std::vector<std::unique_ptr<VisibleArea>> areas_;
};

// With no areas every instance is visible; otherwise one overlapping area
// makes it visible.
bool IsVisibleInAny(const std::vector<std::unique_ptr<VisibleArea>>& areas, const Affine43& instance);

}  // namespace particle
