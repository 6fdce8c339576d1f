/*
 * Answers map-state queries and edits by forwarding them to one camera object, which is either
 * borrowed from the caller or a clone held by the adapter. Most calls go straight through, and the
 * readings share one snapshot call that fills a values struct. The fitting methods build on these:
 * fitBounds clones the camera, changes the clone and reads the result back from it, so a fit
 * leaves the live camera where it was. World positions are P20 grid units, and longitude and
 * latitude are converted on the way in and out.
 */
#include "engine/sdk/orvo_sdk_map_state.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "app/geo_conversions.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/overlay_facade.h"

using orvo_common::SdkMapState;
using orvo_common::SdkMapStateValues;

// The cast gives the null a type, so the base is built with a posture pointer that is null. The
// camera pointer is borrowed and must outlive the adapter, unless OverCopy fills owned_ as well.
OrvoSdkMapState::OrvoSdkMapState(SdkMapState* style)
    : orvo_app::MapStateAccessor(static_cast<veld::IMapPosture*>(nullptr)), style_(style) {}

std::unique_ptr<OrvoSdkMapState> OrvoSdkMapState::OverCopy(const SdkMapState& style) {
  std::unique_ptr<SdkMapState> copy = style.clone();
  // The raw pointer is taken before the move. Moving a unique_ptr leaves the object at its
  // address, so style_ stays valid once owned_ holds the clone.
  auto state = std::make_unique<OrvoSdkMapState>(copy.get());
  state->owned_ = std::move(copy);
  return state;
}

// Members are destroyed after this body, so style_ is already null by the time an owned clone is
// deleted.
OrvoSdkMapState::~OrvoSdkMapState() { style_ = nullptr; }

orvo_app::MapStatePoint OrvoSdkMapState::screenToWorld(float x, float y) const {
  orvo_app::MapStatePoint point;
  if (style_ != nullptr) style_->screenToP20Point(x, y, &point.x, &point.y);
  return point;
}

void OrvoSdkMapState::setMapCenter(double x, double y) {
  if (style_ != nullptr) style_->setMapCenter(x, y);
}

bool OrvoSdkMapState::setMapCenterByLonLat(const orvo_app::MapStateLonLat& position) {
  if (style_ == nullptr) return false;
  // The conversion takes latitude first, the reverse of the usual x, y order.
  const orvo_app::P20Point p = orvo_app::LonLatToP20(position.latitude, position.longitude);
  style_->setMapCenter(p.x, p.y);
  return true;
}

void OrvoSdkMapState::visibleBounds(double& x, double& y, double& width, double& height) const {
  // Without a camera the four outputs keep the caller's values, so callers should initialise them.
  if (style_ == nullptr) return;
  const double w = style_->viewportWidth();
  const double h = style_->viewportHeight();
  // The top edge starts below the sky, since rows above the horizon show no ground. A flat camera
  // gives s = 0 and the whole viewport counts. On a turned map the four world points form a
  // rotated shape, and the box around them covers more than is visible.
  const double s = std::max(0.0f, getSkyHeight());
  const double corners[4][2] = {{0.0, s}, {w, s}, {w, h}, {0.0, h}};
  OrvoQuad2D quad;
  for (int i = 0; i < 4; ++i) {
    style_->screenToP20Point(static_cast<float>(corners[i][0]), static_cast<float>(corners[i][1]), &quad.points[i].x,
                             &quad.points[i].y);
  }
  const OrvoRect2D bounds = BoundingRectOf(quad);
  x = bounds.x;
  y = bounds.y;
  width = bounds.width;
  height = bounds.height;
}

float OrvoSdkMapState::getSkyHeight() const {
  if (style_ == nullptr) return 0.0f;
  const float pitch = getCameraDegree();
  if (pitch <= 0.0f) return 0.0f;
  int32_t row = 0;
  int32_t viewportHeight = 0;
  // The call also delivers a viewport height, which the result does not depend on.
  style_->getSkyHeight(&row, &viewportHeight);
  const float sky = static_cast<float>(row) * kSdkSkyHeightScale;
  // A sky row of 10 scales to 12: at pitch 55 the answer is raised to 20, at pitch 40 it stays 12.
  // A row of 50 gives 60 at either pitch.
  if (sky < kSdkSkyHeightFloor && pitch >= kSdkSkyHeightSteepPitch) return kSdkSkyHeightFloor;
  return sky;
}

