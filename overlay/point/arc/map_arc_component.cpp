/*
 * Turns the mesh of an arc builder into queued draws. Callers add arcs and build first; layout()
 * then asks drawInput() for one mesh and style per draw and hands them to drawArc(), which checks
 * the mesh, has fillVertices() write the vertex bytes, gets buffers from uploadFor() and queues a
 * renderer. fillVertices() and uploadFor() share m_vertexScratch, so they must run in that order
 * with nothing refilling it in between. Drawing also needs a valid m_camera, which ArcCameraOf()
 * can produce from a posture. A component whose builder could not be made accepts no arcs and
 * draws nothing.
 */
#include "overlay/point/arc/map_arc_component.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/point/arc/map_arc_renderers.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {

// Blend factors of the render engine.

void ArgbToColor(int32_t argb, float alphaScale, float out[4]) {
  // The input holds alpha in its top byte, the output puts it last. With 0x80FF0000 and an
  // alphaScale of 0.5, red is 255 * kChannelScale, green and blue are 0, and alpha is 128 *
  // kChannelScale * 0.5. The scale touches alpha alone; the colour channels are not multiplied by
  // it.
  const uint32_t c = static_cast<uint32_t>(argb);
  out[0] = static_cast<float>((c >> 16) & 0xFF) * arc::kChannelScale;
  out[1] = static_cast<float>((c >> 8) & 0xFF) * arc::kChannelScale;
  out[2] = static_cast<float>(c & 0xFF) * arc::kChannelScale;
  out[3] = static_cast<float>((c >> 24) & 0xFF) * arc::kChannelScale * alphaScale;
}

// Turns (x, y) about the z axis; a positive angle takes +x towards +y.
void RotateZ(float* x, float* y, double radians) {
  const double c = cos(radians);
  const double s = sin(radians);
  // Both results are worked out before either is stored, as the second still needs the old x.
  const double nx = *x * c - *y * s;
  const double ny = *x * s + *y * c;
  *x = static_cast<float>(nx);
  *y = static_cast<float>(ny);
}

// Turns (y, z) about the x axis; a positive angle takes +y towards +z.
void RotateX(float* y, float* z, double radians) {
  const double c = cos(radians);
  const double s = sin(radians);
  const double ny = *y * c - *z * s;
  const double nz = *y * s + *z * c;
  *y = static_cast<float>(ny);
  *z = static_cast<float>(nz);
}

}  // namespace

// Leans the points in place about an axis through (cx, cy, cz), so the centre itself stays put.
// Returns false with the points untouched when there is nothing to lean: no buffer, an unset tilt,
// or a tilt at or above the camera's pitch.
bool ApplyArcTilt(float* positions, uint32_t count, float cx, float cy, float cz, float tilt, float pitch,
                  float mapAngle) {
  if (positions == nullptr || tilt == arc::kTiltUnset || tilt == pitch || tilt > pitch) return false;
  const double toNorth = -mapAngle * arc::kDegToRad;
  // Negative here, since the tilt is below the pitch. A tilt of 30 at a pitch of 45 leans by -15
  // degrees: with a map angle of 0, a point 100 along y from the centre moves to y of about 96.6
  // and z of about -25.9.
  const double lean = (tilt - pitch) * arc::kDegToRad;
  for (uint32_t i = 0; i < count; ++i) {
    float x = positions[i * 3] - cx;
    float y = positions[i * 3 + 1] - cy;
    float z = positions[i * 3 + 2] - cz;
    // The lean turns about the x axis, so the map angle is taken out first and put back
    // afterwards. Without the pair, the direction of the lean would not follow the map's rotation.
    RotateZ(&x, &y, toNorth);
    RotateX(&y, &z, lean);
    RotateZ(&x, &y, -toNorth);
    positions[i * 3] = x + cx;
    positions[i * 3 + 1] = y + cy;
    positions[i * 3 + 2] = z + cz;
  }
  return true;
}

// CreateArcBuilder() gives null for a kind it does not know, which is why the methods below test
// m_builder.
CMapArcComponent::CMapArcComponent(int32_t builderKind)
    : MapComponent(nullptr), m_builderKind(builderKind), m_builder(CreateArcBuilder(builderKind)) {}

CMapArcComponent::~CMapArcComponent() = default;

