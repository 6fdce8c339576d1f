/*
 * Draws two navigation effects, a flat animated square and a textured sphere, as point items with
 * renderers of their own. The base item's LayoutPoint runs the whole drawing: it builds the
 * geometry once, asks the subclass for textures, uploads the buffers, composes a model matrix
 * relative to the map centre, and lets the subclass fill a renderer that it then binds and queues.
 * A failed step ends that drawing with nothing queued, and the next layout tries again. The
 * subclasses supply geometry, textures, scale, lift and shader values, reading them from a
 * parameter record. Records and the effect position are shared with the host's setters, so they
 * are copied in and out under the item lock.
 */
#include "overlay/navi/map_navi_effect_overlay_items.h"

#include <math.h>
#include <string.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/math/camera.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"

namespace veld {

namespace {

// Both macros declare a local guard that holds the item lock until the enclosing block ends. They
// share one variable name, so a block can use just one of them, and they need a `this`. Const
// getters take the read form.
#define NAVI_EFFECT_LOCKED() ItemLock itemLock_(this, __LINE__)
#define NAVI_EFFECT_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

constexpr double kEffectDegToRad = 0.017453292519943295;
constexpr double kEffectTwoPi = 6.283185307179586;

// The value is narrowed to float before the test, so a double too small for a float counts as zero
// as well.
bool EffectNearZero(double v) { return fabs(static_cast<float>(v)) <= navi::kUnsetEpsilon; }

// Shifts x by whole world widths to the copy nearest cx, so an item across the world's seam is
// drawn on the near side. With a world of width 100 and cx = 90, x = 5 gives floor((5 - 90 + 50) /
// 100) = -1 and becomes 105, 15 away instead of 85.
double EffectWrapX(double x, double cx) {
  return x - navi::kWorldWidth * floor((x - cx + navi::kHalfWorldWidth) / navi::kWorldWidth);
}

// Column-major 4x4: out = a * b.
void EffectMultiply(const double a[16], const double b[16], double out[16]) {
  // The product is gathered in a local array because callers pass the same matrix as input and
  // output, as in EffectMultiply(r, m, m). Writing straight to out would overwrite factors still
  // to be read.
  double r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  }
  memcpy(out, r, sizeof r);
}

void EffectIdentity(double m[16]) {
  memset(m, 0, sizeof(double) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0;
}

// Column-major: m[0] and m[1] are the first column, so a positive angle turns the x axis towards
// the y axis.
void EffectRotationZ(double radians, double m[16]) {
  EffectIdentity(m);
  const double c = cos(radians), s = sin(radians);
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
}

void EffectRotationX(double radians, double m[16]) {
  EffectIdentity(m);
  const double c = cos(radians), s = sin(radians);
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
}

// Reads four consecutive floats, so the start index passed in must leave three more entries in the
// record.
void EffectCopyColor(const float* from, float out[4]) { memcpy(out, from, sizeof(float) * 4); }

// out = viewProjection * model (column-major floats).
void EffectModelViewProjection(const float viewProjection[16], const float model[16], float out[16]) {
  // The product is summed in doubles and rounded to float once per element, which keeps rounding
  // errors from adding up across the four terms.
  double a[16], b[16], r[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = viewProjection[i];
    b[i] = model[i];
  }
  EffectMultiply(a, b, r);
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(r[i]);
}

}  // namespace

NaviEffectGeometry BuildExploreGeometry(float s) {
  NaviEffectGeometry g;
  g.vertices = {-s, -s, 0.0f, s, -s, 0.0f, s, s, 0.0f, -s, s, 0.0f};
  g.indexes = {0, 1, 2, 0, 2, 3};
  return g;
}

// Both angles run a full turn, so the last row and column of the grid repeat the positions of the
// first. That lets the index loop below close the surface without wrapping its indexes.
NaviEffectGeometry BuildShieldGeometry() {
  NaviEffectGeometry g;
  g.vertices.reserve(navi::kShieldVertexCount * 3);
  for (int32_t i = 0; i < navi::kShieldGridPoints; ++i) {
    const double a = static_cast<double>(i) / navi::kShieldGridSteps * kEffectTwoPi;
    for (int32_t j = 0; j < navi::kShieldGridPoints; ++j) {
      const double b = static_cast<double>(j) / navi::kShieldGridSteps * kEffectTwoPi;
      g.vertices.push_back(static_cast<float>(cos(a) * cos(b)));
      g.vertices.push_back(static_cast<float>(cos(a) * sin(b)));
      g.vertices.push_back(static_cast<float>(sin(a)));
    }
  }
  g.indexes.reserve(navi::kShieldIndexCount);
  for (int32_t i = 0; i < navi::kShieldGridSteps; ++i) {
    for (int32_t j = 0; j < navi::kShieldGridSteps; ++j) {
      // c is the cell's corner in row i, and below is the same column one row on. With 21 points a
      // row, the cell i = 1, j = 2 has c = 23 and below = 44, giving the triangles (23, 44, 24)
      // and (44, 45, 24). The highest index is 440, well within 16 bits.
      const uint16_t c = static_cast<uint16_t>(j + navi::kShieldGridPoints * i);
      const uint16_t below = static_cast<uint16_t>(c + navi::kShieldGridPoints);
      g.indexes.insert(g.indexes.end(), {c, below, static_cast<uint16_t>(c + 1)});
      g.indexes.insert(g.indexes.end(), {below, static_cast<uint16_t>(below + 1), static_cast<uint16_t>(c + 1)});
    }
  }
  return g;
}

// ---------------------------------------------------------------------------
// The shared part

MapNaviEffectOverlayItem::MapNaviEffectOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPointOverlayItem(itemCode, threadSafe) {}

MapNaviEffectOverlayItem::~MapNaviEffectOverlayItem() {}

void MapNaviEffectOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

void MapNaviEffectOverlayItem::setPosition3DEffect(const Coord3D<double>& pos, OverlayCoordType type) {
  // The test is made on the raw input, before any conversion, and one zero coordinate is enough to
  // reject the call. The previously stored position then stays in force.
  if (EffectNearZero(pos.x) || EffectNearZero(pos.y)) return;
  // The effect position is stored under the item lock for every type: the
  // update pass writes it from the host's thread while layout reads it.
  NAVI_EFFECT_LOCKED();
  if (type == kOverlayCoordWorld20) {
    m_effectPosition = pos;
    return;
  }
  // Just the height goes through convertLength here; x and y are either projected from longitude
  // and latitude or stored unchanged below.
  const double height = convertLength(pos.z, type);
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    LonLatToPixel20(pos.x, pos.y, m_effectPosition.x, m_effectPosition.y);
  } else {
    m_effectPosition.x = pos.x;
    m_effectPosition.y = pos.y;
  }
  m_effectPosition.z = height;
}

