/*
 * Keeps an arrow item's look in one m_look struct and guards it with the item's own lock, so that
 * host calls and the item's build and draw see the same state. A setter holds the lock for its
 * whole body. Where the built mesh depends on the value, it first calls the drop callback and then
 * writes, so both steps fall under one lock. Getters copy values out under the read form of that
 * lock.
 */
#include "overlay/arrow/arrow_solid_style.h"

#include <utility>

#include "overlay/core/map_base_overlay_item.h"

namespace veld {

// The guard is a named local, so the lock lasts until the end of the method that uses the macro.
// __LINE__ gives the line of that use. Use it once per scope, as a second one would redeclare the
// name.
#define SOLID_STYLE_LOCKED() MapBaseOverlayItem::ItemLock solidStyleLock_(&m_item, __LINE__)
// Works in const getters too: m_item is a reference, so a const method can still pass a non-const
// pointer to the item.
#define SOLID_STYLE_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock solidStyleLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

// Stores a reference to the item, which must therefore outlive this object. The callback must not
// be empty, since calling an empty std::function throws.
ArrowSolidStyle::ArrowSolidStyle(MapBaseOverlayItem& item, std::function<void()> dropMesh)
    : m_item(item), m_dropMesh(std::move(dropMesh)) {}

void ArrowSolidStyle::setHeadTexRect(const ArrowTexRect& rect) {
  SOLID_STYLE_LOCKED();
  // Runs with the item's lock already held. The new value is not compared with the old one, so
  // setting an equal rectangle also costs a rebuild.
  m_dropMesh();
  m_look.headTexRect = rect;
}
void ArrowSolidStyle::setSolidTexRect1(const ArrowTexRecord& record) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect1 = record;
}
void ArrowSolidStyle::setSolidTexRect2(const ArrowTexRect& rect) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect2 = rect;
}
void ArrowSolidStyle::setSolidTexRect3(const ArrowTexRect& rect) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect3 = rect;
}
void ArrowSolidStyle::setSolidTexRect4(const ArrowTexRecord& record) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect4 = record;
}
void ArrowSolidStyle::setSolidTexRect5(const ArrowTexRect& rect) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect5 = rect;
}
void ArrowSolidStyle::setSolidTexRect6(const ArrowTexRect& rect) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.solidRect6 = rect;
}
void ArrowSolidStyle::setSolidShadowMarker(int32_t textureId) {
  SOLID_STYLE_LOCKED();
  m_look.shadowMarker = textureId;
}
int32_t ArrowSolidStyle::getSolidShadowMarker() const {
  SOLID_STYLE_LOCKED_READ();
  return m_look.shadowMarker;
}

// Both values change under one lock, so a layout cannot combine a new lift with an old depth.
void ArrowSolidStyle::setSolidLiftAndDepth(int32_t lift, int32_t depth) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.lift = lift;
  m_look.depth = depth;
}
void ArrowSolidStyle::getSolidLiftAndDepth(int32_t& lift, int32_t& depth) const {
  SOLID_STYLE_LOCKED_READ();
  lift = m_look.lift;
  depth = m_look.depth;
}
void ArrowSolidStyle::setSolidOutlineWidths(int32_t a, int32_t b, int32_t c) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.outlineWidths[0] = a;
  m_look.outlineWidths[1] = b;
  m_look.outlineWidths[2] = c;
}
void ArrowSolidStyle::getSolidOutlineWidths(int32_t& a, int32_t& b, int32_t& c) const {
  SOLID_STYLE_LOCKED_READ();
  a = m_look.outlineWidths[0];
  b = m_look.outlineWidths[1];
  c = m_look.outlineWidths[2];
}
// Colours are replaced without dropping the mesh, so changing them causes no rebuild.
void ArrowSolidStyle::setSolidOutlineColors(uint32_t a, uint32_t b, uint32_t c) {
  SOLID_STYLE_LOCKED();
  m_look.outlineColors[0] = a;
  m_look.outlineColors[1] = b;
  m_look.outlineColors[2] = c;
}
void ArrowSolidStyle::getSolidOutlineColors(uint32_t& a, uint32_t& b, uint32_t& c) const {
  SOLID_STYLE_LOCKED_READ();
  a = m_look.outlineColors[0];
  b = m_look.outlineColors[1];
  c = m_look.outlineColors[2];
}
void ArrowSolidStyle::setSolidFillColors(uint32_t part1, uint32_t part3, uint32_t shadow) {
  SOLID_STYLE_LOCKED();
  m_look.part1Color = part1;
  m_look.part3Color = part3;
  m_look.shadowColor = shadow;
}
void ArrowSolidStyle::getSolidFillColors(uint32_t& part1, uint32_t& part3, uint32_t& shadow) const {
  SOLID_STYLE_LOCKED_READ();
  part1 = m_look.part1Color;
  part3 = m_look.part3Color;
  shadow = m_look.shadowColor;
}
void ArrowSolidStyle::setSolidShapeParams(const ArrowSolidShapeParams& params) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.shape = params;
}
void ArrowSolidStyle::getSolidShapeParams(ArrowSolidShapeParams& params) const {
  SOLID_STYLE_LOCKED_READ();
  params = m_look.shape;
}

// The switch counts as part of the mesh's shape: turning it on or off discards the built mesh.
void ArrowSolidStyle::setZoomAttenuation(bool on) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.zoomAttenuation = on;
}
bool ArrowSolidStyle::getZoomAttenuation() const {
  SOLID_STYLE_LOCKED_READ();
  return m_look.zoomAttenuation;
}
void ArrowSolidStyle::setCutAtSharpTurn(bool on) {
  SOLID_STYLE_LOCKED();
  m_dropMesh();
  m_look.cutAtSharpTurn = on;
}
bool ArrowSolidStyle::getCutAtSharpTurn() const {
  SOLID_STYLE_LOCKED_READ();
  return m_look.cutAtSharpTurn;
}
void ArrowSolidStyle::setSolidEnabled(bool on) {
  SOLID_STYLE_LOCKED();
  m_look.solidEnabled = on;
}
bool ArrowSolidStyle::getSolidEnabled() const {
  SOLID_STYLE_LOCKED_READ();
  return m_look.solidEnabled;
}

}  // namespace veld