void CMapArcComponent::setTexture(int32_t kind, vitrel::Texture* texture, int16_t width, int16_t height,
                                  float edgeRatio) {
  m_textureKind = kind;
  m_texture = texture;
  m_edgeRatio = edgeRatio;
  // The builder needs the size and edge ratio for the texture coordinates; the component keeps the
  // texture itself for drawing.
  if (m_builder) m_builder->setTexture(kind, texture, width, height, edgeRatio);
}

void CMapArcComponent::setGradientColors(int32_t first, int32_t second, int32_t third) {
  m_gradientColors[0] = first;
  m_gradientColors[1] = second;
  m_gradientColors[2] = third;
}

bool CMapArcComponent::addArc(const ArcDesc& desc) { return m_builder && m_builder->addArc(desc); }

// The builder's own result is dropped: success here means that the main mesh has vertices
// afterwards.
bool CMapArcComponent::build() { return m_builder && (m_builder->build(), m_builder->hasGeometry()); }

bool CMapArcComponent::hasGeometry() const { return m_builder && m_builder->hasGeometry(); }

void CMapArcComponent::reset() {
  if (m_builder) m_builder->reset();
}

void CMapArcComponent::clearData() { reset(); }

// Gathers the settings shared by the draws of one layout. Centre and reference point come from the
// builder, so they follow its last build or reset; drawInput() may still replace the colour for a
// single draw.
ArcDrawStyle CMapArcComponent::drawStyle() const {
  ArcDrawStyle s;
  s.color = m_color;
  s.secondColor = m_secondColor;
  s.alpha = m_alpha;
  s.tilt = m_tilt;
  s.texture = m_texture;
  s.gradientOn = m_gradientOn;
  for (int i = 0; i < 3; ++i) s.gradientColors[i] = m_gradientColors[i];
  if (m_builder) {
    s.centerX = m_builder->centre().x;
    s.centerY = m_builder->centre().y;
    s.centerZ = m_builder->centre().z;
    s.referenceX = m_builder->keptPoint().x;
    s.referenceY = m_builder->keptPoint().y;
  }
  s.gradientSpanRadians = m_gradientSpan * arc::kSpanPi / 180.0f;
  return s;
}

// Describes one draw by pointers into the builder's buffers, so the input must be used before the
// builder is changed, built again or reset. False means that this draw has nothing to show.
bool CMapArcComponent::drawInput(uint32_t draw, ArcInput* input, ArcDrawStyle* style, uint64_t* key) const {
  if (!m_builder || !m_builder->hasGeometry() || draw >= drawCount()) return false;
  *style = drawStyle();
  // A non-null inner fan marks the band builder, even when that fan is empty; null marks the fan
  // builder, whose second draw is the outline.
  const ArcBuffers* fan = m_builder->innerFan();
  if (fan != nullptr) {
    // Band first, then its inner fan in the second colour.
    const ArcBuffers& b = draw == 0 ? m_builder->buffers() : *fan;
    if (draw == 1 && b.vertexCount == 0) return false;
    input->positions = b.positions.data();
    // Sizes come from the vertex and index counts, not from the vectors, which can be larger
    // because the builder keeps them between builds.
    input->vertexBufSize = b.vertexCount * arc::kPositionStride;
    input->indexes = b.indexes.data();
    input->indexBufSize = b.indexCount * arc::kIndexStride;
    input->texCoords = b.texCoords.data();
    input->texCoordBufSize = b.vertexCount * arc::kTexCoordStride;
    input->alphas = b.alphas.data();
    input->alphaBufSize = b.vertexCount * arc::kAlphaStride;
    input->vertexCount = b.vertexCount;
    input->indexCount = b.indexCount;
    input->primitive = arc::kPrimitiveTriangles;
    if (draw == 1) style->color = m_secondColor;
    *key = arc::RenderKey(arc::kBandKeyA, draw, draw == 0 ? arc::kBandKeyC0 : arc::kBandKeyC1);
    return true;
  }
  const ArcBuffers& b = m_builder->buffers();
  input->positions = b.positions.data();
  input->vertexBufSize = b.vertexCount * arc::kPositionStride;
  input->texCoords = nullptr;
  input->alphas = nullptr;
  if (draw == 0) {
    input->indexes = b.indexes.data();
    input->indexBufSize = b.indexCount * arc::kIndexStride;
    input->vertexCount = b.vertexCount;
    input->indexCount = b.indexCount;
    input->primitive = arc::kPrimitiveTriangles;
  } else {
    // The outline: the builder's line strip over part of the vertices.
    uint32_t first = 0;
    uint32_t count = 0;
    m_builder->outlineRange(&first, &count);
    // Testing first before subtracting keeps the unsigned difference from wrapping. In a buffer of
    // 7 vertices, first 1 with count 5 passes, as 5 is at most 6.
    if (first >= b.vertexCount || count > b.vertexCount - first) return false;
    // The strip has no indexes to carry an offset, so the pointer is moved instead, by three
    // floats per skipped vertex.
    input->positions = b.positions.data() + static_cast<size_t>(first) * 3;
    input->vertexBufSize = count * arc::kPositionStride;
    input->indexes = nullptr;
    input->indexBufSize = 0;
    input->vertexCount = count;
    input->indexCount = 0;
    input->primitive = arc::kPrimitiveLineStrip;
  }
  // The defaults apply to the fan builder alone; the band returned above with its colours as set.
  if (m_color == arc::kColorUnset) {
    style->color = static_cast<int32_t>(draw == 0 ? arc::kFanDefaultFillColor : arc::kFanDefaultOutlineColor);
  }
  *key = arc::RenderKey(arc::kFanKeyA, draw, draw == 0 ? arc::kFanKeyC0 : arc::kFanKeyC1);
  return true;
}