// Returns a copy made under the read lock, so x, y and z come from the same update.
Coord3D<double> MapNaviEffectOverlayItem::getPosition3DEffect() const {
  NAVI_EFFECT_LOCKED_READ();
  return m_effectPosition;
}

vitrel::SmartPtr<vitrel::Texture> MapNaviEffectOverlayItem::builtinTexture(IMapView* view, int32_t id) const {
  vitrel::SmartPtr<maco::MapCoreResourceComponent> component =
      maco::GetMapCoreComponent(view != nullptr ? view->GetMapEnv() : nullptr);
  // A missing component gives a null texture, which the prepareTextures methods treat as not ready
  // yet.
  if (!component) return vitrel::SmartPtr<vitrel::Texture>();
  return component->getResource(navi::kNaviResourceKind, id);
}

// Supplies the shader time of both effects. The counter is reduced by the modulo before it is
// narrowed to 32 bits, so the animation time starts over after kEffectFrameModulo frames. Without
// a framework the time stays at 0.
int32_t MapNaviEffectOverlayItem::frameNumber(vitrel::LayoutParameter* layout) const {
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  if (framework == nullptr) return 0;
  return static_cast<int32_t>(framework->GetFrameRecord().logic_frame_count % navi::kEffectFrameModulo);
}

// Needs m_geometry to be built already, which LayoutPoint sees to. Buffers are reused while the
// render system is the one they were made for; a different one causes both to be created again
// from the CPU copy.
bool MapNaviEffectOverlayItem::upload(vitrel::LayoutParameter* layout) {
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr) return false;
  if (m_vertexBuffer && m_indexBuffer && m_uploadedTo == rs) return true;
  m_vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
      rs, m_geometry.vertices.data(), static_cast<uint32_t>(m_geometry.vertices.size() * sizeof(float)),
      navi::kEffectBufferUsage, navi::kEffectBufferTag));
  m_indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, m_geometry.indexes.data(), static_cast<uint32_t>(m_geometry.indexes.size() * sizeof(uint16_t)),
      navi::kEffectBufferUsage, navi::kEffectIndexStride, navi::kEffectBufferTag));
  // Either both buffers are kept or neither. Clearing all three members makes the reuse test above
  // fail, so the next drawing tries the creation again.
  if (!m_vertexBuffer || !m_vertexBuffer->IsValid() || !m_indexBuffer || !m_indexBuffer->IsValid()) {
    VELD_LOGE(navi::kNaviEffectLogTag, "[this=%p]effect buffers could not be created", static_cast<void*>(this));
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    m_uploadedTo = nullptr;
    return false;
  }
  m_uploadedTo = rs;
  return true;
}

