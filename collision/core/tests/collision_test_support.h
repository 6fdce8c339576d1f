// A fixed orthographic projection and item builders for the collision tests.
#pragma once

#include <memory>
#include <vector>

#include "collision/core/collision_item.h"

namespace veld {
namespace collision {
namespace testing {

// Screen = (world - origin) / 2: a world unit is half a pixel, nothing lies
// behind the camera.
class OrthoProxy : public MapCollisionSystemProxy {
 public:
  std::unique_ptr<MapCollisionSystemProxy> clone() const override { return std::make_unique<OrthoProxy>(); }
  bool lonLatToScreen(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreen(double x, double y, double, float* sx, float* sy) const override {
    *sx = static_cast<float>((x - kOrigin) / 2.0);
    *sy = static_cast<float>((y - kOrigin) / 2.0);
    return true;
  }
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override {
    *wx = x * 2.0 + kOrigin;
    *wy = y * 2.0 + kOrigin;
    return true;
  }
  static constexpr double kOrigin = 1000.0;
};

// A pass at level 16 over a 1000 x 1000 view.
inline MapCollisionParam makeParam(const MapCollisionSystemProxy* context, float level = 16.0f) {
  MapCollisionParam p;
  p.context = context;
  p.viewRight = 1000.0f;
  p.viewBottom = 1000.0f;
  p.level = level;
  p.pitch = 0.0f;
  return p;
}

// A point item with its box centred on the screen point (x, y).
inline ICollisionItemPtr makePointItem(uint64_t id, float x, float y, float w, float h, int32_t priority = 0,
                                       uint32_t itemType = 1) {
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePoint, itemType));
  item->setIdentity(1, 2, id, -1, 0);
  item->setWorldPosition(x, y, 0.0);
  item->setPriority(priority, -1);
  MapCollisionPointData* d = item->getPointData();
  d->width = w;
  d->height = h;
  return item;
}

// Registers the item with a layer and builds its screen geometry.
inline bool prepare(MapCollisionItem& item, const MapCollisionLayerDefinition& layer, const MapCollisionParam& param) {
  MapCollisionTemplateData* d = item.getTemplateData();
  d->applyLayerDefinition(layer);
  d->onRegistered();
  return d->buildCollisionData(param, 0.0f);
}

inline std::vector<MapCollisionItem*> raw(const std::vector<ICollisionItemPtr>& items) {
  std::vector<MapCollisionItem*> out;
  for (const auto& i : items) out.push_back(i.Get());
  return out;
}

}  // namespace testing
}  // namespace collision
}  // namespace veld