// Queues the draws in order, fill or band first. A draw that is empty or refused is skipped
// without stopping the next one, and m_queuedDraws counts those that reached the layout, going
// back to 0 even when there is no geometry.
void CMapArcComponent::layout(vitrel::LayoutParameter* layout) {
  m_queuedDraws = 0;
  if (layout == nullptr || !hasGeometry()) return;
  for (uint32_t draw = 0; draw < drawCount(); ++draw) {
    ArcInput input;
    ArcDrawStyle style;
    uint64_t key = 0;
    if (!drawInput(draw, &input, &style, &key)) continue;
    if (drawArc(layout, input, style, key)) ++m_queuedDraws;
  }
}

// The gradient wins over a texture. A texture needs coordinates and alphas per vertex, which
// drawInput() leaves null for the fan builder, so a fan with a texture set is still drawn in plain
// colour.
CMapArcComponent::ArcRendererKind CMapArcComponent::RendererKindOf(const ArcInput& input, const ArcDrawStyle& style) {
  if (style.gradientOn) return ArcRendererKind::kGradient;
  if (style.texture != nullptr && input.texCoords != nullptr && input.alphas != nullptr) {
    return ArcRendererKind::kTexture;
  }
  return ArcRendererKind::kColor;
}

bool CMapArcComponent::fillVertices(const ArcInput& input, const ArcDrawStyle& style, ArcRendererKind kind) {
  const uint32_t n = input.vertexCount;
  const bool textured = kind == ArcRendererKind::kTexture;
  // Positions of all vertices come first, then one (u, v, alpha) triple per vertex if textured.
  // For 4 vertices, floats 0 to 11 are positions and 12 to 23 are triples. drawArc() relies on
  // this split for its second stream.
  const size_t positionBytes = size_t{n} * arc::kPositionStride;
  const size_t bytes = positionBytes + (textured ? size_t{n} * arc::kTexturedCoordStride : 0);
  m_vertexScratch.resize(bytes);
  float* positions = reinterpret_cast<float*>(m_vertexScratch.data());
  memcpy(positions, input.positions, positionBytes);
  // Works on the copy: tilting the builder's own positions would add another lean at each layout.
  ApplyArcTilt(positions, n, style.centerX, style.centerY, style.centerZ, style.tilt, m_camera.pitch,
               m_camera.mapAngle);
  if (!textured) return true;
  float* coords = reinterpret_cast<float*>(m_vertexScratch.data() + positionBytes);
  for (uint32_t i = 0; i < n; ++i) {
    coords[i * 3] = input.texCoords[i * 2];
    coords[i * 3 + 1] = input.texCoords[i * 2 + 1];
    // The style's alpha is baked into textured vertices, so changing it changes the bytes and
    // leads uploadFor() to a new upload.
    coords[i * 3 + 2] = input.alphas[i] * style.alpha;
  }
  return true;
}

