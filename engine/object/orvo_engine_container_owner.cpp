/*
 * Answers the questions map overlays ask about the camera and passes their requests on to the
 * engine. Camera queries go to the object FrameCamera() returns and fall back to the engine when
 * it is null; that choice is made anew on every call. Textures and polylines go through overlays_,
 * arrows and collision footprints through the engine's map operations, and both routes may be
 * absent, in which case requests are dropped or return an empty or false result. Matrices taken
 * from the engine are stored in members so that callers can be given plain pointers.
 */
#include "engine/object/orvo_engine_container_owner.h"

#include <math.h>

#include "app/geo_conversions.h"
#include "app/resource_request.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"

namespace {

// Points of the visible quad.
constexpr int kQuadPoints = 4;

}  // namespace

// The engine returns matrices by value, so a pointer into the result would dangle; the copy in
// `kept` gives it a lasting home. The pointer's contents change with the next engine-backed call
// of the same getter. An invalid matrix gives null, so callers must check.
const float* OrvoEngineContainerOwner::Keep(const OrvoMatrix4& matrix, OrvoMatrix4* kept) {
  *kept = matrix;
  return kept->valid ? kept->m : nullptr;
}

// The frame camera answers for both values or the engine does; the two sources are never mixed
// within one call.
void OrvoEngineContainerOwner::GetScreenSize(double* width, double* height) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetScreenSize(width, height);
  const OrvoSize2D size = engine_->getViewSize();
  *width = size.width;
  *height = size.height;
}

void OrvoEngineContainerOwner::GetMapCenter(double* x, double* y) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetMapCenter(x, y);
  const OrvoPoint2D center = engine_->getMapCenter();
  *x = center.x;
  *y = center.y;
}

float OrvoEngineContainerOwner::GetMapZoomer() {
  OverlayContainerOwner* camera = FrameCamera();
  return camera != nullptr ? camera->GetMapZoomer() : engine_->getMapZoomer();
}

float OrvoEngineContainerOwner::GetCameraDegree() {
  OverlayContainerOwner* camera = FrameCamera();
  return camera != nullptr ? camera->GetCameraDegree() : engine_->getCameraDegree();
}

float OrvoEngineContainerOwner::GetMapAngle() {
  OverlayContainerOwner* camera = FrameCamera();
  return camera != nullptr ? camera->GetMapAngle() : engine_->getMapAngle();
}

const float* OrvoEngineContainerOwner::GetViewMatrix() {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetViewMatrix();
  // Each matrix getter has its own member, so a caller can hold the view, projection and combined
  // matrices at the same time.
  return Keep(engine_->getViewMatrix(), &view_);
}

const float* OrvoEngineContainerOwner::GetProjectionMatrix() {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetProjectionMatrix();
  return Keep(engine_->getProjectionMatrix(), &projection_);
}

const float* OrvoEngineContainerOwner::GetViewProjectionMatrix() {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetViewProjectionMatrix();
  return Keep(engine_->getViewProjectionMatrix(), &viewProjection_);
}

float OrvoEngineContainerOwner::GetFieldOfView() {
  OverlayContainerOwner* camera = FrameCamera();
  return camera != nullptr ? camera->GetFieldOfView() : engine_->getFieldOfView();
}

void OrvoEngineContainerOwner::ScreenToWorld(float x, float y, double* worldX, double* worldY) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->ScreenToWorld(x, y, worldX, worldY);
  engine_->screenToP20Point(x, y, worldX, worldY);
}

void OrvoEngineContainerOwner::WorldToScreen(double x, double y, double z, double* screenX, double* screenY) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->WorldToScreen(x, y, z, screenX, screenY);
  // The engine writes floats while the caller expects doubles, so the results pass through locals.
  // They start at 0, which is what the caller gets if the engine writes nothing.
  float sx = 0.0f;
  float sy = 0.0f;
  engine_->p20ToScreenPoint(x, y, z, &sx, &sy);
  *screenX = sx;
  *screenY = sy;
}

float OrvoEngineContainerOwner::GetGLUnitWithWin(float pixels, float zoom) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetGLUnitWithWin(pixels, zoom);
  // The engine takes whole pixels.
  return engine_->getGLUnitWithWin(static_cast<int32_t>(truncf(pixels)), zoom);
}

bool OrvoEngineContainerOwner::GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetTerrainAltitude(altitude, x, y, level);
  return engine_->getTerrainElevation(altitude, x, y, level);
}

void OrvoEngineContainerOwner::GetVisibleQuad(double quad[8]) {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetVisibleQuad(quad);
  const OrvoQuad2D q = engine_->getVisibleWorldQuad();
  // Points are flattened to x, y pairs in the engine's order, so point 3 lands in quad[6] and
  // quad[7].
  for (int i = 0; i < kQuadPoints; ++i) {
    quad[2 * i] = q.points[i].x;
    quad[2 * i + 1] = q.points[i].y;
  }
}