float OrvoSdkMapState::calculateMapZoomer(int32_t, int32_t, int32_t, int32_t) { return 0.0f; }

orvo_app::MapStatePoint OrvoSdkMapState::getMapCenter() const {
  orvo_app::MapStatePoint point;
  if (style_ == nullptr) return point;
  SdkMapStateValues values;
  style_->getMapState(&values);
  point.x = values.centreX;
  point.y = values.centreY;
  return point;
}

orvo_app::MapStatePoint OrvoSdkMapState::p20ToScreenPoint(double x, double y, double z) const {
  orvo_app::MapStatePoint point;
  if (style_ == nullptr) return point;
  float sx = 0.0f;
  float sy = 0.0f;
  style_->p20ToScreenPoint(x, y, z, &sx, &sy);
  point.x = sx;
  point.y = sy;
  return point;
}

float OrvoSdkMapState::getMapZoomer() const {
  if (style_ == nullptr) return 0.0f;
  SdkMapStateValues values;
  // The zoom is the return value of getMapState, not a field read from the struct, which is filled
  // here and dropped.
  return style_->getMapState(&values);
}

void OrvoSdkMapState::setMapZoomer(float zoom) {
  if (style_ != nullptr) style_->setMapZoomer(zoom);
}

float OrvoSdkMapState::getMaxZoomer() const {
  return static_cast<float>(style_ != nullptr ? style_->maxZoom() : orvo_common::kSdkMaxZoom);
}

float OrvoSdkMapState::getMinZoomer() const {
  return static_cast<float>(style_ != nullptr ? style_->minZoom() : orvo_common::kSdkMinZoom);
}

void OrvoSdkMapState::setMapAngle(float angle) {
  if (style_ != nullptr) style_->setMapAngle(angle);
}

float OrvoSdkMapState::getCameraDegree() const {
  if (style_ == nullptr) return 0.0f;
  SdkMapStateValues values;
  style_->getMapState(&values);
  return values.cameraDegree;
}

float OrvoSdkMapState::getMapAngle() const {
  if (style_ == nullptr) return 0.0f;
  SdkMapStateValues values;
  style_->getMapState(&values);
  return values.mapAngle;
}

void OrvoSdkMapState::setCameraDegree(float degree) {
  if (style_ != nullptr) style_->setCameraDegree(degree);
}

float OrvoSdkMapState::getGLUnitWithWin(int32_t pixels) const {
  return style_ != nullptr ? style_->getGLUnitWithWin(static_cast<float>(pixels)) : 0.0f;
}

void OrvoSdkMapState::getScreenSize(float& width, float& height) const {
  // As in visibleBounds, the outputs stay untouched without a camera. getProjectionCenter relies
  // on this by starting from zeros, which makes its answer (0, 0).
  if (style_ == nullptr) return;
  width = static_cast<float>(style_->viewportWidth());
  height = static_cast<float>(style_->viewportHeight());
}

void OrvoSdkMapState::getProjectionCenter(float& x, float& y) const {
  float width = 0.0f;
  float height = 0.0f;
  getScreenSize(width, height);
  x = width * 0.5f;
  y = height * 0.5f;
}

const float* OrvoSdkMapState::cacheMatrixA() {
  // The copy lives in the adapter, so the returned pointer is good for the adapter's lifetime, but
  // the next call overwrites what it points to. The camera must supply at least kSdkMatrixFloats
  // floats. Without a camera the array keeps its initial zeros.
  if (style_ != nullptr) memcpy(matrixA_, style_->viewMatrix(), sizeof(matrixA_));
  return matrixA_;
}

const float* OrvoSdkMapState::cacheMatrixB() {
  if (style_ != nullptr) memcpy(matrixB_, style_->projectionMatrix(), sizeof(matrixB_));
  return matrixB_;
}