// Finds or makes GPU buffers for the bytes in m_vertexScratch. Slots are matched by content, so an
// unchanged mesh is reused while the camera moves, unless a tilt alters its positions. The result
// points into m_uploads and holds until its slot is refilled; null means that a buffer could not
// be made.
CMapArcComponent::Upload* CMapArcComponent::uploadFor(vitrel::RenderSystem* rs, const uint16_t* indexes,
                                                      uint32_t indexCount) {
  const size_t indexBytes = size_t{indexCount} * arc::kIndexStride;
  for (Upload& u : m_uploads) {
    // The sizes must agree before the memcmp calls below, which read the full new length from the
    // stored copies.
    if (u.renderSystem != rs || !u.vertexBuffer || u.vertices.size() != m_vertexScratch.size() ||
        u.indexes.size() != indexCount || (indexCount != 0 && !u.indexBuffer)) {
      continue;
    }
    if (memcmp(u.vertices.data(), m_vertexScratch.data(), m_vertexScratch.size()) != 0) continue;
    if (indexCount != 0 && memcmp(u.indexes.data(), indexes, indexBytes) != 0) continue;
    return &u;
  }
  // No match: the slots are replaced in turn, whether or not they were used recently.
  Upload& u = m_uploads[m_uploadCursor];
  m_uploadCursor = (m_uploadCursor + 1) % kUploadSlots;
  u.renderSystem = rs;
  u.vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, m_vertexScratch.data(), static_cast<uint32_t>(m_vertexScratch.size()),
                                         arc::kUploadUsage, arc::kUploadTraceId));
  u.indexBuffer = nullptr;
  if (indexCount != 0) {
    u.indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        rs, indexes, static_cast<uint32_t>(indexBytes), arc::kUploadUsage, arc::kIndexStride, arc::kUploadTraceId));
  }
  if (!u.vertexBuffer || !u.vertexBuffer->IsValid() ||
      (indexCount != 0 && (!u.indexBuffer || !u.indexBuffer->IsValid()))) {
    // Emptying the slot keeps later lookups from matching a half-made upload.
    u.renderSystem = nullptr;
    u.vertexBuffer = nullptr;
    u.indexBuffer = nullptr;
    return nullptr;
  }
  // The copies are what later lookups compare with, so they are stored once both buffers are known
  // to be valid.
  u.vertices.assign(m_vertexScratch.begin(), m_vertexScratch.end());
  u.indexes.assign(indexes, indexes + indexCount);
  return &u;
}

