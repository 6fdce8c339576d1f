// The bus lane path overlay: the points of a bus lane path drawn inside the
// lane layers (type code 20250327 of the lane overlay registry), with the
// two textures and the tint that the lane style gives the bus lanes. Items
// of kind 1 take the first texture, items of kind 2 the second; items of
// other kinds are left as they are.
//
// Threads: setTextureAndColor runs on the view's logic thread, the draws
// of the lane layers on the render thread; the overlay's lock and the
// items' locks keep them apart. Items keep plain texture pointers, the
// overlay's two references keep the textures alive.
#pragma once

#include <stdint.h>

#include <mutex>

#include "map_lane/service/lane_overlay_registry.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "render/math/math.h"
#include "render/system/texture.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace lanerender {

inline constexpr int32_t kLanePathBusKindFirst = 1;
inline constexpr int32_t kLanePathBusKindSecond = 2;
inline constexpr char kLanePathBusTag[] = "LanePathBusOverlay";
// The lane layer the bus points draw in (after the lane surfaces and
// lines of the first pass).
inline constexpr int32_t kLanePathBusLayer = 56;
// The side of a bus point's square on the road, in world units of level
// 20 (about 1.5 m).
inline constexpr float kLanePathBusPointSize = 10.0f;

// A point of the bus lane path.
class LanePathBusItem : public veld::MapBaseOverlayItem {
 public:
  LanePathBusItem(int32_t code, bool threadSafe);
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  void getPosition(veld::Coord3D<double>& out, veld::OverlayCoordType type, bool withOffset) const override;

  // Under the item's lock when the item is thread safe.
  void setPlace(double x, double y, double z);
  void setKind(int32_t kind);
  int32_t getKind() const;
  void setTextureAndTint(vitrel::Texture* texture, const float tint[4]);
  vitrel::Texture* getTexture() const;
  void getTint(float out[4]) const;

 private:
  mutable std::mutex m_lock;
  int32_t m_kind = 0;
  vitrel::Texture* m_texture = nullptr;
  float m_tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  double m_place[3] = {0.0, 0.0, 0.0};
};
using LanePathBusItemProxy = veld::MapOverlayItemProxyOf<LanePathBusItem>;

class LanePathBusOverlay : public veld::MapBaseOverlay {
 public:
  explicit LanePathBusOverlay(bool lock);
  ~LanePathBusOverlay() override;

  // Keeps references of both textures (releasing the earlier ones) and the
  // colour, then gives every item of kind 1 or 2 its texture and the tint.
  void setTextureAndColor(vitrel::Texture* first, vitrel::Texture* second, const vitrel::Vector4f& color);
  bool hasTextures() const;
  vitrel::Texture* firstTexture() const;
  vitrel::Texture* secondTexture() const;
  vitrel::Vector4f color() const;
  // Queues into `layout` one flat square on the road per item of kind 1 or
  // 2 that has its texture: centred on the item's place, sampled from the
  // item's texture in the item's tint, seen through the layout's camera.
  // The number queued.
  int32_t drawPoints(vitrel::LayoutParameter* layout);

 private:
  vitrel::SmartPtr<vitrel::Texture> m_texA;
  vitrel::SmartPtr<vitrel::Texture> m_texB;
  vitrel::Vector4f m_color{0.0f, 0.0f, 0.0f, 0.0f};
  bool m_hasTextures = false;
};

// The overlay's entry in a view's lane overlay registry.
class LanePathBusOverlayLink : public lane::ILaneOverlay {
 public:
  explicit LanePathBusOverlayLink(vitrel::SmartPtr<LanePathBusOverlay> overlay);
  int32_t laneOverlayCode() const override { return lane::kLanePathBusOverlayCode; }
  // The bus points draw in layer 56 only: the parameter of other layers is
  // null, and a null parameter draws nothing.
  const void* laneRenderParameter(int32_t layerId) const override;
  // `target` is the lane layer's layout parameter.
  void drawLaneOverlay(void* target, const void* parameter) override;
  void applyLaneStyle(vitrel::Texture* first, vitrel::Texture* second, const lane::LaneOverlayColor& color) override;
  bool laneStyleApplied() const override { return !m_overlay || m_overlay->hasTextures(); }
  LanePathBusOverlay* overlay() const { return m_overlay.Get(); }

 private:
  vitrel::SmartPtr<LanePathBusOverlay> m_overlay;
  int32_t m_drawLayer = kLanePathBusLayer;
};

}  // namespace lanerender