// Expects upload to have succeeded for the current render system. Everything is bound to stream 0
// and part 0 of the renderer's geometry, and a geometry without parts is refused before anything
// is changed.
bool MapNaviEffectOverlayItem::bindGeometry(vitrel::MaterialRendererBase* renderer,
                                            const std::vector<vitrel::Texture*>& textures) {
  if (renderer == nullptr || renderer->GetRenderCommand() == nullptr) return false;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr || geometry->PartCount() == 0) return false;
  geometry->Streams().Resize(1);
  geometry->Streams().SetStream(m_vertexBuffer.Get(), navi::kEffectVertexStride, 0, 0);
  geometry->Indices().SetIndexBuffer(m_indexBuffer.Get());
  // The count comes from the subclass's constant, not from the size of the index vector, so a
  // change to the geometry builder must be matched in triangleCount.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, triangleCount(), 0);
  if (!textures.empty()) geometry->SetPartTextures(textures.data(), static_cast<uint32_t>(textures.size()), 0);
  return true;
}

bool MapNaviEffectOverlayItem::queueRenderer(vitrel::LayoutParameter* layout, vitrel::MaterialRendererBase* renderer) {
  if (layout == nullptr || renderer == nullptr) return false;
  layout->AddRenderer(renderer);
  return true;
}

