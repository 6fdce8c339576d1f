// The model overlay (overlay type 23) and its 3D model item (item type bit
// 0x10000000000). Each item places one model, loaded from a resource URI
// through its model component, at a map position with a rotation and a
// scale; the scale either follows the map or keeps the model at a fixed
// screen size, optionally fitted into a screen rectangle.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_overlay_types.h"
#include "render/math/math.h"
#include "render/math/rectd.h"
#include "scene/model/map_model_component.h"

namespace veld {

// Positions of world-unit coordinates this close to 0 are ignored.
inline constexpr float kModelPositionZero = 1e-8f;
// The framework's state that selects load mode 1.
inline constexpr int32_t kModelLoadModeState = 55;

class MapModelOverlay : public MapBaseOverlay {
 public:
  explicit MapModelOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeModel, lock) {}
  ~MapModelOverlay() override;
  // Leaving the view makes every item drop its model first.
  void setMapView(IMapView* view) override;
};

class MapModelOverlayItem : public MapBaseOverlayItem {
 public:
  MapModelOverlayItem(int32_t priority, bool lock);
  // With the component to drive (null makes the default one).
  MapModelOverlayItem(int32_t priority, bool lock, std::unique_ptr<CMapModelComponent> component);
  ~MapModelOverlayItem() override;

  // Stores the URI, drops the component's data and loads at the next layout.
  void setModelResource(const std::string& uri, int64_t contextId);
  void setPosition(const Coord3D<double>& position, OverlayCoordType type);
  void setScale(const vitrel::Vector3f& scale);
  vitrel::Vector3f getScale() const;
  // The third value is the yaw in degrees, the map's angle added at layout.
  void setRotation(const vitrel::Vector3f& rotation);
  vitrel::Vector3f getRotation() const;
  void setCollisionParam(bool enabled, bool obstacle, float priority);
  // The component drops its model data.
  void clearModel();
  void setScaleWithMap(bool scaleWithMap);
  void setResolveConflict(bool resolve);
  // The rectangle (truncated to whole pixels) the model is fitted into when
  // it does not scale with the map, and a factor on top.
  void setScreenBoundParam(const vitrel::Rectd& bound, float scale);

  void Layout(vitrel::LayoutParameter* layout) override;
  // Leaving the overlay drops the component's data.
  void setOwner(MapBaseOverlay* owner) override;
  // The point click test: the ray through (x, y) meets the model's box.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;

  // The scale the last layout gave the component.
  const float* getLaidOutScale() const { return m_laidOutScale; }
  bool needsLoad() const { return m_needsLoad; }
  CMapModelComponent* getComponent() const { return m_component.get(); }

 private:
  IMapView* ownerView() const;
  bool load(IMapView* view);

  std::unique_ptr<CMapModelComponent> m_component;
  std::string m_uri;
  int64_t m_contextId = 0;
  float m_scale[3] = {0.0f, 0.0f, 0.0f};
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_screenBound[4] = {0, 0, 0, 0};
  float m_screenScale = 1.0f;
  bool m_scaleWithMap = true;
  bool m_needsLoad = false;
  float m_laidOutScale[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace veld
