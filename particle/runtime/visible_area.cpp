/*
 * Decides whether an instance's scaled box reaches an axis-aligned area, axis by axis.
 * VisibleAreaSet owns the areas, and IsVisibleInAny walks such a list and stops at the first one
 * that overlaps.
 */
#include "particle/runtime/visible_area.h"

namespace particle {

bool VisibleArea::Overlaps(const Affine43& instance) const {
  Vector3 scale, translation;
  Affine43 rotation;
  Decompose(instance, scale, rotation, translation);
  // Rotation plays no part in the test. With scale 1 at x 10.5, half is 0.5, and 10.5 - 0.5 still
  // touches a maximum of 10.
  const Vector3 half{scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f};
  return translation.x + half.x >= min_.x && translation.x - half.x <= max_.x &&  //
         translation.y + half.y >= min_.y && translation.y - half.y <= max_.y &&  //
         translation.z + half.z >= min_.z && translation.z - half.z <= max_.z;
}

bool IsVisibleInAny(const std::vector<std::unique_ptr<VisibleArea>>& areas, const Affine43& instance) {
  if (areas.empty()) return true;
  for (const std::unique_ptr<VisibleArea>& area : areas) {
    if (area && area->Overlaps(instance)) return true;
  }
  return false;
}

int32_t VisibleAreaSet::Add(const Vector3& minimum, const Vector3& maximum) {
  areas_.push_back(std::make_unique<VisibleArea>(minimum, maximum));
  return static_cast<int32_t>(areas_.size()) - 1;
}

bool VisibleAreaSet::Remove(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= areas_.size()) return false;
  // Later areas move down by one, so indices returned for them shift too.
  areas_.erase(areas_.begin() + index);
  return true;
}

}  // namespace particle