// The canvas and extra arguments are not used. The item's own visibility and that of its icon
// layers still decide whether the effect shows, although no icon is drawn here.
void MapNaviEffectOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* /*canvas*/, void* /*extra*/) {
  if (!isItemVisible()) return;
  if (!iconLayers().anyLayerVisible()) return;
  IMapView* view = ownerView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  // The geometry is fixed from here on, so whatever buildGeometry reads from the record is what
  // counted at the first drawing that got this far.
  if (m_buildCount == 0) {
    m_geometry = buildGeometry();
    ++m_buildCount;
  }
  std::vector<vitrel::Texture*> textures;
  // Textures are asked for before the upload, so no GPU buffers are created while a texture is
  // missing.
  if (!prepareTextures(view, textures)) return;
  // upload also fails for a null layout, and the code below relies on that when it uses layout
  // without a test.
  if (!upload(layout)) return;

  // Where the item is drawn: its effect position in the view's 3D state
  // when set, its point position otherwise; relative to the camera.
  double cx = 0.0, cy = 0.0, cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  Coord3D<double> world = effectivePosition();
  const Coord3D<double> effect = getPosition3DEffect();
  if (view->isGhostDrawState() && !EffectNearZero(effect.x) && !EffectNearZero(effect.y)) world = effect;
  // The subtraction is done in doubles, before the matrix is narrowed to float, so large world
  // coordinates keep their fine digits. Just x is wrapped, as the map repeats in that direction.
  const double rel[3] = {EffectWrapX(world.x, cx) - cx, world.y - cy, world.z - cz};

  const double tilt = tiltValue(view, posture);
  const double mapAngle = static_cast<double>(posture->getRollAngle()) * kEffectDegToRad;
  double scale = 1.0, sy = 1.0, sz = 1.0;
  getScale(scale, sy, sz);
  // The item's x scale is applied to all three axes; sy and sz are fetched because getScale
  // returns them together, and are not used.
  const double n = modelScale(static_cast<double>(posture->getPixelUnitLength(1.0f)) * scale);

  // Each step multiplies from the left, so the result is translate * scale * Rz(angle) * Rx(tilt)
  // * Rz(-angle). The two Z rotations move the tilt axis: it is the x axis turned by the map
  // angle, so at 90 degrees the item tilts about the y axis. With no tilt they cancel out and the
  // item keeps its orientation.
  double m[16], r[16];
  EffectRotationZ(-mapAngle, m);
  if (tilt != 0.0) {
    EffectRotationX(tilt * kEffectDegToRad, r);
    EffectMultiply(r, m, m);
  }
  EffectRotationZ(mapAngle, r);
  EffectMultiply(r, m, m);
  EffectIdentity(r);
  r[0] = r[5] = r[10] = n;
  EffectMultiply(r, m, m);
  EffectIdentity(r);
  r[12] = rel[0];
  r[13] = rel[1];
  // The lift is computed from the final scale n, so it grows and shrinks with the model.
  r[14] = rel[2] + modelLift(n);
  EffectMultiply(r, m, m);

  float model[16], viewProjection[16];
  for (int i = 0; i < 16; ++i) model[i] = static_cast<float>(m[i]);
  posture->getViewProjectionMatrix(viewProjection);

  // Straight up is the fallback direction, kept when there is no camera or when the eye coincides
  // with the item and the length is 0.
  float eye[3] = {0.0f, 0.0f, 1.0f};
  if (vitrel::Camera* camera = layout->GetCamera()) {
    const vitrel::Vector3f& e = camera->GetEyePosition();
    // r still holds the translation matrix here, so its last column is the item's position with
    // the lift included; r must not be reused before this point. An eye offset by (0, 3, 4) has
    // length 5 and gives the direction (0, 0.6, 0.8).
    const double d[3] = {e.x - r[12], e.y - r[13], e.z - r[14]};
    const double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0) {
      for (int i = 0; i < 3; ++i) eye[i] = static_cast<float>(d[i] / len);
    }
  }
  vitrel::SmartPtr<vitrel::MaterialRendererBase> renderer = makeRenderer(layout, model, viewProjection, eye);
  if (!renderer || !bindGeometry(renderer.Get(), textures)) return;
  SetBlendedOverScene(renderer.Get());
  // The token is made from the subclass's order key, which is how the two effects get their own
  // place among the overlay's draw commands.
  renderer->SetCommandToken(OverlayKeyToken(orderKey()));
  queueRenderer(layout, renderer.Get());
}

// ---------------------------------------------------------------------------
// Explore

