/*
 * Hands a lane style to the bus lane points and queues those points as flat icons when their lane
 * layer is drawn. The style enters through applyLaneStyle on the registry link and reaches
 * setTextureAndColor, which stores it in the overlay and copies it into the items present at that
 * moment. Drawing enters through drawLaneOverlay, which goes on to drawPoints only with a non-null
 * target and parameter; there each item's state is read back and passed to DrawIcon through an
 * adapter around the layout's camera. Both paths take the overlay's lock first and the items'
 * locks inside it, an order that new code has to keep.
 */
#include "overlay/lane/lane_path_bus_overlay.h"

#include <math.h>

#include <utility>

#include "map_lane/service/lane_service_log.h"
#include "overlay/core/render/icon_quad.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace lanerender {

namespace {

// The layout camera as icon drawing sees it, with sizes in world units: a
// point's size is taken as it is (one "pixel" is one world unit wherever
// it lies), positions are relative to the camera's origin and the
// view-projection is the camera's.
class LaneLayoutPosture : public veld::IIconPosture {
 public:
  // The camera is borrowed: the posture must not outlive it. drawPoints keeps the posture on its
  // stack for a single call.
  explicit LaneLayoutPosture(vitrel::Camera* camera) : m_camera(camera) {}
  // Angle and pitch are reported as zero, so the camera's rotation reaches the points through the
  // view-projection matrix alone.
  float getMapAngle() const override { return 0.0f; }
  float getCameraPitch() const override { return 0.0f; }
  void getCameraPosition(double& x, double& y, double& z) const override {
    const vitrel::Vector3d origin = m_camera->GetOrigin();
    x = origin.x;
    y = origin.y;
    z = origin.z;
  }
  // Every point succeeds with the screen position (0, 0), so the result says nothing about where a
  // point lies or whether it is visible.
  bool worldToScreen(double, double, double, float& sx, float& sy) const override {
    sx = 0.0f;
    sy = 0.0f;
    return true;
  }
  float pixelsToWorld(float pixels) const override { return pixels; }
  float pixelsToWorldAt(float pixels, float) const override { return pixels; }
  void getViewProjectionMatrix(float out[16]) const override {
    const float* m = m_camera->GetViewProjMatrix().m;
    for (int i = 0; i < 16; ++i) out[i] = m[i];
  }
  void getScreenSize(float& width, float& height) const override {
    width = static_cast<float>(m_camera->GetViewport().width);
    height = static_cast<float>(m_camera->GetViewport().height);
  }

 private:
  vitrel::Camera* m_camera;
};

// Packs an RGBA tint as 0xAARRGGBB: the index order 3, 0, 1, 2 shifts alpha in first, so it ends
// in the top byte. For example {1, 0.5, 0, 1} becomes 255, 255, 128, 0, that is 0xFFFF8000.
// Clamping keeps a component such as 1.2, which would give 306, from spilling into the
// neighbouring byte.
int32_t PackTint(const float tint[4]) {
  uint32_t packed = 0;
  for (int i : {3, 0, 1, 2}) {
    const float c = tint[i] < 0.0f ? 0.0f : (tint[i] > 1.0f ? 1.0f : tint[i]);
    packed = (packed << 8) | static_cast<uint32_t>(lroundf(c * 255.0f));
  }
  return static_cast<int32_t>(packed);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

LanePathBusItem::LanePathBusItem(int32_t code, bool threadSafe) : veld::MapBaseOverlayItem(code, threadSafe) {}

// No point answers a hit test, whatever the position and radius.
bool LanePathBusItem::isIntersectCircle(double, double, int32_t) const { return false; }

// The coordinate type and the offset flag are ignored: the caller gets the numbers given to
// setPlace, without conversion.
void LanePathBusItem::getPosition(veld::Coord3D<double>& out, veld::OverlayCoordType, bool) const {
  // The lock is created unlocked and taken only for a thread safe item. It makes the three
  // coordinates come from one setPlace call instead of mixing an old x with a new y.
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  out.x = m_place[0];
  out.y = m_place[1];
  out.z = m_place[2];
}

void LanePathBusItem::setPlace(double x, double y, double z) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_place[0] = x;
  m_place[1] = y;
  m_place[2] = z;
}

void LanePathBusItem::setKind(int32_t kind) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_kind = kind;
}

// m_lock is a plain mutex, not a recursive one, so a method that holds it must not call this or
// another locking method of the item.
int32_t LanePathBusItem::getKind() const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  return m_kind;
}

// Texture and tint change together under one lock, but getTexture and getTint lock separately. A
// reader that needs a matching pair has to keep this method from running in between, as drawPoints
// does with the lock of a thread safe overlay.
void LanePathBusItem::setTextureAndTint(vitrel::Texture* texture, const float tint[4]) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_texture = texture;
  for (int i = 0; i < 4; ++i) m_tint[i] = tint[i];
}

vitrel::Texture* LanePathBusItem::getTexture() const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  return m_texture;
}

void LanePathBusItem::getTint(float out[4]) const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  for (int i = 0; i < 4; ++i) out[i] = m_tint[i];
}

// ---------------------------------------------------------------------------
// Overlay

LanePathBusOverlay::LanePathBusOverlay(bool lock) : veld::MapBaseOverlay(lane::kLanePathBusOverlayCode, lock) {}

LanePathBusOverlay::~LanePathBusOverlay() = default;

