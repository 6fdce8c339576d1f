/*
 * Answers camera questions for the map from the state object behind state_, keeping only the view
 * size and a product-matrix buffer itself. SetViewSize feeds the screen-size getters and the
 * visible quad, from which the bounding rectangle and the flat array are derived. The
 * value-returning quad, rectangle and matrix methods fall back to default objects without a state
 * or style, whereas the Get methods that read state_ directly need it set beforehand.
 */
#include "engine/sdk/orvo_sdk_map_camera.h"

#include <string.h>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"

namespace {

constexpr float kSdkDegreesToRadians = 0.017453292519943295f;

}  // namespace

void OrvoSdkMapCamera::SetViewSize(double width, double height) {
  viewWidth_ = width;
  viewHeight_ = height;
}

// The sky height limits the quad to the part of the view below the horizon; the size is the one
// last given to SetViewSize.
OrvoQuad2D OrvoSdkMapCamera::VisibleWorldQuad() const {
  if (state_ == nullptr || state_->style() == nullptr) return OrvoQuad2D();
  return state_->quadBelowSky(state_->getSkyHeight(), static_cast<float>(viewWidth_), static_cast<float>(viewHeight_));
}

// Axis-aligned bounds of the quad, so for a rotated or tilted view it also covers ground outside
// the quad.
OrvoRect2D OrvoSdkMapCamera::VisibleWorldRect() const {
  if (state_ == nullptr || state_->style() == nullptr) return OrvoRect2D();
  return BoundingRectOf(VisibleWorldQuad());
}

OrvoMatrix4 OrvoSdkMapCamera::ViewMatrix() const {
  if (state_ == nullptr || state_->style() == nullptr) return OrvoMatrix4();
  return MatrixOf(state_->cacheMatrixA());
}

OrvoMatrix4 OrvoSdkMapCamera::ProjectionMatrix() const {
  if (state_ == nullptr || state_->style() == nullptr) return OrvoMatrix4();
  return MatrixOf(state_->cacheMatrixB());
}

// The projection is the left factor; matrix products do not commute, so swapping the two changes
// the result.
OrvoMatrix4 OrvoSdkMapCamera::ViewProjectionMatrix() const { return ProductOf(ProjectionMatrix(), ViewMatrix()); }

void OrvoSdkMapCamera::GetScreenSize(double* width, double* height) {
  if (width != nullptr) *width = viewWidth_;
  if (height != nullptr) *height = viewHeight_;
}

void OrvoSdkMapCamera::GetMapCenter(double* x, double* y) {
  const orvo_app::MapStatePoint centre = state_->getMapCenter();
  if (x != nullptr) *x = centre.x;
  if (y != nullptr) *y = centre.y;
}

float OrvoSdkMapCamera::GetMapZoomer() { return state_->getMapZoomer(); }

float OrvoSdkMapCamera::GetCameraDegree() { return state_->getCameraDegree(); }

float OrvoSdkMapCamera::GetMapAngle() { return state_->getMapAngle(); }

const float* OrvoSdkMapCamera::GetViewMatrix() { return state_->style() != nullptr ? state_->cacheMatrixA() : nullptr; }

const float* OrvoSdkMapCamera::GetProjectionMatrix() {
  return state_->style() != nullptr ? state_->cacheMatrixB() : nullptr;
}

// The pointer refers to this object's own buffer, which the next successful call overwrites; copy
// the values to keep them. Null when the product is not valid.
const float* OrvoSdkMapCamera::GetViewProjectionMatrix() {
  const OrvoMatrix4 product = ViewProjectionMatrix();
  if (!product.valid) return nullptr;
  memcpy(viewProjection_, product.m, sizeof viewProjection_);
  return viewProjection_;
}

// The state's angle is in degrees and callers get radians: 60 becomes about 1.047.
float OrvoSdkMapCamera::GetFieldOfView() { return state_->fieldOfView() * kSdkDegreesToRadians; }

void OrvoSdkMapCamera::ScreenToWorld(float x, float y, double* worldX, double* worldY) {
  const orvo_app::MapStatePoint p = state_->screenToWorld(x, y);
  if (worldX != nullptr) *worldX = p.x;
  if (worldY != nullptr) *worldY = p.y;
}

void OrvoSdkMapCamera::WorldToScreen(double x, double y, double z, double* screenX, double* screenY) {
  const orvo_app::MapStatePoint p = state_->p20ToScreenPoint(x, y, z);
  if (screenX != nullptr) *screenX = p.x;
  if (screenY != nullptr) *screenY = p.y;
}

float OrvoSdkMapCamera::GetEngineZoom() { return state_->getMapZoomer(); }

// A zoom of 0 or less means the current one. With the state at 15, a request for 0 or 15 is
// answered directly, while 17 takes the clone.
float OrvoSdkMapCamera::GetGLUnitWithWin(float pixels, float zoom) {
  orvo_common::SdkMapState* style = state_->style();
  if (style == nullptr) return 0.0f;
  // At the state's own zoom no probe is needed (line widths ask every frame).
  if (zoom <= 0.0f || zoom == state_->getMapZoomer()) return style->getGLUnitWithWin(pixels);
  // The zoom is set on a clone so that measuring at another level leaves the live state's zoom
  // unchanged.
  std::unique_ptr<orvo_common::SdkMapState> probe = style->clone();
  probe->setMapZoomer(zoom);
  return probe->getGLUnitWithWin(pixels);
}

// Without a dispatcher this answers false and leaves the altitude unwritten.
bool OrvoSdkMapCamera::GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) {
  return dispatcher_ != nullptr && dispatcher_->GetTerrainAltitude(altitude, x, y, level);
}

// Fills x, y pairs in the quad's point order: point 2 lands in quad[4] and quad[5].
void OrvoSdkMapCamera::GetVisibleQuad(double quad[8]) {
  const OrvoQuad2D q = VisibleWorldQuad();
  for (int i = 0; i < 4; ++i) {
    quad[2 * i] = q.points[i].x;
    quad[2 * i + 1] = q.points[i].y;
  }
}

// Reports the style's camera position, or zeros without a style; the third component loses its
// fraction in the cast, so 2.9 gives 2.
void OrvoSdkMapCamera::GetViewportOrigin(float* x, float* y, int32_t* mode) {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (state_->style() != nullptr) state_->style()->getCameraPosition(&a, &b, &c);
  if (x != nullptr) *x = a;
  if (y != nullptr) *y = b;
  if (mode != nullptr) *mode = static_cast<int32_t>(c);
}

void OrvoSdkMapCamera::GetViewportSize(double* width, double* height) { GetScreenSize(width, height); }

float OrvoSdkMapCamera::GetHorizonHeight() { return state_->getSkyHeight(); }
