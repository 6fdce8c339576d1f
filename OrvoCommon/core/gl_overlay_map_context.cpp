/*
 * Gives overlays one place to read their map and ask things of it. UpdateMapState copies the
 * owner's camera into a snapshot that the plain getters answer from, while conversions, the
 * combined matrix and the field of view go to the owner live. Listener requests pass through an
 * atomic pointer and do nothing while it is null. Work for the render thread waits in a locked
 * list until RunAll takes it.
 */
#include "OrvoCommon/core/gl_overlay_map_context.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

using namespace orvo_common;

// An empty function is dropped here because calling one in RunAll would throw. The count changes
// under the lock, together with the list it mirrors.
void GLOverlayTaskList::Append(Task task) {
  if (!task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  count_.store(tasks_.size(), std::memory_order_release);
}

// The swap lets tasks run with the mutex free, so a task can call Append without deadlocking; what
// it adds waits for the next RunAll.
void GLOverlayTaskList::RunAll() {
  if (count_.load(std::memory_order_acquire) == 0) return;
  std::vector<Task> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(tasks_);
    count_.store(0, std::memory_order_release);
  }
  for (Task& task : taken) task();
}

size_t GLOverlayTaskList::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

// Keeps the integer part from flickering while the zoom hovers at a boundary. With a margin of
// 0.02 and a previous value of 12.3, a zoom of 11.99 gives 12 and 11.9 gives 11.9. Going up from
// 12.5, 13.01 gives 13 less kStableZoomBelowBoundary and 13.05 gives 13.05.
float NextStableZoom(float zoom, float previousStableZoom) {
  const float zi = floorf(zoom);
  const float si = floorf(previousStableZoom);
  if (si > zi) return si - zoom < kStableZoomMargin ? si : zoom;
  if (si == zi) return zoom;
  return zoom - (si + 1.0f) < kStableZoomMargin ? si + 1.0f - kStableZoomBelowBoundary : zoom;
}

GLOverlayMapContext::GLOverlayMapContext(OverlayContainerOwner* owner, SdkViewportInterface* viewport,
                                         GLOverlayVectorStyle* style)
    : owner_(owner), viewport_(viewport), style_(style), pendingTasks_(std::make_shared<GLOverlayTaskList>()) {}

const float* GLOverlayMapContext::GetViewProjectionMatrix() const {
  return owner_ != nullptr ? owner_->GetViewProjectionMatrix() : nullptr;
}

float GLOverlayMapContext::GetFieldOfView() const { return owner_ != nullptr ? owner_->GetFieldOfView() : 0.0f; }

// Without a viewport the outputs stay as the caller set them, so they need initial values; the
// conversions below do the same without an owner.
void GLOverlayMapContext::GetViewportOrigin(float* x, float* y, int32_t* mode) const {
  if (viewport_ != nullptr) viewport_->GetViewportOrigin(x, y, mode);
}

void GLOverlayMapContext::GetViewportSize(double* width, double* height) const {
  if (viewport_ != nullptr) viewport_->GetViewportSize(width, height);
}

float GLOverlayMapContext::GetHorizonHeight() const {
  return viewport_ != nullptr ? viewport_->GetHorizonHeight() : 0.0f;
}

float GLOverlayMapContext::GetGLUnitWithWin(float pixels, float zoom) const {
  return owner_ != nullptr ? owner_->GetGLUnitWithWin(pixels, zoom) : 0.0f;
}

void GLOverlayMapContext::ScreenToWorld(float x, float y, double* worldX, double* worldY) const {
  if (owner_ != nullptr) owner_->ScreenToWorld(x, y, worldX, worldY);
}

void GLOverlayMapContext::WorldToScreen(float x, float y, double* screenX, double* screenY) const {
  WorldToScreen(static_cast<double>(x), static_cast<double>(y), 0.0, screenX, screenY);
}

void GLOverlayMapContext::WorldToScreen(double x, double y, double z, double* screenX, double* screenY) const {
  if (owner_ != nullptr) owner_->WorldToScreen(x, y, z, screenX, screenY);
}

bool GLOverlayMapContext::GetTerrainAltitude(float* altitude, float x, float y, int32_t level) const {
  // NaN has to be caught here, since comparisons with it are false and it would pass the range
  // test below.
  if (owner_ == nullptr || altitude == nullptr || !isfinite(x) || !isfinite(y)) return false;
  // Truncation of a value outside the 32-bit range is undefined; such a
  // point is on no terrain.
  if (fabsf(x) >= kInt32Limit || fabsf(y) >= kInt32Limit) return false;
  return owner_->GetTerrainAltitude(altitude, static_cast<int32_t>(x), static_cast<int32_t>(y), level);
}

void GLOverlayMapContext::RequestRedraw() const {
  if (GLOverlayListener* listener = GetListener()) listener->RequestRedraw();
}

void GLOverlayMapContext::RedrawInfoWindow() const {
  if (GLOverlayListener* listener = GetListener()) listener->RedrawInfoWindow();
}

int64_t GLOverlayMapContext::QueryListener() const {
  GLOverlayListener* listener = GetListener();
  return listener != nullptr ? listener->Query() : 0;
}

void GLOverlayMapContext::BeforePass(bool flag) const {
  if (GLOverlayListener* listener = GetListener()) listener->BeforePass(flag);
}

void GLOverlayMapContext::AfterPass(bool flag) const {
  if (GLOverlayListener* listener = GetListener()) listener->AfterPass(flag);
}

std::vector<double> GLOverlayMapContext::GetVisibleQuad() const {
  return std::vector<double>(std::begin(state_.visibleQuad), std::end(state_.visibleQuad));
}

void GLOverlayMapContext::UpdateMapState() {
  if (owner_ == nullptr) return;
  double quad[kQuadDoubles] = {};
  owner_->GetVisibleQuad(quad);
  memcpy(state_.visibleQuad, quad, sizeof(quad));
  // Turns the corners into an upright box: (10, 20), (50, 20), (60, 80), (0, 80) give x 0, y 20,
  // width 60, height 60.
  double minX = quad[0], maxX = quad[0], minY = quad[1], maxY = quad[1];
  for (int32_t i = 2; i < kQuadDoubles; i += 2) {
    minX = std::min(minX, quad[i]);
    maxX = std::max(maxX, quad[i]);
    minY = std::min(minY, quad[i + 1]);
    maxY = std::max(maxY, quad[i + 1]);
  }
  state_.visibleBounds[0] = minX;
  state_.visibleBounds[1] = minY;
  state_.visibleBounds[2] = fabs(maxX - minX);
  state_.visibleBounds[3] = fabs(maxY - minY);
  owner_->GetMapCenter(&state_.mapCenter[0], &state_.mapCenter[1]);
  state_.zoom = owner_->GetMapZoomer();
  state_.mapAngle = owner_->GetMapAngle();
  state_.cameraDegree = owner_->GetCameraDegree();
  owner_->GetScreenSize(&state_.screenSize[0], &state_.screenSize[1]);
  // Needs the new zoom stored above and the stable zoom of the previous update, which it replaces.
  state_.stableZoom = NextStableZoom(state_.zoom, state_.stableZoom);
  // A null matrix leaves the one from the last update in place.
  if (const float* view = owner_->GetViewMatrix()) memcpy(state_.viewMatrix, view, sizeof(state_.viewMatrix));
  if (const float* projection = owner_->GetProjectionMatrix())
    memcpy(state_.projectionMatrix, projection, sizeof(state_.projectionMatrix));
}
