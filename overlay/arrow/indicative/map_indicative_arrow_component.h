// The indicative arrow's scene data and its map component: a ribbon of a
// tail piece, a stretched body and a head piece from the start to the end
// point, each cut from its own rectangle of one texture. The mesh holds
// the ribbon at width 1 relative to the start point; the renderer scales
// the extrusions by the width scale.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/components/map_component.h"
#include "render/base/ref_counted.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

class IMapView;

// The record the app hands to the arrow item.
struct IndicativeArrowParam {
  double start[3] = {0, 0, 0};       // longitude, latitude (degrees), height of the tail end
  double end[3] = {0, 0, 0};         // the head end
  float tailRect[4] = {0, 0, 0, 0};  // left u, top v, right u, bottom v
  float bodyRect[4] = {0, 0, 0, 0};
  float headRect[4] = {0, 0, 0, 0};
  float capLength = 0.0f;    // tail and head length in arrow widths
  float maxCapShare = 0.0f;  // largest share of the arrow length one piece may take
  int32_t textureId = 0;
  int32_t maxWidth = 0;  // density-independent pixels
};

class IndicativeArrowData : public MapData {
 public:
  static constexpr int32_t kDataType = 15;
  static constexpr double kNoOverride = -99999.0;

  IndicativeArrowData();
  ~IndicativeArrowData() override;

  // Every field of the param but the texture id.
  void setParam(const IndicativeArrowParam& param);

  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  float texRects[12] = {};  // tail, body, head
  vitrel::SmartPtr<vitrel::Texture> renderTexture;
  float capLength = 0.0f;
  float maxCapShare = 0.0f;
  int32_t maxWidth = 0;
  double overridePosition[3] = {kNoOverride, kNoOverride, kNoOverride};

  bool hasOverridePosition() const;
};

class MapIndicativeArrowComponent : public MapComponent {
 public:
  static constexpr int32_t kVertexCount = 12;
  static constexpr int32_t kIndexCount = 18;
  // Position, extrusion (three floats each), texture coordinate (two).
  static constexpr uint32_t kVertexStride = 32;
  static constexpr int32_t kMeshFormat = 4;
  static constexpr int32_t kDrawOrderKey = 22;

  // Null when the data has no render texture, or the arrow has no length
  // (|end - start| < 1e-8 in world units) or no cap length: such an arrow
  // cannot be drawn. `view` (borrowed) is the view whose camera places it.
  static std::shared_ptr<MapIndicativeArrowComponent> Create(const vitrel::SmartPtr<IndicativeArrowData>& data,
                                                             IMapView* view);
  // The ribbon of `data` into `mesh`, with the start point and D = end -
  // start in world units; false for a degenerate arrow (see Create).
  static bool BuildMesh(const IndicativeArrowData& data, ComponentMesh* mesh, double startWorld[3],
                        double direction[3]);
  // min(density x maxWidth, |D| x maxCapShare / capLength).
  static float WidthScale(const IndicativeArrowData& data, double length, float density);

  ~MapIndicativeArrowComponent() override;

  // Inside the data's zoom range and on screen: the anchor point, or the
  // segment from the anchor to the anchor plus D crossing the screen.
  bool isVisible(IMapView* view) const;
  // Uploads the mesh once and queues the arrow's renderer.
  void layout(vitrel::LayoutParameter* layout) override;
  // The owner's layout pass lays the arrow out.
  void update(vitrel::LayoutParameter* layout) override { this->layout(layout); }
  // The arrow's data is its item's; nothing of its own to drop.
  void clearData() override {}

  const ComponentMesh& getMesh() const { return m_mesh; }
  const double* getStartWorld() const { return m_start; }
  const double* getDirection() const { return m_direction; }
  double getLength() const;
  // The override position when set, else the start point (world units).
  void getAnchor(double out[3]) const;

 private:
  MapIndicativeArrowComponent(const vitrel::SmartPtr<IndicativeArrowData>& data, IMapView* view);
  IndicativeArrowData* arrowData() const { return static_cast<IndicativeArrowData*>(getData()); }

  IMapView* m_view;
  ComponentMesh m_mesh;
  double m_start[3] = {0, 0, 0};
  double m_direction[3] = {0, 0, 0};
};

}  // namespace veld