void LanePathBusOverlay::setTextureAndColor(vitrel::Texture* first, vitrel::Texture* second,
                                            const vitrel::Vector4f& color) {
  // The overlay's lock is recursive: the item reads below take it again.
  const bool locked = isThreadSafe();
  if (locked) lock();
  // Replacing the references can release the earlier textures while items still point to them. The
  // overlay's lock stays held until the loop below has given the items their new pointers, so a
  // draw under the same lock does not meet the old ones.
  m_texA = vitrel::SmartPtr<vitrel::Texture>(first);
  m_texB = vitrel::SmartPtr<vitrel::Texture>(second);
  m_color = color;
  // Records that a style has arrived, not that a texture exists: two null textures set it as well.
  m_hasTextures = true;
  const float tint[4] = {color.x, color.y, color.z, color.w};
  const int32_t count = getItemCount();
  for (int32_t i = 0; i < count; ++i) {
    const veld::MapOverlayItemWrap item = getItemAt(i);
    auto* bus = dynamic_cast<LanePathBusItem*>(veld::ItemImpl(item));
    // Items of another class are passed over, and so is an item without an implementation, since
    // dynamic_cast of null gives null.
    if (bus == nullptr) continue;
    const int32_t kind = bus->getKind();
    if (kind != kLanePathBusKindFirst && kind != kLanePathBusKindSecond) continue;
    bus->setTextureAndTint(kind == kLanePathBusKindFirst ? first : second, tint);
  }
  lane::laneServiceLog(kLanePathBusTag, __func__, __LINE__, "LanePathBusOverlay set points Texture");
  if (locked) unlock();
}

bool LanePathBusOverlay::hasTextures() const {
  Guard guard(this, __LINE__);
  return m_hasTextures;
}

// The pointer comes back without a reference of its own. Once the guard is gone, a later
// setTextureAndColor may drop the overlay's reference, so a caller that keeps the pointer needs
// its own.
vitrel::Texture* LanePathBusOverlay::firstTexture() const {
  Guard guard(this, __LINE__);
  return m_texA.Get();
}

vitrel::Texture* LanePathBusOverlay::secondTexture() const {
  Guard guard(this, __LINE__);
  return m_texB.Get();
}

vitrel::Vector4f LanePathBusOverlay::color() const {
  Guard guard(this, __LINE__);
  return m_color;
}

int32_t LanePathBusOverlay::drawPoints(vitrel::LayoutParameter* layout) {
  vitrel::Camera* camera = layout != nullptr ? layout->GetCamera() : nullptr;
  if (camera == nullptr) return 0;
  // Brings the camera's matrices up to date before the posture passes the view-projection on to
  // the icon drawing.
  camera->UpdateMatrices();
  const LaneLayoutPosture posture(camera);
  const bool locked = isThreadSafe();
  // Held over the whole loop, so that a style change cannot replace the textures between reading
  // an item's pointer and passing it to DrawIcon.
  if (locked) lock();
  int32_t drawn = 0;
  const int32_t count = getItemCount();
  for (int32_t i = 0; i < count; ++i) {
    const veld::MapOverlayItemWrap item = getItemAt(i);
    auto* bus = dynamic_cast<LanePathBusItem*>(veld::ItemImpl(item));
    if (bus == nullptr) continue;
    const int32_t kind = bus->getKind();
    vitrel::Texture* texture = bus->getTexture();
    // An item of kind 1 or 2 that has not yet been given a texture is skipped, as is one whose
    // style brought a null texture.
    if ((kind != kLanePathBusKindFirst && kind != kLanePathBusKindSecond) || texture == nullptr) continue;
    veld::IconDrawParam d;
    veld::InitIconDrawParam(&d);
    veld::Coord3D<double> place;
    bus->getPosition(place, veld::OverlayCoordType{}, false);
    d.position[0] = place.x;
    d.position[1] = place.y;
    d.position[2] = place.z;
    d.billboardType = veld::kIconBillboardFlat;
    // The posture returns pixel sizes unchanged, so this size of 10 means 10 world units at any
    // distance from the camera.
    d.size[0] = d.size[1] = kLanePathBusPointSize;
    d.flags = 0;
    d.altTexture = texture;
    float tint[4];
    bus->getTint(tint);
    d.color = PackTint(tint);
    d.preMulAlpha = false;
    // Only icons that DrawIcon accepts are counted, so the result can be lower than the number of
    // textured items.
    if (veld::DrawIcon(&posture, layout, &d)) ++drawn;
  }
  if (locked) unlock();
  return drawn;
}

// ---------------------------------------------------------------------------
// Registry link

LanePathBusOverlayLink::LanePathBusOverlayLink(vitrel::SmartPtr<LanePathBusOverlay> overlay)
    : m_overlay(std::move(overlay)) {}

// The address only serves as a non-null mark: drawLaneOverlay does not read the value behind it.
// Layer 56 gets the address, layer 55 gets null. It points into the link and is valid only as long
// as the link.
const void* LanePathBusOverlayLink::laneRenderParameter(int32_t layerId) const {
  return layerId == kLanePathBusLayer ? &m_drawLayer : nullptr;
}

// The cast from void* is unchecked, so the caller must pass a pointer that was a
// vitrel::LayoutParameter* when it was converted.
void LanePathBusOverlayLink::drawLaneOverlay(void* target, const void* parameter) {
  if (target == nullptr || parameter == nullptr || !m_overlay) return;
  m_overlay->drawPoints(static_cast<vitrel::LayoutParameter*>(target));
}

void LanePathBusOverlayLink::applyLaneStyle(vitrel::Texture* first, vitrel::Texture* second,
                                            const lane::LaneOverlayColor& color) {
  if (m_overlay) m_overlay->setTextureAndColor(first, second, vitrel::Vector4f{color.r, color.g, color.b, color.a});
}

}  // namespace lanerender