MapNaviExploreOverlayItem::MapNaviExploreOverlayItem(int32_t itemCode, bool threadSafe)
    : MapNaviEffectOverlayItem(itemCode, threadSafe) {
  // Starts from the default record, so the item has usable values if it is drawn before the host
  // calls setData.
  std::copy(navi::kExploreDefaults, navi::kExploreDefaults + navi::kExploreRecordSize, m_record.begin());
}

MapNaviExploreOverlayItem::~MapNaviExploreOverlayItem() {}

void MapNaviExploreOverlayItem::setData(const NaviExploreRecord& record) {
  NAVI_EFFECT_LOCKED();
  m_record = record;
}

NaviExploreRecord MapNaviExploreOverlayItem::getData() const {
  NAVI_EFFECT_LOCKED_READ();
  return m_record;
}

NaviEffectGeometry MapNaviExploreOverlayItem::buildGeometry() const {
  // The half size goes into the vertices at the first drawing. A later record leaves the square as
  // it is and changes the radii passed to the shader.
  return BuildExploreGeometry(getData()[navi::kExploreHalfSizeIndex]);
}

// The vertices already carry the half size, so the record must not be applied to the scale a
// second time.
double MapNaviExploreOverlayItem::modelScale(double pixelToWorld) const { return pixelToWorld; }

bool MapNaviExploreOverlayItem::prepareTextures(IMapView* view, std::vector<vitrel::Texture*>& out) {
  // The texture is looked up anew for each drawing. The member holds the reference, because the
  // output list carries a raw pointer that has to stay valid until the texture is bound.
  m_frameTexture = builtinTexture(view, navi::kNaviResourceFirst);
  if (!m_frameTexture) return false;
  out.push_back(m_frameTexture.Get());
  return true;
}

vitrel::SmartPtr<vitrel::MaterialRendererBase> MapNaviExploreOverlayItem::makeRenderer(vitrel::LayoutParameter* layout,
                                                                                       const float model[16],
                                                                                       const float viewProjection[16],
                                                                                       const float* /*eye*/) {
  auto renderer = vitrel::MakeSmart<vitrel::NaviExploreMaterialRenderer>(nullptr);
  if (!renderer->Initialize(layout->GetRenderSystem())) return vitrel::SmartPtr<vitrel::MaterialRendererBase>();
  vitrel::NaviExploreMaterialParam* p = renderer->GetExploreParam();
  // One copy of the record serves all the values below, so a setData call in the meantime cannot
  // mix two records.
  const NaviExploreRecord rec = getData();
  const float s = rec[navi::kExploreHalfSizeIndex];
  EffectModelViewProjection(viewProjection, model, p->ring_mvp_matrix);
  p->ring_radius = s;
  // The inner and middle radii are stored as fractions of the half size: with s = 80 and rec[0] =
  // 0.5 the inner radius is 40.
  p->inner_radius = rec[0] * s;
  p->middle_radius = rec[1] * s;
  p->animation_alpha = static_cast<float>(getAlpha());
  p->wave_period = rec[2];
  p->wave_amp = rec[3];
  p->wave_ratio = rec[4];
  p->time = static_cast<float>(frameNumber(layout));
  // The colours take four floats each, entries 6 to 9 and 10 to 13 of the record.
  EffectCopyColor(&rec[6], p->highlight_color);
  EffectCopyColor(&rec[10], p->base_color);
  return renderer;
}

// ---------------------------------------------------------------------------
// Shield

MapNaviShieldOverlayItem::MapNaviShieldOverlayItem(int32_t itemCode, bool threadSafe)
    : MapNaviEffectOverlayItem(itemCode, threadSafe) {
  std::copy(navi::kShieldDefaults, navi::kShieldDefaults + navi::kShieldRecordSize, m_record.begin());
}

MapNaviShieldOverlayItem::~MapNaviShieldOverlayItem() {}

void MapNaviShieldOverlayItem::setData(const NaviShieldRecord& record) {
  NAVI_EFFECT_LOCKED();
  m_record = record;
}