namespace {

// 20 - log2(span · unit scale / pixels); 0 when any of them is 0 or less.
float FittingZoom(double span, double scale, double pixels) {
  // Keeps the division and the logarithm away from zero and negative input. As an example of the
  // formula, a span of 1048576 at scale 1 over 1024 pixels is 1024 units a pixel, log2 of that is
  // 10, and the zoom is 20 - 10 = 10.
  if (span <= 0.0 || scale <= 0.0 || pixels <= 0.0) return 0.0f;
  return static_cast<float>(kSdkP20Level - log2(span * scale / pixels));
}

}  // namespace

float OrvoSdkMapState::fitZoom(int32_t width, int32_t height, const double rect[4]) {
  if (height <= 0 || width < 1 || style_ == nullptr || rect == nullptr) return 0.0f;
  // rect stores longitude before latitude while the conversion wants latitude first, hence the
  // swapped indices.
  const orvo_app::P20Point a = orvo_app::LonLatToP20(rect[1], rect[0]);
  const orvo_app::P20Point b = orvo_app::LonLatToP20(rect[3], rect[2]);
  const double scale = style_->scale();
  // The absolute difference makes the order of the two corners irrelevant.
  const float zx = FittingZoom(fabs(b.x - a.x), scale, width);
  const float zy = FittingZoom(fabs(b.y - a.y), scale, height);
  // The smaller zoom is the one at which both axes fit: with 12 across and 10 down, 12 would cut
  // off the top and bottom. The clamp comes last, so the limits win over the fit.
  const float zoom = std::min(zx, zy);
  return std::min(std::max(zoom, getMinZoomer()), getMaxZoomer());
}

bool OrvoSdkMapState::fitBounds(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top, int32_t bottom,
                                const double rect[4], float* zoom, double* centerX, double* centerY) {
  if (width <= 0 || height <= 0 || style_ == nullptr || rect == nullptr) return false;
  std::unique_ptr<OrvoSdkMapState> copy = OverCopy(*style_);
  // The angle is cleared before anything is measured, so the fit is for an unrotated map. The
  // clone keeps the camera's pitch.
  copy->setMapAngle(0.0f);
  int32_t freeWidth = width - left - right;
  int32_t freeHeight = height - top - bottom;
  // Paddings that use up the whole view leave one pixel, because fitZoom answers 0 for a size
  // below 1.
  if (freeWidth < 2) freeWidth = 1;
  if (freeHeight < 2) freeHeight = 1;
  const float fitted = copy->fitZoom(freeWidth, freeHeight, rect);
  if (zoom != nullptr) *zoom = fitted;
  // The zoom must be set before screenToWorld below, since the world point under a pixel depends
  // on it.
  copy->setMapZoomer(fitted);
  const orvo_app::P20Point a = orvo_app::LonLatToP20(rect[1], rect[0]);
  const orvo_app::P20Point b = orvo_app::LonLatToP20(rect[3], rect[2]);
  const double midX = (a.x + b.x) * 0.5;
  const double midY = (a.y + b.y) * 0.5;
  // The middle of the unpadded area, held inside the view. With width 1000, left 200 and right 0
  // the free width is 800 and sx is 200 + 400 = 600, not the view's middle at 500.
  const float sx = std::min(std::max(static_cast<float>(left + freeWidth / 2.0), 0.0f), static_cast<float>(width));
  const float sy = std::min(std::max(static_cast<float>(top + freeHeight / 2.0), 0.0f), static_cast<float>(height));
  const orvo_app::MapStatePoint there = copy->screenToWorld(sx, sy);
  const orvo_app::MapStatePoint centre = copy->getMapCenter();
  // Moves the centre by the distance between the rectangle's middle and the point now under the
  // target pixel. With the centre at 100, that point at 110 and the middle at 150, the new centre
  // is 140, and the target pixel then shows 150.
  const double newX = centre.x + (midX - there.x);
  const double newY = centre.y + (midY - there.y);
  double latitude = 0.0;
  double longitude = 0.0;
  orvo_app::WrappedPixel20ToLonLat(newX, newY, &latitude, &longitude);
  // X carries the longitude and Y the latitude, although the conversion returns latitude first.
  // Each output pointer may be null.
  if (centerX != nullptr) *centerX = longitude;
  if (centerY != nullptr) *centerY = latitude;
  return true;
}

float OrvoSdkMapState::fieldOfView() { return style_ != nullptr ? style_->fieldOfView() : 0.0f; }