// Checks one draw, uploads it and queues its renderer. False means that nothing was added to the
// layout.
bool CMapArcComponent::drawArc(vitrel::LayoutParameter* layout, const ArcInput& input, const ArcDrawStyle& style,
                               uint64_t key) {
  char trace[arc::kDrawTraceBytes];
  snprintf(trace, sizeof trace, "arcInput->vertexBufSize:[%u]", input.vertexBufSize);
  RecordLifecycleTrace(arc::kDrawTraceSlot, trace);
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr || !m_camera.valid || input.positions == nullptr || input.vertexCount == 0) return false;
  const uint32_t n = input.vertexCount;
  // The vertex cap is tested first, so the size products here and below are formed from a bounded
  // count.
  if (input.vertexCount > arc::kMaxVertices || input.vertexBufSize < n * arc::kPositionStride) return false;
  const ArcRendererKind kind = RendererKindOf(input, style);
  if (kind == ArcRendererKind::kTexture &&
      (input.texCoordBufSize < n * arc::kTexCoordStride || input.alphaBufSize < n * arc::kAlphaStride)) {
    return false;
  }
  const bool indexed = input.primitive == arc::kPrimitiveTriangles;
  if (!indexed && input.primitive != arc::kPrimitiveLineStrip) return false;
  uint32_t primitives = 0;
  if (indexed) {
    if (input.indexes == nullptr || input.indexCount < 3 || input.indexCount % 3 != 0 ||
        input.indexBufSize < input.indexCount * arc::kIndexStride) {
      return false;
    }
    for (uint32_t i = 0; i < input.indexCount; ++i) {
      // An index at or past n would make the GPU read beyond this draw's vertices.
      if (input.indexes[i] >= n) return false;
    }
    primitives = input.indexCount / 3;
  } else {
    if (n < 2) return false;
    // A strip of 5 vertices makes 4 lines, whereas 12 triangle indexes make 4 triangles.
    primitives = n - 1;
  }
  if (!fillVertices(input, style, kind)) return false;
  Upload* upload = uploadFor(rs, indexed ? input.indexes : nullptr, indexed ? input.indexCount : 0);
  if (upload == nullptr) {
    VELD_LOGE(arc::kLogTag, "[this=%p]arc upload failed, arcInput->vertexBufSize:[%u]", static_cast<void*>(this),
              input.vertexBufSize);
    return false;
  }

  // Holds the renderer beyond the case blocks, as param points at data obtained from it.
  vitrel::SmartPtr<vitrel::MaterialRendererBase> renderer;
  maco::MaterialParam* param = nullptr;
  switch (kind) {
    case ArcRendererKind::kGradient: {
      auto r = vitrel::MakeSmart<ArcGradientRenderer>();
      ArcGradientParam* p = r->GetGradientParam();
      ArgbToColor(style.gradientColors[0], style.alpha, p->start_color);
      ArgbToColor(style.gradientColors[1], style.alpha, p->mid_color);
      ArgbToColor(style.gradientColors[2], style.alpha, p->end_color);
      p->centre[0] = style.centerX;
      p->centre[1] = style.centerY;
      p->start_point[0] = style.referenceX;
      p->start_point[1] = style.referenceY;
      p->span = style.gradientSpanRadians;
      param = p;
      renderer = r;
      break;
    }
    case ArcRendererKind::kTexture: {
      auto r = vitrel::MakeSmart<ArcTextureRenderer>();
      // No colour or alpha is set here: the alpha already travels in the vertex triples.
      param = r->GetTextureParam();
      renderer = r;
      break;
    }
    case ArcRendererKind::kColor: {
      auto r = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
      ArgbToColor(style.color, style.alpha, r->GetColorParam()->color);
      param = r->GetColorParam();
      renderer = r;
      break;
    }
  }
  if (!renderer || param == nullptr || !renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) {
    return false;
  }
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr || geometry->PartCount() == 0) return false;
  const bool textured = kind == ArcRendererKind::kTexture;
  geometry->Streams().Resize(textured ? 2 : 1);
  geometry->Streams().SetStream(upload->vertexBuffer.Get(), arc::kPositionStride, 0, 0);
  if (textured) {
    // Both streams read the same buffer; this one starts right behind the n positions that
    // fillVertices() wrote.
    geometry->Streams().SetStream(upload->vertexBuffer.Get(), arc::kTexturedCoordStride, n * arc::kPositionStride, 1);
    // The technique reads two samplers; a draw binds every one of them, so
    // the one texture fills both (the second is read only with two).
    vitrel::Texture* textures[2] = {style.texture, style.texture};
    geometry->SetPartTextures(textures, 2, 0);
  }
  if (indexed) {
    geometry->Indices().SetIndexBuffer(upload->indexBuffer.Get());
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, primitives, 0);
  } else {
    geometry->SetArrayRange(vitrel::kPrimitiveLineStrip, 0, primitives, 0);
  }
  memcpy(param->mvp_matrix, m_camera.viewProjection, sizeof m_camera.viewProjection);
  memcpy(param->world_matrix, m_camera.viewProjection, sizeof m_camera.viewProjection);
  SetBlendedOverScene(renderer.Get());
  renderer->SetCommandToken(OverlayKeyToken(key));
  // Comes last, so that an earlier return leaves the layout untouched and the renderer is queued
  // with its geometry, matrices, blending and token set.
  layout->AddRenderer(renderer.Get());
  return true;
}

// Takes a snapshot of the posture for later draws. A null posture gives a default camera, without
// the valid mark that drawArc() asks for. The map angle used by ApplyArcTilt() is the posture's
// roll angle.
ArcCamera ArcCameraOf(IMapPosture* posture) {
  ArcCamera camera;
  if (posture == nullptr) return camera;
  posture->getViewProjectionMatrix(camera.viewProjection);
  camera.pitch = posture->getPitchAngle();
  camera.mapAngle = posture->getRollAngle();
  camera.valid = true;
  return camera;
}

}  // namespace veld