NaviShieldRecord MapNaviShieldOverlayItem::getData() const {
  NAVI_EFFECT_LOCKED_READ();
  return m_record;
}

// Testing the first texture is enough, because prepareTextures assigns all of them together or
// none.
bool MapNaviShieldOverlayItem::hasTextures() const { return static_cast<bool>(m_textures[0]); }

NaviEffectGeometry MapNaviShieldOverlayItem::buildGeometry() const { return BuildShieldGeometry(); }

// The sphere has radius 1, so the record's radius in pixels becomes its world size here. Unlike
// the vertices, this follows every new record: 2 world units a pixel and a radius of 50 give a
// scale of 100.
double MapNaviShieldOverlayItem::modelScale(double pixelToWorld) const {
  return pixelToWorld * getData()[navi::kShieldRadiusIndex];
}

// The biased height is measured in sphere radii, since scale already contains the radius. With a
// scale of 100 and a difference of 0.5 the sphere is raised by 50 world units.
double MapNaviShieldOverlayItem::modelLift(double scale) const {
  return (getData()[navi::kShieldHeightIndex] - navi::kShieldHeightBias) * scale;
}

bool MapNaviShieldOverlayItem::prepareTextures(IMapView* view, std::vector<vitrel::Texture*>& out) {
  if (!m_textures[0]) {
    // All three or none: a partial set is dropped and asked for again on
    // the next drawing.
    static constexpr int32_t kIds[navi::kShieldTextureCount] = {navi::kNaviResourceFirst, navi::kNaviResourceSecond,
                                                                navi::kNaviResourceThird};
    vitrel::SmartPtr<vitrel::Texture> found[navi::kShieldTextureCount];
    for (int32_t i = 0; i < navi::kShieldTextureCount; ++i) {
      found[i] = builtinTexture(view, kIds[i]);
      if (!found[i]) return false;
    }
    // Reached once all lookups have succeeded; from then on the members keep the textures and
    // later drawings skip the lookup.
    for (int32_t i = 0; i < navi::kShieldTextureCount; ++i) m_textures[i] = found[i];
  }
  for (const auto& t : m_textures) out.push_back(t.Get());
  return true;
}

vitrel::SmartPtr<vitrel::MaterialRendererBase> MapNaviShieldOverlayItem::makeRenderer(vitrel::LayoutParameter* layout,
                                                                                      const float model[16],
                                                                                      const float viewProjection[16],
                                                                                      const float eye[3]) {
  auto renderer = vitrel::MakeSmart<vitrel::NaviShieldMaterialRenderer>(nullptr);
  if (!renderer->Initialize(layout->GetRenderSystem())) return vitrel::SmartPtr<vitrel::MaterialRendererBase>();
  vitrel::NaviShieldMaterialParam* p = renderer->GetShieldParam();
  const NaviShieldRecord rec = getData();
  // The shader gets the plain model matrix as well as the combined one, along with the direction
  // to the eye set below.
  memcpy(p->model_matrix, model, sizeof p->model_matrix);
  EffectModelViewProjection(viewProjection, model, p->shield_mvp_matrix);
  EffectCopyColor(&rec[5], p->main_color);
  EffectCopyColor(&rec[9], p->highlight_color);
  p->camera_dir[0] = eye[0];
  p->camera_dir[1] = eye[1];
  p->camera_dir[2] = eye[2];
  p->camera_dir[3] = 0.0f;
  p->inner_width = rec[1];
  p->time = static_cast<float>(frameNumber(layout));
  p->animation_alpha = static_cast<float>(getAlpha());
  // The same difference as in modelLift, but without the scale, so the two expressions have to be
  // changed together.
  p->height = rec[navi::kShieldHeightIndex] - navi::kShieldHeightBias;
  p->upper_height = rec[3];
  p->under_height = rec[4];
  return renderer;
}

}  // namespace veld
