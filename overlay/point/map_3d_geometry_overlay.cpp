// The 3D geometry overlay's templates, shared resources and batched draw.
#include <memory>
#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/point/map_point_overlay.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

// The biased reference count of a resource that only the cache holds.
static constexpr int32_t kOnlyCacheHolds = vitrel::kRefCountBias;

Map3DGeometryOverlay::Map3DGeometryOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeGeometry3D, lock) {
  m_index.max_load_factor(1.0f);
  Attributes().setExtraFlag(true);
}

Map3DGeometryOverlay::~Map3DGeometryOverlay() = default;

bool Map3DGeometryOverlay::setGeometryTemplate(int32_t first, int32_t second, const GeometryTemplate* geometry) {
  if (geometry == nullptr || first < 0 || second < 0) return false;
  Guard guard(this, __FILE__, __LINE__, nullptr);
  std::shared_ptr<const GeometryTemplate> copy(geometry->copy());
  if (!copy) return false;
  std::lock_guard<std::mutex> lock(m_templateMutex);
  // The previous copy goes when its last reader lets it go.
  m_templates[GeometryTemplateKey(first, second)] = std::move(copy);
  return true;
}

std::shared_ptr<const GeometryTemplate> Map3DGeometryOverlay::getGeometryTemplate(int64_t key) const {
  std::lock_guard<std::mutex> lock(m_templateMutex);
  auto it = m_templates.find(key);
  return it == m_templates.end() ? nullptr : it->second;
}

void Map3DGeometryOverlay::submitDrawList(vitrel::LayoutParameter* layout, DrawList& list) {
  list.submit(layout, kGeometryDrawRenderKey, kGeometryDrawCode);
}

void Map3DGeometryOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (!prepareLayout(layout, false)) return;
  const std::vector<MapOverlayItemWrap>& list = items();
  std::unique_ptr<DrawList> drawList = list.empty() ? nullptr : std::make_unique<DrawList>();
  for (auto it = m_resources.begin(); it != m_resources.end();) {
    if (!it->second || it->second->GetRefCount() <= kOnlyCacheHolds) it = m_resources.erase(it);
    else ++it;
  }
  if (!drawList) return;
  // The boxes are placed against the view's camera: the map centre and the
  // view-projection of points relative to it; on the globe the globe
  // camera's eye point and view-projection (none: nothing is drawn).
  IMapView* view = getMapView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture != nullptr) {
    MapViewIconPosture camera(posture);
    vitrel::StateMachine* states = view->getStateMachine();
    const bool globe = states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
                       states->GetBool(vitrel::kBoolStateGlobe);
    if (globe) {
      IIconPosture::GlobeCamera eye;
      if (camera.getGlobeCamera(eye)) drawList->setCamera(eye.eye, eye.viewProjection);
    } else {
      double origin[3];
      float vp[16];
      camera.getCameraPosition(origin[0], origin[1], origin[2]);
      camera.getViewProjectionMatrix(vp);
      drawList->setCamera(origin, vp);
    }
  }
  MapOverlayItemWrap focus = getFocusItem();
  for (const MapOverlayItemWrap& item : list) {
    if (item && item != focus) item->getImpl()->collectDraw(drawList.get());
  }
  submitDrawList(layout, *drawList);
}

}  // namespace veld