void OrvoEngineContainerOwner::RegisterTexture(const EngineTextureRecord& record) {
  if (overlays_ != nullptr) overlays_->registerTexture(record);
}

// Unlike GetMapZoomer, this falls back to 0 rather than to the map zoom when the engine is not
// embedded through the SDK.
float OrvoEngineContainerOwner::GetEngineZoom() {
  if (OverlayContainerOwner* camera = FrameCamera()) return camera->GetEngineZoom();
  return engine_->isSdkEmbedded() ? engine_->getMapZoomer() : 0.0f;
}

// The id is only reinterpreted: -1 becomes 4294967295, and the casts back to int32_t in the
// methods below restore -1.
uint32_t OrvoEngineContainerOwner::GetEngineId() { return static_cast<uint32_t>(engine_->getEngineId()); }

bool OrvoEngineContainerOwner::HasMapViewFacet() { return engine_->isEngineValid(); }

// The corners are four x, y pairs in P20 world coordinates and are converted to longitude,
// latitude pairs: corners[4] and corners[5] become area[4] and area[5]. Removal has to name the
// same engine id, group and key.
void OrvoEngineContainerOwner::AddCollisionFootprint(uint32_t engineId, int32_t group, const std::string& key,
                                                     const double corners[8]) {
  OrvoPoiFilterRecord record;
  record.filterType = group;
  record.keyword = key;
  for (int i = 0; i < kQuadPoints; ++i) {
    const orvo_app::LatLonDegrees p = orvo_app::P20ToLonLat(corners[2 * i], corners[2 * i + 1]);
    record.area[2 * i] = p.longitude;
    record.area[2 * i + 1] = p.latitude;
  }
  if (IOrvoMapOperations* operations = engine_->getMapOperations()) {
    // The record is a local, so addPoiFilter must take what it needs from it before returning.
    operations->addPoiFilter(static_cast<int32_t>(engineId), group, key, &record);
  }
}

void OrvoEngineContainerOwner::RemoveCollisionFootprint(uint32_t engineId, int32_t group, const std::string& key) {
  if (IOrvoMapOperations* operations = engine_->getMapOperations()) {
    operations->removePoiFilter(static_cast<int32_t>(engineId), group, key);
  }
}

// The overlay is added to this owner's own engine, whereas update and removal use the id the
// caller passes; callers should pass GetEngineId() for an overlay made here. An empty name means
// that none was created.
std::string OrvoEngineContainerOwner::CreateArrowOverlay() {
  IOrvoMapOperations* operations = engine_->getMapOperations();
  return operations != nullptr ? operations->addNativeOverlay(static_cast<int32_t>(GetEngineId())) : std::string();
}

void OrvoEngineContainerOwner::RemoveNamedOverlay(uint32_t engineId, const std::string& name) {
  IOrvoMapOperations* operations = engine_->getMapOperations();
  if (operations != nullptr) operations->removeNativeOverlay(static_cast<int32_t>(engineId), name);
}

void OrvoEngineContainerOwner::UpdateArrowOverlay(uint32_t engineId, const std::string& name,
                                                  const EngineArrowParams& params) {
  IOrvoMapOperations* operations = engine_->getMapOperations();
  if (operations == nullptr) return;
  // ArrowRecordOf translates the parameters into the host's layout; the result lives only until
  // this call ends.
  const OrvoArrowOverlayOptions record = ArrowRecordOf(params);
  operations->updateNativeArrowOverlay(static_cast<int32_t>(engineId), name, &record);
}

std::string OrvoEngineContainerOwner::CreatePolylineOverlay() {
  return overlays_ != nullptr ? overlays_->addPolylineOverlay() : std::string();
}

bool OrvoEngineContainerOwner::SetPolylineOverlayParams(const std::string& name, const EnginePolylineParams& params) {
  // False covers both a missing overlay manager and an update that was refused, so the caller
  // cannot tell them apart.
  return overlays_ != nullptr && overlays_->updatePolylineOverlay(name, params);
}

bool OrvoEngineContainerOwner::GetVisibleTileKeys(std::vector<uint64_t>* keys, int32_t kind) {
  // The null test comes first, so the engine is never asked to fill a missing list.
  return keys != nullptr && engine_->getCurTileIds(keys, kind);
}

orvo_app::IResourceLoader* OrvoEngineContainerOwner::GetResourceLoader() {
  OrvoControllerHub* hub = OrvoEngineApp::GetInstance()->getHub();
  // The hub may not exist, so callers must be ready for a null loader.
  return hub != nullptr ? hub->getResourceHandler() : nullptr;
}
